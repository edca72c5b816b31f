#include "host/disk_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bytes/endian.h"
#include "host/disk_body.h"
#include "fixtures/fdi_builder.h"
#include "fuzz/fuzz_model.h"

namespace varnok {
namespace {

using test::BodyRecord;
using test::Bytes;
using test::FdiImageDesc;
using test::FdiSectorDesc;
using test::FdiTrackDesc;

bool SameRecord(const BodyRecord& a, const BodyRecord& b) {
  return a.PhysCylinder == b.PhysCylinder && a.PhysHead == b.PhysHead &&
         a.IdCylinder == b.IdCylinder && a.IdHead == b.IdHead && a.IdSector == b.IdSector &&
         a.IdSizeCode == b.IdSizeCode && a.Checksum == b.Checksum && a.DataLength == b.DataLength &&
         a.Data == b.Data;
}

std::string Describe(const BodyRecord& r) {
  char text[96];
  std::snprintf(text, sizeof text, "C%u H%u R%u N%u sum %04X len %u (phys %u/%u)", r.IdCylinder,
                r.IdHead, r.IdSector, r.IdSizeCode, r.Checksum, r.DataLength, r.PhysCylinder,
                r.PhysHead);
  return text;
}

void ExpectRecords(const std::vector<BodyRecord>& got, const std::vector<BodyRecord>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(SameRecord(got[i], want[i]))
        << "record " << i << ": got " << Describe(got[i]) << ", want " << Describe(want[i]);
  }
}

// The record the reader must write for a sector of the description that the
// t-th track header of an image of that many heads lists.
BodyRecord Expected(const FdiSectorDesc& s, size_t t = 0, unsigned heads = 1) {
  return test::RecordOnTrack(static_cast<uint8_t>(t / heads), static_cast<uint8_t>(t % heads),
                             s.Cylinder, s.Head, s.Sector, s.SizeCode, s.Data);
}

std::vector<BodyRecord> ExpectedRecords(const FdiImageDesc& desc) {
  std::vector<BodyRecord> records;
  for (size_t t = 0; t < desc.Tracks.size() && desc.Heads != 0; ++t) {
    for (const FdiSectorDesc& s : desc.Tracks[t].Sectors) {
      records.push_back(Expected(s, t, desc.Heads));
    }
  }
  return records;
}

FdiSectorDesc Sector(uint8_t c, uint8_t h, uint8_t r, uint8_t n, Bytes data) {
  FdiSectorDesc s;
  s.Cylinder = c;
  s.Head = h;
  s.Sector = r;
  s.SizeCode = n;
  s.Data = std::move(data);
  return s;
}

Bytes Filled(size_t size, uint8_t value) { return Bytes(size, value); }

TEST(LoadDiskChunk, RegularDiskGivesExactlySizedChunk) {
  const FdiImageDesc desc = test::RegularDisk(80, 2, 16, 1);
  const Bytes image = test::BuildFdi(desc);
  ASSERT_EQ(image.size(), 674414u);
  MemoryStream output;
  ASSERT_EQ(LoadDiskChunk(image.data(), image.size(), output), FdiReadStatus::Ok);
  ASSERT_EQ(output.Size(), 680973u);
  EXPECT_EQ(output.Capacity(), output.Size()) << "the block must be handed over without a realloc";
  const Bytes buffer(output.Data(), output.Data() + output.Size());
  EXPECT_EQ(std::memcmp(buffer.data(), "DISK", 4), 0);
  EXPECT_EQ(test::GetU32(buffer.data() + 4), 680965u);
  const test::WalkedBody body = test::WalkDiskChunk(buffer);
  EXPECT_EQ(Bytes(body.Header, body.Header + 4), (Bytes{0x41, 0, 0, 0}));
  EXPECT_TRUE(body.EndMarker);
  EXPECT_EQ(body.Used, 680965u);
  ExpectRecords(body.Records, ExpectedRecords(desc));
  for (const BodyRecord& r : body.Records) EXPECT_EQ(r.DataLength, 256);
}

struct ReadCase {
  const char* name;
  Bytes image;
  FdiReadStatus status;
  std::vector<BodyRecord> records;  // complete records ConvertFdiTracks writes
  Bytes tail;                       // bytes after them when the data of a sector is missing
};

std::vector<ReadCase> ReadCases() {
  std::vector<ReadCase> cases;
  auto add = [&cases](const char* name, Bytes image, FdiReadStatus status,
                      std::vector<BodyRecord> records, Bytes tail = {}) {
    cases.push_back({name, std::move(image), status, std::move(records), std::move(tail)});
  };

  {
    FdiImageDesc desc = test::RegularDisk(3, 2, 2, 1);
    desc.Cylinders = 0;
    add("zero cylinders reads no track", test::BuildFdi(desc), FdiReadStatus::Ok, {});
    desc.Cylinders = 3;
    desc.Heads = 0;
    add("zero heads reads no track", test::BuildFdi(desc), FdiReadStatus::Ok, {});
    desc.ExtraLength = 60000;
    add("zero heads with ExtraLength past the end", test::BuildFdi(desc), FdiReadStatus::Ok, {});
    desc.Heads = 2;
    add("ExtraLength past the end", test::BuildFdi(desc), FdiReadStatus::TruncatedTrackHeader, {});
  }
  {
    FdiImageDesc desc;
    desc.Cylinders = 3;
    desc.Heads = 1;
    desc.Tracks.resize(3);
    desc.Tracks[0].Sectors = {Sector(0, 0, 1, 1, test::PatternData(256, 1))};
    desc.Tracks[2].Sectors = {Sector(2, 0, 1, 0, test::PatternData(128, 2))};
    add("empty track adds no record", test::BuildFdi(desc), FdiReadStatus::Ok,
        ExpectedRecords(desc));
  }
  {
    FdiImageDesc desc;
    desc.Cylinders = desc.Heads = 1;
    desc.Tracks.resize(1);
    desc.Tracks[0].Sectors = {Sector(0, 0, 1, 4, test::PatternData(4096, 3)),
                              Sector(0, 0, 2, 5, test::PatternData(8192, 4)),
                              Sector(0, 0, 3, 0, test::PatternData(128, 5)),
                              Sector(0, 0, 4, 255, {}),
                              Sector(0, 0, 5, 3, test::PatternData(1024, 6)),
                              Sector(0, 0, 6, 2, test::PatternData(512, 7))};
    // Code 5 has no size: its data must not be read, even where it would not fit.
    desc.Tracks[0].Sectors[3].SectorOffset = 0xFFFF;
    std::vector<BodyRecord> want = ExpectedRecords(desc);
    want.erase(want.begin() + 3);
    want.erase(want.begin() + 1);
    add("size code 4 is 4096 bytes, codes above 4 are left out", test::BuildFdi(desc),
        FdiReadStatus::Ok, want);
  }
  {
    FdiImageDesc desc = test::RegularDisk(1, 2, 3, 1);
    desc.Extra = Filled(16, 0xEE);  // would fail as a track header
    desc.Text = "description";
    desc.Tracks[1].Sectors[1].Flags = 0xFF;
    add("ExtraLength 16, text and flags have no effect", test::BuildFdi(desc), FdiReadStatus::Ok,
        ExpectedRecords(desc));
  }
  {
    FdiImageDesc desc;
    desc.Cylinders = desc.Heads = 1;
    desc.Tracks.resize(1);
    desc.Tracks[0].Sectors = {Sector(0, 0, 3, 1, test::PatternData(256, 8)), Sector(0, 0, 1, 1, {}),
                              Sector(0, 0, 3, 1, {})};
    desc.Tracks[0].Sectors[1].SectorOffset = 0;
    desc.Tracks[0].Sectors[2].SectorOffset = 0;
    std::vector<BodyRecord> want(3, Expected(desc.Tracks[0].Sectors[0]));
    want[1].IdSector = 1;
    add("shared SectorOffset and duplicate numbers kept in file order", test::BuildFdi(desc),
        FdiReadStatus::Ok, want);
  }
  {
    // The place on the disk is the track's, the ID the sector header's.
    FdiImageDesc desc;
    desc.Cylinders = 2;
    desc.Heads = 2;
    desc.Tracks.resize(4);
    desc.Tracks[0].Sectors = {Sector(7, 1, 9, 1, test::PatternData(256, 9)),
                              Sector(254, 3, 0, 1, test::PatternData(256, 10))};
    desc.Tracks[3].Sectors = {Sector(1, 0, 1, 1, test::PatternData(256, 14))};
    const std::vector<BodyRecord> want = ExpectedRecords(desc);
    EXPECT_EQ(want[2].PhysCylinder, 1);
    EXPECT_EQ(want[2].PhysHead, 1);
    add("place from the track, ID from the sector header", test::BuildFdi(desc),
        FdiReadStatus::Ok, want);
  }
  {
    // A side-1 track whose IDs say head 0 stays on side 1.
    FdiImageDesc desc = test::RegularDisk(2, 2, 3, 1);
    for (FdiTrackDesc& t : desc.Tracks) {
      for (FdiSectorDesc& s : t.Sectors) s.Head = 0;
    }
    const std::vector<BodyRecord> want = ExpectedRecords(desc);
    EXPECT_EQ(want[3].PhysHead, 1);
    EXPECT_EQ(want[3].IdHead, 0);
    add("side 1 with head 0 in its IDs", test::BuildFdi(desc), FdiReadStatus::Ok, want);
  }
  {
    FdiImageDesc desc;
    desc.Cylinders = 1;
    desc.Heads = 1;
    desc.Tracks.resize(1);
    desc.Tracks[0].Sectors = {Sector(0, 0, 1, 1, test::PatternData(256, 11)),
                              Sector(255, 0, 2, 1, test::PatternData(256, 15)),
                              Sector(1, 0, 3, 1, test::PatternData(256, 12))};
    add("ID cylinder 255 is kept like any other", test::BuildFdi(desc), FdiReadStatus::Ok,
        ExpectedRecords(desc));
  }
  {
    // Such tracks would have no place in a record: 255 is the end marker.
    FdiImageDesc desc = test::RegularDisk(1, 1, 1, 1);
    desc.Cylinders = 256;
    add("256 cylinders", test::BuildFdi(desc), FdiReadStatus::TooManyTracks, {});
    desc.Cylinders = 0xFFFF;
    add("65,535 cylinders", test::BuildFdi(desc), FdiReadStatus::TooManyTracks, {});
    desc.Cylinders = 1;
    desc.Heads = 257;
    add("257 heads", test::BuildFdi(desc), FdiReadStatus::TooManyTracks, {});
    desc.Cylinders = 0;
    add("257 heads of no cylinder", test::BuildFdi(desc), FdiReadStatus::TooManyTracks, {});
  }
  {
    // The most a record can place: cylinder 254, head 255.
    FdiImageDesc desc;
    desc.Cylinders = 255;
    desc.Heads = 1;
    desc.Tracks.resize(255);
    desc.Tracks.back().Sectors = {Sector(3, 4, 5, 0, test::PatternData(128, 16))};
    std::vector<BodyRecord> want = ExpectedRecords(desc);
    EXPECT_EQ(want[0].PhysCylinder, 254);
    add("255 cylinders", test::BuildFdi(desc), FdiReadStatus::Ok, want);
    desc.Cylinders = 1;
    desc.Heads = 256;
    desc.Tracks.resize(256);
    std::swap(desc.Tracks[254], desc.Tracks[255]);
    want = ExpectedRecords(desc);
    EXPECT_EQ(want[0].PhysHead, 255);
    add("256 heads", test::BuildFdi(desc), FdiReadStatus::Ok, want);
  }
  {
    FdiImageDesc desc = test::RegularDisk(2, 2, 2, 1);
    desc.Tracks[2].Reserved = 1;
    std::vector<BodyRecord> want = ExpectedRecords(desc);
    want.resize(4);
    add("Reserved 1 in the third track", test::BuildFdi(desc), FdiReadStatus::ReservedNotZero,
        want);
  }
  {
    FdiImageDesc desc = test::RegularDisk(1, 1, 3, 1);
    const std::vector<BodyRecord> all = ExpectedRecords(desc);
    Bytes image = test::BuildFdi(desc);
    image.pop_back();
    add("last sector's data one byte short", image, FdiReadStatus::DataOutOfBounds,
        {all[0], all[1]}, {0, 0, 0, 0, 3, 1});
    desc.Tracks[0].Sectors[1].SectorOffset = 0xF000;
    desc.Tracks[0].Sectors[1].Data.clear();
    desc.Tracks[0].Sectors[2].Data.clear();
    add("sector data starting past the end", test::BuildFdi(desc), FdiReadStatus::DataOutOfBounds,
        {all[0]}, {0, 0, 0, 0, 2, 1});
  }
  {
    // Offsets whose 32-bit sum wraps round to the start of the image.
    FdiImageDesc desc = test::RegularDisk(1, 1, 1, 1);
    desc.Tracks[0].Sectors[0].Data.clear();
    desc.DataOffset = 0x100;
    Bytes image = test::BuildFdi(desc);
    image.resize(0x400, 0x5A);
    const auto put_offsets = [](Bytes img, uint32_t track, uint16_t sector) {
      test::PutU32(img, 14, track);
      test::PutU16(img, 14 + 7 + 5, sector);
      return img;
    };
    add("track offset wrapping past 32 bits", put_offsets(image, 0xFFFFFF00u, 0x10),
        FdiReadStatus::DataOutOfBounds, {}, {0, 0, 0, 0, 1, 1});
    add("sector offset wrapping past 32 bits", put_offsets(image, 0xFFFFFEFFu, 0x20),
        FdiReadStatus::DataOutOfBounds, {}, {0, 0, 0, 0, 1, 1});
  }
  {
    // Data kept in the extra header, so that the image can end with its headers.
    FdiImageDesc desc;
    desc.Cylinders = 1;
    desc.Heads = 2;
    desc.Extra = test::PatternData(256, 13);
    desc.DataOffset = 14;
    desc.Tracks.resize(2);
    desc.Tracks[0].Sectors = {Sector(0, 0, 1, 1, {})};
    desc.Tracks[1].Sectors = {Sector(0, 1, 1, 1, {})};
    desc.Tracks[0].Sectors[0].SectorOffset = desc.Tracks[1].Sectors[0].SectorOffset = 0;
    const std::vector<BodyRecord> want = {test::RecordFor(0, 0, 1, 1, desc.Extra),
                                          test::RecordFor(0, 1, 1, 1, desc.Extra)};
    desc.Tracks[1].SectorCount = 2;  // a second header that is never written
    add("sector header cut off", test::BuildFdi(desc), FdiReadStatus::TruncatedSectorHeader, want);
    desc.Tracks[1].SectorCount.reset();
    desc.Cylinders = 2;
    add("track header missing", test::BuildFdi(desc), FdiReadStatus::TruncatedTrackHeader, want);
    Bytes image = test::BuildFdi(desc);
    image.resize(image.size() + 6);  // six of the seven bytes of a third track header
    add("track header cut off", image, FdiReadStatus::TruncatedTrackHeader, want);
  }
  add("image of 13 bytes", Bytes{'F', 'D', 'I', 0, 1, 0, 1, 0, 0, 0, 14, 0, 0},
      FdiReadStatus::TruncatedHeader, {});
  return cases;
}

// Just past the last sector header of an image that reads whole (or its
// end, where the header's extra bytes run past it): where the conversion
// leaves its input.
size_t PastTheHeaders(const Bytes& image) {
  size_t pos = 14 + size_t{LoadU16(image.data() + 12)};
  const size_t tracks = size_t{LoadU16(image.data() + 4)} * LoadU16(image.data() + 6);
  for (size_t t = 0; t < tracks; ++t) pos += 7 + 7 * size_t{image[pos + 6]};
  return std::min(pos, image.size());
}

// As the entry point runs it: chunk header, DiskHeader, then the tracks.
TEST(ConvertFdiTracks, WritesRecordsOrStopsWhereTheImageFails) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    ByteView input(c.image.data(), c.image.size());
    const FdiSignature signature = CheckFdiSignature(input);
    ASSERT_TRUE(signature.IsFdi);
    MemoryStream output;
    const uint8_t prefix[12] = {'D', 'I', 'S', 'K', 0, 0, 0, 0, 0x41, 0, 0, 0};
    output.Write(prefix, sizeof prefix);
    EXPECT_EQ(ConvertFdiTracks(output, input), c.status);
    const test::WalkedBody body = test::WalkDiskBody(output.Data() + 8, output.Size() - 8);
    ExpectRecords(body.Records, c.records);
    const Bytes records = test::BuildDiskBody(c.records, {0x41, 0, 0, 0}, false);
    ASSERT_GE(output.Size(), 8 + records.size());
    EXPECT_EQ(Bytes(output.Data() + 8, output.Data() + 8 + records.size()), records);
    const Bytes rest(output.Data() + 8 + records.size(), output.Data() + output.Size());
    if (c.status == FdiReadStatus::Ok) {
      EXPECT_EQ(rest, Bytes{kEndMarker});
      EXPECT_EQ(input.Position(), PastTheHeaders(c.image));
    } else {
      EXPECT_EQ(rest, c.tail);  // never an end marker
    }
  }
}

