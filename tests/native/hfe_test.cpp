#include "formats/hfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formats/rows.h"
#include "support/samples.h"

namespace varnok {
namespace {

using test::ReadSample;
using Bytes = std::vector<uint8_t>;

Bytes Counting(size_t n, uint8_t start) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i * 7);
  return b;
}

// Two sides laid out in blocks come back apart, whatever their length: the
// first 256 bytes of each block side 0, the next 256 side 1.
TEST(HfeBlocks, SidesInterleaveAndComeBack) {
  for (const size_t length : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257},
                              size_t{512}, size_t{12420}, size_t{12500}}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes side0 = Counting(length, 1), side1 = Counting(length, 100);
    Bytes file(3 * kHfeBlock, 0xEE);  // blocks before the cylinder's
    InterleaveHfeSides(side0.data(), side1.data(), length, &file);
    const size_t blocks = (2 * length + kHfeBlock - 1) / kHfeBlock;
    ASSERT_EQ(file.size(), (3 + blocks) * kHfeBlock);
    if (length >= 300) {
      EXPECT_EQ(file[3 * kHfeBlock + 0], side0[0]);
      EXPECT_EQ(file[3 * kHfeBlock + 255], side0[255]);
      EXPECT_EQ(file[3 * kHfeBlock + 256], side1[0]);
      EXPECT_EQ(file[4 * kHfeBlock], side0[256]);
      EXPECT_EQ(file[4 * kHfeBlock + 256], side1[256]);
    }
    const HfeTrackEntry entry{3, static_cast<uint16_t>(2 * length)};
    Bytes got;
    ASSERT_TRUE(HfeSideBytes(file.data(), file.size(), entry, 0, &got));
    EXPECT_EQ(got, side0);
    ASSERT_TRUE(HfeSideBytes(file.data(), file.size(), entry, 1, &got));
    EXPECT_EQ(got, side1);
    // The halves past the end repeat the last byte pair, in step.
    if (length >= 2 && length % kHfeHalfBlock != 0 && length % kHfeHalfBlock + 1 < kHfeHalfBlock) {
      const size_t last = 3 * kHfeBlock + (blocks - 1) * kHfeBlock;
      const size_t i = length % kHfeHalfBlock;
      EXPECT_EQ(file[last + i], side0[length - 2]);
      EXPECT_EQ(file[last + i + 1], side0[length - 1]);
    }
    // Cut anywhere inside the cylinder's blocks, the side does not read.
    if (length != 0) {
      const Bytes cut(file.begin(), file.end() - 1 - static_cast<long>(kHfeHalfBlock));
      EXPECT_FALSE(HfeSideBytes(cut.data(), cut.size(), entry, 1, &got) &&
                   HfeSideBytes(cut.data(), cut.size(), entry, 0, &got));
    }
  }
  Bytes got;
  const Bytes small(kHfeBlock, 0);
  EXPECT_FALSE(HfeSideBytes(small.data(), small.size(), HfeTrackEntry{2, 2}, 0, &got));
  EXPECT_FALSE(HfeSideBytes(small.data(), small.size(), HfeTrackEntry{0xFFFF, 0xFFFF}, 1, &got));
}

