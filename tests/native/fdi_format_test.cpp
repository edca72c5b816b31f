// The FDI format as other programs read and write it, apart from the host's
// own rules: 128 << N bytes for every size code, flags mapped to marks, a
// read that can go on past problems, and a writer for any disk.
#include "formats/fdi.h"

#include <gtest/gtest.h>

#include "fixtures/fdi_builder.h"
#include "host/disk_chunk.h"

namespace varnok {
namespace {

using test::Bytes;
using test::FdiImageDesc;
using test::FdiSectorDesc;

FdiSectorDesc SectorOf(uint8_t r, uint8_t n, uint8_t flags, size_t data_size, uint32_t seed) {
  FdiSectorDesc s;
  s.Sector = r;
  s.SizeCode = n;
  s.Flags = flags;
  s.Data = test::PatternData(data_size, seed);
  return s;
}

TEST(ReadFdi, SizeCodesAsOtherProgramsReadThemAndFlagsAsMarks) {
  FdiImageDesc desc;
  desc.Cylinders = desc.Heads = 1;
  desc.Tracks.resize(1);
  desc.Tracks[0].Sectors = {SectorOf(1, 4, 0x10, 4096, 1), SectorOf(2, 1, 0x00, 256, 2),
                            SectorOf(3, 1, 0x82, 256, 3), SectorOf(4, 1, 0x42, 256, 4),
                            // CRC good for another size than the sector's
                            SectorOf(5, 1, 0x01, 256, 5), SectorOf(6, 2, 0x02, 512, 6),
                            // code 4: the bit of 4 & 3 counts as well
                            SectorOf(7, 4, 0x01, 4096, 7), SectorOf(8, 8, 0x02, 0, 8)};
  const Bytes image = test::BuildFdi(desc);
  Disk disk;
  FdiReadReport report;
  ASSERT_EQ(ReadFdi(image.data(), image.size(), FdiReadOptions(), &disk, &report),
            FdiReadStatus::Ok);
  ASSERT_EQ(disk.Sectors.size(), 7u);  // code 8 has no size
  EXPECT_EQ(report.SkippedSectors, 1u);
  const struct {
    uint32_t size;
    uint8_t marks;
  } want[] = {{2048, 0},           {256, kMarkCrcError}, {256, kMarkDeleted}, {256, kMarkNoData},
              {256, kMarkCrcError}, {512, kMarkCrcError}, {2048, 0}};
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(disk.Sectors[i].Size, want[i].size);
    EXPECT_EQ(disk.Sectors[i].Marks, want[i].marks);
    EXPECT_EQ(disk.Sectors[i].SourceFlags, desc.Tracks[0].Sectors[i].Flags);
  }
  // The host takes code 4 as 4096 bytes.
  MemoryStream chunk;
  ASSERT_EQ(LoadDiskChunk(image.data(), image.size(), chunk), FdiReadStatus::Ok);
  EXPECT_EQ(LoadU16(chunk.Data() + 12 + 8), 4096);
}

TEST(ReadFdi, KeepGoingReadsPastProblemsAndReportsTheFirst) {
  FdiImageDesc desc = test::RegularDisk(2, 1, 2, 1);
  desc.Tracks[0].Reserved = 7;
  desc.Tracks[0].Sectors[1].SectorOffset = 0xF000;  // data outside the image
  desc.Tracks[0].Sectors[1].Data.clear();
  desc.Text = "a disk";
  const Bytes image = test::BuildFdi(desc);
  Disk disk;
  FdiReadReport report;
  EXPECT_EQ(ReadFdi(image.data(), image.size(), FdiReadOptions(), &disk, &report),
            FdiReadStatus::ReservedNotZero);
  EXPECT_TRUE(disk.Sectors.empty());

  FdiReadOptions options;
  options.KeepGoing = true;
  options.Layout = true;
  EXPECT_EQ(ReadFdi(image.data(), image.size(), options, &disk, &report),
            FdiReadStatus::ReservedNotZero);
  ASSERT_EQ(disk.Tracks.size(), 2u);
  ASSERT_EQ(disk.Sectors.size(), 4u);
  EXPECT_EQ(disk.Sectors[1].Data, nullptr);
  EXPECT_NE(disk.Sectors[2].Data, nullptr);
  EXPECT_EQ(report.FailedSector, image.data() + 14 + 7 + 7);
  EXPECT_EQ(report.TrackReserved, (std::vector<uint16_t>{7, 0}));
  ASSERT_EQ(report.DataPositions.size(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(report.Text), report.TextLength), "a disk");
  EXPECT_TRUE(report.TextTerminated);
}

TEST(WriteFdi, AnyDiskInTrackOrderWithFlagsFromMarks) {
  // Tracks out of order, two at one place, one beyond the stated geometry.
  Disk disk;
  disk.Cylinders = 1;
  disk.Heads = 1;
  const Bytes a = test::PatternData(512, 1);
  const Bytes b = test::PatternData(128, 2);
  AddTrack(disk, 2, 1);
  AddSector(disk, Sector{9, 9, 3, 2, kMarkDeleted, 0, 512, a.data()});
  AddTrack(disk, 0, 0);
  AddSector(disk, Sector{0, 0, 2, 0, kMarkCrcError, 0, 128, b.data()});
  AddTrack(disk, 0, 0);
  AddSector(disk, Sector{0, 0, 1, 0, kMarkNoData, 0, 128, nullptr});
  MemoryStream out;
  ASSERT_EQ(WriteFdi(disk, out), FdiWriteStatus::Ok);

  Disk back;
  ASSERT_EQ(ReadFdi(out.Data(), out.Size(), FdiReadOptions(), &back), FdiReadStatus::Ok);
  EXPECT_EQ(back.Cylinders, 3);
  EXPECT_EQ(back.Heads, 2);
  ASSERT_EQ(back.Sectors.size(), 3u);
  const Track* first = FindTrack(back, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Count, 2u);
  EXPECT_EQ(back.Sectors[0].Number, 2);  // the disk's order within a place
  EXPECT_EQ(back.Sectors[0].Marks, kMarkCrcError);
  EXPECT_EQ(Bytes(back.Sectors[0].Data, back.Sectors[0].Data + 128), b);
  EXPECT_EQ(back.Sectors[1].Marks, kMarkNoData);
  EXPECT_EQ(back.Sectors[1].SourceFlags, 0x41);
  EXPECT_EQ(Bytes(back.Sectors[1].Data, back.Sectors[1].Data + 128), Bytes(128, 0));
  const Sector* s = FindSector(back, 2, 1, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Cylinder, 9);
  EXPECT_EQ(s->SourceFlags, 0x84);
  EXPECT_EQ(Bytes(s->Data, s->Data + 512), a);
}

TEST(WriteFdi, RefusalsLeaveTheOutputAsItWas) {
  Disk many;
  AddTrack(many, 0, 0);
  for (int i = 0; i < 256; ++i) AddSector(many, Sector{0, 0, 1, 0, 0, 0, 128, nullptr});
  Disk wide;
  AddTrack(wide, 0, 0);
  for (int i = 0; i < 17; ++i) AddSector(wide, Sector{0, 0, 1, 5, 0, 0, 4096, nullptr});
  const struct {
    const char* name;
    const Disk* disk;
    FdiWriteStatus status;
  } cases[] = {{"256 sectors on a track", &many, FdiWriteStatus::TooManySectors},
               {"a sector at 65,536", &wide, FdiWriteStatus::TrackTooLarge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream out;
    out.Write("keep", 4);
    EXPECT_EQ(WriteFdi(*c.disk, out), c.status);
    EXPECT_EQ(out.Size(), 4u);
  }
}

}  // namespace
}  // namespace varnok