// A failure of any kind hands over nothing; success gives exactly one chunk.
TEST(LoadDiskChunk, WholeChunkOrNothing) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    MemoryStream output;
    EXPECT_EQ(LoadDiskChunk(c.image.data(), c.image.size(), output), c.status);
    if (c.status == FdiReadStatus::Ok) {
      const Bytes want = test::Chunk("DISK", test::BuildDiskBody(c.records));
      EXPECT_EQ(Bytes(output.Data(), output.Data() + output.Size()), want);
      EXPECT_EQ(output.Capacity(), output.Size());
    } else {
      EXPECT_EQ(output.Size(), 0u);
      EXPECT_EQ(output.Data(), nullptr) << "nothing may be allocated on failure";
    }
  }
}

TEST(LoadDiskChunk, DiskWithoutSectorsIsFiveByteBody) {
  const Bytes image = test::BuildFdi(test::RegularDisk(0, 2, 16, 1));
  MemoryStream output;
  ASSERT_EQ(LoadDiskChunk(image.data(), image.size(), output), FdiReadStatus::Ok);
  EXPECT_EQ(Bytes(output.Data(), output.Data() + output.Size()),
            (Bytes{'D', 'I', 'S', 'K', 5, 0, 0, 0, 0x41, 0, 0, 0, 0xFF}));
}