TEST(HfeHeader, FieldsAndSignatures) {
  Bytes h(kHfeBlock, 0xFF);
  const uint8_t fields[] = {'H', 'X', 'C', 'P', 'I', 'C', 'F', 'E', 0, 80, 2, 0, 0xFA, 0,
                            0x2C, 1, 7, 0, 1, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(h.data(), fields, sizeof fields);
  HfeHeader header;
  ASSERT_TRUE(DecodeHfeHeader(h.data(), h.size(), &header));
  EXPECT_FALSE(header.Version3);
  EXPECT_EQ(header.Cylinders, 80);
  EXPECT_EQ(header.Sides, 2);
  EXPECT_EQ(header.Encoding, kHfeIsoIbmMfm);
  EXPECT_EQ(header.BitRate, 250);
  EXPECT_EQ(header.Rpm, 300);
  EXPECT_EQ(header.InterfaceMode, kHfeGenericShugart);
  EXPECT_EQ(header.TrackListBlock, 1);
  EXPECT_EQ(header.WriteAllowed, 0);
  std::memcpy(h.data(), "HXCHFEV3", 8);
  ASSERT_TRUE(DecodeHfeHeader(h.data(), h.size(), &header));
  EXPECT_TRUE(header.Version3);
  EXPECT_FALSE(DecodeHfeHeader(h.data(), kHfeBlock - 1, &header));
  std::memcpy(h.data(), "HXCPICFF", 8);
  EXPECT_FALSE(DecodeHfeHeader(h.data(), h.size(), &header));
}

TEST(HfeSamples, Disk07Header) {
  Bytes image;
  if (!ReadSample("07.hfe", &image)) GTEST_SKIP() << "07.hfe is missing";
  HfeHeader header;
  ASSERT_TRUE(DecodeHfeHeader(image.data(), image.size(), &header));
  EXPECT_EQ(header.Revision, 0);
  EXPECT_EQ(header.Cylinders, 80);
  EXPECT_EQ(header.Sides, 2);
  EXPECT_EQ(header.Encoding, kHfeIsoIbmMfm);
  EXPECT_EQ(header.BitRate, 250);
  EXPECT_EQ(header.TrackListBlock, 1);
}

// --- Reading and writing ---------------------------------------------------------

Bytes Pattern(size_t size, uint32_t seed) {
  Bytes b(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

// A TR-DOS-like disk: 16 x 256 on each track, side 1's IDs saying head 0,
// and a few odd sectors on track 0.
Disk SmallDisk(uint16_t cylinders, uint16_t heads) {
  Disk disk;
  disk.Cylinders = cylinders;
  disk.Heads = heads;
  for (uint16_t c = 0; c < cylinders; ++c) {
    for (uint16_t h = 0; h < heads; ++h) {
      AddTrack(disk, c, h);
      for (uint8_t r = 1; r <= 16; ++r) {
        Sector s{static_cast<uint8_t>(c), 0, r, 1, 0, 0, 256, nullptr};
        uint8_t* data = OwnBlock(disk, 256);
        const Bytes p = Pattern(256, c * 64u + h * 32u + r);
        std::memcpy(data, p.data(), 256);
        s.Data = data;
        if (c == 0 && h == 0 && r == 3) s.Marks = kMarkDeleted;
        if (c == 0 && h == 0 && r == 4) s.Marks = kMarkCrcError;
        AddSector(disk, s);
      }
    }
  }
  return disk;
}

Bytes Write(const Disk& disk, HfeWriteReport* report = nullptr) {
  MemoryStream out;
  EXPECT_EQ(WriteHfe(disk, out, HfeWriteOptions(), report), HfeWriteStatus::Ok);
  return Bytes(out.Data(), out.Data() + out.Size());
}

void ExpectSameSectors(const Disk& got, const Disk& want) {
  ASSERT_EQ(got.Sectors.size(), want.Sectors.size());
  for (const Track& t : want.Tracks) {
    const Track* g = FindTrack(got, t.Cylinder, t.Head);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Count, t.Count);
    for (size_t i = 0; i < t.Count; ++i) {
      const Sector& a = got.Sectors[g->First + i];
      const Sector& b = want.Sectors[t.First + i];
      SCOPED_TRACE(std::to_string(t.Cylinder) + ":" + std::to_string(t.Head) + " sector " +
                   std::to_string(i));
      EXPECT_EQ(a.Cylinder, b.Cylinder);
      EXPECT_EQ(a.Head, b.Head);
      EXPECT_EQ(a.Number, b.Number);
      EXPECT_EQ(a.SizeCode, b.SizeCode);
      EXPECT_EQ(a.Marks, b.Marks);
      ASSERT_EQ(a.Size, b.Size);
      if (b.Data != nullptr) {
        ASSERT_NE(a.Data, nullptr);
        EXPECT_EQ(std::memcmp(a.Data, b.Data, b.Size), 0);
      }
    }
  }
}

// What a written image holds: the header's fields, one list entry per
// cylinder of a turn of 6,250 bytes in MFM cells for both sides, cylinders
// one after another, each gap byte 4E as the cells 0x9254 sent from the
// least significant bit (the bytes 49 2A).
TEST(WriteHfe, HeaderListAndCells) {
  const Disk disk = SmallDisk(3, 2);
  const Bytes image = Write(disk);
  HfeHeader h;
  ASSERT_TRUE(DecodeHfeHeader(image.data(), image.size(), &h));
  EXPECT_EQ(std::string(image.begin(), image.begin() + 8), "HXCPICFE");
  EXPECT_EQ(h.Revision, 0);
  EXPECT_EQ(h.Cylinders, 3);
  EXPECT_EQ(h.Sides, 2);
  EXPECT_EQ(h.Encoding, kHfeIsoIbmMfm);
  EXPECT_EQ(h.BitRate, 250);
  EXPECT_EQ(h.Rpm, 300);
  EXPECT_EQ(h.InterfaceMode, kHfeGenericShugart);
  EXPECT_EQ(h.TrackListBlock, 1);
  EXPECT_EQ(h.WriteAllowed, 0xFF);
  EXPECT_EQ(h.Track0Side0AltEncoding, 0xFF);
  EXPECT_EQ(image[26], 0xFF);  // unused header bytes
  const size_t per_cylinder = (4 * 6250 + kHfeBlock - 1) / kHfeBlock;  // 49 blocks
  ASSERT_EQ(image.size(), (2 + 3 * per_cylinder) * kHfeBlock);
  for (size_t c = 0; c < 3; ++c) {
    const uint8_t* e = image.data() + kHfeBlock + 4 * c;
    EXPECT_EQ(e[0] | e[1] << 8, 2 + c * per_cylinder);
    EXPECT_EQ(e[2] | e[3] << 8, 25000);
  }
  EXPECT_EQ(image[2 * kHfeBlock], 0x49);
  EXPECT_EQ(image[2 * kHfeBlock + 1], 0x2A);
  EXPECT_EQ(image[2 * kHfeBlock + 256], 0x49);  // side 1 begins with a gap too
  Disk back;
  HfeReadReport report;
  ASSERT_EQ(ReadHfe(image.data(), image.size(), HfeReadOptions(), &back, &report),
            HfeReadStatus::Ok);
  ExpectSameSectors(back, disk);
  EXPECT_EQ(back.Cylinders, 3);
  EXPECT_EQ(back.Heads, 2);
  EXPECT_FALSE(back.WriteProtected);
  ASSERT_EQ(report.Tracks.size(), 6u);
  EXPECT_EQ(report.Tracks[0].Cells, 100000u);
  EXPECT_EQ(report.Tracks[0].Sectors, 16);
  EXPECT_EQ(report.Tracks[0].Deleted, 1);
  EXPECT_EQ(report.Tracks[0].BadData, 1);
}

// Disks of other shapes: one side (the header says 1), a write-protected
// disk, a track that needs more than a turn (both sides grow alike), an
// empty disk, tracks missing at some places.
TEST(WriteHfe, ShapesThatReadBack) {
  struct Case {
    const char* name;
    Disk disk;
    uint8_t sides;
    size_t long_tracks;
  };
  std::vector<Case> cases;
  cases.push_back({"one side", SmallDisk(2, 1), 1, 0});
  cases.push_back({"write-protected", SmallDisk(1, 2), 2, 0});
  cases.back().disk.WriteProtected = true;
  {
    Disk d = SmallDisk(2, 2);
    AddTrack(d, 2, 1);  // 6 x 1,024 do not fit a turn
    for (uint8_t r = 1; r <= 6; ++r) {
      Sector s{2, 1, r, 3, 0, 0, 1024, nullptr};
      uint8_t* data = OwnBlock(d, 1024);
      std::memset(data, r, 1024);
      s.Data = data;
      AddSector(d, s);
    }
    d.Cylinders = 3;
    cases.push_back({"a long track", std::move(d), 2, 1});
  }
  {
    Disk d;
    cases.push_back({"an empty disk", std::move(d), 1, 0});
  }
  {
    Disk d = SmallDisk(1, 1);
    AddTrack(d, 4, 1);
    Sector s{4, 1, 1, 1, kMarkNoData, 0, 256, nullptr};
    AddSector(d, s);
    cases.push_back({"places without tracks", std::move(d), 2, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HfeWriteReport written;
    const Bytes image = Write(c.disk, &written);
    EXPECT_EQ(written.LongTracks, c.long_tracks);
    HfeHeader h;
    ASSERT_TRUE(DecodeHfeHeader(image.data(), image.size(), &h));
    EXPECT_EQ(h.Sides, c.sides);
    EXPECT_EQ(h.WriteAllowed, c.disk.WriteProtected ? 0x00 : 0xFF);
    Disk back;
    ASSERT_EQ(ReadHfe(image.data(), image.size(), HfeReadOptions(), &back), HfeReadStatus::Ok);
    ExpectSameSectors(back, c.disk);
    EXPECT_EQ(back.WriteProtected, c.disk.WriteProtected);
  }
}

TEST(WriteHfe, DisksHfeCannotHold) {
  Disk wide;
  AddTrack(wide, 255, 0);
  Disk three_sides;
  AddTrack(three_sides, 0, 2);
  Disk huge;
  AddTrack(huge, 0, 0);
  for (uint8_t r = 0; r < 3; ++r) AddSector(huge, Sector{0, 0, r, 7, 0, 0, 16384, nullptr});
  const struct {
    const char* name;
    const Disk* disk;
    HfeWriteStatus status;
  } cases[] = {{"cylinder 255", &wide, HfeWriteStatus::TooManyCylinders},
               {"a third side", &three_sides, HfeWriteStatus::TooManyHeads},
               {"48 KiB on a track", &huge, HfeWriteStatus::TrackTooLarge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream out;
    EXPECT_EQ(WriteHfe(*c.disk, out), c.status);
    EXPECT_EQ(out.Size(), 0u);
    EXPECT_NE(std::string(HfeWriteStatusText(c.status)), "unknown error");
  }
}

// Damage to a written image, and what the read says.
TEST(ReadHfe, DamagedImages) {
  const Bytes good = Write(SmallDisk(2, 2));
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    HfeReadStatus status;
    size_t sectors;
  };
  const Case cases[] = {
      {"as written", [](Bytes&) {}, HfeReadStatus::Ok, 64},
      {"no signature", [](Bytes& b) { b[0] = 'X'; }, HfeReadStatus::NotHfe, 0},
      {"shorter than the signature", [](Bytes& b) { b.resize(7); }, HfeReadStatus::NotHfe, 0},
      {"cut in the header", [](Bytes& b) { b.resize(300); }, HfeReadStatus::TruncatedHeader, 0},
      {"no cylinders", [](Bytes& b) { b[9] = 0; }, HfeReadStatus::BadGeometry, 0},
      {"three sides", [](Bytes& b) { b[10] = 3; }, HfeReadStatus::BadGeometry, 0},
      {"no sides", [](Bytes& b) { b[10] = 0; }, HfeReadStatus::BadGeometry, 0},
      {"the list past the end", [](Bytes& b) { b[18] = 0xFF; }, HfeReadStatus::TruncatedList, 0},
      {"more cylinders than the file holds", [](Bytes& b) { b[9] = 3; },
       HfeReadStatus::TruncatedTrack, 64},
      {"cut in the second cylinder", [](Bytes& b) { b.resize(b.size() - 1000); },
       HfeReadStatus::TruncatedTrack, 32},
      {"a cylinder's block past the end", [](Bytes& b) { b[kHfeBlock + 5] = 0x7F; },
       HfeReadStatus::TruncatedTrack, 32},
      {"a track length of 0", [](Bytes& b) { b[kHfeBlock + 2] = b[kHfeBlock + 3] = 0; },
       HfeReadStatus::Ok, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = good;
    c.change(image);
    Disk disk;
    EXPECT_EQ(ReadHfe(image.data(), image.size(), HfeReadOptions(), &disk), c.status);
    EXPECT_EQ(disk.Sectors.size(), c.sectors);
    EXPECT_NE(std::string(HfeReadStatusText(c.status)), "unknown failure");
  }
  HfeReadOptions small;
  small.MaxOwnedBytes = 5000;
  Disk disk;
  EXPECT_EQ(ReadHfe(good.data(), good.size(), small, &disk), HfeReadStatus::OutputTooLarge);
}

TEST(IdentifyHfe, Scores) {
  const Bytes good = Write(SmallDisk(1, 2));
  Bytes odd = good;
  odd[10] = 3;
  Bytes v3 = good;
  std::memcpy(v3.data(), "HXCHFEV3", 8);
  EXPECT_EQ(IdentifyHfe(good.data(), good.size()), 100);
  EXPECT_EQ(IdentifyHfe(v3.data(), v3.size()), 100);
  EXPECT_EQ(IdentifyHfe(odd.data(), odd.size()), 60);
  EXPECT_EQ(IdentifyHfe(good.data(), 100), 20);
  EXPECT_EQ(IdentifyHfe(good.data(), 7), 0);
  EXPECT_EQ(IdentifyHfe(reinterpret_cast<const uint8_t*>("HXCPICFF"), 8), 0);
}

// The cells of one side as bits, first cell first (the file's bytes sent
// from their low bit).
std::vector<bool> SideCells(const Bytes& image, unsigned cylinder, unsigned side) {
  const uint8_t* e = image.data() + kHfeBlock + 4 * cylinder;
  Bytes bytes;
  EXPECT_TRUE(HfeSideBytes(image.data(), image.size(), HfeTrackEntry{
                  static_cast<uint16_t>(e[0] | e[1] << 8), static_cast<uint16_t>(e[2] | e[3] << 8)},
                  side, &bytes));
  std::vector<bool> cells;
  for (uint8_t b : bytes) {
    for (int i = 0; i < 8; ++i) cells.push_back(((b >> i) & 1) != 0);
  }
  return cells;
}

uint8_t Sent(uint8_t msb_first) {  // a byte as the file stores it, low bit sent first
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((msb_first >> i) & 1) << (7 - i)));
  return r;
}

// Revision 3: the same cells with opcodes among them (no operation, the
// index, a bit rate, bits skipped, random bytes) read to the same sectors.
TEST(ReadHfe, Revision3Opcodes) {
  const Disk disk = SmallDisk(1, 2);
  const Bytes v1 = Write(disk);
  Bytes v3(v1.begin(), v1.begin() + 2 * kHfeBlock);
  std::memcpy(v3.data(), "HXCHFEV3", 8);
  std::vector<Bytes> sides(2);
  for (unsigned side = 0; side < 2; ++side) {
    const std::vector<bool> cells = SideCells(v1, 0, side);
    Bytes& out = sides[side];
    const auto byte_at = [&](size_t from) {
      uint8_t b = 0;
      for (size_t i = 0; i < 8; ++i) b = static_cast<uint8_t>(b << 1 | (cells[from + i] ? 1 : 0));
      return b;
    };
    out.push_back(Sent(0xF1));  // the index
    out.push_back(Sent(0xF2));  // a bit rate
    out.push_back(Sent(0x48));
    // 5 cells by way of skipped bits, the rest from cell 5 on.
    out.push_back(Sent(0xF3));
    out.push_back(Sent(3));
    out.push_back(Sent(static_cast<uint8_t>(0xE0 | (byte_at(0) >> 3))));
    size_t at = 5;
    for (size_t k = 0; at + 8 <= cells.size() - 16; at += 8, ++k) {
      if (k % 500 == 100) out.push_back(Sent(0xF0));
      // On side 0, a random byte in place of cells of the first sector's
      // data (its bytes from 206 on, cell 3,296): byte 10 on.
      if (side == 0 && at >= 206 * 16 + 160 && at < 206 * 16 + 168) {
        out.push_back(Sent(0xF4));
        continue;
      }
      out.push_back(Sent(byte_at(at)));
    }
    // The last whole bytes' worth of gap as random bytes.
    out.push_back(Sent(0xF4));
    out.push_back(Sent(0xF4));
  }
  const size_t length = std::max(sides[0].size(), sides[1].size());
  for (Bytes& s : sides) s.resize(length, Sent(0xF0));
  InterleaveHfeSides(sides[0].data(), sides[1].data(), length, &v3);
  v3[kHfeBlock + 2] = static_cast<uint8_t>(2 * length);
  v3[kHfeBlock + 3] = static_cast<uint8_t>((2 * length) >> 8);
  Disk back;
  HfeReadReport report;
  ASSERT_EQ(ReadHfe(v3.data(), v3.size(), HfeReadOptions(), &back, &report), HfeReadStatus::Ok);
  EXPECT_TRUE(report.Header.Version3);
  // The random byte spoils the first sector's data and is its weak range;
  // every other sector is as written.
  Disk want = SmallDisk(1, 2);
  ASSERT_EQ(back.Sectors.size(), want.Sectors.size());
  const Sector& weak = back.Sectors[0];
  EXPECT_EQ(weak.Marks, kMarkWeak | kMarkCrcError);
  ASSERT_EQ(back.Weak.size(), 1u);
  EXPECT_EQ(back.Weak[0].Sector, 0u);
  EXPECT_GE(back.Weak[0].Offset, 9u);
  EXPECT_LE(back.Weak[0].Offset + back.Weak[0].Length, 12u);
  EXPECT_EQ(std::memcmp(weak.Data, want.Sectors[0].Data, back.Weak[0].Offset), 0);
  want.Sectors[0] = back.Sectors[0];  // compared above
  ExpectSameSectors(back, want);
  ASSERT_EQ(report.Tracks.size(), 2u);
  EXPECT_EQ(report.Tracks[0].RandomBytes, 3);
  EXPECT_EQ(report.Tracks[0].WeakSectors, 1);
  EXPECT_EQ(report.Tracks[1].RandomBytes, 2);
}

// Revision 3's index and bit rates: a stream that starts mid-track, its
// index opcode where the track begins, reads from the index on (the sector
// the stream's start cut comes whole); a track's rate is the one most of
// its cells are sent at, and a rate value of 0 sets none.
TEST(ReadHfe, Revision3IndexAndBitRates) {
  const Disk disk = SmallDisk(1, 2);
  const Bytes v1 = Write(disk);
  Bytes v3(v1.begin(), v1.begin() + 2 * kHfeBlock);
  std::memcpy(v3.data(), "HXCHFEV3", 8);
  std::vector<Bytes> sides(2);
  std::vector<Bytes> plain(2);  // each side's cell bytes as the bits are sent
  for (unsigned side = 0; side < 2; ++side) {
    const std::vector<bool> cells = SideCells(v1, 0, side);
    for (size_t at = 0; at + 8 <= cells.size(); at += 8) {
      uint8_t b = 0;
      for (size_t i = 0; i < 8; ++i) b = static_cast<uint8_t>(b << 1 | (cells[at + i] ? 1 : 0));
      plain[side].push_back(b);
    }
  }
  // Side 0: the second half of the track, the index, the first half; a
  // rate of 0 on the way.
  const size_t half = plain[0].size() / 2;
  Bytes& s0 = sides[0];
  s0.push_back(Sent(0xF2));
  s0.push_back(Sent(0));
  for (size_t i = half; i < plain[0].size(); ++i) s0.push_back(Sent(plain[0][i]));
  s0.push_back(Sent(0xF1));
  for (size_t i = 0; i < half; ++i) s0.push_back(Sent(plain[0][i]));
  // Side 1: the index first, 300 kbit/s (60) for three quarters of it,
  // then 250 (72).
  Bytes& s1 = sides[1];
  s1.push_back(Sent(0xF1));
  s1.push_back(Sent(0xF2));
  s1.push_back(Sent(60));
  for (size_t i = 0; i < plain[1].size(); ++i) {
    if (i == plain[1].size() * 3 / 4) {
      s1.push_back(Sent(0xF2));
      s1.push_back(Sent(72));
    }
    s1.push_back(Sent(plain[1][i]));
  }
  const size_t length = std::max(s0.size(), s1.size());
  for (Bytes& s : sides) s.resize(length, Sent(0xF0));
  InterleaveHfeSides(sides[0].data(), sides[1].data(), length, &v3);
  v3[kHfeBlock + 2] = static_cast<uint8_t>(2 * length);
  v3[kHfeBlock + 3] = static_cast<uint8_t>((2 * length) >> 8);

  Disk back;
  HfeReadReport report;
  ASSERT_EQ(ReadHfe(v3.data(), v3.size(), HfeReadOptions(), &back, &report), HfeReadStatus::Ok);
  ExpectSameSectors(back, disk);
  ASSERT_EQ(report.Tracks.size(), 2u);
  EXPECT_EQ(report.Tracks[0].IndexAt, (plain[0].size() - half) * 8);
  EXPECT_EQ(report.Tracks[0].DataRate, 250);
  EXPECT_EQ(report.Tracks[0].LowRate, report.Tracks[0].HighRate);
  EXPECT_EQ(report.Tracks[1].IndexAt, 0u);
  EXPECT_EQ(report.Tracks[1].DataRate, 300);
  EXPECT_EQ(report.Tracks[1].LowRate, 250);
  EXPECT_EQ(report.Tracks[1].HighRate, 300);
  EXPECT_EQ(back.Tracks[0].DataRate, 250);
  EXPECT_EQ(back.Tracks[1].DataRate, 300);
  // Without opcodes (revision 1), the header's rate and no index.
  Disk plain_back;
  ASSERT_EQ(ReadHfe(v1.data(), v1.size(), HfeReadOptions(), &plain_back, &report),
            HfeReadStatus::Ok);
  EXPECT_EQ(report.Tracks[1].DataRate, 250);
  EXPECT_EQ(report.Tracks[1].IndexAt, SIZE_MAX);
}

// A single-density disk: 10 x 256 in FM on each track, one sector deleted
// and one with a bad data CRC.
Disk FmDisk(uint16_t cylinders, uint16_t heads) {
  Disk disk;
  disk.Cylinders = cylinders;
  disk.Heads = heads;
  for (uint16_t c = 0; c < cylinders; ++c) {
    for (uint16_t h = 0; h < heads; ++h) {
      AddTrack(disk, c, h).Encoding = TrackEncoding::Fm;
      for (uint8_t r = 0; r < 10; ++r) {
        Sector s{static_cast<uint8_t>(c), static_cast<uint8_t>(h), r, 1, 0, 0, 256, nullptr};
        uint8_t* data = OwnBlock(disk, 256);
        const Bytes p = Pattern(256, c * 64u + h * 32u + r + 7);
        std::memcpy(data, p.data(), 256);
        s.Data = data;
        if (c == 1 && h == 0 && r == 2) s.Marks = kMarkDeleted;
        if (c == 1 && h == 1 && r == 9) s.Marks = kMarkCrcError;
        AddSector(disk, s);
      }
    }
  }
  return disk;
}

// A disk of FM tracks alone is written in FM as HFE keeps FM: the header's
// IBM FM at 250 kbit/s, a turn of 3,125 bytes, each FM cell two of the
// stream's of which the first has no transition. It reads back so, and as
// well when its cells are one a cell at 125 kbit/s; a disk with an MFM
// track among them is written in MFM, naming the loss.
TEST(WriteHfe, AnFmDiskIsWrittenInFm) {
  const Disk disk = FmDisk(2, 2);
  HfeWriteReport written;
  const Bytes image = Write(disk, &written);
  EXPECT_EQ(written.LongTracks, 0u);
  HfeHeader h;
  ASSERT_TRUE(DecodeHfeHeader(image.data(), image.size(), &h));
  EXPECT_EQ(h.Encoding, kHfeIsoIbmFm);
  EXPECT_EQ(h.BitRate, 250);
  const uint8_t* e = image.data() + kHfeBlock;
  EXPECT_EQ(e[2] | e[3] << 8, 25000);
  const std::vector<bool> cells = SideCells(image, 1, 1);
  ASSERT_EQ(cells.size(), 100000u);
  size_t transitions = 0;
  for (size_t k = 0; k < cells.size(); k += 2) {
    ASSERT_FALSE(cells[k]) << "cell " << k;
    transitions += cells[k + 1] ? 1 : 0;
  }
  EXPECT_GT(transitions, 25000u);  // FM's clocks at least
  Disk back;
  HfeReadReport report;
  ASSERT_EQ(ReadHfe(image.data(), image.size(), HfeReadOptions(), &back, &report),
            HfeReadStatus::Ok);
  ExpectSameSectors(back, disk);
  ASSERT_EQ(report.Tracks.size(), 4u);
  for (size_t t = 0; t < back.Tracks.size(); ++t) {
    EXPECT_EQ(back.Tracks[t].Encoding, TrackEncoding::Fm);
    EXPECT_TRUE(report.Tracks[t].HalfRate);
  }

  // The same cells one a cell, at 125 kbit/s.
  Bytes own(image.begin(), image.begin() + 2 * kHfeBlock);
  own[12] = 125;
  std::vector<Bytes> sides(2);
  for (unsigned c = 0; c < 2; ++c) {
    for (unsigned side = 0; side < 2; ++side) {
      const std::vector<bool> full = SideCells(image, c, side);
      Bytes& out = sides[side];
      out.assign(full.size() / 16, 0);
      for (size_t k = 1; k < full.size(); k += 2) {
        if (full[k]) out[k / 16] = static_cast<uint8_t>(out[k / 16] | 1u << ((k / 2) % 8));
      }
    }
    const size_t block = own.size() / kHfeBlock;
    own[kHfeBlock + 4 * c] = static_cast<uint8_t>(block);
    own[kHfeBlock + 4 * c + 1] = static_cast<uint8_t>(block >> 8);
    own[kHfeBlock + 4 * c + 2] = static_cast<uint8_t>(2 * sides[0].size());
    own[kHfeBlock + 4 * c + 3] = static_cast<uint8_t>((2 * sides[0].size()) >> 8);
    InterleaveHfeSides(sides[0].data(), sides[1].data(), sides[0].size(), &own);
  }
  ASSERT_EQ(ReadHfe(own.data(), own.size(), HfeReadOptions(), &back, &report), HfeReadStatus::Ok);
  ExpectSameSectors(back, disk);
  EXPECT_FALSE(report.Tracks[0].HalfRate);

  // Through the table: no loss for the FM disk; one MFM track, or a track
  // longer than FM's longest (two 4 KiB sectors), makes it MFM.
  Disk long_track = FmDisk(1, 1);
  AddTrack(long_track, 0, 1).Encoding = TrackEncoding::Fm;
  for (uint8_t r = 1; r <= 2; ++r) {
    Sector big{0, 1, r, 5, 0, 0, 4096, OwnBlock(long_track, 4096)};
    AddSector(long_track, big);
  }
  long_track.Heads = 2;
  const std::string lost = "tracks in single density (FM) would be written in double density";
  const struct {
    const char* name;
    Disk disk;
    uint8_t encoding;
    std::vector<std::string> losses;
  } cases[] = {
      {"all FM", FmDisk(2, 2), kHfeIsoIbmFm, {}},
      {"one track MFM",
       [] {
         Disk d = FmDisk(2, 2);
         d.Tracks[3].Encoding = TrackEncoding::Mfm;
         return d;
       }(),
       kHfeIsoIbmMfm,
       {"3 " + lost}},
      {"a track FM cannot hold", std::move(long_track), kHfeIsoIbmMfm, {"2 " + lost}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream out;
    WriteDetails details;
    ASSERT_EQ(WriteHfeRow(c.disk, out, &details), FormatStatus::Ok);
    HfeHeader header;
    ASSERT_TRUE(DecodeHfeHeader(out.Data(), out.Size(), &header));
    EXPECT_EQ(header.Encoding, c.encoding);
    EXPECT_EQ(details.Losses, c.losses);
    Disk again;
    ASSERT_EQ(ReadHfe(out.Data(), out.Size(), HfeReadOptions(), &again), HfeReadStatus::Ok);
    ExpectSameSectors(again, c.disk);
  }
}

// A disk of 3 cylinders x 2 heads whose track at (c, h) is FM where fm
// says: 10 sectors of 256 bytes on an FM track, 16 on an MFM one.
Disk DiskOfEncodings(const std::function<bool(uint16_t, uint16_t)>& fm) {
  Disk disk;
  disk.Cylinders = 3;
  disk.Heads = 2;
  for (uint16_t c = 0; c < 3; ++c) {
    for (uint16_t h = 0; h < 2; ++h) {
      const bool is_fm = fm(c, h);
      AddTrack(disk, c, h).Encoding = is_fm ? TrackEncoding::Fm : TrackEncoding::Mfm;
      for (uint8_t r = 1; r <= (is_fm ? 10 : 16); ++r) {
        Sector s{static_cast<uint8_t>(c), static_cast<uint8_t>(h), r, 1, 0, 0, 256, nullptr};
        uint8_t* data = OwnBlock(disk, 256);
        const Bytes p = Pattern(256, c * 64u + h * 32u + r);
        std::memcpy(data, p.data(), 256);
        s.Data = data;
        if (c == 0 && r == 3) s.Marks = kMarkDeleted;
        AddSector(disk, s);
      }
    }
  }
  return disk;
}

// Cylinder 0 in the other encoding than the rest goes in its own, through
// the header's track-0 alternate encoding, and reads back track by track;
// a disk that is FM and MFM past cylinder 0 still goes in MFM, with the loss.
TEST(WriteHfe, Track0InItsOwnEncodingThroughTheAlternateEncoding) {
  const std::string lost = "tracks in single density (FM) would be written in double density";
  const uint8_t off = 0xFF, fm = kHfeIsoIbmFm, mfm = kHfeIsoIbmMfm;
  const struct {
    const char* name;
    std::function<bool(uint16_t, uint16_t)> fm;
    uint8_t header[5];  // bytes 11 and 22-25
    std::vector<std::string> losses;
    const char* shown;  // the end of info's hfe line
  } cases[] = {
      {"FM cylinder 0", [](uint16_t c, uint16_t) { return c == 0; }, {mfm, 0, fm, 0, fm}, {},
       "IBM MFM, 250 kbit/s, 300 RPM, interface mode 7; track 0 in IBM FM"},
      {"MFM cylinder 0", [](uint16_t c, uint16_t) { return c != 0; }, {fm, 0, mfm, 0, mfm}, {},
       "IBM FM, 250 kbit/s, 300 RPM, interface mode 7; track 0 in IBM MFM"},
      {"FM side 0 of cylinder 0", [](uint16_t c, uint16_t h) { return c == 0 && h == 0; },
       {mfm, 0, fm, off, off}, {}, "interface mode 7; track 0 in IBM FM on side 0"},
      {"FM and MFM past cylinder 0", [](uint16_t c, uint16_t h) { return c == 0 || h == 1; },
       {mfm, off, off, off, off}, {"4 " + lost}, "IBM MFM, 250 kbit/s, 300 RPM, interface mode 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Disk disk = DiskOfEncodings(c.fm);
    MemoryStream out;
    WriteDetails details;
    ASSERT_EQ(WriteHfeRow(disk, out, &details), FormatStatus::Ok);
    EXPECT_EQ(details.Losses, c.losses);
    const uint8_t* h = out.Data();
    EXPECT_EQ(h[11], c.header[0]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h[22 + i], c.header[1 + i]) << "byte " << 22 + i;
    // Both sides of a cylinder take one length: a turn, 6,250 bytes of
    // MFM or 3,125 of FM.
    const uint8_t* entry = h + kHfeBlock;
    EXPECT_EQ(entry[2] | entry[3] << 8, 25000);
    Disk back;
    ASSERT_EQ(ReadHfe(out.Data(), out.Size(), HfeReadOptions(), &back), HfeReadStatus::Ok);
    ExpectSameSectors(back, disk);
    ReadDetails read;
    ASSERT_EQ(ReadHfeRow(out.Data(), out.Size(), ReadOptions(), &back, &read), FormatStatus::Ok);
    ASSERT_TRUE(read.Report.has_value());
    const std::string line = read.Report->Lines.at(0).Text;
    const std::string end = c.shown;
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), end.size())), end);
    if (c.losses.empty()) {
      ASSERT_EQ(back.Tracks.size(), disk.Tracks.size());
      for (size_t t = 0; t < disk.Tracks.size(); ++t) {
        EXPECT_EQ(back.Tracks[t].Encoding, disk.Tracks[t].Encoding) << "track " << t;
      }
    }
  }
}

}  // namespace
}  // namespace varnok
