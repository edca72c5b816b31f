#include "tools/fdi/trdos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tools/fdi/scl.h"
#include "tools/fdi/tests/tool_test_support.h"
#include "tools/fdi/text.h"
#include "tools/fdi/trd.h"

namespace varnok::fdi {
namespace {

using test::Bytes;

const uint8_t kLabel[8] = {'T', 'E', 'S', 'T', ' ', ' ', ' ', ' '};

CatalogueEntry Entry(const char* name, uint8_t type, uint8_t sectors) {
  CatalogueEntry e;
  std::memcpy(e.Name, name, std::strlen(name));
  e.Type = type;
  e.Start = 0x8000;
  e.Length = static_cast<uint16_t>(sectors * 256);
  e.Sectors = sectors;
  return e;
}

// A blank disk with files of the given sizes, each filled with its index + 1.
Bytes DiskWithFiles(const std::vector<uint8_t>& sizes, TrdosGeometry geometry = {80, 2}) {
  Bytes trd = FormatTrdos(geometry, kLabel);
  uint8_t fill = 1;
  for (const uint8_t sectors : sizes) {
    Bytes data(size_t{sectors} * 256, fill);
    std::string why;
    const std::string name = "file" + std::to_string(fill++);
    EXPECT_TRUE(AddTrdosFile(trd, Entry(name.c_str(), 'C', sectors), data.data(), &why)) << why;
  }
  return trd;
}

TEST(TrdosFormat, BlankDisksOfEveryGeometry) {
  const struct {
    uint16_t cylinders, sides;
    uint8_t type;
    uint16_t free;
  } rows[] = {{80, 2, 0x16, 2544}, {40, 2, 0x17, 1264}, {80, 1, 0x18, 1264}, {40, 1, 0x19, 624}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.cylinders) + "x" + std::to_string(row.sides));
    const Bytes trd = FormatTrdos({row.cylinders, row.sides}, kLabel);
    ASSERT_EQ(trd.size(), size_t{row.cylinders} * row.sides * 4096);
    const uint8_t* sys = trd.data() + 0x800;
    EXPECT_EQ(sys[0xE1], 0);  // first free sector
    EXPECT_EQ(sys[0xE2], 1);  // first free track
    EXPECT_EQ(sys[0xE3], row.type);
    EXPECT_EQ(sys[0xE4], 0);
    EXPECT_EQ(sys[0xE5] | sys[0xE6] << 8, row.free);
    EXPECT_EQ(sys[0xE7], 0x10);
    EXPECT_EQ(std::memcmp(sys + 0xF5, "TEST    ", 8), 0);
    TrdosDisk disk;
    std::string why;
    ASSERT_TRUE(ReadTrdos(trd.data(), trd.size(), &disk, &why)) << why;
    EXPECT_TRUE(disk.Entries.empty());
    EXPECT_TRUE(CheckTrdos(disk).empty());
  }
}

TEST(TrdosFormat, FilesArePlacedOneAfterAnother) {
  const Bytes trd = DiskWithFiles({20, 1, 15});
  TrdosDisk disk;
  std::string why;
  ASSERT_TRUE(ReadTrdos(trd.data(), trd.size(), &disk, &why)) << why;
  ASSERT_EQ(disk.Entries.size(), 3u);
  EXPECT_EQ(DisplayName(disk.Entries[0]), "file1.C");
  EXPECT_EQ(disk.Entries[0].FirstTrack, 1);
  EXPECT_EQ(disk.Entries[0].FirstSector, 0);
  EXPECT_EQ(disk.Entries[1].FirstTrack, 2);
  EXPECT_EQ(disk.Entries[1].FirstSector, 4);
  EXPECT_EQ(disk.Entries[2].FirstTrack, 2);
  EXPECT_EQ(disk.Entries[2].FirstSector, 5);
  EXPECT_EQ(disk.System.Files, 3);
  EXPECT_EQ(disk.System.FreeSectors, 2544 - 36);
  EXPECT_EQ(disk.System.FirstFreeTrack, 3);
  EXPECT_EQ(disk.System.FirstFreeSector, 4);
  EXPECT_TRUE(CheckTrdos(disk).empty());
  EXPECT_EQ(trd[(2 * 16 + 4) * 256], 2);  // file 2's data where its entry says
}

