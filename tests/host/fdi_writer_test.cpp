#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/disk_body_builder.h"
#include "host/chunk.h"
#include "host/disk_chunk.h"
#include "io/file_stream.h"

namespace varnok::test {
namespace {

struct FileSector {
  uint8_t Cylinder, Head, Sector, SizeCode, Flags;
  uint16_t SectorOffset;
  Bytes Data;
};

struct FileTrack {
  uint32_t TrackOffset;
  uint16_t Reserved;
  std::vector<FileSector> Sectors;
};

struct FileImage {
  uint8_t WriteProtect;
  uint16_t Cylinders, Heads, TextOffset, DataOffset, ExtraLength;
  std::vector<FileTrack> Tracks;  // in file order
};

// Walks a written file by the format's layout alone and checks that it is
// laid out as a regular disk: headers from offset 14 up to DataOffset, track
// data back to back, sector numbers never falling within a track and the
// data packed, flags 1 << size code, and nothing after the data.
FileImage ParseRegular(const Bytes& f) {
  FileImage img{};
  if (f.size() < 14 || f[0] != 'F' || f[1] != 'D' || f[2] != 'I') {
    ADD_FAILURE() << "no FDI header";
    return img;
  }
  img.WriteProtect = f[3];
  img.Cylinders = GetU16(&f[4]);
  img.Heads = GetU16(&f[6]);
  img.TextOffset = GetU16(&f[8]);
  img.DataOffset = GetU16(&f[10]);
  img.ExtraLength = GetU16(&f[12]);
  size_t at = 14;
  uint64_t data_end = img.DataOffset;
  for (unsigned c = 0; c < img.Cylinders; ++c) {
    for (unsigned h = 0; h < img.Heads; ++h) {
      if (f.size() - at < 7) {
        ADD_FAILURE() << "track header past the end";
        return img;
      }
      FileTrack t{GetU32(&f[at]), GetU16(&f[at + 4]), {}};
      const unsigned count = f[at + 6];
      at += 7;
      EXPECT_EQ(uint64_t{img.DataOffset} + t.TrackOffset, data_end) << "track " << c << "/" << h;
      EXPECT_EQ(t.Reserved, 0);
      uint32_t track_bytes = 0;
      for (unsigned i = 0; i < count; ++i) {
        if (f.size() - at < 7) {
          ADD_FAILURE() << "sector header past the end";
          return img;
        }
        FileSector s{f[at], f[at + 1], f[at + 2], f[at + 3], f[at + 4], GetU16(&f[at + 5]), {}};
        at += 7;
        if (!t.Sectors.empty()) EXPECT_GE(s.Sector, t.Sectors.back().Sector);
        EXPECT_LE(s.SizeCode, 4);
        EXPECT_EQ(s.Flags, 1 << s.SizeCode);
        EXPECT_EQ(s.SectorOffset, track_bytes);
        const size_t size = SizeForCode(s.SizeCode);
        const uint64_t from = uint64_t{img.DataOffset} + t.TrackOffset + s.SectorOffset;
        if (from > f.size() || f.size() - from < size) {
          ADD_FAILURE() << "sector data past the end";
          return img;
        }
        s.Data.assign(f.begin() + static_cast<ptrdiff_t>(from),
                      f.begin() + static_cast<ptrdiff_t>(from + size));
        track_bytes += static_cast<uint32_t>(size);
        t.Sectors.push_back(std::move(s));
      }
      data_end += track_bytes;
      img.Tracks.push_back(std::move(t));
    }
  }
  EXPECT_EQ(at, img.DataOffset) << "headers end where the data begins";
  EXPECT_EQ(data_end, f.size()) << "the data ends the file";
  EXPECT_EQ(img.TextOffset, 0);
  EXPECT_EQ(img.ExtraLength, 0);
  return img;
}

// Track cylinder, track head, sector number.
using SectorKey = std::tuple<unsigned, unsigned, unsigned>;

struct ExpectedSector {
  uint8_t IdCylinder;
  uint8_t IdHead;
  uint8_t SizeCode;
  Bytes Data;  // as the file holds it, padding included
  bool operator==(const ExpectedSector& o) const {
    return IdCylinder == o.IdCylinder && IdHead == o.IdHead && SizeCode == o.SizeCode &&
           Data == o.Data;
  }
};

struct Expected {
  uint8_t WriteProtect = 0;
  unsigned Cylinders = 40;
  unsigned Heads = 1;
  // Every sector of a track and number, in the order of the file.
  std::map<SectorKey, std::vector<ExpectedSector>> Sectors;
};

uint8_t CodeFor(size_t length) {
  uint8_t code = 0;
  while (code < 4 && SizeForCode(code) < length) ++code;
  return code;
}

// What a body should save as, by the rules stated plainly: every record
// whose ten fixed bytes fit is written on its own track with its ID, those
// of one track and number in body order; cylinders run to the highest one
// above 39 (at least 79), heads to the highest ID or physical head; data is
// cut to the body, padded and cut to the size of the code its length gives.
Expected ExpectedOf(const Bytes& body) {
  Expected e;
  e.WriteProtect = body.size() > 1 ? body[1] & 1 : 0;
  unsigned last_cylinder = 39, highest_head = 0;
  size_t pos = 4;
  while (pos < body.size() && body[pos] != 255 && body.size() - pos >= 10) {
    const uint8_t* r = &body[pos];
    const size_t length = GetU16(r + 8);
    highest_head = std::max<unsigned>({highest_head, r[1], r[3]});
    if (r[0] > 39) last_cylinder = std::max({last_cylinder, unsigned{r[0]}, 79u});
    const uint8_t code = CodeFor(length);
    Bytes data(r + 10, r + 10 + std::min(length, body.size() - pos - 10));
    data.resize(SizeForCode(code), 0);
    e.Sectors[{r[0], r[1], r[4]}].push_back({r[2], r[3], code, std::move(data)});
    pos += std::min(10 + length, body.size() - pos);
  }
  e.Cylinders = last_cylinder + 1;
  e.Heads = highest_head + 1;
  return e;
}

std::map<SectorKey, std::vector<ExpectedSector>> SectorsOf(const FileImage& img) {
  std::map<SectorKey, std::vector<ExpectedSector>> sectors;
  for (size_t t = 0; t < img.Tracks.size(); ++t) {
    const unsigned c = static_cast<unsigned>(t / img.Heads);
    const unsigned h = static_cast<unsigned>(t % img.Heads);
    for (const FileSector& s : img.Tracks[t].Sectors) {
      sectors[{c, h, s.Sector}].push_back({s.Cylinder, s.Head, s.SizeCode, s.Data});
    }
  }
  return sectors;
}

// The file must be exactly what ExpectedOf says of the body.
void ExpectSavedAs(const Bytes& file, const Bytes& body) {
  const Expected e = ExpectedOf(body);
  const FileImage img = ParseRegular(file);
  EXPECT_EQ(img.WriteProtect, e.WriteProtect);
  EXPECT_EQ(img.Cylinders, e.Cylinders);
  EXPECT_EQ(img.Heads, e.Heads);
  EXPECT_TRUE(SectorsOf(img) == e.Sectors) << "the sectors differ from the body's";
}

struct Written {
  FdiWriteStatus Status;
  Bytes File;
  bool ExactlySized;  // the output's block is exactly the file's size
};

// Writes the body_length bytes of buffer from body_start.
Written WriteAt(const Bytes& buffer, size_t body_start, uint32_t body_length) {
  MemoryStream out;
  ByteView view(buffer.data(), buffer.size());
  view.Seek(body_start);
  const FdiWriteStatus status = WriteFdiImage(out, view, body_length);
  return {status, Bytes(out.Data(), out.Data() + out.Size()), out.Capacity() == out.Size()};
}

Written WriteBody(const Bytes& body) {
  return WriteAt(body, 0, static_cast<uint32_t>(body.size()));
}

Bytes SaveBody(const Bytes& body) {
  Written w = WriteBody(body);
  EXPECT_EQ(w.Status, FdiWriteStatus::Ok);
  return w.File;
}

BodyRecord Rec(uint8_t cylinder, uint8_t head, uint8_t sector, size_t length = 256) {
  return SectorRecordOf(cylinder, head, sector,
                        PatternData(length, cylinder * 65536u + head * 256u + sector));
}

std::vector<BodyRecord> Tracks(std::initializer_list<unsigned> cylinders) {
  std::vector<BodyRecord> records;
  for (unsigned c : cylinders) records.push_back(Rec(static_cast<uint8_t>(c), 0, 1));
  return records;
}

TEST(WriteFdiImage, EmptyBodiesGiveFortyEmptyTracks) {
  const Bytes bodies[] = {
      {}, {0x41}, {0x41, 0, 0, 0}, {0x41, 0, 0, 0, 0xFF}, {0x41, 0, 1, 0, 0xFF}};
  for (const Bytes& body : bodies) {
    SCOPED_TRACE(body.size());
    const Written w = WriteBody(body);
    ASSERT_EQ(w.Status, FdiWriteStatus::Ok);
    ASSERT_EQ(w.File.size(), 294u);
    EXPECT_TRUE(w.ExactlySized);
    const FileImage img = ParseRegular(w.File);
    EXPECT_EQ(img.WriteProtect, 0);
    EXPECT_EQ(img.Cylinders, 40);
    EXPECT_EQ(img.Heads, 1);
    EXPECT_EQ(img.DataOffset, 294);
    for (const FileTrack& t : img.Tracks) {
      EXPECT_EQ(t.TrackOffset, 0u);
      EXPECT_TRUE(t.Sectors.empty());
    }
  }
}

TEST(WriteFdiImage, DoubleSidedEightyCylinderDisk) {
  std::vector<BodyRecord> records;
  for (uint8_t c = 0; c < 80; ++c) {
    for (uint8_t h = 0; h < 2; ++h) {
      for (uint8_t r = 1; r <= 16; ++r) records.push_back(Rec(c, h, r));
    }
  }
  const Bytes body = BuildDiskBody(records);
  ASSERT_EQ(body.size(), 680965u);
  const Written w = WriteBody(body);
  ASSERT_EQ(w.Status, FdiWriteStatus::Ok);
  ASSERT_EQ(w.File.size(), 674414u);
  EXPECT_TRUE(w.ExactlySized) << "built in one block of the file's size";
  const FileImage img = ParseRegular(w.File);
  EXPECT_EQ(img.Cylinders, 80);
  EXPECT_EQ(img.Heads, 2);
  EXPECT_EQ(img.DataOffset, 19054);
  ASSERT_EQ(img.Tracks.size(), 160u);
  size_t next = 0;
  for (unsigned c = 0; c < 80; ++c) {
    for (unsigned h = 0; h < 2; ++h) {
      const FileTrack& t = img.Tracks[2 * c + h];
      EXPECT_EQ(t.TrackOffset, (2 * c + h) * 4096);
      ASSERT_EQ(t.Sectors.size(), 16u);
      for (unsigned r = 1; r <= 16; ++r) {
        const FileSector& s = t.Sectors[r - 1];
        EXPECT_EQ(s.Sector, r);
        EXPECT_EQ(s.SectorOffset, (r - 1) * 256);
        EXPECT_EQ(s.SizeCode, 1);
        EXPECT_EQ(s.Flags, 0x02);
        EXPECT_EQ(s.Data, records[next++].Data);
      }
    }
  }
}

TEST(WriteFdiImage, CylinderCount) {
  const struct {
    const char* name;
    std::vector<BodyRecord> records;
    unsigned cylinders;
  } cases[] = {
      {"cylinders 0-39 only", Tracks({0, 20, 39}), 40},
      {"highest 40", Tracks({0, 40}), 80},
      {"highest 79", Tracks({79, 3}), 80},
      {"ascending up to 83", Tracks({0, 40, 79, 80, 83}), 84},
      // The last record above 39 is not the highest one.
      {"83 then 50", Tracks({83, 50}), 84},
      {"254", Tracks({254, 0}), 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes body = BuildDiskBody(c.records);
    const Bytes file = SaveBody(body);
    ExpectSavedAs(file, body);
    const FileImage img = ParseRegular(file);
    EXPECT_EQ(img.Cylinders, c.cylinders);
    // Tracks past the highest one used are empty and point at the data's end.
    const size_t data_size = file.size() - img.DataOffset;
    for (size_t t = img.Tracks.size(); t-- > 0 && img.Tracks[t].Sectors.empty();) {
      EXPECT_EQ(img.Tracks[t].TrackOffset, data_size);
    }
  }
}

TEST(WriteFdiImage, OutOfOrderHighCylindersAreAllWritten) {
  const std::vector<BodyRecord> records = {Rec(83, 0, 1), Rec(81, 0, 2), Rec(50, 0, 3)};
  const FileImage img = ParseRegular(SaveBody(BuildDiskBody(records)));
  ASSERT_EQ(img.Cylinders, 84);
  ASSERT_EQ(img.Tracks[83].Sectors.size(), 1u);
  EXPECT_EQ(img.Tracks[83].Sectors[0].Data, records[0].Data);
  ASSERT_EQ(img.Tracks[81].Sectors.size(), 1u);
  EXPECT_EQ(img.Tracks[81].Sectors[0].Data, records[1].Data);
}

TEST(WriteFdiImage, SectorsComeOutSortedByNumber) {
  const std::vector<BodyRecord> records = {Rec(0, 0, 3), Rec(0, 0, 1), Rec(0, 0, 2)};
  const FileImage img = ParseRegular(SaveBody(BuildDiskBody(records)));
  const FileTrack& t = img.Tracks[0];
  ASSERT_EQ(t.Sectors.size(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(t.Sectors[i].Sector, i + 1);
    EXPECT_EQ(t.Sectors[i].SectorOffset, i * 256);
  }
  EXPECT_EQ(t.Sectors[0].Data, records[1].Data);
  EXPECT_EQ(t.Sectors[1].Data, records[2].Data);
  EXPECT_EQ(t.Sectors[2].Data, records[0].Data);
}

TEST(WriteFdiImage, SizeCodeAndPaddingFromDataLength) {
  const struct {
    size_t length;
    uint8_t code;
  } cases[] = {{0, 0},    {1, 0},    {128, 0},  {129, 1},  {200, 1},  {256, 1},
               {257, 2},  {512, 2},  {513, 3},  {1024, 3}, {1025, 4}, {1500, 4},
               {4096, 4}, {4097, 4}, {5000, 4}, {65535, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    BodyRecord r = Rec(0, 0, 1, c.length);
    r.IdSizeCode = 2;  // not read: the code follows the length
    const Bytes file = SaveBody(BuildDiskBody({r}));
    const FileImage img = ParseRegular(file);
    ASSERT_EQ(img.Tracks[0].Sectors.size(), 1u);
    const FileSector& s = img.Tracks[0].Sectors[0];
    EXPECT_EQ(s.SizeCode, c.code);
    EXPECT_EQ(s.Flags, 1 << c.code);
    const size_t size = SizeForCode(c.code);
    ASSERT_EQ(file.size(), 294 + 7 + size);
    const size_t kept = std::min(c.length, size);
    EXPECT_TRUE(
        std::equal(r.Data.begin(), r.Data.begin() + static_cast<ptrdiff_t>(kept), s.Data.begin()));
    EXPECT_TRUE(std::all_of(s.Data.begin() + static_cast<ptrdiff_t>(kept), s.Data.end(),
                            [](uint8_t b) { return b == 0; }));
  }
}

TEST(WriteFdiImage, RecordsWithOneNumberAreAllKeptInBodyOrder) {
  std::vector<BodyRecord> records = {Rec(2, 1, 5, 4096), Rec(2, 1, 6), Rec(2, 1, 5, 200)};
  records[2].IdCylinder = 9;  // the second 5 tells itself apart by its ID alone
  const Bytes body = BuildDiskBody(records);
  const Bytes file = SaveBody(body);
  ExpectSavedAs(file, body);
  const FileImage img = ParseRegular(file);
  const FileTrack& t = img.Tracks[2 * 2 + 1];
  ASSERT_EQ(t.Sectors.size(), 3u);
  EXPECT_EQ(t.Sectors[0].Sector, 5);
  EXPECT_EQ(t.Sectors[0].SizeCode, 4);
  EXPECT_EQ(t.Sectors[0].Data, records[0].Data);
  EXPECT_EQ(t.Sectors[1].Sector, 5);
  EXPECT_EQ(t.Sectors[1].Cylinder, 9);
  EXPECT_EQ(t.Sectors[1].SizeCode, 1);
  EXPECT_EQ(t.Sectors[1].SectorOffset, 4096);
  EXPECT_TRUE(
      std::equal(records[2].Data.begin(), records[2].Data.end(), t.Sectors[1].Data.begin()));
  EXPECT_EQ(t.Sectors[2].Sector, 6);
  EXPECT_EQ(t.Sectors[2].SectorOffset, 4096 + 256);
  EXPECT_EQ(file.size(), 14 + 80 * 7 + 3 * 7 + 4096 + 512u);
}

// Bodies whose records already lie in file order, as a load hands them
// over, are written in one walk; a record out of that order anywhere sends
// the body the sorting way. Both give the body's sectors: records of every
// data length (cut, padded or exact), with and without the end marker, cut
// anywhere, and out of order at the start, in the middle or last.
TEST(WriteFdiImage, BodiesInFileOrderAndOutOfIt) {
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    TestRandom rng(seed);
    std::vector<BodyRecord> records;
    const unsigned count = rng.Between(1, 300);
    for (unsigned i = 0; i < count; ++i) {
      const size_t length =
          rng.OneIn(2) ? SizeForCode(static_cast<uint8_t>(rng.Below(5))) : rng.Between(0, 5000);
      records.push_back(Rec(static_cast<uint8_t>(rng.Below(85)), static_cast<uint8_t>(rng.Below(2)),
                            static_cast<uint8_t>(rng.Below(20)), length));
      if (rng.OneIn(4)) records.back().IdHead = 1;
    }
    // Within the 64 KiB FDI gives a track's data before its last sector.
    std::stable_sort(records.begin(), records.end(), [](const BodyRecord& a, const BodyRecord& b) {
      return std::tie(a.PhysCylinder, a.PhysHead, a.IdSector) <
             std::tie(b.PhysCylinder, b.PhysHead, b.IdSector);
    });
    std::vector<BodyRecord> kept;
    std::map<unsigned, size_t> track_bytes;
    for (BodyRecord& r : records) {
      size_t& bytes = track_bytes[r.PhysCylinder * 2u + r.PhysHead];
      if (bytes > 60000) continue;
      bytes += 4096;
      kept.push_back(std::move(r));
    }
    std::vector<std::vector<BodyRecord>> orders = {kept};
    if (kept.size() > 1) {
      for (const size_t from : {size_t{0}, kept.size() / 2, kept.size() - 2}) {
        std::vector<BodyRecord> swapped = kept;
        std::swap(swapped[from], swapped.back());
        orders.push_back(std::move(swapped));
      }
    }
    for (const std::vector<BodyRecord>& order : orders) {
      Bytes body = BuildDiskBody(order, {0x41, 0, 0, 0}, !rng.OneIn(4));
      if (rng.OneIn(3)) body.resize(rng.Below(static_cast<uint32_t>(body.size()) + 1));
      const Written w = WriteBody(body);
      ASSERT_EQ(w.Status, FdiWriteStatus::Ok);
      ExpectSavedAs(w.File, body);
      if (HasFailure()) return;
    }
  }
}

TEST(WriteFdiImage, SectorNumbersZeroAnd255) {
  const std::vector<BodyRecord> records = {Rec(1, 0, 255), Rec(1, 0, 0), Rec(1, 0, 128)};
  const FileImage img = ParseRegular(SaveBody(BuildDiskBody(records)));
  const FileTrack& t = img.Tracks[1];
  ASSERT_EQ(t.Sectors.size(), 3u);
  EXPECT_EQ(t.Sectors[0].Sector, 0);
  EXPECT_EQ(t.Sectors[1].Sector, 128);
  EXPECT_EQ(t.Sectors[2].Sector, 255);
  EXPECT_EQ(t.Sectors[2].Data, records[0].Data);
}

TEST(WriteFdiImage, EveryRecordOnItsTrackWithItsId) {
  auto with = [](uint8_t cylinder, uint8_t phys_head, uint8_t id_cylinder, uint8_t id_head) {
    BodyRecord r = Rec(cylinder, phys_head, 1);
    r.IdCylinder = id_cylinder;
    r.IdHead = id_head;
    return std::vector<BodyRecord>{r};
  };
  const struct {
    const char* name;
    std::vector<BodyRecord> records;
    unsigned heads;
    unsigned cylinders;
    int sector_track;  // index of the track holding the sector, -1 for none
  } cases[] = {
      {"ID says cylinder 7 head 1 on track 5/0", with(5, 0, 7, 1), 2, 40, 10},
      // On head 1 but its ID says head 0: head 1 must still be written.
      {"physical head 1, ID head 0", with(3, 1, 3, 0), 2, 40, 7},
      {"physical head 2", with(50, 2, 50, 2), 3, 80, 50 * 3 + 2},
      {"physical head 3 with ID head 0", with(0, 3, 0, 0), 4, 40, 3},
      {"ID head 2 on physical head 0", with(1, 0, 1, 2), 3, 40, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes body = BuildDiskBody(c.records);
    const Bytes file = SaveBody(body);
    ExpectSavedAs(file, body);
    const FileImage img = ParseRegular(file);
    EXPECT_EQ(img.Heads, c.heads);
    EXPECT_EQ(img.Cylinders, c.cylinders);
    for (size_t t = 0; t < img.Tracks.size(); ++t) {
      EXPECT_EQ(img.Tracks[t].Sectors.size(), static_cast<int>(t) == c.sector_track ? 1u : 0u)
          << "track " << t;
    }
    const FileSector& s = img.Tracks.at(static_cast<size_t>(c.sector_track)).Sectors.at(0);
    EXPECT_EQ(s.Cylinder, c.records[0].IdCylinder);
    EXPECT_EQ(s.Head, c.records[0].IdHead);
  }
}

TEST(WriteFdiImage, NothingAfterTheEndMarker) {
  Bytes body = BuildDiskBody({Rec(1, 0, 1)});
  const Bytes after = BuildDiskBody({Rec(60, 1, 2)}, {0, 0, 0, 0}, false);
  body.insert(body.end(), after.begin() + 4, after.end());
  const FileImage img = ParseRegular(SaveBody(body));
  EXPECT_EQ(img.Cylinders, 40);
  EXPECT_EQ(img.Heads, 1);
  EXPECT_EQ(img.Tracks[1].Sectors.size(), 1u);
}

TEST(WriteFdiImage, WriteProtectIsBitZeroOfDiskHeaderByteOne) {
  const Bytes base = SaveBody(BuildDiskBody({Rec(0, 0, 1)}));
  const uint8_t headers[][4] = {{0x41, 0, 0, 0}, {0x41, 1, 0, 0},    {0x41, 2, 0, 0},
                                {0x41, 3, 0, 0}, {0, 0xFE, 1, 0xFF}, {0xFF, 0xFF, 0, 0},
                                {0x41, 0, 1, 0} /* the reader's flag */};
  for (const auto& h : headers) {
    SCOPED_TRACE(testing::Message() << int{h[0]} << " " << int{h[1]} << " " << int{h[2]});
    Bytes file = SaveBody(BuildDiskBody({Rec(0, 0, 1)}, h));
    EXPECT_EQ(file[3], h[1] & 1);
    file[3] = 0;
    EXPECT_EQ(file, base) << "only byte 3 of the file may change";
  }
}

TEST(WriteFdiImage, ReadsNothingOutsideTheBody) {
  // Each body lies in front of bytes that would change the file if read.
  const Bytes record = BuildDiskBody({Rec(60, 1, 4)}, {0x41, 1, 0, 0}, false);
  const struct {
    const char* name;
    Bytes buffer;
    uint32_t body_length;
  } cases[] = {
      {"DiskHeader cut after byte 0", {0x41, 0x01, 0, 0, 0xFF}, 1},
      {"DiskHeader cut after byte 1", {0x41, 0x01, 0, 0, 0xFF}, 2},
      {"no body at all", {0x41, 0x01, 0, 0, 0xFF}, 0},
      {"record cut inside its fixed fields", record, 4 + 6},
      {"record cut before DataLength's second byte", record, 4 + 9},
      {"data cut short", record, 4 + 10 + 100},
      {"data cut after one byte", record, 4 + 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes body(c.buffer.begin(), c.buffer.begin() + c.body_length);
    Bytes guarded = {0xEE, 0xEE, 0xEE};
    guarded.insert(guarded.end(), c.buffer.begin(), c.buffer.end());
    guarded.insert(guarded.end(), 300, 0xEE);
    const Written w = WriteAt(guarded, 3, c.body_length);
    ASSERT_EQ(w.Status, FdiWriteStatus::Ok);
    EXPECT_EQ(w.File, SaveBody(body)) << "the file depends only on the body";
    ExpectSavedAs(w.File, body);
  }
  // A record whose data the body cuts short keeps what the body holds.
  const FileImage img = ParseRegular(WriteAt(record, 0, 4 + 10 + 100).File);
  ASSERT_EQ(img.Cylinders, 80);
  ASSERT_EQ(img.Heads, 2);
  const FileSector& s = img.Tracks[121].Sectors.at(0);
  EXPECT_TRUE(std::equal(record.begin() + 14, record.begin() + 114, s.Data.begin()));
  EXPECT_TRUE(std::all_of(s.Data.begin() + 100, s.Data.end(), [](uint8_t b) { return b == 0; }));
  // A record without its ten fixed bytes counts for nothing, not even its
  // cylinder and ID head.
  const FileImage cut = ParseRegular(WriteAt(record, 0, 4 + 9).File);
  EXPECT_EQ(cut.Cylinders, 40);
  EXPECT_EQ(cut.Heads, 1);
  EXPECT_EQ(cut.WriteProtect, 1);
}

TEST(WriteFdiImage, RefusesBodiesBeyondTheFormatsLimits) {
  auto track = [](unsigned count, size_t length, unsigned first = 0) {
    std::vector<BodyRecord> records;
    for (unsigned r = first; r < first + count; ++r) {
      records.push_back(Rec(0, 0, static_cast<uint8_t>(r), length));
    }
    return records;
  };
  auto plus = [](std::vector<BodyRecord> a, const std::vector<BodyRecord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // 65,408 bytes before the last sector is the most below 65,536.
  const std::vector<BodyRecord> full =
      plus(plus(track(15, 4096), track(3, 1024, 15)), track(7, 128, 18));
  // Heads 233 on 40 cylinders: 9,320 track headers; 40 sectors make 9,360
  // headers in all and a DataOffset of 65,534.
  auto many_heads = [&](unsigned sectors) {
    std::vector<BodyRecord> records = track(sectors, 128);
    records[0].IdHead = 232;
    return records;
  };
  const std::vector<BodyRecord> one_number(255, Rec(0, 0, 7, 128));
  const std::vector<BodyRecord> one_more = plus(one_number, {Rec(0, 0, 7, 128)});
  const struct {
    const char* name;
    std::vector<BodyRecord> records;
    FdiWriteStatus status;
  } cases[] = {
      {"255 sector numbers", track(255, 128), FdiWriteStatus::Ok},
      {"all 256 sector numbers", track(256, 128), FdiWriteStatus::TooManySectors},
      {"255 records of one number", one_number, FdiWriteStatus::Ok},
      {"256 records of one number", one_more, FdiWriteStatus::TooManySectors},
      {"16 x 4096", track(16, 4096), FdiWriteStatus::Ok},
      {"17 x 4096", track(17, 4096), FdiWriteStatus::TrackTooLarge},
      {"last sector at 65,408", plus(full, track(1, 4096, 25)), FdiWriteStatus::Ok},
      {"last sector at 65,536", plus(full, track(2, 128, 25)), FdiWriteStatus::TrackTooLarge},
      {"DataOffset 65,534", many_heads(40), FdiWriteStatus::Ok},
      {"DataOffset 65,541", many_heads(41), FdiWriteStatus::HeadersTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Written w = WriteBody(BuildDiskBody(c.records));
    ASSERT_EQ(w.Status, c.status);
    if (c.status == FdiWriteStatus::Ok) {
      ExpectSavedAs(w.File, BuildDiskBody(c.records));
    } else {
      EXPECT_TRUE(w.File.empty());
    }
  }
  std::vector<BodyRecord> heads = track(1, 128);
  heads[0].IdHead = 255;
  const Written w = WriteBody(BuildDiskBody(heads));
  EXPECT_EQ(w.Status, FdiWriteStatus::HeadersTooLarge);
  EXPECT_TRUE(w.File.empty());
}

Bytes LoadImage(const Bytes& image) {
  MemoryStream out;
  EXPECT_EQ(LoadDiskChunk(image.data(), image.size(), out), FdiReadStatus::Ok);
  return Bytes(out.Data(), out.Data() + out.Size());
}

// Saves the buffer's "DISK" chunk as the plug-in does.
Bytes SaveChunk(const Bytes& buffer) {
  ByteView view(buffer.data(), buffer.size());
  DiskChunk chunk;
  EXPECT_TRUE(FindDiskChunk(view, &chunk));
  MemoryStream out;
  EXPECT_EQ(WriteFdiImage(out, view, chunk.BodyLength), FdiWriteStatus::Ok);
  return Bytes(out.Data(), out.Data() + out.Size());
}

Bytes BodyOf(const Bytes& chunk) {
  return Bytes(chunk.begin() + 8, chunk.begin() + 8 + GetU32(&chunk[4]));
}

// The records as a save orders them: by track (cylinder, head) and sector
// number, those of one track and number in their first order.
std::vector<BodyRecord> KeptInOrder(std::vector<BodyRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const BodyRecord& a, const BodyRecord& b) {
    return std::make_tuple(a.PhysCylinder, a.PhysHead, a.IdSector) <
           std::make_tuple(b.PhysCylinder, b.PhysHead, b.IdSector);
  });
  return records;
}

void ExpectSameRecords(const std::vector<BodyRecord>& got, const std::vector<BodyRecord>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const BodyRecord& a = got[i];
    const BodyRecord& b = want[i];
    EXPECT_EQ(std::make_tuple(a.PhysCylinder, a.PhysHead, a.IdCylinder, a.IdHead, a.IdSector,
                              a.IdSizeCode, a.Checksum, a.DataLength),
              std::make_tuple(b.PhysCylinder, b.PhysHead, b.IdCylinder, b.IdHead, b.IdSector,
                              b.IdSizeCode, b.Checksum, b.DataLength));
    EXPECT_TRUE(a.Data == b.Data);
  }
}

TEST(FdiRoundTrip, LoadSaveLoadKeepsEverySector) {
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    TestRandom rng(seed);
    const Bytes loaded = LoadImage(BuildFdi(RandomRegularImage(rng)));
    const Bytes saved = SaveChunk(loaded);
    ExpectSavedAs(saved, BodyOf(loaded));
    const Bytes reloaded = LoadImage(saved);
    ExpectSameRecords(WalkDiskChunk(reloaded).Records, KeptInOrder(WalkDiskChunk(loaded).Records));
    if (HasFailure()) return;
  }
}

TEST(FdiRoundTrip, SaveLoadSaveGivesTheSameFile) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    TestRandom rng(seed);
    const Bytes body = RandomBody(rng);
    Bytes first = SaveBody(body);
    ExpectSavedAs(first, body);
    const Bytes second = SaveChunk(LoadImage(first));
    // The loaded body carries write protection in DiskHeader byte 2, which a
    // save does not read.
    first[3] = 0;
    EXPECT_TRUE(second == first);
    if (HasFailure()) return;
  }
}

TEST(FdiRoundTrip, FortyTwoCylinderImageSavesAsEighty) {
  const Bytes image = BuildFdi(RegularDisk(42, 2, 16, 1));
  const Bytes loaded = LoadImage(image);
  const Bytes saved = SaveChunk(loaded);
  const FileImage img = ParseRegular(saved);
  EXPECT_EQ(img.Cylinders, 80);
  EXPECT_EQ(img.Heads, 2);
  for (size_t t = 84; t < img.Tracks.size(); ++t) EXPECT_TRUE(img.Tracks[t].Sectors.empty());
  ExpectSameRecords(WalkDiskChunk(LoadImage(saved)).Records, WalkDiskChunk(loaded).Records);
}

TEST(FdiRoundTrip, SampleImage) {
  MemoryStream file;
  if (ReadWholeFile(VARNOK_SAMPLES_DIR "/VORON1.FDI", file) != FileStatus::Ok) {
    GTEST_SKIP() << "sample VORON1.FDI not found";
  }
  const Bytes loaded = LoadImage(Bytes(file.Data(), file.Data() + file.Size()));
  const Bytes saved = SaveChunk(loaded);
  const Bytes reloaded = LoadImage(saved);
  ExpectSameRecords(WalkDiskChunk(reloaded).Records, KeptInOrder(WalkDiskChunk(loaded).Records));
  EXPECT_TRUE(SaveChunk(reloaded) == saved);
}

}  // namespace
}  // namespace varnok::test
