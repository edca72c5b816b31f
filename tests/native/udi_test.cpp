#include "formats/udi.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "formats/fdi.h"
#include "formats/td0.h"
#include "support/samples.h"

namespace varnok {
namespace {

using test::ReadSample;

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, uint32_t seed) {
  Bytes b(size);
  std::mt19937 rng(seed);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// --- An independent small model of the format's bytes -------------------------

// CRC-16-CCITT, preset 0xFFFF, bit by bit.
uint16_t Ccitt(const Bytes& b) {
  uint16_t crc = 0xFFFF;
  for (uint8_t v : b) {
    crc = static_cast<uint16_t>(crc ^ (v << 8));
    for (int i = 0; i < 8; ++i) {
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// The closing checksum bit by bit, the register a signed 32-bit number
// shifted right: its top bit stays.
uint32_t FileChecksum(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= 0xFFFFFFFF ^ p[i];
    for (int k = 0; k < 8; ++k) {
      const uint32_t mask = (crc & 1) ? 0xEDB88320u : 0;
      crc = (crc >> 1) | (crc & 0x80000000u);
      crc ^= mask;
    }
    crc ^= 0xFFFFFFFF;
  }
  return crc;
}

// One raw track: bytes and which of them are sync bytes, and how its record
// is stored: the type (0x80 added: with a weak bitmap), which bytes are FM
// (a mixed track's bitmap), which weak, packed with zlib, further reads.
struct RawTrack {
  Bytes data;
  std::vector<bool> sync;
  std::vector<bool> fm;  // type 2 only
  std::vector<bool> weak;  // types 0x80-0x82 only
  uint8_t type = 0;
  bool packed = false;
  std::vector<Bytes> reads;  // further reads in a 0x83 record, all of one length

  RawTrack& Put(uint8_t v, size_t n = 1) {
    data.insert(data.end(), n, v);
    sync.insert(sync.end(), n, false);
    return *this;
  }
  RawTrack& Put(const Bytes& b) {
    data.insert(data.end(), b.begin(), b.end());
    sync.insert(sync.end(), b.size(), false);
    return *this;
  }
  RawTrack& Sync(uint8_t v = 0xA1) {
    Put(0, 12);
    for (int i = 0; i < 3; ++i) {
      data.push_back(v);
      sync.push_back(true);
    }
    return *this;
  }
  // An ID field with its CRC (spoilt with bad_crc) and gap 2.
  RawTrack& Id(uint8_t c, uint8_t h, uint8_t r, uint8_t n, bool bad_crc = false) {
    Sync();
    const Bytes field = {0xA1, 0xA1, 0xA1, 0xFE, c, h, r, n};
    const uint16_t crc = static_cast<uint16_t>(Ccitt(field) ^ (bad_crc ? 1 : 0));
    Put({0xFE, c, h, r, n, static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    return Put(0x4E, 22);
  }
  // FM: six zero bytes, then the mark byte recorded with missing clocks
  // (marked), the field and its CRC over the mark and the field.
  RawTrack& FmMark(uint8_t mark, const Bytes& field, bool bad_crc = false) {
    Put(0, 6);
    data.push_back(mark);
    sync.push_back(true);
    if (!fm.empty()) fm.resize(data.size(), true);
    Bytes covered = {mark};
    covered.insert(covered.end(), field.begin(), field.end());
    const uint16_t crc = static_cast<uint16_t>(Ccitt(covered) ^ (bad_crc ? 1 : 0));
    Put(field).Put({static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    return *this;
  }
  RawTrack& FmId(uint8_t c, uint8_t h, uint8_t r, uint8_t n, bool bad_crc = false) {
    return FmMark(0xFE, {c, h, r, n}, bad_crc).Put(0xFF, 11);
  }
  RawTrack& FmData(uint8_t mark, const Bytes& bytes, bool bad_crc = false) {
    return FmMark(mark, bytes, bad_crc).Put(0xFF, 27);
  }
  // The bytes put from here on are FM (a mixed track's bitmap), or MFM.
  RawTrack& FmFromHere(bool on) {
    fm.resize(data.size(), !on);
    fm_on = on;
    return *this;
  }
  bool fm_on = false;
  void Close() { fm.resize(data.size(), fm_on); }

  // A data field; with_crc false leaves its CRC out (for a field cut by the
  // track's end).
  RawTrack& Data(uint8_t mark, const Bytes& bytes, bool bad_crc = false, bool with_crc = true) {
    Sync();
    Bytes field = {0xA1, 0xA1, 0xA1, mark};
    field.insert(field.end(), bytes.begin(), bytes.end());
    const uint16_t crc = static_cast<uint16_t>(Ccitt(field) ^ (bad_crc ? 0xFFFF : 0));
    Put(mark).Put(bytes);
    if (with_crc) Put({static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    return Put(0x4E, with_crc ? 40 : 0);
  }
};

void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Bitmap(const std::vector<bool>& bits, size_t length) {
  Bytes out((length + 7) / 8, 0);
  for (size_t i = 0; i < bits.size() && i < length; ++i) {
    if (bits[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (1 << (i % 8)));
  }
  return out;
}

Bytes Deflate(const Bytes& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, in.data(), static_cast<uLong>(in.size())), Z_OK);
  out.resize(size);
  return out;
}

// A track's record: header, bytes and the bitmaps its type calls for,
// packed or not, then its further reads.
Bytes TrackRecord(const RawTrack& t) {
  const size_t n = t.data.size();
  Bytes body = t.data;
  const auto add = [&](const Bytes& b) { body.insert(body.end(), b.begin(), b.end()); };
  add(Bitmap(t.sync, n));
  if ((t.type & 0x7F) == 2) {
    std::vector<bool> fm = t.fm;
    fm.resize(n, t.fm_on);
    add(Bitmap(fm, n));
  }
  if ((t.type & 0x80) != 0) add(Bitmap(t.weak, n));
  Bytes out;
  if (t.packed) {
    const Bytes stream = Deflate(body);
    out.push_back(0xF0);
    PutU16(out, static_cast<uint16_t>(stream.size() - 1));
    out.push_back(t.type);
    PutU16(out, static_cast<uint16_t>(n));
    out.insert(out.end(), stream.begin(), stream.end());
  } else {
    out.push_back(t.type);
    PutU16(out, static_cast<uint16_t>(n));
    out.insert(out.end(), body.begin(), body.end());
  }
  if (!t.reads.empty()) {
    out.push_back(0x83);
    PutU16(out, static_cast<uint16_t>(t.reads[0].size() | t.reads.size()));
    for (const Bytes& r : t.reads) out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// What an image holds besides its tracks.
struct UdiExtras {
  Bytes extended;
  std::string comment;  // between the tracks and the checksum
  uint8_t flags = 0;    // header byte 11
};

// An image of the tracks, cylinder by cylinder, sides in turn.
Bytes BuildUdi(const std::vector<RawTrack>& tracks, unsigned sides, const UdiExtras& extras = {}) {
  const size_t cylinders = (tracks.size() + sides - 1) / sides;
  Bytes image = {'U', 'D', 'I', '!', 0, 0, 0, 0, 0, static_cast<uint8_t>(cylinders - 1),
                 static_cast<uint8_t>(sides - 1), extras.flags, 0, 0, 0, 0};
  PutU32(image, 12, static_cast<uint32_t>(extras.extended.size()));
  image.insert(image.end(), extras.extended.begin(), extras.extended.end());
  for (const RawTrack& t : tracks) {
    const Bytes record = TrackRecord(t);
    image.insert(image.end(), record.begin(), record.end());
  }
  image.insert(image.end(), extras.comment.begin(), extras.comment.end());
  PutU32(image, 4, static_cast<uint32_t>(image.size()));
  image.resize(image.size() + 4);
  PutU32(image, image.size() - 4, FileChecksum(image.data(), image.size() - 4));
  return image;
}

// What the test's own scan of a written track finds: each ID field in
// order, with its CRC state and the data field after it.
struct FoundSector {
  uint8_t Id[4];
  bool IdCrcOk;
  int Mark;  // -1: none
  Bytes Data;
  bool DataCrcOk;
};

std::vector<FoundSector> ScanTrack(const uint8_t* raw, const uint8_t* bits, size_t length) {
  const auto sync = [&](size_t i) { return ((bits[i / 8] >> (i % 8)) & 1) != 0; };
  std::vector<FoundSector> found;
  for (size_t i = 2; i + 7 < length; ++i) {
    if (!(sync(i - 2) && sync(i - 1) && sync(i) && raw[i] == 0xA1 && raw[i + 1] == 0xFE)) continue;
    FoundSector s{};
    std::memcpy(s.Id, raw + i + 2, 4);
    Bytes field = {0xA1, 0xA1, 0xA1};
    field.insert(field.end(), raw + i + 1, raw + i + 6);
    s.IdCrcOk = Ccitt(field) == ((raw[i + 6] << 8) | raw[i + 7]);
    s.Mark = -1;
    for (size_t j = i + 8; j + 1 < length && j < i + 8 + 43; ++j) {
      if (!(sync(j) && raw[j] == 0xA1 && !sync(j + 1))) continue;
      if (raw[j + 1] == 0xFE) break;
      s.Mark = raw[j + 1];
      const size_t size = size_t{128} << (s.Id[3] & 7);
      s.Data.assign(raw + j + 2, raw + j + 2 + size);
      Bytes data_field = {0xA1, 0xA1, 0xA1, raw[j + 1]};
      data_field.insert(data_field.end(), s.Data.begin(), s.Data.end());
      s.DataCrcOk = Ccitt(data_field) == ((raw[j + 2 + size] << 8) | raw[j + 3 + size]);
      break;
    }
    found.push_back(s);
  }
  return found;
}

// --- Comparing disks -------------------------------------------------------------

// The sectors at each place, in order: IDs, marks, sizes and data (none
// read as zeros) agree; sectors without data compare without it.
void ExpectSameSectors(const Disk& got, const Disk& want) {
  for (const Track& wt : want.Tracks) {
    std::vector<const Sector*> w;
    std::vector<const Sector*> g;
    for (const Track& t : want.Tracks) {
      if (t.Cylinder != wt.Cylinder || t.Head != wt.Head) continue;
      for (size_t i = t.First; i < t.First + t.Count; ++i) w.push_back(&want.Sectors[i]);
    }
    for (const Track& t : got.Tracks) {
      if (t.Cylinder != wt.Cylinder || t.Head != wt.Head) continue;
      for (size_t i = t.First; i < t.First + t.Count; ++i) g.push_back(&got.Sectors[i]);
    }
    ASSERT_EQ(g.size(), w.size()) << "track " << wt.Cylinder << "/" << wt.Head;
    for (size_t i = 0; i < w.size(); ++i) {
      const Sector& a = *g[i];
      const Sector& b = *w[i];
      SCOPED_TRACE("track " + std::to_string(wt.Cylinder) + "/" + std::to_string(wt.Head) +
                   " sector " + std::to_string(i));
      EXPECT_EQ(a.Cylinder, b.Cylinder);
      EXPECT_EQ(a.Head, b.Head);
      EXPECT_EQ(a.Number, b.Number);
      EXPECT_EQ(a.SizeCode, b.SizeCode);
      EXPECT_EQ(a.Marks, b.Marks);
      if ((b.Marks & kMarkNoData) != 0) continue;
      ASSERT_EQ(a.Size, b.Size);
      const Bytes zeros(b.Size, 0);
      const uint8_t* da = a.Data != nullptr ? a.Data : zeros.data();
      const uint8_t* db = b.Data != nullptr ? b.Data : zeros.data();
      EXPECT_EQ(std::memcmp(da, db, b.Size), 0);
    }
  }
  for (const Track& t : got.Tracks) {
    if (t.Count != 0) EXPECT_NE(FindTrack(want, t.Cylinder, t.Head), nullptr);
  }
}

Sector MakeSector(Disk& disk, uint8_t c, uint8_t h, uint8_t r, uint8_t n, uint8_t marks,
                  uint32_t seed) {
  Sector s;
  s.Cylinder = c;
  s.Head = h;
  s.Number = r;
  s.SizeCode = n;
  s.Marks = marks;
  s.Size = StandardSectorSize(n);
  uint8_t* data = OwnBlock(disk, s.Size);
  const Bytes p = Pattern(s.Size, seed);
  std::memcpy(data, p.data(), s.Size);
  s.Data = data;
  return s;
}

// A TR-DOS disk as one widely used tool lays it out: side 1's IDs say head
// 0, sectors interleaved 1, 9, 2, 10, ...
Disk TrdosDisk(uint16_t cylinders) {
  Disk disk;
  disk.Cylinders = cylinders;
  disk.Heads = 2;
  for (uint16_t c = 0; c < cylinders; ++c) {
    for (uint16_t h = 0; h < 2; ++h) {
      AddTrack(disk, c, h);
      for (int i = 0; i < 16; ++i) {
        const auto r = static_cast<uint8_t>(i % 2 == 0 ? 1 + i / 2 : 9 + i / 2);
        AddSector(disk,
                  MakeSector(disk, static_cast<uint8_t>(c), 0, r, 1, 0, c * 64u + h * 32u + r));
      }
    }
  }
  return disk;
}

Bytes Write(const Disk& disk, UdiWriteReport* report = nullptr) {
  MemoryStream out;
  EXPECT_EQ(WriteUdi(disk, out, UdiWriteOptions(), report), UdiWriteStatus::Ok);
  return Bytes(out.Data(), out.Data() + out.Size());
}

// --- The closing checksum ----------------------------------------------------------

TEST(UdiChecksum, AgreesWithTheBitwiseRegister) {
  for (size_t n : {0u, 1u, 7u, 256u, 6253u}) {
    const Bytes b = Pattern(n, static_cast<uint32_t>(n));
    EXPECT_EQ(UdiChecksum(b.data(), b.size()), FileChecksum(b.data(), b.size())) << n;
  }
  // Bytes that set the register's top bit early, where the shift differs
  // from the standard CRC-32's.
  const Bytes high(64, 0xFF);
  EXPECT_EQ(UdiChecksum(high.data(), high.size()), FileChecksum(high.data(), high.size()));
}

// --- Reading tracks ----------------------------------------------------------------

TEST(ReadUdi, EveryMarkKind) {
  RawTrack t;
  t.Put(0x4E, 60).Sync(0xC2).Put(0xFC).Put(0x4E, 50);  // the index mark
  t.Id(0, 0, 1, 1).Data(0xFB, Pattern(256, 1));
  t.Id(0, 0, 2, 1).Data(0xF8, Pattern(256, 2));                  // deleted
  t.Id(0, 0, 3, 1).Data(0xFA, Pattern(256, 3));                  // read as normal
  t.Id(0, 0, 4, 1).Data(0xF9, Pattern(256, 4));                  // read as deleted
  t.Id(0, 0, 5, 1).Data(0xFB, Pattern(256, 5), true);            // bad data CRC
  t.Id(0, 0, 6, 1, true).Data(0xFB, Pattern(256, 6));            // bad ID CRC: kept marked
  t.Id(0, 0, 7, 1);                                              // no data: the next ID follows
  t.Id(9, 1, 8, 0).Data(0xFB, Pattern(128, 8));                  // another place in its ID
  t.Id(0, 0, 10, 1).Put(0x4E, 30).Data(0xFB, Pattern(256, 10));  // data mark too far
  t.Id(0, 0, 11, 3).Data(0xFB, Pattern(1024, 11));
  t.Put(0x4E, 100);
  t.Id(0, 0, 12, 1).Data(0xFB, Pattern(100, 12), false, false);  // cut by the track's end
  const Bytes image = BuildUdi({t}, 1);
  Disk disk;
  UdiReadReport report;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), UdiReadStatus::Ok);
  EXPECT_EQ(report.Crc, UdiCrcState::Good);
  EXPECT_EQ(report.Warnings, uint32_t{kUdiBadId});
  struct Want {
    uint8_t r;
    uint8_t marks;
    uint32_t size;
    uint32_t seed;  // of the data; 0: none
  } const want[] = {
      {1, 0, 256, 1},
      {2, kMarkDeleted, 256, 2},
      {3, 0, 256, 3},
      {4, kMarkDeleted, 256, 4},
      {5, kMarkCrcError, 256, 5},
      {6, kMarkIdCrcError, 256, 6},
      {7, kMarkNoData, 256, 0},
      {8, 0, 128, 8},
      {10, kMarkNoData, 256, 0},
      {11, 0, 1024, 11},
      {12, kMarkCrcError, 256, 0},
  };
  ASSERT_EQ(disk.Sectors.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const Sector& s = disk.Sectors[i];
    SCOPED_TRACE("sector " + std::to_string(want[i].r));
    EXPECT_EQ(s.Number, want[i].r);
    EXPECT_EQ(s.Marks, want[i].marks);
    EXPECT_EQ(s.Size, want[i].size);
    if (want[i].seed != 0) {
      ASSERT_NE(s.Data, nullptr);
      EXPECT_EQ(Bytes(s.Data, s.Data + s.Size), Pattern(s.Size, want[i].seed));
    }
  }
  EXPECT_EQ(disk.Sectors[7].Cylinder, 9);
  EXPECT_EQ(disk.Sectors[7].Head, 1);
  // The cut field: its bytes, then zeros.
  const Sector& cut = disk.Sectors[10];
  Bytes padded = Pattern(100, 12);
  padded.resize(256, 0);
  EXPECT_EQ(Bytes(cut.Data, cut.Data + 256), padded);
  ASSERT_EQ(report.Tracks.size(), 1u);
  const UdiTrackReport& tr = report.Tracks[0];
  EXPECT_EQ(tr.Sectors, 10);
  EXPECT_EQ(tr.BadIds, 1);
  EXPECT_EQ(tr.BadData, 1);
  EXPECT_EQ(tr.NoData, 2);
  EXPECT_EQ(tr.CutData, 1);
  EXPECT_EQ(tr.Deleted, 2);
}

TEST(ReadUdi, SizeCodesAsTheControllerReadsThem) {
  RawTrack t;
  t.Id(0, 0, 1, 5).Data(0xFB, Pattern(256, 1));  // N 5 on a WD1793: 256 bytes
  t.Id(0, 0, 2, 9).Data(0xFB, Pattern(256, 2));  // N 9: no data field without the option
  t.Put(0x4E, 5000);
  const Bytes image = BuildUdi({t}, 1);
  Disk disk;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), &disk), UdiReadStatus::Ok);
  ASSERT_EQ(disk.Sectors.size(), 2u);
  EXPECT_EQ(disk.Sectors[0].Size, 4096u);
  EXPECT_EQ(disk.Sectors[0].Marks, kMarkCrcError);
  EXPECT_EQ(disk.Sectors[1].Marks, kMarkNoData);
  UdiReadOptions options;
  options.ControllerSizes = true;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), options, &disk), UdiReadStatus::Ok);
  for (uint32_t i = 0; i < 2; ++i) {
    const Sector& s = disk.Sectors[i];
    EXPECT_EQ(s.Size, 256u);
    EXPECT_EQ(s.Marks, 0);
    EXPECT_EQ(Bytes(s.Data, s.Data + 256), Pattern(256, i + 1));
  }
}

// Changes to a good two-track image and what the read then says.
struct ImageCase {
  const char* name;
  void (*change)(Bytes&);
  UdiReadStatus status;
  uint32_t warnings;
  size_t sectors;
};

void Recheck(Bytes& b) { PutU32(b, b.size() - 4, FileChecksum(b.data(), b.size() - 4)); }

TEST(ReadUdi, DamagedImages) {
  const ImageCase cases[] = {
      {"as built", [](Bytes&) {}, UdiReadStatus::Ok, 0, 2},
      {"no signature", [](Bytes& b) { b[0] = 'X'; }, UdiReadStatus::NotUdi, 0, 0},
      {"shorter than the header", [](Bytes& b) { b.resize(15); }, UdiReadStatus::NotUdi, 0, 0},
      {"packed", [](Bytes& b) { std::memcpy(b.data(), "udi!", 4); }, UdiReadStatus::Packed, 0, 0},
      {"three sides", [](Bytes& b) { b[10] = 2; }, UdiReadStatus::BadSides, 0, 0},
      {"extended header past the end", [](Bytes& b) { PutU32(b, 12, 0xFFFFFFF0); },
       UdiReadStatus::TruncatedHeader, 0, 0},
      {"cut in the second track's header", [](Bytes& b) { b.resize(16 + 3 + 458 + 58 + 2); },
       UdiReadStatus::TruncatedTrack, 0, 1},
      {"cut in the second track's bitmap", [](Bytes& b) { b.resize(b.size() - 10); },
       UdiReadStatus::TruncatedTrack, 0, 1},
      {"a track longer than the image", [](Bytes& b) { b[18] = 0xFF; },
       UdiReadStatus::TruncatedTrack, 0, 0},
      {"a track of type 3", [](Bytes& b) { b[16] = 3; }, UdiReadStatus::UnknownTrackType, 0, 0},
      {"a track of type 0x84", [](Bytes& b) { b[16] = 0x84; }, UdiReadStatus::UnknownTrackType,
       0, 0},
      {"a track of type 0xE0", [](Bytes& b) { b[16] = 0xE0; }, UdiReadStatus::UnknownTrackType,
       0, 0},
      {"further reads before any track", [](Bytes& b) { b[16] = 0x83; },
       UdiReadStatus::StrayWeakRecord, 0, 0},
      {"a packed record cut in its header",
       [](Bytes& b) {
         b[16] = 0xF0;
         b.resize(16 + 4);
       },
       UdiReadStatus::TruncatedTrack, 0, 0},
      {"bad checksum", [](Bytes& b) { b[b.size() - 1] ^= 1; }, UdiReadStatus::Ok, kUdiFileCrc, 2},
      {"a changed byte", [](Bytes& b) { b[100] ^= 1; }, UdiReadStatus::Ok, kUdiFileCrc, 2},
      {"no checksum", [](Bytes& b) { b.resize(b.size() - 4); }, UdiReadStatus::Ok, kUdiNoCrc, 2},
      {"bytes after the checksum", [](Bytes& b) { b.push_back(0); }, UdiReadStatus::Ok,
       kUdiTrailingBytes, 2},
      {"file size field off",
       [](Bytes& b) {
         PutU32(b, 4, 12345);
         Recheck(b);
       },
       UdiReadStatus::Ok, kUdiSizeField, 2},
      {"version 2",
       [](Bytes& b) {
         b[8] = 2;
         Recheck(b);
       },
       UdiReadStatus::Ok, kUdiVersion, 2},
      {"an extended header",
       [](Bytes& b) {
         Bytes e(5, 0xEE);
         b.insert(b.begin() + 16, e.begin(), e.end());
         PutU32(b, 12, 5);
         PutU32(b, 4, static_cast<uint32_t>(b.size() - 4));
         Recheck(b);
       },
       UdiReadStatus::Ok, 0, 2},
  };
  RawTrack side0;
  side0.Id(0, 0, 1, 1).Data(0xFB, Pattern(256, 1)).Put(0x4E, 100);
  RawTrack side1;
  side1.Id(0, 1, 1, 1).Data(0xFB, Pattern(256, 2)).Put(0x4E, 100);
  const Bytes good = BuildUdi({side0, side1}, 2);
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = good;
    c.change(image);
    Disk disk;
    UdiReadReport report;
    EXPECT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), c.status);
    EXPECT_EQ(report.Warnings, c.warnings);
    EXPECT_EQ(disk.Sectors.size(), c.sectors);
    EXPECT_NE(std::string(UdiReadStatusText(c.status)), "unknown failure");
  }
}

