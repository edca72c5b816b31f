#include "io/file_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnok {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class FileStreamTest : public test::TempFolderTest {};

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
  return b;
}

void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST_F(FileStreamTest, ReplaceCreatesOrReplacesWhole) {
  const Bytes image = Pattern(70000, 1);
  test::WriteFileBytes(Path("other.tmp"), {1, 2, 3});
  // New file.
  ASSERT_EQ(ReplaceFileContents(Path("new.fdi").c_str(), image.data(), image.size()),
            FileStatus::Ok);
  EXPECT_EQ(test::ReadFileBytes(Path("new.fdi")), image);
  // Over a longer file: nothing of its tail may remain.
  test::WriteFileBytes(Path("long.fdi"), Pattern(200000, 9));
  ASSERT_EQ(ReplaceFileContents(Path("long.fdi").c_str(), image.data(), image.size()),
            FileStatus::Ok);
  EXPECT_EQ(test::ReadFileBytes(Path("long.fdi")), image);
  // Over a shorter one, and with no bytes at all.
  ASSERT_EQ(ReplaceFileContents(Path("new.fdi").c_str(), image.data(), 5), FileStatus::Ok);
  EXPECT_EQ(test::ReadFileBytes(Path("new.fdi")), Bytes(image.begin(), image.begin() + 5));
  ASSERT_EQ(ReplaceFileContents(Path("long.fdi").c_str(), nullptr, 0), FileStatus::Ok);
  EXPECT_TRUE(test::ReadFileBytes(Path("long.fdi")).empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"long.fdi", "new.fdi", "other.tmp"}));
  EXPECT_EQ(test::ReadFileBytes(Path("other.tmp")), (Bytes{1, 2, 3}));
}

TEST_F(FileStreamTest, RefusalsTouchNothing) {
  const Bytes old_content = Pattern(1000, 2);
  const Bytes image = Pattern(300, 3);
  fs::create_directory(folder_ / "dir");
  test::WriteFileBytes(Path("readonly.fdi"), old_content);
  MakeReadOnly(Path("readonly.fdi"));
  const std::vector<std::string> before = Entries();
  const struct {
    const char* name;
    std::string path;
    FileStatus status;
  } cases[] = {
      {"a directory", Path("dir"), FileStatus::IsDirectory},
      {"a missing folder", Path("missing") + "/new.fdi", FileStatus::NotFound},
      {"a file used as a folder", Path("readonly.fdi") + "/new.fdi", FileStatus::NotFound},
      // Refused even where the process may write it anyway (root, Wine as root).
      {"a read-only file", Path("readonly.fdi"), FileStatus::AccessDenied},
      {"an empty name", "", FileStatus::NotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceFileContents(c.path.c_str(), image.data(), image.size()), c.status);
    EXPECT_EQ(Entries(), before);
    EXPECT_TRUE(fs::is_empty(folder_ / "dir"));
    EXPECT_EQ(test::ReadFileBytes(Path("readonly.fdi")), old_content);
  }
  EXPECT_EQ(ReplaceFileContents(nullptr, image.data(), image.size()), FileStatus::NotFound);
}

TEST_F(FileStreamTest, FailedWriteFlushOrRenameLeavesTheOldFile) {
  const Bytes old_content = Pattern(5000, 4);
  const Bytes image = Pattern(100000, 5);
  FileFaults none;
  FileFaults full_at_start;
  full_at_start.WriteLimit = 0;
  FileFaults full_midway;
  full_midway.WriteLimit = 40000;
  FileFaults one_byte_short;
  one_byte_short.WriteLimit = image.size() - 1;
  FileFaults flush;
  flush.FailFlush = true;
  FileFaults rename;
  rename.FailRename = true;
  const struct {
    const char* name;
    FileFaults faults;
  } cases[] = {{"volume full at once", full_at_start},
               {"volume full midway", full_midway},
               {"one byte short", one_byte_short},
               {"flush fails", flush},
               {"rename fails", rename}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(Path("disk.fdi"), old_content);
    EXPECT_EQ(ReplaceFileContents(Path("disk.fdi").c_str(), image.data(), image.size(), c.faults),
              FileStatus::WriteFailed);
    EXPECT_EQ(test::ReadFileBytes(Path("disk.fdi")), old_content);
    EXPECT_EQ(Entries(), std::vector<std::string>{"disk.fdi"}) << "no temporary file left";
    // A file that did not exist stays missing.
    EXPECT_EQ(ReplaceFileContents(Path("new.fdi").c_str(), image.data(), image.size(), c.faults),
              FileStatus::WriteFailed);
    EXPECT_EQ(Entries(), std::vector<std::string>{"disk.fdi"});
  }
  // A limit the image stays within is no fault.
  FileFaults exact;
  exact.WriteLimit = image.size();
  EXPECT_EQ(ReplaceFileContents(Path("disk.fdi").c_str(), image.data(), image.size(), exact),
            FileStatus::Ok);
  EXPECT_EQ(test::ReadFileBytes(Path("disk.fdi")), image);
  EXPECT_EQ(ReplaceFileContents(Path("disk.fdi").c_str(), image.data(), 10, none), FileStatus::Ok);
  EXPECT_EQ(Entries(), std::vector<std::string>{"disk.fdi"});
}

