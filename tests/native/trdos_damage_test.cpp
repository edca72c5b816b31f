// Damage and stale counters of a TR-DOS catalogue: one judgement for the
// check and the editors, the repair of what the catalogue proves, and the
// catalogue read sector by sector.
#include <gtest/gtest.h>

#include <functional>

#include "formats/trd.h"
#include "trdos/volume.h"
#include "tests/native/trdos_disks.h"

namespace varnok {
namespace {

using test::Bytes;
using test::DiskWithFiles;
using test::TrdOf;

TrdosCatalogue CatalogueOf(const Disk& disk, TrdosStatus expected = TrdosStatus::Ok) {
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue catalogue;
  EXPECT_EQ(ReadCatalogue(volume, &catalogue), expected);
  return catalogue;
}

void ReadTrdImage(const Bytes& trd, Disk* disk) {
  ReadDetails details;
  ASSERT_EQ(ReadTrd(trd.data(), trd.size(), ReadOptions(), disk, &details), FormatStatus::Ok);
}

// The system sector's byte at the offset, in a TRD image.
constexpr size_t kSystem = 8 * 256;

TEST(TrdosStaleCounters, WarnedOfEditedThroughAndRepairedToWhatTheCatalogueProves) {
  // Files of 10 and 4 sectors from track 1 sector 0: they end at track 1
  // sector 14, and 2,530 sectors follow.
  const struct {
    const char* name;
    std::function<void(Bytes&)> patch;
    const char* warning;
    std::vector<std::string> changes;
  } rows[] = {
      {"files", [](Bytes& t) { t[kSystem + 0xE4] = 9; },
       "the system sector counts 9 files, the catalogue holds 2", {"files: 9 -> 2"}},
      {"deleted files", [](Bytes& t) { t[kSystem + 0xF4] = 3; },
       "the system sector counts 3 deleted files, the catalogue holds 0",
       {"deleted files: 3 -> 0"}},
      {"first free sector", [](Bytes& t) { t[kSystem + 0xE1] = 2; },
       "first free sector is track 1 sector 2, the files end at track 1 sector 14",
       {"first free sector: track 1 sector 2 -> track 1 sector 14"}},
      {"first free track", [](Bytes& t) { t[kSystem + 0xE2] = 40; },
       "first free sector is track 40 sector 14, the files end at track 1 sector 14",
       {"first free sector: track 40 sector 14 -> track 1 sector 14"}},
      {"free sectors",
       [](Bytes& t) {
         t[kSystem + 0xE5] = 0;
         t[kSystem + 0xE6] = 0;
       },
       "the system sector counts 0 free sectors, the disk has 2,530 after its first free sector",
       {"free sectors: 0 -> 2,530"}},
      {"TR-DOS id", [](Bytes& t) { t[kSystem + 0xE7] = 0; },
       "the TR-DOS id byte is 0x00, not 0x10", {"TR-DOS id: 0x00 -> 0x10"}},
      {"disk type the geometry shows", [](Bytes& t) { t[kSystem + 0xE3] = 0x30; },
       "the disk type is 0x30, the disk has 80 cylinders, 2 sides (0x16)",
       {"disk type: 0x30 -> 0x16 (80 cylinders, 2 sides)"}},
      {"disk type of other geometry", [](Bytes& t) { t[kSystem + 0xE3] = 0x17; },
       "the disk type is 0x17, the disk has 80 cylinders, 2 sides (0x16)",
       {"disk type: 0x17 -> 0x16 (80 cylinders, 2 sides)"}},
      {"all counters at once",
       [](Bytes& t) {
         t[kSystem + 0xE4] = 0;
         t[kSystem + 0xF4] = 1;
         t[kSystem + 0xE1] = 0;
         t[kSystem + 0xE5] = 7;
       },
       "the system sector counts 0 files",
       {"files: 0 -> 2", "deleted files: 1 -> 0",
        "first free sector: track 1 sector 0 -> track 1 sector 14", "free sectors: 2,311 -> 2,530"}},
  };
  const DiskWithFiles files({10, 4});
  const Bytes sound = TrdOf(files.Image);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes trd = sound;
    row.patch(trd);
    Disk disk;
    ReadTrdImage(trd, &disk);
    const TrdosCatalogue before = CatalogueOf(
        disk, trd[kSystem + 0xE7] == kTrdosId ? TrdosStatus::Ok : TrdosStatus::NoSystemSector);
    bool warned = false;
    for (const TrdosProblem& p : CheckCatalogue(before)) {
      EXPECT_FALSE(p.Fatal) << p.Text;
      warned = warned || p.Text.find(row.warning) != std::string::npos;
    }
    EXPECT_TRUE(warned) << row.warning;
    EXPECT_EQ(CatalogueDamage(before), "");
    // No damage: the check calls it good and the editors take it.
    ReadOptions strict;
    strict.Strict = true;
    Disk judged;
    ReadDetails details;
    EXPECT_EQ(ReadTrd(trd.data(), trd.size(), strict, &judged, &details), FormatStatus::Ok)
        << details.Problem;
    EXPECT_TRUE(JudgeTrdos(disk).Trdos);
    EXPECT_EQ(JudgeTrdos(disk).Damage, "");

    // The repair gives back the sound image, byte for byte.
    Disk repaired;
    ReadTrdImage(trd, &repaired);
    std::vector<std::string> changes;
    std::string why;
    ASSERT_EQ(RepairTrdos(repaired, &changes, &why), TrdosStatus::Ok) << why;
    EXPECT_EQ(changes, row.changes);
    EXPECT_EQ(TrdOf(repaired), sound);
    ASSERT_EQ(RepairTrdos(repaired, &changes, &why), TrdosStatus::Ok);
    EXPECT_TRUE(changes.empty());

    // An edit writes the counters as the catalogue proves them too.
    const uint8_t label[8] = {'T', 'E', 'S', 'T', ' ', ' ', ' ', ' '};
    ASSERT_EQ(LabelTrdos(disk, label, &why), TrdosStatus::Ok) << why;
    EXPECT_EQ(TrdOf(disk), sound);
  }
}

TEST(TrdosStaleCounters, AddingAFileTakesTheFirstFreeSectorTheCatalogueProves) {
  const DiskWithFiles files({10, 4});
  Bytes trd = TrdOf(files.Image);
  trd[kSystem + 0xE1] = 0;  // the first free sector says track 1 sector 0: over the first file
  trd[kSystem + 0xE4] = 0;  // no files: the next entry over the first one
  Disk disk;
  ReadTrdImage(trd, &disk);
  const Bytes data(256, 0x77);
  ASSERT_EQ(AddTrdosFile(disk, {test::EntryOf("new", 'C', 1), data.data()}), TrdosStatus::Ok);
  const TrdosCatalogue after = CatalogueOf(disk);
  ASSERT_EQ(after.Entries.size(), 3u);
  EXPECT_EQ(FirstLogicalSector(after.Entries[2]), 30u);
  EXPECT_EQ(FirstLogicalSector(after.Entries[0]), 16u);
  EXPECT_TRUE(CheckCatalogue(after).empty());
}

TEST(TrdosDamage, CheckAndEditorsRefuseWithOneSentenceAndRepairLeavesIt) {
  const struct {
    const char* name;
    std::function<void(Bytes&)> patch;
    const char* damage;
  } rows[] = {
      {"past the end", [](Bytes& t) { t[15] = 200; },
       "file file1.C (track 200 sector 0, 10 sectors) lies beyond the end of the disk"},
      {"cut off", [](Bytes& t) { t.resize(28 * 256); },
       "file file2.C (track 1 sector 10, 4 sectors) is cut off: the image ends at track 1 sector 12"},
      {"overlap", [](Bytes& t) { t[16 + 14] = 8; },
       "file file2.C (track 1 sector 8) overlaps file file1.C (track 1 sector 0, 10 sectors)"},
      {"over the system sector", [](Bytes& t) { t[15] = 0; },
       "file file1.C (track 0 sector 0, 10 sectors) lies on the catalogue or the system sector"},
      {"first sector outside", [](Bytes& t) { t[14] = 16; },
       "file file1.C: first sector 16 is not 0-15"},
      {"unknown type, short image",
       [](Bytes& t) {
         t.resize(40 * 256);
         t[kSystem + 0xE3] = 0x42;
       },
       "unknown disk type 0x42"},
  };
  const DiskWithFiles files({10, 4});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes trd = TrdOf(files.Image);
    row.patch(trd);
    Disk disk;
    ReadTrdImage(trd, &disk);
    const std::string sentence = std::string("the TR-DOS catalogue is damaged: ") + row.damage;
    EXPECT_EQ(CatalogueDamage(CatalogueOf(disk)), sentence);
    EXPECT_EQ(JudgeTrdos(disk).Damage, sentence);
    ReadOptions strict;
    strict.Strict = true;
    Disk judged;
    ReadDetails details;
    EXPECT_EQ(ReadTrd(trd.data(), trd.size(), strict, &judged, &details), FormatStatus::Damaged);
    EXPECT_EQ(details.Problem, sentence);
    std::string why;
    EXPECT_EQ(CompactTrdos(disk, &why), TrdosStatus::DamagedCatalogue);
    EXPECT_EQ(why, sentence);
    std::vector<std::string> changes;
    EXPECT_EQ(RepairTrdos(disk, &changes, &why), TrdosStatus::DamagedCatalogue);
    EXPECT_EQ(why, sentence);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(TrdOf(disk), TrdOf(judged));
  }
}