// The checksum lies where the size field says: a writer's comment may stand
// between the tracks and it (with header byte 11 set to 1), and an older
// writer's size field that counts something else still finds it after the
// tracks.
TEST(ReadUdi, TheChecksumLiesWhereTheSizeFieldSays) {
  const std::string created = std::string("Created by a converter 1.0\r\n", 28) + '\0';
  struct Case {
    const char* name;
    std::string comment;
    uint8_t flags;
    void (*change)(Bytes&);
    uint32_t warnings;
    UdiCrcState crc;
    std::string kept;  // the comment as the report keeps it
  };
  const Case cases[] = {
      {"a comment and byte 11", created, 1, [](Bytes&) {}, 0, UdiCrcState::Good, created},
      {"byte 11 alone", "", 1, [](Bytes&) {}, 0, UdiCrcState::Good, ""},
      {"a comment with a bad checksum", created, 1, [](Bytes& b) { b.back() ^= 1; }, kUdiFileCrc,
       UdiCrcState::Bad, created},
      {"a comment, cut before the checksum", created, 1, [](Bytes& b) { b.resize(b.size() - 4); },
       kUdiNoCrc, UdiCrcState::Missing, created},
      {"a comment, bytes after the checksum", created, 0, [](Bytes& b) { b.push_back(7); },
       kUdiTrailingBytes, UdiCrcState::Good, created},
      // No record of further reads, whose byte it begins with: none of no
      // reads, none that would pass the checksum.
      {"a comment that begins with 0x83", std::string("\x83\x10\x01 made", 8), 0, [](Bytes&) {},
       0, UdiCrcState::Good, std::string("\x83\x10\x01 made", 8)},
      {"a comment that begins like a record", std::string("\x83\x11\x01 made", 8), 0,
       [](Bytes&) {}, 0, UdiCrcState::Good, std::string("\x83\x11\x01 made", 8)},
      {"a size field that counts the checksum", "", 0,
       [](Bytes& b) {
         PutU32(b, 4, static_cast<uint32_t>(b.size()));
         Recheck(b);
       },
       kUdiSizeField,
       UdiCrcState::Good, ""},
      {"a size field before the tracks' end", "", 0,
       [](Bytes& b) {
         PutU32(b, 4, 20);
         Recheck(b);
       },
       kUdiSizeField, UdiCrcState::Good, ""},
  };
  RawTrack t;
  t.Id(0, 0, 1, 1).Data(0xFB, Pattern(256, 1)).Put(0x4E, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UdiExtras extras;
    extras.comment = c.comment;
    extras.flags = c.flags;
    Bytes image = BuildUdi({t}, 1, extras);
    c.change(image);
    Disk disk;
    UdiReadReport report;
    ASSERT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), UdiReadStatus::Ok);
    EXPECT_EQ(report.Warnings, c.warnings);
    EXPECT_EQ(report.Crc, c.crc);
    EXPECT_EQ(report.Flags, c.flags);
    EXPECT_EQ(report.Comment, c.kept);
    EXPECT_EQ(disk.Sectors.size(), 1u);
  }
  EXPECT_EQ(UdiCommentText(created), "Created by a converter 1.0");
  EXPECT_EQ(UdiCommentText(std::string("two\r\nlines\0\0", 12)), "two\r\nlines");
}