TEST(CheckFdiSignature, SignatureAndWriteProtection) {
  const struct {
    Bytes start;
    bool is_fdi;
    bool write_protected;
  } cases[] = {
      {{'F', 'D', 'I', 0}, true, false},
      {{'F', 'D', 'I', 1}, true, true},
      {{'F', 'D', 'I', 255}, true, true},
      {{'F', 'D', 'I', 0x80, 9}, true, true},
      {{'f', 'd', 'i', 0}, false, false},
      {{'F', 'D', 'i', 0}, false, false},
      {{'F', 'D', 'X', 0}, false, false},
      {{0, 'F', 'D', 'I'}, false, false},
      {{'F', 'D', 'I'}, false, false},
      {{'F', 'D'}, false, false},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start.begin(), c.start.end()) + " " +
                 std::to_string(c.start.size()));
    ByteView input(c.start.data(), c.start.size());
    const FdiSignature signature = CheckFdiSignature(input);
    EXPECT_EQ(signature.IsFdi, c.is_fdi);
    if (c.is_fdi) EXPECT_EQ(signature.WriteProtected, c.write_protected);
    EXPECT_EQ(input.Position(), 4u);
  }
}

TEST(LoadDiskChunk, WriteProtectByteGoesToDiskHeaderByte2) {
  const struct {
    uint8_t write_protect;
    uint8_t byte2;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {255, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.write_protect));
    FdiImageDesc desc = test::RegularDisk(1, 1, 1, 1);
    desc.WriteProtect = c.write_protect;
    const Bytes image = test::BuildFdi(desc);
    MemoryStream output;
    ASSERT_EQ(LoadDiskChunk(image.data(), image.size(), output), FdiReadStatus::Ok);
    EXPECT_EQ(Bytes(output.Data() + 8, output.Data() + 12), (Bytes{0x41, 0, c.byte2, 0}));
  }
}

