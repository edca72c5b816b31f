// Crafted bad inputs through the entry points' own paths (BuildLoadBuffer,
// SaveChunkBuffer), each named for the fault it would catch: 32-bit sums that
// wrap, lengths near 2^32, fields cut short, bytes just past an end. In the
// Windows build these run under Wine with a 32-bit size_t, where a wrapped
// sum lands back inside the buffer instead of far outside it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/disk_chunk.h"
#include "fixtures/fdi_builder.h"
#include "host/host_exchange.h"
#include "host/save_file.h"

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

// One sector of 256 bytes on cylinder 0, at the start of the data area.
FdiImageDesc OneSector() { return RegularDisk(1, 1, 1, 1); }

struct LoadCase {
  std::string name;
  Bytes image;
  FdiReadStatus status;
  size_t records;  // when Ok
};

std::vector<LoadCase> LoadCases() {
  std::vector<LoadCase> cases;
  const auto add = [&cases](std::string name, Bytes image, FdiReadStatus status,
                            size_t records = 0) {
    cases.push_back({std::move(name), std::move(image), status, records});
  };
  add("empty image", {}, FdiReadStatus::NotFdi);
  add("signature alone", {'F', 'D', 'I'}, FdiReadStatus::NotFdi);
  add("header cut at 13 bytes", {'F', 'D', 'I', 0, 1, 0, 1, 0, 0, 0, 14, 0, 0},
      FdiReadStatus::TruncatedHeader);
  {
    Bytes image = BuildFdi(OneSector());
    PutU16(image, 12, 0xFFFF);
    add("ExtraLength past the end", image, FdiReadStatus::TruncatedTrackHeader);
    PutU16(image, 12, static_cast<uint16_t>(image.size() - 14));
    add("ExtraLength reaching exactly the end", image, FdiReadStatus::TruncatedTrackHeader);
  }
  {
    // DataOffset 0x20 + TrackOffset wraps to just below 0x20 in 32 bits,
    // inside the image.
    FdiImageDesc desc = OneSector();
    Bytes image = BuildFdi(desc);
    const size_t track = 14;
    PutU32(image, track, 0xFFFFFFF0u);
    PutU16(image, 10, 0x20);
    add("track offset wrapping 32 bits into the image", image, FdiReadStatus::DataOutOfBounds);
    PutU32(image, track, 0xFFFFFFE0u);
    add("data position summing to exactly 2^32", image, FdiReadStatus::DataOutOfBounds);
    PutU32(image, track, 0xFFFFFF00u);
    PutU16(image, track + 7 + 5, 0xE0);
    add("sector offset carrying the sum to 2^32", image, FdiReadStatus::DataOutOfBounds);
    image[track + 7 + 3] = 7;  // a size code without size: its data is never looked at
    add("skipped size code with its data position past 2^32", image, FdiReadStatus::Ok, 0);
    image[track + 7 + 3] = 1;
    image[track + 7] = 255;  // an ID cylinder of 255 is read like any other
    add("ID cylinder 255 with its data position past 2^32", image,
        FdiReadStatus::DataOutOfBounds);
  }
  {
    FdiImageDesc desc = RegularDisk(1, 1, 1, 4);
    const Bytes whole = BuildFdi(desc);
    add("4096-byte sector ending exactly at the end", whole, FdiReadStatus::Ok, 1);
    add("4096-byte sector straddling the end by one byte", Bytes(whole.begin(), whole.end() - 1),
        FdiReadStatus::DataOutOfBounds);
    Bytes image = whole;
    PutU16(image, 14 + 7 + 5, static_cast<uint16_t>(4096));
    add("sector data starting exactly at the end", image, FdiReadStatus::DataOutOfBounds);
  }
  {
    // SectorCount claims 255 headers and two follow; their size code has no
    // size, so no data is needed.
    Bytes image = BuildFdi(RegularDisk(1, 1, 2, 0));
    image[14 + 6] = 255;
    image[14 + 7 + 3] = image[14 + 14 + 3] = 5;
    image.resize(14 + 7 + 2 * 7 + 3);
    add("SectorCount 255 over a few bytes", image, FdiReadStatus::TruncatedSectorHeader);
  }
  {
    // The sectors' data lies in the extra header, so that the image can end
    // anywhere inside the track and sector headers.
    FdiImageDesc desc = RegularDisk(2, 1, 1, 0);
    desc.Extra = PatternData(128, 2);
    desc.DataOffset = 14;
    for (FdiTrackDesc& t : desc.Tracks) {
      t.TrackOffset = 0;
      t.Sectors[0].Data.clear();
      t.Sectors[0].SectorOffset = 0;
    }
    const Bytes whole = BuildFdi(desc);
    const size_t headers = 14 + 128;  // first track header
    if (whole.size() != headers + 4 * 7) ADD_FAILURE() << "the image must end with its headers";
    for (size_t keep = 1; keep < 7; ++keep) {
      add("track header cut after " + std::to_string(keep) + " of its 7 bytes",
          Bytes(whole.begin(), whole.begin() + headers + 14 + keep),
          FdiReadStatus::TruncatedTrackHeader);
      add("sector header cut after " + std::to_string(keep) + " of its 7 bytes",
          Bytes(whole.begin(), whole.begin() + headers + 7 + keep),
          FdiReadStatus::TruncatedSectorHeader);
    }
    add("headers ending exactly at the end", whole, FdiReadStatus::Ok, 2);
    // The most tracks a header may give; the image holds two.
    Bytes image = whole;
    PutU16(image, 4, 255);
    PutU16(image, 6, 256);
    add("255 x 256 tracks over two", image, FdiReadStatus::TruncatedTrackHeader);
    PutU16(image, 4, 0xFFFF);
    PutU16(image, 6, 0xFFFF);
    add("65,535 x 65,535 tracks", image, FdiReadStatus::TooManyTracks);
  }
  return cases;
}

