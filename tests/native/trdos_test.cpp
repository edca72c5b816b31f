// The TR-DOS volume over the disk model: blank disks, files, the catalogue
// and its check.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/trd.h"
#include "tests/native/trdos_disks.h"
#include "trdos/volume.h"

namespace varnok::test {
namespace {

// Makes disks in memory, opens them as volumes and checks formatting, file placement, reading and
// the catalogue's problems. A Disk comes from FormatTrdos, ReadTrd or sectors added by hand;
// OpenTrdos turns it into a volume, ReadCatalogue reads that, and CheckCatalogue judges the
// result. Logical sectors count from 0 as track * 16 + sector, while sector IDs on a track run
// from 1 to 16. CatalogueOf joins the open and the read for tests that expect both to work; a
// failed read is reported but does not stop the caller.
TrdosCatalogue CatalogueOf(const Disk& disk) {
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue catalogue;
  std::string why;
  EXPECT_EQ(ReadCatalogue(volume, &catalogue, &why), TrdosStatus::Ok) << why;
  return catalogue;
}

TEST(TrdosFormat, BlankDisksOfEveryGeometry) {
  const struct {
    uint16_t cylinders, sides;
    uint8_t type;
    // All sectors but the 16 of track 0, which hold the catalogue and system sector: 80 * 2 * 16 -
    // 16 = 2544.
    uint16_t free;
  } rows[] = {{80, 2, 0x16, 2544}, {40, 2, 0x17, 1264}, {80, 1, 0x18, 1264}, {40, 1, 0x19, 624}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.cylinders) + "x" + std::to_string(row.sides));
    Disk disk;
    FormatTrdos({row.cylinders, row.sides}, kTestLabel, &disk);
    ASSERT_EQ(disk.Tracks.size(), size_t{row.cylinders} * row.sides);
    // The loops below index by these sizes, so a mismatch has to end the test here.
    ASSERT_EQ(disk.Sectors.size(), disk.Tracks.size() * 16);
    for (size_t t = 0; t < disk.Tracks.size(); ++t) {
      const Track& track = disk.Tracks[t];
      // Sides alternate within a cylinder: on two sides track 3 is cylinder 1, head 1; on one side
      // the track number is the cylinder.
      EXPECT_EQ(track.Cylinder, t / row.sides);
      EXPECT_EQ(track.Head, t % row.sides);
      for (size_t i = 0; i < 16; ++i) {
        const Sector& s = disk.Sectors[track.First + i];
        EXPECT_EQ(s.Cylinder, track.Cylinder);
        EXPECT_EQ(s.Head, track.Head);
        EXPECT_EQ(s.Number, i + 1);
        EXPECT_EQ(s.Size, 256u);
      }
    }
    TrdosVolume volume;
    OpenTrdos(disk, &volume);
    EXPECT_TRUE(volume.Losses.empty());
    EXPECT_EQ(volume.Sectors, disk.Sectors.size());
    // Logical sector 8 is the one with ID 9 on track 0, at 0x800 in a TRD image. The damage table
    // further down patches these same fields at 0x8E1 and on.
    const uint8_t* sys = LogicalSector(volume, 8);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys[0xE1], 0);  // first free sector
    EXPECT_EQ(sys[0xE2], 1);  // first free track
    EXPECT_EQ(sys[0xE3], row.type);
    EXPECT_EQ(sys[0xE4], 0);
    // The count is stored low byte first: 2544 is 0x09F0, so 0xF0 then 0x09.
    EXPECT_EQ(sys[0xE5] | sys[0xE6] << 8, row.free);
    EXPECT_EQ(sys[0xE7], 0x10);
    EXPECT_EQ(std::memcmp(sys + 0xF5, "TEST    ", 8), 0);
    const TrdosCatalogue catalogue = CatalogueOf(disk);
    EXPECT_TRUE(catalogue.Entries.empty());
    EXPECT_TRUE(CheckCatalogue(catalogue).empty());
  }
}

