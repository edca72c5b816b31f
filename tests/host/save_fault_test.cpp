// Saves whose file writes fail part-way through the whole save path
// (SaveChunkBuffer), by a real limit of the operating system rather than a
// simulated stream: the process may write only so many bytes into any file,
// as on a volume that fills up. The old file must stay whole and no
// temporary file may remain.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/disk_chunk.h"
#include "fixtures/fdi_builder.h"
#include "support/temp_folder.h"
#include "host/host_exchange.h"
#include "host/save_file.h"

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

// Limits the size of every file the process writes while it lives; a write
// past the limit fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

class SaveFault : public test::TempFolderTest {};

// The chunk buffer the host holds after loading the 80 x 2 x 16 x 256 disk.
Bytes LoadedRegularDisk() {
  const Bytes image = BuildFdi(RegularDisk(80, 2, 16, 1));
  MemoryStream loaded;
  EXPECT_EQ(LoadDiskChunk(image.data(), image.size(), loaded), FdiReadStatus::Ok);
  return Bytes(loaded.Data(), loaded.Data() + loaded.Size());
}

TEST_F(SaveFault, WriteFailingPartWayKeepsTheOldFile) {
  const Bytes buffer = LoadedRegularDisk();
  const Bytes old_content = PatternData(5000, 7);
  constexpr size_t kFileSize = 674414;
  const struct {
    const char* name;
    rlim_t limit;
  } cases[] = {
      {"nothing can be written", 0},
      {"full after the headers and some data", 65536},
      {"full one byte before the end", kFileSize - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(Path("disk.fdi"), old_content);
    SaveStatus over_old;
    SaveStatus new_name;
    {
      FileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.Ok());
      over_old = SaveChunkBuffer(Path("disk.fdi").c_str(), buffer.data(),
                                 static_cast<uint32_t>(buffer.size()));
      new_name = SaveChunkBuffer(Path("new.fdi").c_str(), buffer.data(),
                                 static_cast<uint32_t>(buffer.size()));
    }
    EXPECT_EQ(over_old, SaveStatus::FileError);
    EXPECT_EQ(new_name, SaveStatus::FileError);
    EXPECT_EQ(test::ReadFileBytes(Path("disk.fdi")), old_content) << "the old file must stay whole";
    EXPECT_EQ(Entries(), std::vector<std::string>{"disk.fdi"}) << "no temporary file, no new file";
  }
  // A limit the file stays within is no fault.
  {
    FileSizeLimit limit(kFileSize);
    ASSERT_TRUE(limit.Ok());
    EXPECT_EQ(SaveChunkBuffer(Path("disk.fdi").c_str(), buffer.data(),
                              static_cast<uint32_t>(buffer.size())),
              SaveStatus::Ok);
  }
  EXPECT_EQ(test::ReadFileBytes(Path("disk.fdi")).size(), kFileSize);
  EXPECT_EQ(Entries(), std::vector<std::string>{"disk.fdi"});
}

}  // namespace
}  // namespace varnok::test
#endif