// Where a file's place is unknown or off the disk, where the files end is
// unknown too: the first free and free sectors are not called stale. The
// counts of the catalogue, read whole, still are.
TEST(TrdosDamage, CountersADamagedCatalogueCannotProveAreNotCalledStale) {
  const struct {
    const char* name;
    std::function<void(Bytes&)> patch;
    std::vector<std::string> stale;
  } rows[] = {
      {"past the end", [](Bytes& t) { t[15] = 200; }, {}},
      {"first sector outside", [](Bytes& t) { t[16 + 14] = 20; }, {}},
      {"past the end, a file count off",
       [](Bytes& t) {
         t[15] = 200;
         t[kSystem + 0xE4] = 5;
       },
       {"the system sector counts 5 files, the catalogue holds 2"}},
      // Overlapping files still end where their entries say.
      {"overlap", [](Bytes& t) { t[16 + 14] = 8; },
       {"first free sector is track 1 sector 14, the files end at track 1 sector 12",
        "the system sector counts 2,530 free sectors, the disk has 2,532 after its first free "
        "sector"}},
  };
  const DiskWithFiles files({10, 4});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes trd = TrdOf(files.Image);
    row.patch(trd);
    Disk disk;
    ReadTrdImage(trd, &disk);
    const TrdosCatalogue catalogue = CatalogueOf(disk);
    EXPECT_NE(CatalogueDamage(catalogue), "");
    std::vector<std::string> stale;
    for (const TrdosProblem& p : CheckCatalogue(catalogue)) {
      if (!p.Fatal) stale.push_back(p.Text);
    }
    EXPECT_EQ(stale, row.stale);
    EXPECT_EQ(JudgeTrdos(disk).Stale, row.stale);
  }
}