TEST(TrdosFormat, FullCatalogueAndFullDiskAreRefused) {
  Bytes trd = FormatTrdos({40, 1}, kLabel);
  std::string why;
  Bytes data(255 * 256, 0);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(AddTrdosFile(trd, Entry("big", 'C', 255), data.data(), &why));
  EXPECT_FALSE(AddTrdosFile(trd, Entry("big", 'C', 255), data.data(), &why));
  EXPECT_NE(why.find("no room"), std::string::npos) << why;

  trd = FormatTrdos({80, 2}, kLabel);
  for (int i = 0; i < 128; ++i)
    ASSERT_TRUE(AddTrdosFile(trd, Entry("tiny", 'C', 0), nullptr, &why));
  EXPECT_FALSE(AddTrdosFile(trd, Entry("tiny", 'C', 0), nullptr, &why));
  EXPECT_NE(why.find("catalogue is full"), std::string::npos) << why;
}

TEST(TrdosCheck, DamagedCataloguesAndSystemSectors) {
  const struct {
    const char* name;
    size_t offset;  // byte patched in the image; SIZE_MAX cuts the image to value sectors
    uint8_t value;
    bool fatal;
    const char* says;
  } rows[] = {
      {"unknown disk type", 0x8E3, 0x30, true, "unknown disk type 0x30"},
      {"first sector past 15", 0x0E, 16, true, "is not 0-15"},
      {"file past the end", 0x0F, 200, true, "lies beyond the end"},
      {"image cut inside a file", SIZE_MAX, 28, true,
       "file2.C (track 1 sector 10, 4 sectors) is cut off: the image ends at track 1 sector 12"},
      {"file count", 0x8E4, 5, false, "counts 5 files"},
      {"deleted count", 0x8F4, 1, false, "counts 1 deleted"},
      {"free count", 0x8E5, 0, false, "free sectors"},
      {"first free sector", 0x8E1, 3, false, "first free sector"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes trd = DiskWithFiles({10, 4});
    if (row.offset == SIZE_MAX) {
      trd.resize(size_t{row.value} * 256);
    } else {
      trd[row.offset] = row.value;
    }
    TrdosDisk disk;
    std::string why;
    ASSERT_TRUE(ReadTrdCatalogue(trd.data(), trd.size(), &disk, &why)) << why;
    const std::vector<TrdosProblem> problems = CheckTrdos(disk);
    bool found = false;
    for (const TrdosProblem& p : problems) {
      if (p.Text.find(row.says) != std::string::npos) {
        found = true;
        EXPECT_EQ(p.Fatal, row.fatal) << p.Text;
      }
    }
    EXPECT_TRUE(found) << "no problem saying \"" << row.says << "\"";
    std::string reason;
    EXPECT_EQ(CheckTrd(trd.data(), trd.size(), &reason), !row.fatal) << reason;
  }
}

TEST(TrdosCheck, ImagesThatAreNoTrdosDisk) {
  const struct {
    const char* name;
    size_t size;
    const char* says;
  } rows[] = {{"empty", 0, "empty file"},
              {"odd size", 100000, "size 100,000 is not a whole number of 256-byte sectors"},
              {"no id", 655360, "no TR-DOS system sector"},
              {"shorter than the catalogue", 512, "too short for a TR-DOS catalogue"},
              {"past cylinder 254", 256 * 2 * 4096, "is more than 255 cylinders of two sides"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes trd(row.size, 0);
    std::string reason;
    EXPECT_FALSE(CheckTrd(trd.data(), trd.size(), &reason));
    EXPECT_NE(reason.find(row.says), std::string::npos) << reason;
  }
}

TEST(TrdInput, ShortAndLongFilesAreReadAsTheWholeDisk) {
  const struct {
    const char* name;
    TrdosGeometry geometry;
    size_t file_sectors;  // stored from track 1 on, in files of up to 255 sectors
    uint8_t disk_type;    // patched into the system sector when not 0
    size_t sectors;       // the file's length
    size_t disk_sectors;
    uint16_t cylinders, heads;
    const char* bad;  // nullptr: check calls it good
  } rows[] = {
      {"80 x 2 cut at the first free sector", {80, 2}, 259, 0, 275, 2560, 80, 2, nullptr},
      {"80 x 2 cut at 1,574", {80, 2}, 1558, 0, 1574, 2560, 80, 2, nullptr},
      {"80 x 2 cut at 2,559", {80, 2}, 2543, 0, 2559, 2560, 80, 2, nullptr},
      {"40 x 2 cut", {40, 2}, 100, 0, 116, 1280, 40, 2, nullptr},
      {"80 x 1 cut", {80, 1}, 20, 0, 36, 1280, 80, 1, nullptr},
      {"40 x 1, catalogue only", {40, 1}, 0, 0, 9, 640, 40, 1, nullptr},
      {"unknown type: 80 x 2", {80, 2}, 259, 0x42, 275, 2560, 80, 2, "unknown disk type 0x42"},
      {"80 x 2 and 4 tracks more", {80, 2}, 10, 0, 164 * 16, 164 * 16, 82, 2, nullptr},
      {"40 x 1 and 3 tracks and a part", {40, 1}, 0, 0, 43 * 16 + 5, 44 * 16, 44, 1, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> files(row.file_sectors / 255, 255);
    if (row.file_sectors % 255 != 0) files.push_back(static_cast<uint8_t>(row.file_sectors % 255));
    Bytes trd = DiskWithFiles(files, row.geometry);
    if (row.disk_type != 0) trd[0x8E3] = row.disk_type;
    const size_t formatted = trd.size();
    trd.resize(row.sectors * 256);
    for (size_t i = formatted; i < trd.size(); ++i) trd[i] = static_cast<uint8_t>(i / 256 + 1);

    Bytes whole;
    std::string why;
    ASSERT_TRUE(WholeTrd(trd.data(), trd.size(), &whole, &why)) << why;
    ASSERT_EQ(whole.size(), row.disk_sectors * 256);
    EXPECT_TRUE(std::equal(trd.begin(), trd.end(), whole.begin()));
    EXPECT_TRUE(std::all_of(whole.begin() + static_cast<ptrdiff_t>(trd.size()), whole.end(),
                            [](uint8_t b) { return b == 0; }));
    Disk disk;
    DiskFromTrd(whole.data(), whole.size(), &disk);
    EXPECT_EQ(disk.Cylinders, row.cylinders);
    EXPECT_EQ(disk.Heads, row.heads);
    EXPECT_EQ(disk.Sectors.size(), row.disk_sectors);

    std::string reason;
    EXPECT_EQ(CheckTrd(trd.data(), trd.size(), &reason), row.bad == nullptr) << reason;
    if (row.bad != nullptr) EXPECT_NE(reason.find(row.bad), std::string::npos) << reason;
  }
}

TEST(TrdInput, NoWholeNumberOfSectorsIsNoTrd) {
  const Bytes trd = DiskWithFiles({3});
  for (const size_t size : {size_t{0}, size_t{1}, size_t{255}, size_t{2400}, trd.size() - 1}) {
    SCOPED_TRACE(size);
    Bytes whole;
    std::string why;
    EXPECT_FALSE(WholeTrd(trd.data(), size, &whole, &why));
    EXPECT_TRUE(whole.empty());
    EXPECT_EQ(why, size == 0 ? "empty file"
                             : "size " + WithThousands(size) +
                                   " is not a whole number of 256-byte sectors");
    std::string reason;
    EXPECT_FALSE(CheckTrd(trd.data(), size, &reason));
    EXPECT_EQ(reason, why);
  }
}

TEST(TrdosSample, EyeAcheCatalogue) {
  FDI_SAMPLE_OR_SKIP(path, "EyeAche.trd");
  const Bytes trd = test::ReadBytes(path);
  TrdosDisk disk;
  std::string why;
  ASSERT_TRUE(ReadTrdos(trd.data(), trd.size(), &disk, &why)) << why;
  ASSERT_EQ(disk.Entries.size(), 2u);
  EXPECT_EQ(DisplayName(disk.Entries[0]), "EYEACHE-.B");
  EXPECT_EQ(disk.Entries[0].Sectors, 141);
  EXPECT_EQ(DisplayName(disk.Entries[1]), "boot.B");
  EXPECT_EQ(disk.Entries[1].Sectors, 11);
  EXPECT_EQ(disk.System.FreeSectors, 2392);
  EXPECT_EQ(disk.System.FirstFreeTrack, 10);
  EXPECT_EQ(disk.System.FirstFreeSector, 8);
  EXPECT_EQ(disk.System.DiskType, 0x16);
  EXPECT_TRUE(CheckTrdos(disk).empty());
  EXPECT_TRUE(CheckTrd(trd.data(), trd.size(), &why)) << why;
}

TEST(Scl, ArchiveToDiskAndBackIsIdentical) {
  const Bytes trd = DiskWithFiles({3, 0, 17});
  std::vector<SclFile> files;
  size_t deleted = 0;
  std::string why;
  ASSERT_TRUE(SclFilesFromTrd(trd.data(), trd.size(), &files, &deleted, &why)) << why;
  ASSERT_EQ(files.size(), 3u);
  const Bytes scl = WriteScl(files);
  EXPECT_EQ(scl.size(), 9 + 3 * 14 + 20 * 256 + 4u);

  SclArchive archive;
  ASSERT_TRUE(ReadScl(scl.data(), scl.size(), &archive, &why)) << why;
  EXPECT_EQ(archive.StoredSum, archive.ComputedSum);
  Bytes again;
  ASSERT_TRUE(TrdFromScl(archive.Files, {80, 2}, kLabel, &again, &why)) << why;
  EXPECT_EQ(again, trd);
}

TEST(Scl, TruncatedAndDamagedArchives) {
  const Bytes trd = DiskWithFiles({2, 1});
  std::vector<SclFile> files;
  size_t deleted = 0;
  std::string why;
  ASSERT_TRUE(SclFilesFromTrd(trd.data(), trd.size(), &files, &deleted, &why));
  const Bytes scl = WriteScl(files);
  SclArchive archive;
  // Every cut short of the whole archive fails, with a reason.
  for (size_t size = 0; size < scl.size(); ++size) {
    why.clear();
    EXPECT_FALSE(ReadScl(scl.data(), size, &archive, &why)) << size;
    EXPECT_FALSE(why.empty());
  }
  Bytes damaged = scl;
  damaged[9 + 2 * 14 + 5] ^= 0x40;
  ASSERT_TRUE(ReadScl(damaged.data(), damaged.size(), &archive, &why));
  EXPECT_NE(archive.StoredSum, archive.ComputedSum);
}

TEST(Scl, DeletedEntriesAreCountedNotExported) {
  Bytes trd = DiskWithFiles({1, 2, 3});
  trd[16] = 0x01;  // the second entry's first name byte
  std::vector<SclFile> files;
  size_t deleted = 0;
  std::string why;
  ASSERT_TRUE(SclFilesFromTrd(trd.data(), trd.size(), &files, &deleted, &why)) << why;
  EXPECT_EQ(deleted, 1u);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].Entry.Sectors, 3);
}

// A disk of regular TR-DOS tracks to be spoiled by the cases below.
struct RegularDisk {
  Bytes Trd;
  Disk Sectors;
  explicit RegularDisk(TrdosGeometry g) : Trd(FormatTrdos(g, kLabel)) {
    for (size_t i = 0x900; i < Trd.size(); ++i) Trd[i] = static_cast<uint8_t>(i * 7 / 256);
    DiskFromTrd(Trd.data(), Trd.size(), &Sectors);
  }
};

TEST(TrdLayout, DiskToTrdKeepsRegularDisksAndNamesEveryLoss) {
  Bytes big(1024, 0x11);
  const struct {
    const char* name;
    void (*spoil)(Disk&, const Bytes&);
    const char* loss;  // nullptr: none
  } rows[] = {
      {"regular", [](Disk&, const Bytes&) {}, nullptr},
      {"1024-byte sector",
       [](Disk& d, const Bytes& b) {
         d.Sectors[40].Size = 1024;
         d.Sectors[40].Data = b.data();
       },
       "1 sectors of a size other than 256 bytes would be left out (first: cylinder 1 head 0 "
       "sector 9, 1,024 bytes)"},
      {"sector 17", [](Disk& d, const Bytes&) { d.Sectors[5].Number = 17; },
       "sectors numbered outside 1-16"},
      {"missing sector", [](Disk& d, const Bytes&) { d.Sectors.erase(d.Sectors.begin() + 100); },
       "1 missing sectors would be written as zeros (first: cylinder 3 head 0 sector 5)"},
      {"duplicate", [](Disk& d, const Bytes&) { d.Sectors.push_back(d.Sectors[3]); },
       "repeat an earlier one's place and number"},
      {"head 2", [](Disk& d, const Bytes&) { d.Sectors[300].Head = 2; },
       "sectors on heads above 1"},
      {"cylinder 300", [](Disk& d, const Bytes&) { d.Sectors[300].Cylinder = 300; },
       "1 sectors on cylinders above 255 would be left out (first: cylinder 300 head 0 sector 13)"},
      // Sectors are taken by their track, whatever their IDs say of the head.
      {"side 1 says head 0",
       [](Disk& d, const Bytes&) {
         for (Sector& x : d.Sectors) {
           if (x.Head == 1) x.IdHead = 0;
         }
       },
       nullptr},
      {"interleaved 1,9,2,10,...",
       [](Disk& d, const Bytes&) {
         for (const Track& t : d.Tracks) {
           auto first = d.Sectors.begin() + static_cast<ptrdiff_t>(t.First);
           std::stable_sort(first, first + static_cast<ptrdiff_t>(t.Count),
                            [](const Sector& a, const Sector& b) {
                              auto place = [](unsigned n) { return n <= 8 ? 2 * n : 2 * n - 15; };
                              return place(a.Number) < place(b.Number);
                            });
         }
       },
       nullptr},
      {"ID of another cylinder", [](Disk& d, const Bytes&) { d.Sectors[40].IdCylinder = 7; },
       "1 sectors whose ID names another cylinder would lose that ID (first: cylinder 1 head 0 "
       "sector 9)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RegularDisk disk({80, 2});
    row.spoil(disk.Sectors, big);
    Bytes trd;
    std::vector<std::string> losses;
    TrdFromDisk(disk.Sectors, &trd, &losses);
    if (row.loss == nullptr) {
      EXPECT_TRUE(losses.empty());
      EXPECT_EQ(trd, disk.Trd);
      continue;
    }
    ASSERT_FALSE(losses.empty());
    bool found = false;
    for (const std::string& l : losses) found = found || l.find(row.loss) != std::string::npos;
    EXPECT_TRUE(found) << losses[0];
    EXPECT_EQ(trd.size(), disk.Trd.size());
  }
}

TEST(TrdLayout, OneSidedDisksKeepTheirOrder) {
  RegularDisk disk({80, 1});
  EXPECT_EQ(disk.Sectors.Heads, 1);
  EXPECT_EQ(disk.Sectors.Cylinders, 80);
  EXPECT_EQ(disk.Sectors.Sectors[16].Cylinder, 1);  // track 1 is cylinder 1, not head 1
  Bytes trd;
  std::vector<std::string> losses;
  TrdFromDisk(disk.Sectors, &trd, &losses);
  EXPECT_TRUE(losses.empty());
  EXPECT_EQ(trd, disk.Trd);

  // A sector on head 1 has no place on a disk whose type is one-sided.
  Sector extra = disk.Sectors.Sectors[20];
  extra.Head = 1;
  disk.Sectors.Sectors.push_back(extra);
  TrdFromDisk(disk.Sectors, &trd, &losses);
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_NE(losses[0].find("head 1 of a one-sided disk"), std::string::npos) << losses[0];
}

}  // namespace
}  // namespace varnok::fdi