TEST(CraftedInputs, LoadGivesWholeChunkOrNothing) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    // An exactly sized copy: the sanitizer build sees any read past the end.
    uint8_t* source = static_cast<uint8_t*>(std::malloc(c.image.size() + 1));
    ASSERT_NE(source, nullptr);
    if (!c.image.empty()) std::memcpy(source, c.image.data(), c.image.size());
    MemoryStream output;
    EXPECT_EQ(LoadDiskChunk(source, c.image.size(), output), c.status);
    uint32_t size = 0;
    uint8_t* buffer =
        BuildLoadBuffer(source, static_cast<uint32_t>(c.image.size()), false, ByteView(), &size);
    std::free(source);
    if (c.status != FdiReadStatus::Ok) {
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(output.Size(), 0u);
      continue;
    }
    ASSERT_NE(buffer, nullptr);
    const Bytes chunk(buffer, buffer + size);
    std::free(buffer);
    const WalkedBody body = WalkDiskChunk(chunk);
    EXPECT_EQ(chunk.size(), 8 + body.Used) << "nothing after the chunk";
    EXPECT_TRUE(body.EndMarker);
    EXPECT_FALSE(body.Truncated);
    EXPECT_EQ(body.Records.size(), c.records);
  }
}

// A folder of its own for each test, removed afterwards.
class CraftedSave : public testing::Test {
 protected:
  void SetUp() override {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("varnok-crafted-" + std::to_string(stamp) + "-" +
                                           std::to_string(std::random_device()()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

Bytes ReadAll(const fs::path& path) {
  Bytes bytes;
  FILE* f = std::fopen(path.string().c_str(), "rb");
  if (f == nullptr) return bytes;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(ch));
  std::fclose(f);
  return bytes;
}

// The file WriteFdiImage makes of a body that stands alone in its buffer.
Bytes SavedAlone(const Bytes& body) {
  ByteView view(body.data(), body.size());
  MemoryStream file;
  EXPECT_EQ(WriteFdiImage(file, view, static_cast<uint32_t>(body.size())), FdiWriteStatus::Ok);
  return Bytes(file.Data(), file.Data() + file.Size());
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A chunk whose stored length is not its body's size.
Bytes ChunkWithLength(const char (&tag)[5], uint32_t length, const Bytes& body) {
  Bytes b = Chunk(tag, body);
  PutU32(b, 4, length);
  return b;
}

struct SaveCase {
  std::string name;
  Bytes buffer;
  SaveStatus status;
  Bytes seen;  // when Ok: the body as the writer must see it, nothing around it
};

std::vector<SaveCase> SaveCases() {
  const Bytes header = {0x41, 0, 0, 0};
  // A record on cylinder 200 whose IdHead 200 would also raise Heads.
  const Bytes record =
      BuildDiskBody({RecordFor(200, 1, 7, 1, PatternData(256, 1))}, {0x41, 0, 0, 0}, false);
  const Bytes record_only(record.begin() + 4, record.end());
  Bytes high_head = record;
  high_head[4 + 3] = 200;
  // Bytes that change the file if the writer reads them as part of the body.
  const Bytes poison = Chunk("PRVW", Bytes(300, 0x01));

  std::vector<SaveCase> cases;
  const auto add = [&cases](std::string name, Bytes buffer, SaveStatus status, Bytes seen = {}) {
    cases.push_back({std::move(name), std::move(buffer), status, std::move(seen)});
  };
  add("skipped chunk whose Length wraps a 32-bit position to the start",
      Cat(ChunkWithLength("PRVW", 0xFFFFFFF8u, Bytes(8, 0)), Chunk("DISK", header)),
      SaveStatus::NoDiskChunk);
  add("skipped chunk whose Length wraps to 4 bytes in",
      Cat(ChunkWithLength("PRVW", 0xFFFFFFFCu, Bytes(8, 0)), Chunk("DISK", header)),
      SaveStatus::NoDiskChunk);
  add("skipped chunk of Length 2^32 - 1", Cat(ChunkWithLength("ABCD", 0xFFFFFFFFu, {}), header),
      SaveStatus::NoDiskChunk);
  add("DISK header ending the buffer",
      Cat(Chunk("PRVW", {}), Bytes{'D', 'I', 'S', 'K', 5, 0, 0, 0}), SaveStatus::NoDiskChunk);
  add("DISK Length near 2^32 over a short body", ChunkWithLength("DISK", 0xFFFFFFF0u, record),
      SaveStatus::Ok, record);
  for (size_t n = 1; n < 4; ++n) {
    const Bytes partial(header.begin(), header.begin() + n);
    add("body of " + std::to_string(n) + " bytes, shorter than the DiskHeader",
        Chunk("DISK", partial), SaveStatus::Ok, partial);
  }
  add("DiskHeader cut by Length; the next chunk would set write protection",
      Cat(ChunkWithLength("DISK", 1, {0x41}), Chunk("A\x01\x01\x01", {})), SaveStatus::Ok,
      Bytes{0x41});
  for (size_t keep : {1, 5, 9}) {
    const Bytes cut(high_head.begin(), high_head.begin() + 4 + keep);
    add("record cut after " + std::to_string(keep) +
            " fixed bytes by Length; the next chunk "
            "would complete it",
        Cat(ChunkWithLength("DISK", static_cast<uint32_t>(cut.size()), cut),
            Bytes(high_head.begin() + 4 + keep, high_head.end())),
        SaveStatus::Ok, cut);
    add("record cut after " + std::to_string(keep) + " fixed bytes by the buffer's end",
        ChunkWithLength("DISK", 0xFFFFFFFFu, cut), SaveStatus::Ok, cut);
  }
  {
    const Bytes cut(record.begin(), record.begin() + 4 + 10 + 100);
    add("data cut by Length; the next chunk's bytes are no data", Cat(Chunk("DISK", cut), poison),
        SaveStatus::Ok, cut);
  }
  {
    Bytes long_data = record;
    PutU16(long_data, 4 + 8, 0xFFFF);
    add("DataLength 65535 past the buffer's end", Chunk("DISK", long_data), SaveStatus::Ok,
        long_data);
    add("DataLength 65535 past Length, into the next chunk", Cat(Chunk("DISK", long_data), poison),
        SaveStatus::Ok, long_data);
  }
  {
    std::vector<BodyRecord> all;
    for (unsigned r = 0; r < 256; ++r) {
      all.push_back(RecordFor(3, 0, static_cast<uint8_t>(r), 0, Bytes(128, 0x11)));
    }
    add("all 256 sector numbers on one track", Chunk("DISK", BuildDiskBody(all)),
        SaveStatus::FormatLimit);
    Bytes head_255 = record;
    head_255[4 + 3] = 255;
    add("IdHead 255: track headers past 64 KiB", Chunk("DISK", head_255), SaveStatus::FormatLimit);
  }
  return cases;
}

TEST_F(CraftedSave, FileIsTheBodyAloneOrNothing) {
  int n = 0;
  for (const SaveCase& c : SaveCases()) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder_ / ("disk" + std::to_string(n++) + ".fdi");
    uint8_t* data = static_cast<uint8_t*>(std::malloc(c.buffer.size()));
    ASSERT_NE(data, nullptr);
    std::memcpy(data, c.buffer.data(), c.buffer.size());
    const SaveStatus status =
        SaveChunkBuffer(path.string().c_str(), data, static_cast<uint32_t>(c.buffer.size()));
    std::free(data);
    EXPECT_EQ(status, c.status);
    if (c.status == SaveStatus::Ok) {
      EXPECT_EQ(ReadAll(path), SavedAlone(c.seen));
    } else {
      EXPECT_FALSE(fs::exists(path)) << "a refused save creates no file";
    }
  }
  for (const auto& entry : fs::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().extension(), ".fdi") << "left behind: " << entry.path();
  }
}

TEST_F(CraftedSave, NoBufferOrNoName) {
  const Bytes buffer = Chunk("DISK", {0x41, 0, 0, 0, 0xFF});
  const std::string path = (folder_ / "disk.fdi").string();
  EXPECT_EQ(SaveChunkBuffer(path.c_str(), nullptr, 13), SaveStatus::NoData);
  EXPECT_EQ(SaveChunkBuffer(nullptr, buffer.data(), static_cast<uint32_t>(buffer.size())),
            SaveStatus::NoData);
  EXPECT_EQ(SaveChunkBuffer(path.c_str(), buffer.data(), 0), SaveStatus::NoDiskChunk);
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace varnok::test
