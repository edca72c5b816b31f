// SaveSpectrum on a volume that fills up part-way through the file. ctest runs
// these once more with a limit on the size of every file the process writes
// (ulimit -f, which Wine's file writes obey: a write past it fails as on a
// full disk) and VARNOK_FULL_VOLUME set; without that they are skipped. The
// limit lies between 64 KiB and 512 KiB.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host.h"
#include "fixtures/disk_body_builder.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;
using varnok::test::BodyRecord;

bool UnderFileSizeLimit() { return GetEnvironmentVariableA("VARNOK_FULL_VOLUME", nullptr, 0) != 0; }

// A chunk buffer whose file is cylinders x 2 x 16 sectors of 256 bytes.
Bytes DiskBuffer(uint8_t cylinders) {
  std::vector<BodyRecord> records;
  for (uint8_t c = 0; c < cylinders; ++c) {
    for (uint8_t h = 0; h < 2; ++h) {
      for (uint8_t r = 1; r <= 16; ++r) {
        records.push_back(varnok::test::SectorRecordOf(
            c, h, r, varnok::test::PatternData(256, c * 65536u + h * 256u + r)));
      }
    }
  }
  return varnok::test::DiskChunkBuffer(records);
}

bool SaveBuffer(const std::string& path, const Bytes& buffer) {
  HostStateBox box;
  varnok::SetHostStateData(box.State(), Arg(buffer.data()), static_cast<uint32_t>(buffer.size()));
  return Save(path, box);
}

TEST(FullVolume, SaveFailingPartWayKeepsTheOldFileAndLeavesNoTemporary) {
  if (!UnderFileSizeLimit()) GTEST_SKIP() << "runs only under a file size limit";
  const std::string folder = TempFolder("full-volume");
  const Bytes old_content = varnok::test::PatternData(5000, 9);
  WriteFileBytes(folder + "disk.fdi", old_content);
  ASSERT_EQ(ReadFileBytes(folder + "disk.fdi"), old_content);

  const Bytes full = DiskBuffer(80);  // a file of 674,414 bytes
  EXPECT_FALSE(SaveBuffer(folder + "disk.fdi", full));
  EXPECT_EQ(ReadFileBytes(folder + "disk.fdi"), old_content) << "the old file must stay whole";
  EXPECT_FALSE(SaveBuffer(folder + "new.fdi", full));
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"disk.fdi"})
      << "no temporary file and no new file may remain";

  // A file within the limit is saved: the limit, nothing else, failed the saves.
  const Bytes small = DiskBuffer(1);
  EXPECT_TRUE(SaveBuffer(folder + "disk.fdi", small));
  // 40 cylinders of 2 heads; the 32 sectors on cylinder 0.
  EXPECT_EQ(ReadFileBytes(folder + "disk.fdi").size(), 14u + 80 * 7 + 32 * (7 + 256));
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"disk.fdi"});
}

}  // namespace
}  // namespace host
