// Duplicate keys made from a disk already read, and its catalogue (as the
// page makes them from check's read), are the keys of the bytes read afresh,
// in every format.
#include "report/dupes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "report/check.h"
#include "trdos/volume.h"

namespace varnok::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A disk with two files, one of them deleted, in the format's bytes.
Bytes DiskAs(const char* format) {
  const uint8_t label[8] = {'K', 'E', 'Y', 'S', ' ', ' ', ' ', ' '};
  Disk disk;
  FormatTrdos(TrdosGeometry{80, 2}, label, &disk);
  std::vector<uint8_t> data(5 * 256);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  CatalogueEntry e;
  std::string why;
  for (const char* name : {"kept", "gone"}) {
    std::memcpy(e.Name, name, 4);
    e.Length = 5 * 256 - 17;
    e.Sectors = 5;
    EXPECT_EQ(AddTrdosFile(disk, TrdosFile{e, data.data()}, &why), TrdosStatus::Ok) << why;
  }
  EXPECT_EQ(DeleteTrdosFile(disk, 1, &why), TrdosStatus::Ok) << why;
  MemoryStream out;
  WriteDetails details;
  EXPECT_EQ(FormatByName(format)->Write(disk, out, &details), FormatStatus::Ok);
  return Bytes(out.Data(), out.Data() + out.Size());
}

TEST(DupeKeysTest, KeysOfCheckedDiskAreKeysOfTheBytes) {
  for (const char* format : {"fdi", "trd", "scl", "udi", "hfe"}) {
    SCOPED_TRACE(format);
    const Bytes bytes = DiskAs(format);
    const std::string name = std::string("disk.") + format;
    Disk checked;
    const report::CheckResult check =
        report::CheckBytes(name, bytes.data(), bytes.size(), false, false, &checked);
    ASSERT_EQ(check.Verdict, report::CheckVerdict::Good) << check.Reason;
    Disk scratch;
    const report::DupeKeys fresh = report::KeysOf(name, bytes.data(), bytes.size(), &scratch);
    EXPECT_TRUE(fresh.HasSectors);
    EXPECT_TRUE(fresh.HasFiles);
    TrdosVolume volume;
    OpenTrdos(checked, &volume);
    TrdosCatalogue catalogue;
    const bool holds = HoldsTrdos(ReadCatalogue(volume, &catalogue), catalogue);
    for (const report::DupeKeys& kept :
         {report::KeysOfDisk(bytes.data(), bytes.size(), checked),
          report::KeysOfDisk(bytes.data(), bytes.size(), checked, volume, catalogue, holds)}) {
      EXPECT_EQ(kept.Bytes, fresh.Bytes);
      EXPECT_EQ(kept.HasSectors, fresh.HasSectors);
      EXPECT_EQ(kept.Sectors, fresh.Sectors);
      EXPECT_EQ(kept.HasFiles, fresh.HasFiles);
      EXPECT_EQ(kept.Files, fresh.Files);
    }
  }
}

}  // namespace
}  // namespace varnok::test