// Every track type reads the same sectors from the same MFM bytes: the FM
// and weak bitmaps are read past, a packed track unpacks to them, and
// further reads mark the bytes where they differ as weak.
TEST(ReadUdi, EveryTrackTypeAndRecord) {
  RawTrack base;
  base.Put(0x4E, 30).Id(0, 0, 1, 1).Data(0xFB, Pattern(256, 1));
  base.Id(0, 0, 2, 2).Data(0xF8, Pattern(512, 2)).Put(0x4E, 60);
  const size_t n = base.data.size();
  std::vector<bool> some(n, false);
  for (size_t i = 100; i < 110; ++i) some[i] = true;
  struct Case {
    const char* name;
    uint8_t type;
    bool packed;
    size_t reads;  // further reads, each with a run of changed bytes
    uint16_t fm_bytes, weak_bytes;
  };
  const Case cases[] = {
      {"MFM", 0x00, false, 0, 0, 0},
      {"mixed, all MFM", 0x02, false, 0, 0, 0},
      {"mixed with FM bytes in the gap", 0x02, false, 0, 10, 0},
      {"MFM with weak bits", 0x80, false, 0, 0, 10},
      {"mixed with weak bits", 0x82, false, 0, 10, 10},
      {"packed MFM", 0x00, true, 0, 0, 0},
      {"packed MFM with weak bits", 0x80, true, 0, 0, 10},
      {"packed mixed", 0x02, true, 0, 10, 0},
      {"MFM and two further reads", 0x00, false, 2, 0, 20},
      {"packed MFM with weak bits and a further read", 0x80, true, 1, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawTrack t = base;
    t.type = c.type;
    t.packed = c.packed;
    // FM bytes in the first gap, weak ones in the first sector's data.
    if (c.fm_bytes != 0) {
      t.fm.assign(n, false);
      for (size_t i = 5; i < 15; ++i) t.fm[i] = true;
    }
    t.weak = some;
    for (size_t k = 0; k < c.reads; ++k) {
      Bytes read(t.data.begin(), t.data.begin() + static_cast<long>(n & ~size_t{7}));
      for (size_t i = 300 + 20 * k; i < 310 + 20 * k; ++i) read[i] ^= 0x10;
      t.reads.push_back(read);
    }
    // A second track after it: the records' lengths are right.
    RawTrack next;
    next.Id(1, 0, 9, 1).Data(0xFB, Pattern(256, 9));
    const Bytes image = BuildUdi({t, next}, 1);
    Disk disk;
    UdiReadReport report;
    ASSERT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), UdiReadStatus::Ok);
    EXPECT_EQ(report.Warnings, 0u);
    EXPECT_EQ(report.Crc, UdiCrcState::Good);
    ASSERT_EQ(report.Tracks.size(), 2u);
    const UdiTrackReport& r = report.Tracks[0];
    EXPECT_EQ(r.Type, c.type);
    EXPECT_EQ(r.Packed, c.packed);
    EXPECT_EQ(r.Length, n);
    EXPECT_EQ(r.FmBytes, c.fm_bytes);
    EXPECT_EQ(r.WeakBytes, c.weak_bytes);
    EXPECT_EQ(r.Reads, c.reads);
    ASSERT_EQ(disk.Sectors.size(), 3u);
    EXPECT_EQ(disk.Sectors[0].Number, 1);
    // The weak bytes lie in the first sector's data.
    EXPECT_EQ(disk.Sectors[0].Marks, c.weak_bytes != 0 ? kMarkWeak : 0);
    EXPECT_EQ(Bytes(disk.Sectors[0].Data, disk.Sectors[0].Data + 256), Pattern(256, 1));
    EXPECT_EQ(disk.Sectors[1].Marks, kMarkDeleted);
    EXPECT_EQ(Bytes(disk.Sectors[1].Data, disk.Sectors[1].Data + 512), Pattern(512, 2));
    EXPECT_EQ(disk.Sectors[2].Number, 9);
    EXPECT_EQ(disk.Tracks[1].Cylinder, 1);
  }
}