TEST(TrdosFormat, FilesArePlacedOneAfterAnother) {
  const DiskWithFiles disk({20, 1, 15});
  const TrdosCatalogue catalogue = CatalogueOf(disk.Image);
  ASSERT_EQ(catalogue.Entries.size(), 3u);
  EXPECT_EQ(DisplayName(catalogue.Entries[0]), "file1.C");
  // Files start at track 1 and leave no gaps: 16 + 20 = 36 is track 2 sector 4, and one sector
  // more gives track 2 sector 5.
  const struct { uint8_t track, sector; } places[] = {{1, 0}, {2, 4}, {2, 5}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(catalogue.Entries[i].FirstTrack, places[i].track) << i;
    EXPECT_EQ(catalogue.Entries[i].FirstSector, places[i].sector) << i;
  }
  EXPECT_EQ(catalogue.System.Files, 3);
  EXPECT_EQ(catalogue.System.FreeSectors, 2544 - 36);
  // The last file starts at logical sector 37 and takes 15, so the next free one is 52, track 3
  // sector 4.
  EXPECT_EQ(catalogue.System.FirstFreeTrack, 3);
  EXPECT_EQ(catalogue.System.FirstFreeSector, 4);
  EXPECT_TRUE(CheckCatalogue(catalogue).empty());

  // Each file reads back where its entry says.
  TrdosVolume volume;
  OpenTrdos(disk.Image, &volume);
  for (size_t i = 0; i < 3; ++i) {
    // ReadTrdosFile is given no buffer size, so the buffer must be large enough before the call.
    Bytes data(disk.Contents[i].size());
    EXPECT_EQ(ReadTrdosFile(volume, catalogue.Entries[i], data.data()), TrdosStatus::Ok);
    EXPECT_EQ(data, disk.Contents[i]) << i;
  }
  CatalogueEntry outside = catalogue.Entries[0];
  outside.FirstTrack = 159;
  outside.FirstSector = 10;  // 10 sectors past the end
  std::string why;
  // The null buffer is acceptable because an entry outside the disk must be refused before a byte
  // is written.
  EXPECT_EQ(ReadTrdosFile(volume, outside, nullptr, &why), TrdosStatus::FileOutsideDisk);
  EXPECT_EQ(why, "file file1.C lies outside the image");
}

TEST(TrdosFormat, FullCatalogueAndFullDiskAreRefused) {
  // One side of 40 tracks has 624 free sectors. Two files of 255 leave 114, too few for a third.
  DiskWithFiles disk({255, 255}, {40, 1});
  const Bytes data(255 * 256, 0);
  std::string why;
  EXPECT_EQ(AddTrdosFile(disk.Image, {EntryOf("big", 'C', 255), data.data()}, &why),
            TrdosStatus::DiskFull);
  EXPECT_EQ(why, "no room on the disk for big.C (255 sectors)");
  EXPECT_EQ(CatalogueOf(disk.Image).Entries.size(), 2u);  // unchanged

  Disk blank;
  FormatTrdos({80, 2}, kTestLabel, &blank);
  // Files of zero sectors use up catalogue entries and no disk space, so the 129th fails for want
  // of an entry and not of room. Equal names are accepted here.
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(AddTrdosFile(blank, {EntryOf("tiny", 'C', 0), nullptr}), TrdosStatus::Ok);
  }
  EXPECT_EQ(AddTrdosFile(blank, {EntryOf("tiny", 'C', 0), nullptr}, &why),
            TrdosStatus::CatalogueFull);
  EXPECT_EQ(why, "the catalogue is full (128 files)");
}