TEST(LoadDiskChunk, NotFdiAndShortImages) {
  const Bytes inputs[] = {
      {}, {'F'}, {'F', 'D', 'I'}, {'f', 'd', 'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const Bytes& input : inputs) {
    MemoryStream output;
    EXPECT_EQ(LoadDiskChunk(input.data(), input.size(), output), FdiReadStatus::NotFdi);
    EXPECT_EQ(output.Size(), 0u);
  }
  MemoryStream output;
  EXPECT_EQ(LoadDiskChunk(nullptr, 0, output), FdiReadStatus::NotFdi);
  const Bytes header_only = {'F', 'D', 'I', 0};
  EXPECT_EQ(LoadDiskChunk(header_only.data(), header_only.size(), output),
            FdiReadStatus::TruncatedHeader);
}

TEST(SectorChecksum, KnownSums) {
  Bytes ramp(256);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(SectorChecksum(Filled(256, 0xFF).data(), 256), 0xFF00);
  EXPECT_EQ(SectorChecksum(Filled(4096, 0xFF).data(), 4096), 0xF000);
  EXPECT_EQ(SectorChecksum(ramp.data(), ramp.size()), 0x7F80);
  EXPECT_EQ(SectorChecksum(nullptr, 0), 0);
}

// Every length and misalignment, against a plain byte loop: catches faults
// in the block and tail handling of the fast sum.
TEST(SectorChecksum, MatchesPlainSumAtEveryLengthAndAlignment) {
  const Bytes data = test::PatternData(70000, 42);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t size = 0; size <= 300; ++size) {
      const Bytes part(data.begin() + offset, data.begin() + offset + size);
      ASSERT_EQ(SectorChecksum(data.data() + offset, size), test::PlainChecksum(part))
          << "offset " << offset << " size " << size;
    }
  }
  // Long runs of 0xFF overflow any 16-bit lane that is not folded in time.
  const Bytes ff = Filled(65537, 0xFF);
  for (size_t size : {511u, 512u, 513u, 1024u, 4096u, 65537u}) {
    EXPECT_EQ(SectorChecksum(ff.data(), size), static_cast<uint16_t>(size * 255)) << size;
  }
  EXPECT_EQ(SectorChecksum(data.data(), data.size()), test::PlainChecksum(data));
}