// FM tracks are found by FM's marks (the mark byte itself recorded with
// missing clocks), a mixed track by either kind, each sector with its own
// CRC rule; the tracks carry their encoding. A marked FE on an MFM track is
// no ID, and A1 sync bytes on an FM track start none.
TEST(ReadUdi, FmAndMixedTracks) {
  RawTrack fm;
  fm.type = 1;
  fm.Put(0xFF, 16).FmId(0, 0, 1, 0).FmData(0xFB, Pattern(128, 1));
  fm.FmId(0, 0, 2, 0).FmData(0xF8, Pattern(128, 2), true);
  fm.FmId(0, 0, 3, 0, true).FmData(0xFB, Pattern(128, 3));
  fm.FmId(0, 0, 4, 1).Put(0xFF, 60);  // no data field
  fm.Id(0, 0, 9, 1).Data(0xFB, Pattern(256, 9));  // MFM fields: nothing on an FM track
  RawTrack mixed;
  mixed.type = 2;
  mixed.FmFromHere(true).Put(0xFF, 16).FmId(1, 0, 1, 0).FmData(0xFB, Pattern(128, 11));
  mixed.FmFromHere(false).Put(0x4E, 20).Id(1, 0, 2, 1).Data(0xFB, Pattern(256, 12));
  mixed.Close();
  RawTrack mfm;  // FM marks on an MFM track are no sectors
  mfm.FmId(2, 0, 1, 0).FmData(0xFB, Pattern(128, 21)).Id(2, 0, 2, 1).Data(0xFB, Pattern(256, 22));
  struct Case {
    const char* name;
    RawTrack track;
    TrackEncoding encoding;
    std::vector<std::vector<int>> sectors;  // R, N, marks, pattern seed
    uint16_t bad_ids;
  };
  RawTrack packed_fm = fm;
  packed_fm.packed = true;
  const Case cases[] = {
      {"FM", fm, TrackEncoding::Fm,
       {{1, 0, 0, 1},
        {2, 0, kMarkDeleted | kMarkCrcError, 2},
        {3, 0, kMarkIdCrcError, 3},
        {4, 1, kMarkNoData, 0}},
       1},
      {"packed FM", packed_fm, TrackEncoding::Fm,
       {{1, 0, 0, 1},
        {2, 0, kMarkDeleted | kMarkCrcError, 2},
        {3, 0, kMarkIdCrcError, 3},
        {4, 1, kMarkNoData, 0}},
       1},
      {"mixed", mixed, TrackEncoding::Mixed, {{1, 0, 0, 11}, {2, 1, 0, 12}}, 0},
      {"MFM", mfm, TrackEncoding::Mfm, {{2, 1, 0, 22}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes image = BuildUdi({c.track}, 1);
    Disk disk;
    UdiReadReport report;
    ASSERT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), UdiReadStatus::Ok);
    ASSERT_EQ(disk.Tracks.size(), 1u);
    EXPECT_EQ(disk.Tracks[0].Encoding, c.encoding);
    EXPECT_EQ(report.Tracks[0].BadIds, c.bad_ids);
    ASSERT_EQ(disk.Sectors.size(), c.sectors.size());
    for (size_t i = 0; i < c.sectors.size(); ++i) {
      const Sector& s = disk.Sectors[i];
      const std::vector<int>& w = c.sectors[i];
      EXPECT_EQ(s.Number, w[0]) << i;
      EXPECT_EQ(s.SizeCode, w[1]) << i;
      EXPECT_EQ(s.Marks, w[2]) << i;
      if ((w[2] & kMarkNoData) != 0) continue;
      ASSERT_NE(s.Data, nullptr);
      EXPECT_EQ(Bytes(s.Data, s.Data + s.Size), Pattern(s.Size, static_cast<uint32_t>(w[3])));
    }
  }
}