TEST(TrdosDamage, FilesInTheFreeSectorsOfTrackZeroOrOutOfOrderAreNoDamage) {
  const DiskWithFiles files({10, 4});
  Bytes trd = TrdOf(files.Image);
  // A boot file in track 0 sectors 9-11, and the two files swapped in place.
  Bytes boot = trd;
  boot[16 + 14] = 9;
  boot[16 + 15] = 0;
  boot[16 + 13] = 3;
  boot[kSystem + 0xE1] = 10;  // the files now end at track 1 sector 10
  boot[kSystem + 0xE5] = static_cast<uint8_t>(2534 & 0xFF);
  boot[kSystem + 0xE6] = static_cast<uint8_t>(2534 >> 8);
  Disk disk;
  ReadTrdImage(boot, &disk);
  EXPECT_TRUE(CheckCatalogue(CatalogueOf(disk)).empty());
  Bytes swapped = trd;
  swapped[14] = 4;  // file1 from track 1 sector 4 on, file2 before it
  swapped[16 + 14] = 0;
  ReadTrdImage(swapped, &disk);
  EXPECT_TRUE(CheckCatalogue(CatalogueOf(disk)).empty());
}

// A disk of 20 one-sector files: the catalogue fills logical sector 0 and
// four entries of sector 1.
Disk TwentyFiles(std::vector<Bytes>* contents) {
  Disk disk;
  FormatTrdos({80, 2}, test::kTestLabel, &disk);
  contents->assign(20, Bytes(256, 0x11));
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(i);
    EXPECT_EQ(AddTrdosFile(disk, {test::EntryOf(name.c_str(), 'C', 1), (*contents)[i].data()}),
              TrdosStatus::Ok);
  }
  return disk;
}