// Hands a block over in pieces of the given sizes (the last repeated), and
// counts how often it was asked.
class PieceSource final : public ByteSource {
 public:
  PieceSource(const Bytes& bytes, std::vector<size_t> sizes)
      : bytes_(bytes), sizes_(std::move(sizes)) {}
  ByteView Next() override {
    ++calls_;
    const size_t want = sizes_[std::min(piece_++, sizes_.size() - 1)];
    const size_t n = std::min(want, bytes_.size() - done_);
    const ByteView piece(bytes_.data() + done_, n);
    done_ += n;
    return piece;
  }
  int Calls() const { return calls_; }

 private:
  const Bytes& bytes_;
  std::vector<size_t> sizes_;
  size_t piece_ = 0;
  size_t done_ = 0;
  int calls_ = 0;
};

TEST_F(FileStreamTest, SourceInPiecesGivesTheWholeContent) {
  const Bytes image = Pattern(150000, 8);
  test::WriteFileBytes(Path("long.fdi"), Pattern(200000, 9));
  const std::vector<size_t> pieces[] = {{150000}, {65536}, {1, 5000, 3, 65536}, {4097}};
  for (const auto& sizes : pieces) {
    SCOPED_TRACE(testing::PrintToString(sizes));
    for (const char* name : {"new.fdi", "long.fdi"}) {
      PieceSource source(image, sizes);
      ASSERT_EQ(ReplaceFileContents(Path(name).c_str(), source), FileStatus::Ok);
      EXPECT_EQ(test::ReadFileBytes(Path(name)), image);
    }
    test::WriteFileBytes(Path("long.fdi"), Pattern(200000, 9));
  }
  const Bytes none;
  PieceSource empty(none, {1});
  ASSERT_EQ(ReplaceFileContents(Path("new.fdi").c_str(), empty), FileStatus::Ok);
  EXPECT_TRUE(test::ReadFileBytes(Path("new.fdi")).empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"long.fdi", "new.fdi"}));
}

TEST_F(FileStreamTest, SourceFailuresAndRefusalsLeaveTheOldFile) {
  const Bytes old_content = Pattern(5000, 4);
  const Bytes image = Pattern(100000, 5);
  const std::vector<size_t> sizes = {30000, 10000, 65536};  // ends at 30,000, 40,000, ...
  auto limit = [](size_t bytes) {
    FileFaults f;
    f.WriteLimit = bytes;
    return f;
  };
  FileFaults flush;
  flush.FailFlush = true;
  FileFaults rename;
  rename.FailRename = true;
  const struct {
    const char* name;
    FileFaults faults;
  } cases[] = {{"full at once", limit(0)},
               {"full at the end of a piece", limit(40000)},
               {"full within a piece", limit(40001)},
               {"one byte short", limit(image.size() - 1)},
               {"flush fails", flush},
               {"rename fails", rename}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(Path("disk.fdi"), old_content);
    PieceSource over_old(image, sizes);
    EXPECT_EQ(ReplaceFileContents(Path("disk.fdi").c_str(), over_old, c.faults),
              FileStatus::WriteFailed);
    EXPECT_EQ(test::ReadFileBytes(Path("disk.fdi")), old_content);
    PieceSource new_file(image, sizes);
    EXPECT_EQ(ReplaceFileContents(Path("new.fdi").c_str(), new_file, c.faults),
              FileStatus::WriteFailed);
    EXPECT_EQ(Entries(), std::vector<std::string>{"disk.fdi"}) << "no temporary file left";
  }
  PieceSource exact(image, sizes);
  EXPECT_EQ(ReplaceFileContents(Path("disk.fdi").c_str(), exact, limit(image.size())),
            FileStatus::Ok);
  EXPECT_EQ(test::ReadFileBytes(Path("disk.fdi")), image);

  // A refused target is refused before the source is asked for anything.
  fs::create_directory(folder_ / "dir");
  for (const std::string& path : {Path("dir"), Path("missing") + "/new.fdi"}) {
    SCOPED_TRACE(path);
    PieceSource source(image, sizes);
    EXPECT_NE(ReplaceFileContents(path.c_str(), source), FileStatus::Ok);
    EXPECT_EQ(source.Calls(), 0);
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dir", "disk.fdi"}));
}

#ifndef _WIN32
TEST_F(FileStreamTest, KeepsPermissionBitsAndSymbolicLinks) {
  const Bytes image = Pattern(100, 6);
  test::WriteFileBytes(Path("disk.fdi"), {1});
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(Path("disk.fdi"), mode);
  ASSERT_EQ(ReplaceFileContents(Path("disk.fdi").c_str(), image.data(), image.size()),
            FileStatus::Ok);
  EXPECT_EQ(fs::status(Path("disk.fdi")).permissions(), mode);
  // Through a link, the file it leads to is replaced and the link stays.
  fs::create_symlink("disk.fdi", folder_ / "link.fdi");
  ASSERT_EQ(ReplaceFileContents(Path("link.fdi").c_str(), image.data(), 7), FileStatus::Ok);
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.fdi"));
  EXPECT_EQ(test::ReadFileBytes(Path("disk.fdi")), Bytes(image.begin(), image.begin() + 7));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"disk.fdi", "link.fdi"}));
  // A link to nothing is neither replaced by a file nor written through.
  fs::create_symlink("nowhere.fdi", folder_ / "gone.fdi");
  EXPECT_EQ(ReplaceFileContents(Path("gone.fdi").c_str(), image.data(), 7),
            FileStatus::DanglingLink);
  EXPECT_TRUE(fs::is_symlink(folder_ / "gone.fdi"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"disk.fdi", "gone.fdi", "link.fdi"}));
}
#endif