// Weak bytes within a sector's data become its weak ranges, from the weak
// bitmap and from further reads alike; weak bytes in a gap mark nothing.
TEST(ReadUdi, WeakBytesBecomeWeakRanges) {
  RawTrack t;
  t.type = 0x80;
  t.Put(0x4E, 30).Id(0, 0, 1, 1).Data(0xFB, Pattern(256, 1));  // data at 30 + 44 + 16 = 90
  t.Id(0, 0, 2, 1).Data(0xFB, Pattern(256, 2)).Put(0x4E, 40);
  const size_t n = t.data.size();
  t.weak.assign(n, false);
  for (size_t i : {size_t{5}, size_t{6}}) t.weak[i] = true;          // gap: nothing
  for (size_t i = 100; i < 104; ++i) t.weak[i] = true;               // sector 1, bytes 10-13
  t.weak[200] = true;                                                 // sector 1, byte 110
  Bytes read(t.data.begin(), t.data.begin() + static_cast<long>(n & ~size_t{7}));
  for (size_t i = 90 + 256 + 2 + 40 + 44 + 16 + 7; i < 90 + 256 + 2 + 40 + 44 + 16 + 9; ++i) {
    read[i] ^= 0x01;  // sector 2, bytes 7-8
  }
  t.reads.push_back(read);
  const Bytes image = BuildUdi({t}, 1);
  Disk disk;
  UdiReadReport report;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), UdiReadStatus::Ok);
  ASSERT_EQ(disk.Sectors.size(), 2u);
  EXPECT_EQ(disk.Sectors[0].Marks, kMarkWeak);
  EXPECT_EQ(disk.Sectors[1].Marks, kMarkWeak);
  EXPECT_EQ(report.Tracks[0].WeakSectors, 2);
  std::vector<std::vector<uint32_t>> ranges;
  for (const WeakRange& w : disk.Weak) ranges.push_back({static_cast<uint32_t>(w.Sector), w.Offset, w.Length});
  EXPECT_EQ(ranges, (std::vector<std::vector<uint32_t>>{{0, 10, 4}, {0, 110, 1}, {1, 7, 2}}));
}

