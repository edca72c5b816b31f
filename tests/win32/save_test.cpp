// SaveSpectrum through the DLL: the file afterwards holds exactly the new
// image, or is left exactly as it was, and no temporary file remains.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/disk_chunk.h"
#include "host.h"
#include "fixtures/disk_body_builder.h"
#include "host/chunk.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;
using varnok::test::BodyRecord;

// A double-sided 80-cylinder disk of 16 sectors of 256 bytes, as a chunk buffer.
Bytes FullDiskBuffer() {
  std::vector<BodyRecord> records;
  for (uint8_t c = 0; c < 80; ++c) {
    for (uint8_t h = 0; h < 2; ++h) {
      for (uint8_t r = 1; r <= 16; ++r) {
        records.push_back(varnok::test::SectorRecordOf(
            c, h, r, varnok::test::PatternData(256, c * 65536u + h * 256u + r)));
      }
    }
  }
  return varnok::test::DiskChunkBuffer(records);
}

// The file the core makes of the buffer's "DISK" chunk.
Bytes CoreImage(const Bytes& buffer) {
  varnok::ByteView view(buffer.data(), buffer.size());
  varnok::DiskChunk chunk;
  EXPECT_TRUE(varnok::FindDiskChunk(view, &chunk));
  varnok::MemoryStream out;
  EXPECT_EQ(varnok::WriteFdiImage(out, view, chunk.BodyLength), varnok::FdiWriteStatus::Ok);
  return Bytes(out.Data(), out.Data() + out.Size());
}

bool SaveBuffer(const std::string& path, const Bytes& buffer) {
  HostStateBox box;
  varnok::SetHostStateData(box.State(), Arg(buffer.data()), static_cast<uint32_t>(buffer.size()));
  const bool saved = Save(path, box);
  EXPECT_TRUE(box.HostBytesUntouched());
  EXPECT_EQ(varnok::HostStateDataAddress(box.State()), Arg(buffer.data()));
  return saved;
}

TEST(Save, OverALongerFileLeavesExactlyTheNewImage) {
  const std::string folder = TempFolder("save-over");
  const Bytes buffer = FullDiskBuffer();
  WriteFileBytes(folder + "disk.fdi", Bytes(1000000, 0xA5));
  ASSERT_TRUE(SaveBuffer(folder + "disk.fdi", buffer));
  const Bytes saved = ReadFileBytes(folder + "disk.fdi");
  EXPECT_EQ(saved.size(), 674414u);
  EXPECT_TRUE(saved == CoreImage(buffer));
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"disk.fdi"});
  // Saving again over the same name, and to a new name, both work.
  ASSERT_TRUE(SaveBuffer(folder + "disk.fdi", buffer));
  ASSERT_TRUE(SaveBuffer(folder + "copy.fdi", buffer));
  EXPECT_TRUE(ReadFileBytes(folder + "copy.fdi") == saved);
  EXPECT_EQ(FolderEntries(folder).size(), 2u);
}