TEST(TrdosVolume, SectorsBeyondTheImageReadAsZerosAndEndWhatItHolds) {
  // A disk whose last tracks the image does not hold: their sectors have no data.
  const DiskWithFiles files({10, 4});
  const Bytes trd = TrdOf(files.Image);
  Disk disk;
  ReadDetails details;
  ASSERT_EQ(ReadTrd(trd.data(), 28 * 256, ReadOptions(), &disk, &details), FormatStatus::Ok);
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  // The volume keeps the full geometry of 160 tracks * 16 sectors; StoredSectors tells how much of
  // it the image really holds.
  EXPECT_EQ(volume.Sectors, 2560u);
  EXPECT_EQ(volume.StoredSectors, 28u);
  EXPECT_TRUE(volume.Losses.empty());
  EXPECT_EQ(LogicalSector(volume, 28), nullptr);
  // Filled with 0x55 first, so the zeros expected below must have been written by the call and not
  // left from the start.
  Bytes out(256, 0x55);
  CopyLogicalSectors(volume, 28, 1, out.data());
  EXPECT_EQ(out, Bytes(256, 0));

  // Cut before the system sector: too short; a disk without one reads zeros.
  ASSERT_EQ(ReadTrd(trd.data(), 8 * 256, ReadOptions(), &disk, &details), FormatStatus::Ok);
  OpenTrdos(disk, &volume);
  TrdosCatalogue catalogue;
  EXPECT_EQ(ReadCatalogue(volume, &catalogue), TrdosStatus::TooShort);
  Disk empty;
  OpenTrdos(empty, &volume);
  EXPECT_EQ(ReadCatalogue(volume, &catalogue), TrdosStatus::TooShort);
  Disk one_track;
  AddTrack(one_track, 0, 0);
  for (uint8_t r = 1; r <= 16; ++r) {
    Sector s;
    s.Number = r;
    s.SizeCode = 1;
    s.Size = 256;
    // All these sectors share the image's first 256 bytes, which hold two catalogue entries and
    // then zeros. Byte 0xE7 is therefore 0x00, the id reported once the last sector is renumbered
    // 9.
    s.Data = trd.data();
    if (r != 9) AddSector(one_track, s);  // no system sector
  }
  OpenTrdos(one_track, &volume);
  std::string why;
  EXPECT_EQ(ReadCatalogue(volume, &catalogue, &why), TrdosStatus::NoSystemSector);
  EXPECT_EQ(why, "no TR-DOS system sector (the disk has no sector at track 0 sector 8)");
  // One that is there without the id says so.
  one_track.Sectors.back().Number = 9;
  OpenTrdos(one_track, &volume);
  EXPECT_EQ(ReadCatalogue(volume, &catalogue, &why), TrdosStatus::NoSystemSector);
  EXPECT_EQ(why, "no TR-DOS system sector (its id byte is 0x00, not 0x10)");
}

// A sector whose ID's CRC is wrong is not the sector of its number while a
// good one is on the track, before it or after; alone it stands in for it.
TEST(TrdosVolume, ABadIdCrcGivesWayToAGoodIdOfItsNumber) {
  // With one side, track 1 is cylinder 1, head 0, so its sector with ID 1 is logical sector 16,
  // where the file starts.
  const DiskWithFiles files({2}, {40, 1});
  const Bytes other(256, 0xEE);
  Sector bad;
  bad.Cylinder = 1;
  bad.Number = 1;
  bad.SizeCode = 1;
  bad.Size = 256;
  bad.Marks = kMarkIdCrcError;
  bad.Data = other.data();
  enum { kBefore, kAfter, kInstead } const places[] = {kBefore, kAfter, kInstead};
  for (const auto place : places) {
    SCOPED_TRACE(place);
    Disk disk;
    for (const Track& t : files.Image.Tracks) {
      // AddSector takes no track and appends to the one added last, so the order of calls alone
      // sets whether the bad sector comes before or after the good one.
      AddTrack(disk, t.Cylinder, t.Head);
      const bool here = t.Cylinder == 1 && t.Head == 0;
      if (here && place == kBefore) AddSector(disk, bad);
      for (size_t i = t.First; i < t.First + t.Count; ++i) {
        const Sector& s = files.Image.Sectors[i];
        if (!(here && place == kInstead && s.Number == 1)) AddSector(disk, s);
      }
      if (here && place != kBefore) AddSector(disk, bad);
    }
    TrdosVolume volume;
    OpenTrdos(disk, &volume);
    EXPECT_TRUE(volume.Losses.empty());
    const uint8_t* data = LogicalSector(volume, 16);
    // The lookup by ID and the volume's own mapping must choose the same sector, or the two would
    // give different data for one place on the disk.
    const Sector* found = FindSector(disk, 1, 0, 1);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(found, nullptr);
    const uint8_t want = place == kInstead ? 0xEE : 1;
    EXPECT_EQ(data[0], want);
    EXPECT_EQ(found->Data[0], want);
    EXPECT_EQ(CatalogueOf(disk).Entries.size(), 1u);
  }
}

