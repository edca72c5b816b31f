#include <gtest/gtest.h>

#include <cstring>

#include "host.h"

namespace host {
namespace {

TEST(Exports, ResolveByNameAndOrdinal) {
  const Plugin& p = LoadedPlugin();
  ASSERT_NE(p.Module, nullptr) << "LoadLibrary failed for " << DllPath();
  const struct {
    const char* name;
    WORD ordinal;
    FARPROC by_name;
  } exports[] = {{"ReleaseData", 1, p.ReleaseData},
                 {"SaveSpectrum", 2, p.SaveSpectrum},
                 {"LoadSpectrum", 3, p.LoadSpectrum},
                 {"RegisterLoadSpectrum", 4, p.RegisterLoadSpectrum}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(e.by_name, nullptr);
    EXPECT_EQ(GetProcAddress(p.Module, MAKEINTRESOURCEA(e.ordinal)), e.by_name);
  }
  // Decorated names must not be exported.
  EXPECT_EQ(GetProcAddress(p.Module, "LoadSpectrum@20"), nullptr);
  EXPECT_EQ(GetProcAddress(p.Module, "_LoadSpectrum@20"), nullptr);
}

TEST(Exports, RegisterLoadSpectrumWritesExactlyItsBytes) {
  char mask1[16], mask2[16], description[64];
  uint8_t info[4];
  std::memset(mask1, 'x', sizeof mask1);
  std::memset(mask2, 'y', sizeof mask2);
  std::memset(description, 'z', sizeof description);
  std::memset(info, 0xCC, sizeof info);
  uint32_t eax = 0;
  EXPECT_EQ(CallMeasured(LoadedPlugin().RegisterLoadSpectrum,
                         {Arg(mask1), Arg(mask2), Arg(description), Arg(info)}, &eax),
            0);
  EXPECT_EQ(std::memcmp(mask1, "*.FDI\0", 6), 0);
  EXPECT_EQ(std::memcmp(mask2, "*.FDI\0", 6), 0);
  EXPECT_EQ(std::memcmp(description, "TRDOS disk image;TRDOS disk image;TRDOS disk image\0", 51),
            0);
  EXPECT_EQ(info[0], 2);
  for (size_t i = 6; i < sizeof mask1; ++i) EXPECT_EQ(mask1[i], 'x');
  for (size_t i = 6; i < sizeof mask2; ++i) EXPECT_EQ(mask2[i], 'y');
  for (size_t i = 51; i < sizeof description; ++i) EXPECT_EQ(description[i], 'z');
  for (size_t i = 1; i < sizeof info; ++i) EXPECT_EQ(info[i], 0xCC);
}

TEST(Exports, ReleaseDataOfNullDoesNothing) { Release(0); }

TEST(Exports, LoadOfNonFdiLeavesStateUntouched) {
  const uint8_t inputs[][4] = {{'f', 'd', 'i', 0}, {'F', 'D', 'X', 0}, {'F', 'D', 0, 0}};
  for (const auto& input : inputs) {
    HostStateBox box;
    const std::vector<uint8_t> before = box.Bytes;
    EXPECT_FALSE(Load(input, 4, box, 0));
    EXPECT_EQ(box.Bytes, before);
  }
  HostStateBox box;
  const std::vector<uint8_t> before = box.Bytes;
  EXPECT_FALSE(Load(nullptr, 0, box, 0));
  EXPECT_FALSE(Load(inputs[0], 4, box, 0x100));  // only the low byte asks for a preview
  EXPECT_EQ(box.Bytes, before);
}

TEST(Exports, SaveRefusesNullDataAndBuffersWithoutDisk) {
  const std::string folder = TempFolder("refusals");
  HostStateBox box;
  varnok::SetHostStateData(box.State(), 0, 100);
  EXPECT_FALSE(Save(folder + "null.fdi", box));
  EXPECT_FALSE(FileExists(folder + "null.fdi"));

  std::vector<uint8_t> preview_only = {'P', 'R', 'V', 'W', 4, 0, 0, 0, 1, 2, 3, 4};
  varnok::SetHostStateData(box.State(), Arg(preview_only.data()),
                           static_cast<uint32_t>(preview_only.size()));
  EXPECT_FALSE(Save(folder + "new.fdi", box));
  EXPECT_FALSE(FileExists(folder + "new.fdi"));

  const std::vector<uint8_t> old_content = {'o', 'l', 'd'};
  WriteFileBytes(folder + "old.fdi", old_content);
  EXPECT_FALSE(Save(folder + "old.fdi", box));
  EXPECT_EQ(ReadFileBytes(folder + "old.fdi"), old_content);
  EXPECT_TRUE(box.HostBytesUntouched());
}

TEST(Exports, SaveWithNullFileNameIsFalse) {
  std::vector<uint8_t> disk = {'D', 'I', 'S', 'K', 5, 0, 0, 0, 0x41, 0, 0, 0, 0xFF};
  HostStateBox box;
  varnok::SetHostStateData(box.State(), Arg(disk.data()), static_cast<uint32_t>(disk.size()));
  uint32_t eax = 0;
  EXPECT_EQ(CallMeasured(LoadedPlugin().SaveSpectrum, {0, Arg(box.State())}, &eax), 0);
  EXPECT_EQ(eax & 0xFF, 0u);
}

}  // namespace
}  // namespace host