// A packed track whose stream is damaged, cut or of another length than its
// track is refused; a packed length that counts the inner header too, as
// some writers give it, is taken.
TEST(ReadUdi, PackedTracks) {
  RawTrack t;
  t.Id(0, 0, 1, 1).Data(0xFB, Pattern(256, 1)).Put(0x4E, 40);
  t.packed = true;
  const Bytes good = BuildUdi({t}, 1);
  const size_t stream_at = 16 + 6;
  const size_t stream = size_t{good[17]} + good[18] * 256u + 1;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    UdiReadStatus status;
  };
  const Case cases[] = {
      {"as built", [](Bytes&) {}, UdiReadStatus::Ok},
      {"a length that counts the inner header",
       [&](Bytes& b) {
         b[17] = static_cast<uint8_t>(stream + 2);
         b[18] = static_cast<uint8_t>((stream + 2) >> 8);
       },
       UdiReadStatus::Ok},
      {"a damaged stream", [&](Bytes& b) { b[stream_at + 5] ^= 0xFF; },
       UdiReadStatus::BadPackedTrack},
      {"a track length the stream does not fill",
       [](Bytes& b) { b[20] = static_cast<uint8_t>(b[20] + 1); }, UdiReadStatus::BadPackedTrack},
      {"a shorter track length", [](Bytes& b) { b[20] = static_cast<uint8_t>(b[20] - 1); },
       UdiReadStatus::BadPackedTrack},
      {"an inner type of 3", [](Bytes& b) { b[19] = 3; }, UdiReadStatus::UnknownTrackType},
      {"an inner packed type", [](Bytes& b) { b[19] = 0xF0; }, UdiReadStatus::UnknownTrackType},
      {"cut in the stream", [&](Bytes& b) { b.resize(stream_at + stream / 2); },
       UdiReadStatus::TruncatedTrack},
      {"a length past the file",
       [](Bytes& b) {
         b[17] = 0xFF;
         b[18] = 0xFF;
       },
       UdiReadStatus::BadPackedTrack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = good;
    c.change(image);
    Disk disk;
    UdiReadReport report;
    EXPECT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), c.status);
    if (c.status == UdiReadStatus::Ok) {
      ASSERT_EQ(disk.Sectors.size(), 1u);
      EXPECT_EQ(Bytes(disk.Sectors[0].Data, disk.Sectors[0].Data + 256), Pattern(256, 1));
    }
  }
  // The unpacked tracks count against the limit of owned bytes.
  UdiReadOptions small;
  small.MaxOwnedBytes = 100;
  Disk disk;
  EXPECT_EQ(ReadUdi(good.data(), good.size(), small, &disk), UdiReadStatus::OutputTooLarge);
}

TEST(ReadUdi, AcceptsTheStandardCrc32) {
  RawTrack t;
  t.Id(0, 0, 1, 1).Data(0xFB, Pattern(256, 1));
  Bytes image = BuildUdi({t}, 1);
  // The standard CRC-32, as zlib and most tools compute it.
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i + 4 < image.size(); ++i) {
    crc ^= image[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  PutU32(image, image.size() - 4, ~crc);
  Disk disk;
  UdiReadReport report;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), UdiReadStatus::Ok);
  EXPECT_EQ(report.Crc, UdiCrcState::Standard);
  EXPECT_EQ(report.Warnings, uint32_t{kUdiStandardCrc});
}