TEST(Save, RefusalsCreateAndChangeNothing) {
  const std::string folder = TempFolder("save-refusals");
  const Bytes buffer = FullDiskBuffer();
  const Bytes old_content = {'o', 'l', 'd', ' ', 'i', 'm', 'a', 'g', 'e'};
  ASSERT_TRUE(CreateDirectoryA((folder + "dir").c_str(), nullptr));
  WriteFileBytes(folder + "readonly.fdi", old_content);
  ASSERT_TRUE(SetFileAttributesA((folder + "readonly.fdi").c_str(), FILE_ATTRIBUTE_READONLY));
  const std::vector<std::string> before = FolderEntries(folder);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"a missing folder", folder + "missing\\disk.fdi"},
      {"a directory name", folder + "dir"},
      {"a directory name with a separator", folder + "dir\\"},
      // Refused by its attribute, also where the process could write it (Wine as root).
      {"a read-only file", folder + "readonly.fdi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SaveBuffer(c.path, buffer));
    EXPECT_EQ(FolderEntries(folder), before);
    EXPECT_TRUE(FolderEntries(folder + "dir\\").empty());
    EXPECT_EQ(ReadFileBytes(folder + "readonly.fdi"), old_content);
  }
  EXPECT_FALSE(FileExists(folder + "missing"));
  EXPECT_NE(GetFileAttributesA((folder + "readonly.fdi").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(Save, FileHeldOpenByAnotherHandleIsLeftAsItWas) {
  const std::string folder = TempFolder("save-locked");
  const std::string path = folder + "disk.fdi";
  const Bytes buffer = FullDiskBuffer();
  const Bytes old_content = {1, 2, 3, 4, 5};
  const struct {
    const char* name;
    DWORD access;
    DWORD share;
  } cases[] = {
      {"reader sharing read only", GENERIC_READ, FILE_SHARE_READ},
      {"writer sharing nothing", GENERIC_WRITE, 0},
      {"writer sharing read", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
      // Write is shared, but the file cannot be replaced while it is open; no
      // in-place write is tried, so the old image stays.
      {"reader sharing read and write", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, old_content);
    HANDLE other = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(SaveBuffer(path, buffer));
    CloseHandle(other);
    EXPECT_EQ(ReadFileBytes(path), old_content);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"disk.fdi"});
  }
  // Once the other handle is gone the save goes through.
  EXPECT_TRUE(SaveBuffer(path, buffer));
  EXPECT_EQ(ReadFileBytes(path).size(), 674414u);
}

TEST(Save, DiskBeyondTheFormatsLimitsIsRefused) {
  const std::string folder = TempFolder("save-limits");
  std::vector<BodyRecord> all_numbers;
  for (unsigned r = 0; r < 256; ++r) {
    all_numbers.push_back(varnok::test::SectorRecordOf(0, 0, static_cast<uint8_t>(r),
                                                       Bytes(128, static_cast<uint8_t>(r))));
  }
  const Bytes buffer = varnok::test::DiskChunkBuffer(all_numbers);
  EXPECT_FALSE(SaveBuffer(folder + "new.fdi", buffer));
  EXPECT_FALSE(FileExists(folder + "new.fdi"));
  const Bytes old_content = {'k', 'e', 'e', 'p'};
  WriteFileBytes(folder + "old.fdi", old_content);
  EXPECT_FALSE(SaveBuffer(folder + "old.fdi", buffer));
  EXPECT_EQ(ReadFileBytes(folder + "old.fdi"), old_content);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"old.fdi"});
}

TEST(Save, LoadedFortyTwoCylinderImageSavesAsEighty) {
  const std::string folder = TempFolder("save-loaded");
  const Bytes image = varnok::test::BuildFdi(varnok::test::RegularDisk(42, 2, 16, 1));
  HostStateBox box;
  ASSERT_TRUE(Load(image.data(), static_cast<uint32_t>(image.size()), box, 0));
  const Bytes loaded = Received(box);
  ASSERT_TRUE(Save(folder + "disk.fdi", box));
  Release(varnok::HostStateDataAddress(box.State()));
  const Bytes saved = ReadFileBytes(folder + "disk.fdi");
  ASSERT_GE(saved.size(), 14u);
  EXPECT_EQ(varnok::test::GetU16(&saved[4]), 80);
  EXPECT_EQ(varnok::test::GetU16(&saved[6]), 2);
  EXPECT_TRUE(saved == CoreImage(loaded));
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"disk.fdi"});
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The host hands SaveSpectrum its file name in the ANSI code page, as any
// Windows program hands a narrow name: the file gets that name, whatever
// the bytes would mean as UTF-8.
TEST(Save, FileNameInTheAnsiCodePage) {
  const std::string folder = TempFolder("save-ansi");
  const Bytes buffer = FullDiskBuffer();
  wchar_t wide[] = L"caf\u00e9 \u00bd.fdi";
  char ansi[64];
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr), 0);
  ASSERT_TRUE(SaveBuffer(folder + ansi, buffer));
  const std::wstring wide_folder(folder.begin(), folder.end());  // ASCII
  EXPECT_NE(GetFileAttributesW((wide_folder + wide).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadFileBytes(folder + ansi), CoreImage(buffer));
}

}  // namespace
}  // namespace host