// The record fields carry the sums of the data as read from the image.
TEST(LoadDiskChunk, RecordChecksums) {
  Bytes ramp(256);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  FdiImageDesc desc;
  desc.Cylinders = desc.Heads = 1;
  desc.Tracks.resize(1);
  desc.Tracks[0].Sectors = {Sector(0, 0, 1, 1, Filled(256, 0xFF)),
                            Sector(0, 0, 2, 4, Filled(4096, 0xFF)), Sector(0, 0, 3, 1, ramp)};
  const Bytes image = test::BuildFdi(desc);
  MemoryStream output;
  ASSERT_EQ(LoadDiskChunk(image.data(), image.size(), output), FdiReadStatus::Ok);
  const test::WalkedBody body =
      test::WalkDiskChunk(Bytes(output.Data(), output.Data() + output.Size()));
  ASSERT_EQ(body.Records.size(), 3u);
  EXPECT_EQ(body.Records[0].Checksum, 0xFF00);
  EXPECT_EQ(body.Records[1].Checksum, 0xF000);
  EXPECT_EQ(body.Records[1].DataLength, 4096);
  EXPECT_EQ(body.Records[2].Checksum, 0x7F80);
}

// The sample's sectors as the reference reading gives them, as records.
std::vector<BodyRecord> ReadSamplePlainly(const Bytes& file) {
  const fuzz::ModelLoad model = fuzz::ModelReadFdi(file.data(), file.size());
  EXPECT_EQ(model.Status, FdiReadStatus::Ok);
  std::vector<BodyRecord> records;
  for (const fuzz::ModelSector& s : model.Sectors) {
    records.push_back(test::RecordOnTrack(s.TrackCylinder, s.TrackHead, s.Cylinder, s.Head,
                                          s.Sector, s.SizeCode, Bytes(s.Data, s.Data + s.Length)));
  }
  return records;
}