TEST(IdentifyUdi, Scores) {
  RawTrack t;
  t.Put(0x4E, 100);
  const Bytes good = BuildUdi({t}, 1);
  Bytes size_off = good;
  PutU32(size_off, 4, 1);
  Bytes odd = good;
  odd[10] = 5;
  EXPECT_EQ(IdentifyUdi(good.data(), good.size()), 100);
  EXPECT_EQ(IdentifyUdi(size_off.data(), size_off.size()), 60);
  EXPECT_EQ(IdentifyUdi(odd.data(), odd.size()), 20);
  EXPECT_EQ(IdentifyUdi(reinterpret_cast<const uint8_t*>("udi!"), 4), 20);
  EXPECT_EQ(IdentifyUdi(reinterpret_cast<const uint8_t*>("UDI"), 3), 0);
  EXPECT_EQ(IdentifyUdi(reinterpret_cast<const uint8_t*>("FDI!xxxxxxxxxxxx"), 16), 0);
}

// --- Writing ---------------------------------------------------------------------

TEST(WriteUdi, StandardTracksThatReadBack) {
  Disk disk = TrdosDisk(3);
  // A track of every size code, marks of every kind, and a place left empty.
  AddTrack(disk, 4, 1);
  AddSector(disk, MakeSector(disk, 4, 1, 1, 0, 0, 1));
  AddSector(disk, MakeSector(disk, 4, 1, 2, 1, kMarkCrcError, 2));
  AddSector(disk, MakeSector(disk, 4, 1, 3, 2, kMarkDeleted, 3));
  AddSector(disk, MakeSector(disk, 4, 1, 4, 1, kMarkDeleted | kMarkCrcError, 4));
  Sector no_data = MakeSector(disk, 4, 1, 5, 1, kMarkNoData, 5);
  no_data.Data = nullptr;
  AddSector(disk, no_data);
  AddSector(disk, MakeSector(disk, 4, 1, 6, 3, 0, 6));
  AddTrack(disk, 5, 0);
  AddSector(disk, MakeSector(disk, 5, 0, 1, 4, 0, 7));
  AddSector(disk, MakeSector(disk, 5, 0, 2, 4, kMarkCrcError, 8));
  AddTrack(disk, 5, 1);
  AddSector(disk, MakeSector(disk, 5, 1, 1, 5, 0, 9));
  AddTrack(disk, 6, 0);
  AddSector(disk, MakeSector(disk, 6, 0, 1, 6, 0, 10));  // 8 KiB: a longer track
  UdiWriteReport wrote;
  const Bytes image = Write(disk, &wrote);
  EXPECT_EQ(wrote.LongTracks, 1u);
  EXPECT_EQ(wrote.ResizedSectors, 0u);

  Disk back;
  UdiReadReport report;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), &back, &report), UdiReadStatus::Ok);
  EXPECT_EQ(report.Warnings, 0u);
  EXPECT_EQ(report.Crc, UdiCrcState::Good);
  EXPECT_EQ(back.Cylinders, 7);
  EXPECT_EQ(back.Heads, 2);
  EXPECT_EQ(back.Tracks.size(), 14u);
  ExpectSameSectors(back, disk);

  // The bytes, by the test's own scan: 6,250-byte tracks but the long one,
  // sync bits on A1 and C2 bytes only, every CRC right but where a mark
  // says otherwise, and the closing checksum.
  EXPECT_EQ(FileChecksum(image.data(), image.size() - 4),
            uint32_t(image[image.size() - 4] | image[image.size() - 3] << 8 |
                     image[image.size() - 2] << 16 | uint32_t(image[image.size() - 1]) << 24));
  size_t pos = 16;
  size_t sector = 0;
  for (size_t t = 0; t < 14; ++t) {
    const size_t length = image[pos + 1] | image[pos + 2] << 8;
    const uint8_t* raw = image.data() + pos + 3;
    const uint8_t* bits = raw + length;
    if (t != 12) EXPECT_EQ(length, 6250u) << "track " << t;
    for (size_t i = 0; i < length; ++i) {
      if ((bits[i / 8] >> (i % 8)) & 1) EXPECT_TRUE(raw[i] == 0xA1 || raw[i] == 0xC2);
    }
    const Track* track =
        FindTrack(disk, static_cast<uint16_t>(t / 2), static_cast<uint16_t>(t % 2));
    const std::vector<FoundSector> found = ScanTrack(raw, bits, length);
    ASSERT_EQ(found.size(), track == nullptr ? 0 : track->Count) << "track " << t;
    for (const FoundSector& f : found) {
      const Sector& s = disk.Sectors[sector++];
      EXPECT_TRUE(f.IdCrcOk);
      EXPECT_EQ(f.Id[2], s.Number);
      if ((s.Marks & kMarkNoData) != 0) {
        EXPECT_EQ(f.Mark, -1);
        continue;
      }
      EXPECT_EQ(f.Mark, (s.Marks & kMarkDeleted) ? 0xF8 : 0xFB);
      EXPECT_EQ(f.DataCrcOk, (s.Marks & kMarkCrcError) == 0);
      EXPECT_EQ(f.Data, Bytes(s.Data, s.Data + s.Size));
    }
    pos += 3 + length + (length + 7) / 8;
  }
  EXPECT_EQ(pos + 4, image.size());
}

TEST(WriteUdi, GapsShrinkBeforeATrackGrows) {
  // 18 sectors of 256 bytes fit with the index mark, 19 only without it,
  // 20 need a longer track.
  for (int count : {18, 19, 20}) {
    Disk disk;
    AddTrack(disk, 0, 0);
    for (int r = 1; r <= count; ++r) {
      AddSector(disk,
                MakeSector(disk, 0, 0, static_cast<uint8_t>(r), 1, 0, static_cast<uint32_t>(r)));
    }
    UdiWriteReport wrote;
    const Bytes image = Write(disk, &wrote);
    const size_t length = image[17] | image[18] << 8;
    const bool index_mark = image[16 + 3 + 80 + 12] == 0xC2;
    EXPECT_EQ(length > 6250, count == 20) << count;
    EXPECT_EQ(wrote.LongTracks, count == 20 ? 1u : 0u);
    EXPECT_EQ(index_mark, count == 18) << count;
    Disk back;
    ASSERT_EQ(ReadUdi(image.data(), image.size(), &back), UdiReadStatus::Ok);
    ExpectSameSectors(back, disk);
  }
}

