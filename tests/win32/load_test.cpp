#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/disk_chunk.h"
#include "host.h"
#include "fixtures/fdi_builder.h"

namespace host {
namespace {

using varnok::test::Bytes;

std::vector<varnok::test::BodyRecord> ExpectedRecords(const varnok::test::FdiImageDesc& desc) {
  std::vector<varnok::test::BodyRecord> records;
  for (const auto& t : desc.Tracks) {
    for (const auto& s : t.Sectors) {
      records.push_back(varnok::test::RecordFor(s.Cylinder, s.Head, s.Sector, s.SizeCode, s.Data));
    }
  }
  return records;
}

TEST(Load, RegularDiskThroughTheDll) {
  const varnok::test::FdiImageDesc desc = varnok::test::RegularDisk(80, 2, 16, 1);
  const Bytes image = varnok::test::BuildFdi(desc);
  HostStateBox box;
  ASSERT_TRUE(Load(image.data(), static_cast<uint32_t>(image.size()), box, 0));
  EXPECT_TRUE(box.HostBytesUntouched());
  const Bytes buffer = Received(box);
  ASSERT_EQ(buffer.size(), 680973u);
  EXPECT_EQ(std::memcmp(buffer.data(), "DISK", 4), 0);
  const uint32_t length = varnok::test::GetU32(buffer.data() + 4);
  EXPECT_EQ(length, 680965u);
  EXPECT_EQ(varnok::HostStateDataSize(box.State()), length + 8);

  const varnok::test::WalkedBody body = varnok::test::WalkDiskChunk(buffer);
  EXPECT_EQ(Bytes(body.Header, body.Header + 4), (Bytes{0x41, 0, 0, 0}));
  EXPECT_TRUE(body.EndMarker);
  EXPECT_EQ(body.Used, length);
  const auto want = ExpectedRecords(desc);
  ASSERT_EQ(body.Records.size(), 2560u);
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& got = body.Records[i];
    ASSERT_TRUE(got.IdCylinder == want[i].IdCylinder && got.IdHead == want[i].IdHead &&
                got.IdSector == want[i].IdSector && got.Checksum == want[i].Checksum &&
                got.DataLength == 256 && got.Data == want[i].Data)
        << "record " << i;
  }
  Release(varnok::HostStateDataAddress(box.State()));
}

TEST(Load, SecondLoadOverwritesStateAndKeepsFirstBuffer) {
  varnok::test::FdiImageDesc second_desc = varnok::test::RegularDisk(2, 1, 9, 2);
  second_desc.WriteProtect = 1;
  const Bytes first_image = varnok::test::BuildFdi(varnok::test::RegularDisk(40, 2, 16, 1));
  const Bytes second_image = varnok::test::BuildFdi(second_desc);

  HostStateBox box;
  ASSERT_TRUE(Load(first_image.data(), static_cast<uint32_t>(first_image.size()), box, 0));
  const uint32_t first = varnok::HostStateDataAddress(box.State());
  const Bytes first_buffer = Received(box);
  ASSERT_TRUE(Load(second_image.data(), static_cast<uint32_t>(second_image.size()), box, 0));
  const uint32_t second = varnok::HostStateDataAddress(box.State());
  EXPECT_NE(second, first);
  const Bytes second_buffer = Received(box);
  ASSERT_EQ(second_buffer.size(), 8u + 4 + 18 * (10 + 512) + 1);
  EXPECT_EQ(second_buffer[10], 1) << "write protection goes to DiskHeader byte 2";

  // The first buffer is still the host's, untouched, until it gives it back.
  const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(first));
  EXPECT_EQ(Bytes(p, p + first_buffer.size()), first_buffer);
  Release(first);
  Release(second);
  EXPECT_TRUE(box.HostBytesUntouched());
}

TEST(Load, DamagedImagesLeaveStateUnchanged) {
  std::vector<std::pair<const char*, Bytes>> images;
  {
    varnok::test::FdiImageDesc desc = varnok::test::RegularDisk(2, 2, 4, 1);
    desc.Tracks[2].Reserved = 1;
    images.emplace_back("reserved field set in the third track", varnok::test::BuildFdi(desc));
  }
  {
    Bytes image = varnok::test::BuildFdi(varnok::test::RegularDisk(2, 2, 4, 1));
    image.pop_back();
    images.emplace_back("last sector one byte short", image);
    image.resize(200);
    images.emplace_back("image cut inside the headers", image);
    image.resize(13);
    images.emplace_back("image shorter than its header", image);
  }
  {
    Bytes image = varnok::test::BuildFdi(varnok::test::RegularDisk(1, 1, 1, 1));
    varnok::test::PutU32(image, 14, 0xFFFFFFFFu - 0x14);  // wraps back into the image in 32 bits
    images.emplace_back("track offset wrapping past 32 bits", image);
  }
  images.emplace_back("three bytes", Bytes{'F', 'D', 'I'});

  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    HostStateBox box;
    varnok::SetHostStateData(box.State(), 0x12345679, 0x9ABCDEF1);
    const Bytes before = box.Bytes;
    EXPECT_FALSE(Load(image.data(), static_cast<uint32_t>(image.size()), box, 0));
    EXPECT_EQ(box.Bytes, before);
  }
}

// The DLL hands over exactly what the portable core builds for a real image.
TEST(Load, RealSampleSameAsCore) {
  std::string path = std::string(VARNOK_SAMPLES_DIR) + "/VORON1.FDI";
  if (path[0] == '/') path = "Z:" + path;  // a Unix path, seen through Wine's drive Z:
  for (char& c : path) c = c == '/' ? '\\' : c;
  if (!FileExists(path)) GTEST_SKIP() << path << " is missing";
  const Bytes image = ReadFileBytes(path);
  ASSERT_FALSE(image.empty());
  varnok::MemoryStream core;
  ASSERT_EQ(varnok::LoadDiskChunk(image.data(), image.size(), core), varnok::FdiReadStatus::Ok);

  HostStateBox box;
  ASSERT_TRUE(Load(image.data(), static_cast<uint32_t>(image.size()), box, 0));
  EXPECT_EQ(Received(box), Bytes(core.Data(), core.Data() + core.Size()));
  EXPECT_EQ(varnok::test::WalkDiskChunk(Received(box)).Records.size(), 1011u);
  Release(varnok::HostStateDataAddress(box.State()));
}

}  // namespace
}  // namespace host