TEST(TrdosCheck, DamagedCataloguesAndSystemSectors) {
  const struct {
    const char* name;
    size_t offset;  // byte patched in the TRD image; SIZE_MAX cuts it to value sectors
    // For the cut row, 28 sectors end the image at track 1 sector 12. The second file starts at 16
    // + 10 = 26 and needs four, so its last two are lost.
    uint8_t value;
    bool fatal;
    const char* says;
  } rows[] = {
      // The whole image shows the geometry: the type is a stale counter.
      {"unknown disk type", 0x8E3, 0x30, false, "the disk type is 0x30, the disk has 80 cylinders, 2 sides (0x16)"},
      {"first sector past 15", 0x0E, 16, true, "is not 0-15"},
      {"file past the end", 0x0F, 200, true, "lies beyond the end"},
      {"image cut inside a file", SIZE_MAX, 28, true,
       "file2.C (track 1 sector 10, 4 sectors) is cut off: the image ends at track 1 sector 12"},
      {"file count", 0x8E4, 5, false, "counts 5 files"},
      {"deleted count", 0x8F4, 1, false, "counts 1 deleted"},
      {"free count", 0x8E5, 0, false, "free sectors"},
      {"first free sector", 0x8E1, 3, false, "first free sector"},
  };
  const DiskWithFiles files({10, 4});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh image for each row keeps one row's damage out of the next.
    Bytes trd = TrdOf(files.Image);
    if (row.offset == SIZE_MAX) {
      trd.resize(size_t{row.value} * 256);
    } else {
      // A patch changes one byte of a field that may have two: the free count 2530 is 0x09E2, and
      // zeroing its low byte leaves 2304.
      trd[row.offset] = row.value;
    }
    Disk disk;
    ReadDetails details;
    // Read without Strict, so that a damaged image still loads and CheckCatalogue has something to
    // judge.
    ASSERT_EQ(ReadTrd(trd.data(), trd.size(), ReadOptions(), &disk, &details), FormatStatus::Ok);
    bool found = false;
    for (const TrdosProblem& p : CheckCatalogue(CatalogueOf(disk))) {
      // One patch may raise several problems; the severity is compared just for those whose text
      // matches the row.
      if (p.Text.find(row.says) != std::string::npos) {
        found = true;
        EXPECT_EQ(p.Fatal, row.fatal) << p.Text;
      }
    }
    EXPECT_TRUE(found) << "no problem saying \"" << row.says << "\"";
    // Only a fatal problem makes the image bad.
    ReadOptions strict;
    strict.Strict = true;
    const FormatStatus judged = ReadTrd(trd.data(), trd.size(), strict, &disk, &details);
    EXPECT_EQ(judged == FormatStatus::Ok, !row.fatal) << details.Problem;
  }
}

TEST(TrdosSample, EyeAcheCatalogue) {
  Bytes trd;
  if (!ReadSample("EyeAche.trd", &trd)) GTEST_SKIP() << "sample EyeAche.trd missing";
  Disk disk;
  ReadDetails details;
  ReadOptions strict;
  strict.Strict = true;
  ASSERT_EQ(ReadTrd(trd.data(), trd.size(), strict, &disk, &details), FormatStatus::Ok)
      << details.Problem;
  const TrdosCatalogue catalogue = CatalogueOf(disk);
  ASSERT_EQ(catalogue.Entries.size(), 2u);
  EXPECT_EQ(DisplayName(catalogue.Entries[0]), "EYEACHE-.B");
  EXPECT_EQ(catalogue.Entries[0].Sectors, 141);
  EXPECT_EQ(DisplayName(catalogue.Entries[1]), "boot.B");
  EXPECT_EQ(catalogue.Entries[1].Sectors, 11);
  // The files take 141 + 11 = 152 sectors: 2544 - 152 = 2392 are free, and the first of them is 16
  // + 152 = 168, track 10 sector 8.
  EXPECT_EQ(catalogue.System.FreeSectors, 2392);
  EXPECT_EQ(catalogue.System.FirstFreeTrack, 10);
  EXPECT_EQ(catalogue.System.FirstFreeSector, 8);
  EXPECT_EQ(catalogue.System.DiskType, 0x16);
  EXPECT_TRUE(CheckCatalogue(catalogue).empty());
}

TEST(TrdosLabel, PrintableAsciiOfEightCharactersAtMost) {
  // Exactly eight bytes with no terminator: shorter names are padded with spaces, hence memcmp and
  // not a string compare.
  uint8_t label[8];
  EXPECT_EQ(MakeLabel("ONE", label), TrdosStatus::Ok);
  EXPECT_EQ(std::memcmp(label, "ONE     ", 8), 0);
  EXPECT_EQ(MakeLabel("EIGHTCHR", label), TrdosStatus::Ok);
  EXPECT_EQ(MakeLabel("NINECHARS", label), TrdosStatus::LabelTooLong);
  EXPECT_EQ(MakeLabel("tab\there", label), TrdosStatus::LabelNotPrintable);
}

}  // namespace
}  // namespace varnok::test