TEST(WriteUdi, SectorsOfOddSizesAndPlaces) {
  Disk disk;
  disk.Cylinders = 1;
  disk.Heads = 1;
  AddTrack(disk, 0, 0);
  Sector short_one = MakeSector(disk, 0, 0, 1, 1, 0, 1);
  short_one.Size = 100;  // padded with zeros to 256
  AddSector(disk, short_one);
  Sector no_bytes = MakeSector(disk, 0, 0, 2, 1, 0, 2);
  no_bytes.Data = nullptr;  // zeros
  AddSector(disk, no_bytes);
  Sector huge_code = MakeSector(disk, 0, 0, 3, 1, 0, 3);
  huge_code.SizeCode = 9;  // no data field can say this size
  huge_code.Size = 0;
  huge_code.Data = nullptr;
  AddSector(disk, huge_code);
  // A second track record at the same place adds its sectors after these.
  AddTrack(disk, 0, 0);
  AddSector(disk, MakeSector(disk, 0, 0, 4, 1, 0, 4));
  UdiWriteReport wrote;
  const Bytes image = Write(disk, &wrote);
  EXPECT_EQ(wrote.ResizedSectors, 1u);
  EXPECT_EQ(wrote.IdOnlySectors, 1u);
  Disk back;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), &back), UdiReadStatus::Ok);
  ASSERT_EQ(back.Sectors.size(), 4u);
  Bytes padded = Pattern(100, 1);
  padded.resize(256, 0);
  EXPECT_EQ(Bytes(back.Sectors[0].Data, back.Sectors[0].Data + 256), padded);
  EXPECT_EQ(Bytes(back.Sectors[1].Data, back.Sectors[1].Data + 256), Bytes(256, 0));
  EXPECT_EQ(back.Sectors[2].Marks, kMarkNoData);
  EXPECT_EQ(back.Sectors[3].Number, 4);
}

TEST(WriteUdi, DisksUdiCannotHold) {
  struct Case {
    const char* name;
    uint16_t cylinder;
    uint16_t head;
    int sectors;  // of 8 KiB
    UdiWriteStatus status;
  } const cases[] = {
      {"cylinder 256", 256, 0, 1, UdiWriteStatus::TooManyCylinders},
      {"head 2", 0, 2, 1, UdiWriteStatus::TooManyHeads},
      {"eight sectors of 8 KiB", 0, 0, 8, UdiWriteStatus::TrackTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    AddTrack(disk, c.cylinder, c.head);
    for (int i = 0; i < c.sectors; ++i) {
      AddSector(disk, MakeSector(disk, 0, 0, static_cast<uint8_t>(i), 6, 0, 1));
    }
    MemoryStream out;
    out.Write("keep", 4);
    EXPECT_EQ(WriteUdi(disk, out), c.status);
    EXPECT_EQ(out.Size(), 4u);
    EXPECT_NE(std::string(UdiWriteStatusText(c.status)), "unknown error");
  }
  // Seven sectors of 8 KiB still fit in a UDI track.
  Disk seven;
  AddTrack(seven, 0, 0);
  for (int i = 0; i < 7; ++i)
    AddSector(seven, MakeSector(seven, 0, 0, static_cast<uint8_t>(i), 6, 0, 1));
  MemoryStream out;
  EXPECT_EQ(WriteUdi(seven, out), UdiWriteStatus::Ok);
}

// The per-track tally of the UDI and HFE reports: a bad ID CRC alone is no
// unformatted track, and each kind is named.
TEST(TrackTally, Text) {
  const struct {
    TrackTally tally;
    const char* text;
  } cases[] = {
      {{}, "unformatted (no IDs)"},
      {{0, 1, 0, 0, 0, 0}, "0 IDs, 1 bad ID CRC"},
      {{16, 0, 0, 0, 0, 0}, "16 IDs, every CRC good"},
      {{9, 2, 1, 3, 1, 4},
       "9 IDs, 1 bad data CRC, 1 data field cut by the track's end, 3 IDs without data, 2 bad ID "
       "CRCs, 4 deleted-data marks"},
  };
  for (const auto& c : cases) EXPECT_EQ(TallyText(c.tally), c.text);
}

TEST(WriteUdi, AnEmptyDiskIsOneUnformattedTrack) {
  const Bytes image = Write(Disk());
  EXPECT_EQ(image.size(), 16u + 3 + 6250 + 782 + 4);
  Disk back;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), &back), UdiReadStatus::Ok);
  EXPECT_EQ(back.Tracks.size(), 1u);
  EXPECT_TRUE(back.Sectors.empty());
}

// --- Round trips on generated disks and the samples ---------------------------------

// Disk -> UDI -> disk keeps the sectors, and writing what was read gives
// the same bytes again.
void ExpectRoundTrip(const Disk& disk) {
  const Bytes first = Write(disk);
  Disk back;
  UdiReadReport report;
  ASSERT_EQ(ReadUdi(first.data(), first.size(), &back, &report), UdiReadStatus::Ok);
  EXPECT_EQ(report.Warnings, 0u);
  ExpectSameSectors(back, disk);
  EXPECT_EQ(Write(back), first);
}

TEST(UdiRoundTrip, GeneratedTrdosDisk) { ExpectRoundTrip(TrdosDisk(80)); }

TEST(UdiRoundTrip, Beta128EmptySample) {
  Bytes image;
  if (!ReadSample("beta128-empty.udi", &image)) GTEST_SKIP() << "beta128-empty.udi is missing";
  EXPECT_EQ(IdentifyUdi(image.data(), image.size()), 100);
  Disk disk;
  UdiReadReport report;
  ASSERT_EQ(ReadUdi(image.data(), image.size(), &disk, &report), UdiReadStatus::Ok);
  EXPECT_EQ(report.Crc, UdiCrcState::Good);
  EXPECT_EQ(report.Warnings, 0u);
  EXPECT_EQ(disk.Cylinders, 86);
  EXPECT_EQ(disk.Heads, 2);
  ASSERT_EQ(disk.Tracks.size(), 172u);
  size_t formatted = 0;
  for (const Track& t : disk.Tracks) {
    if (t.Count == 0) continue;
    ++formatted;
    EXPECT_EQ(t.Count, 16u);
    for (size_t i = t.First; i < t.First + t.Count; ++i) {
      EXPECT_EQ(disk.Sectors[i].Size, 256u);
      EXPECT_EQ(disk.Sectors[i].Marks, 0);
    }
  }
  EXPECT_EQ(formatted, 172u);
  // Track 0: interleaved 1, 9, 2, 10, ...; the system sector (9) says TR-DOS.
  const Sector& second = disk.Sectors[disk.Tracks[0].First + 1];
  EXPECT_EQ(second.Number, 9);
  EXPECT_EQ(second.Data[0xE7], 0x10);
  ExpectRoundTrip(disk);
}

TEST(UdiRoundTrip, FdiSample) {
  Bytes image;
  if (!ReadSample("VORON1.FDI", &image)) GTEST_SKIP() << "VORON1.FDI is missing";
  Disk disk;
  ASSERT_EQ(ReadFdi(image.data(), image.size(), FdiReadOptions(), &disk), FdiReadStatus::Ok);
  ExpectRoundTrip(disk);
}

TEST(UdiRoundTrip, Td0Samples) {
  for (const char* name : {"UFO1.TD0", "07.TD0"}) {
    SCOPED_TRACE(name);
    Bytes image;
    if (!ReadSample(name, &image)) GTEST_SKIP() << name << " is missing";
    Disk disk;
    ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk), Td0ReadStatus::Ok);
    ExpectRoundTrip(disk);
  }
}

}  // namespace
}  // namespace varnok
