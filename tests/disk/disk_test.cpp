// The model's own invariants: what its functions refuse, and what CheckDisk
// finds in disks built by hand.
#include "disk/disk.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

Sector WithData(Disk& disk, uint8_t number, uint32_t size) {
  Sector s;
  s.Number = number;
  s.Size = size;
  s.Data = OwnBlock(disk, size);
  return s;
}

TEST(DiskModel, BuildersRefuseWhatBreaksTheModel) {
  Disk disk;
  EXPECT_FALSE(AddSector(disk, Sector()));  // no track yet
  EXPECT_FALSE(AddWeakRange(disk, 0, 1));   // no sector yet
  EXPECT_TRUE(disk.Sectors.empty());
  AddTrack(disk, 0, 0);
  ASSERT_TRUE(AddSector(disk, WithData(disk, 1, 256)));
  EXPECT_FALSE(AddWeakRange(disk, 0, 0));    // empty
  EXPECT_FALSE(AddWeakRange(disk, 200, 57));  // past the data
  EXPECT_FALSE(AddWeakRange(disk, 257, 1));
  EXPECT_FALSE(AddDataCopy(disk, nullptr));
  EXPECT_EQ(disk.Sectors[0].Marks, 0);
  EXPECT_TRUE(AddWeakRange(disk, 200, 56));
  EXPECT_EQ(disk.Sectors[0].Marks, kMarkWeak);
  Sector no_data;
  ASSERT_TRUE(AddSector(disk, no_data));
  uint8_t other[256] = {};
  EXPECT_FALSE(AddDataCopy(disk, other));  // the sector has no data to have copies of
  EXPECT_EQ(CheckDisk(disk), DiskCheck::Ok);
}

TEST(DiskModel, RecordsOfEachSector) {
  Disk disk;
  AddTrack(disk, 0, 0);
  uint8_t copies[3][128] = {};
  for (uint8_t n = 0; n < 4; ++n) {
    ASSERT_TRUE(AddSector(disk, WithData(disk, n, 128)));
    if (n == 1 || n == 3) {
      ASSERT_TRUE(AddWeakRange(disk, 0, 16));
      ASSERT_TRUE(AddWeakRange(disk, 100, 28));
    }
    if (n == 3) {
      ASSERT_TRUE(AddDataCopy(disk, copies[0]));
      ASSERT_TRUE(AddDataCopy(disk, copies[1]));
    }
    if (n == 0) ASSERT_TRUE(AddDataCopy(disk, copies[2]));
  }
  EXPECT_EQ(CheckDisk(disk), DiskCheck::Ok);
  const size_t weak[4] = {0, 2, 0, 2};
  const size_t copy[4] = {1, 0, 0, 2};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(WeakRangesOf(disk, i).Count, weak[i]) << i;
    EXPECT_EQ(CopiesOf(disk, i).Count, copy[i]) << i;
    for (const WeakRange& w : WeakRangesOf(disk, i)) EXPECT_EQ(w.Sector, i);
  }
  EXPECT_EQ(CopiesOf(disk, 3).First[1].Data, copies[1]);
  EXPECT_EQ(WeakRangesOf(disk, 3).First[1].Offset, 100u);
}

TEST(DiskModel, CheckFindsBrokenDisks) {
  struct Case {
    const char* name;
    void (*Break)(Disk&);
    DiskCheck want;
  } cases[] = {
      {"a track past the sectors", [](Disk& d) { d.Tracks[1].Count = 3; },
       DiskCheck::SectorsUncovered},
      {"a sector on no track", [](Disk& d) { d.Tracks[1].Count = 1; },
       DiskCheck::SectorsUncovered},
      {"tracks overlap", [](Disk& d) { d.Tracks[1].First = 0; }, DiskCheck::TrackOutOfOrder},
      {"weak ranges out of order",
       [](Disk& d) { std::swap(d.Weak[0], d.Weak[1]); }, DiskCheck::OutOfOrder},
      {"a weak range of no sector", [](Disk& d) { d.Weak[1].Sector = 9; }, DiskCheck::OutOfOrder},
      {"a weak range past the data", [](Disk& d) { d.Weak[1].Length = 250; },
       DiskCheck::OutOfData},
      {"a weak sector unmarked", [](Disk& d) { d.Sectors[2].Marks = 0; }, DiskCheck::OutOfData},
      {"a copy of no sector", [](Disk& d) { d.Copies[0].Sector = 3; }, DiskCheck::OutOfOrder},
  };
  for (const Case& c : cases) {
    Disk disk;
    AddTrack(disk, 0, 0);
    ASSERT_TRUE(AddSector(disk, WithData(disk, 1, 256)));
    ASSERT_TRUE(AddWeakRange(disk, 0, 8));
    AddTrack(disk, 1, 0);
    ASSERT_TRUE(AddSector(disk, WithData(disk, 1, 256)));
    ASSERT_TRUE(AddDataCopy(disk, disk.Sectors[0].Data));
    ASSERT_TRUE(AddSector(disk, WithData(disk, 2, 256)));
    ASSERT_TRUE(AddWeakRange(disk, 8, 8));
    ASSERT_EQ(CheckDisk(disk), DiskCheck::Ok);
    c.Break(disk);
    EXPECT_EQ(CheckDisk(disk), c.want) << c.name;
  }
}

}  // namespace
}  // namespace varnok