TEST_F(FileStreamTest, ReadWholeFile) {
  const Bytes content = Pattern(150000, 7);
  test::WriteFileBytes(Path("disk.fdi"), content);
  test::WriteFileBytes(Path("empty.fdi"), {});
  MemoryStream out;
  out.Write("stale", 5);
  ASSERT_EQ(ReadWholeFile(Path("disk.fdi").c_str(), out), FileStatus::Ok);
  EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Size()), content);
  ASSERT_EQ(ReadWholeFile(Path("empty.fdi").c_str(), out), FileStatus::Ok);
  EXPECT_EQ(out.Size(), 0u);
  EXPECT_EQ(ReadWholeFile(Path("missing.fdi").c_str(), out), FileStatus::NotFound);
  EXPECT_EQ(ReadWholeFile((Path("missing") + "/disk.fdi").c_str(), out), FileStatus::NotFound);
  EXPECT_EQ(ReadWholeFile(folder_.string().c_str(), out), FileStatus::IsDirectory);
}

}  // namespace
}  // namespace varnok

namespace varnok {
namespace {

class FileReadTest : public test::TempFolderTest {};

TEST_F(FileReadTest, RefusesWhatIsNoFileOrTooLargeBeforeReading) {
  test::WriteFileBytes(Path("disk.trd"), Bytes(1000, 7));
  fs::create_directory(folder_ / "folder");
  const struct {
    const char* name;
    std::string path;
    uint64_t limit;
    FileStatus status;
  } cases[] = {
      {"at the limit", Path("disk.trd"), 1000, FileStatus::Ok},
      {"one byte over the limit", Path("disk.trd"), 999, FileStatus::TooLarge},
      {"a folder", Path("folder"), UINT64_MAX, FileStatus::IsDirectory},
      {"missing", Path("missing.trd"), UINT64_MAX, FileStatus::NotFound},
#if !defined(_WIN32)
      {"a device that never ends", "/dev/zero", UINT64_MAX, FileStatus::NotRegular},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream out;
    out.Write("old", 3);
    uint64_t size = 0;
    EXPECT_EQ(ReadWholeFile(c.path.c_str(), out, c.limit, &size), c.status);
    if (c.status == FileStatus::Ok || c.status == FileStatus::TooLarge) EXPECT_EQ(size, 1000u);
    EXPECT_EQ(out.Size(), c.status == FileStatus::Ok ? 1000u : 0u);
  }
}

#if !defined(_WIN32)
TEST_F(FileReadTest, PipeWithoutWriterAndUnreadableFile) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  MemoryStream out;
  EXPECT_EQ(ReadWholeFile(Path("pipe").c_str(), out), FileStatus::NotRegular);  // and no wait

  test::WriteFileBytes(Path("secret.fdi"), Bytes(10, 1));
  fs::permissions(Path("secret.fdi"), fs::perms::none);
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  EXPECT_EQ(ReadWholeFile(Path("secret.fdi").c_str(), out), FileStatus::ReadDenied);
  EXPECT_STREQ(FileStatusText(FileStatus::ReadDenied), "permission denied");
}
#endif

// Names in UTF-8 stay the same names on every system (UTF-16 on Windows).
TEST_F(FileReadTest, NamesInAnyScript) {
  for (const char* leaf : {u8"\u0414\u0438\u0441\u043a.trd", u8"\u65e5\u672c.trd",
                           u8"caf\u00e9 \u00bd.fdi"}) {
    SCOPED_TRACE(leaf);
    const std::string path = (folder_ / fs::u8path(leaf)).u8string();
    const Bytes bytes = Pattern(300, 4);
    ASSERT_EQ(ReplaceFileContents(path.c_str(), bytes.data(), bytes.size()), FileStatus::Ok);
    EXPECT_TRUE(fs::exists(folder_ / fs::u8path(leaf)));
    MemoryStream out;
    ASSERT_EQ(ReadWholeFile(path.c_str(), out), FileStatus::Ok);
    EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Size()), bytes);
  }
}

}  // namespace
}  // namespace varnok