TEST(LoadDiskChunk, RealSampleMatchesPlainReading) {
  const std::string path = std::string(VARNOK_SAMPLES_DIR) + "/VORON1.FDI";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) GTEST_SKIP() << path << " is missing";
  Bytes file;
  uint8_t block[65536];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) != 0;) {
    file.insert(file.end(), block, block + n);
  }
  std::fclose(f);
  ASSERT_EQ(file.size(), 798080u);

  const std::vector<BodyRecord> want = ReadSamplePlainly(file);
  // What this image is known to hold: 691 sectors of 1024 bytes and 320 of
  // 256, the first a lone 1024-byte sector numbered 9 on cylinder 0 head 0.
  ASSERT_EQ(want.size(), 1011u);
  size_t of_1024 = 0;
  for (const BodyRecord& r : want) of_1024 += r.DataLength == 1024;
  EXPECT_EQ(of_1024, 691u);
  EXPECT_EQ(Describe(want[0]).substr(0, 11), "C0 H0 R9 N3");
  // The sector of cylinder 59 head 1 whose ID says cylinder 55 stays on 59.
  size_t misplaced = 0;
  for (const BodyRecord& r : want) {
    if (r.PhysCylinder == r.IdCylinder && r.PhysHead == r.IdHead) continue;
    EXPECT_EQ(Describe(r), "C55 H1 R192 N3 sum A59A len 1024 (phys 59/1)");
    ++misplaced;
  }
  EXPECT_EQ(misplaced, 1u);

  MemoryStream output;
  ASSERT_EQ(LoadDiskChunk(file.data(), file.size(), output), FdiReadStatus::Ok);
  const Bytes buffer(output.Data(), output.Data() + output.Size());
  const test::WalkedBody body = test::WalkDiskChunk(buffer);
  EXPECT_TRUE(body.EndMarker);
  EXPECT_EQ(body.Used + 8, buffer.size());
  EXPECT_EQ(Bytes(body.Header, body.Header + 4), (Bytes{0x41, 0, 0, 0}));
  ExpectRecords(body.Records, want);
}

}  // namespace
}  // namespace varnok