TEST(TrdosCatalogueRead, SectorBySectorPastOneThatCannotBeRead) {
  std::vector<Bytes> contents;
  const struct {
    const char* name;
    size_t sector;  // the catalogue sector taken away
    bool lacking;   // the disk lacks it; else it holds no data
    size_t entries;
    const char* first;
    bool named;  // read before the end mark, so named; TR-DOS never reads one after it
  } rows[] = {
      {"first sector lacking", 0, true, 4, "f16.C", true},
      {"first sector without data", 0, false, 4, "f16.C", true},
      {"second sector lacking", 1, true, 16, "f0.C", true},
      {"a sector past the end mark", 5, true, 20, "f0.C", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Disk disk = TwentyFiles(&contents);
    Sector& s = disk.Sectors[row.sector];  // track 0's sectors come first, in order
    ASSERT_EQ(s.Number, row.sector + 1);
    if (row.lacking) {
      s.Number = 17;  // no TR-DOS sector number
    } else {
      s.Data = nullptr;
    }
    const TrdosCatalogue c = CatalogueOf(disk);
    ASSERT_EQ(c.Entries.size(), row.entries);
    EXPECT_EQ(DisplayName(c.Entries[0]), row.first);
    const std::vector<TrdosProblem> problems = CheckCatalogue(c);
    if (!row.named) {
      EXPECT_TRUE(c.UnreadableSectors.empty());
      EXPECT_TRUE(problems.empty());
      continue;
    }
    EXPECT_EQ(c.UnreadableSectors, std::vector<size_t>{row.sector});
    // The counters count 20 files ending at track 1 sector 4; with entries
    // unread the catalogue proves none of them stale.
    ASSERT_EQ(problems.size(), 1u) << problems.back().Text;
    EXPECT_TRUE(problems[0].Fatal);
    EXPECT_EQ(problems[0].Text, "catalogue sector " + std::to_string(row.sector) +
                                    " (track 0 sector " + std::to_string(row.sector) +
                                    ") cannot be read");
    std::string why;
    EXPECT_EQ(DeleteTrdosFile(disk, 0, &why), TrdosStatus::DamagedCatalogue);
  }
}

// A catalogue sector or the system sector the image marks with a CRC error
// is named, and read as the image holds it: no damage, and no counter.
TEST(TrdosCatalogueRead, SectorsWithACrcErrorAreNamedAndReadAsTheyAre) {
  std::vector<Bytes> contents;
  Disk disk = TwentyFiles(&contents);
  disk.Sectors[1].Marks |= kMarkCrcError;  // catalogue sector 1: entries 16-19
  disk.Sectors[8].Marks |= kMarkCrcError;  // the system sector
  const TrdosCatalogue c = CatalogueOf(disk);
  EXPECT_EQ(c.Entries.size(), 20u);
  EXPECT_EQ(c.CrcErrorSectors, (std::vector<size_t>{1, 8}));
  std::vector<std::string> texts;
  for (const TrdosProblem& p : CheckCatalogue(c)) {
    EXPECT_FALSE(p.Fatal);
    EXPECT_FALSE(p.Counter);
    texts.push_back(p.Text);
  }
  const std::vector<std::string> named = {
      "catalogue sector 1 (track 0 sector 1) has a CRC error: it is read as the image holds it",
      "the system sector (track 0 sector 8) has a CRC error: it is read as the image holds it"};
  EXPECT_EQ(texts, named);
  const TrdosVerdict verdict = JudgeTrdos(disk);
  EXPECT_EQ(verdict.Damage, "");
  EXPECT_TRUE(verdict.Stale.empty());
  EXPECT_EQ(verdict.Doubts, named);
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue editable;
  EXPECT_EQ(CheckEditable(volume, &editable), TrdosStatus::Ok);
}

TEST(TrdosVerdict, OnlyADiskThatHoldsATrdosCatalogueIsJudgedAsOne) {
  const DiskWithFiles files({10, 4});
  Bytes trd = TrdOf(files.Image);
  trd[15] = 200;  // damage, but on a disk without the id and a disk type
  trd[kSystem + 0xE7] = 0;
  trd[kSystem + 0xE3] = 0;
  Disk disk;
  ReadTrdImage(trd, &disk);
  const TrdosVerdict verdict = JudgeTrdos(disk);
  EXPECT_FALSE(verdict.Trdos);
  EXPECT_EQ(verdict.Damage, "");
  // With a known type but counts that disagree, nothing proves it either.
  trd[kSystem + 0xE3] = 0x16;
  trd[kSystem + 0xE4] = 7;
  ReadTrdImage(trd, &disk);
  EXPECT_FALSE(JudgeTrdos(disk).Trdos);
}

}  // namespace
}  // namespace varnok
