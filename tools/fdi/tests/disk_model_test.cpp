#include "tools/fdi/disk_model.h"

#include <gtest/gtest.h>

#include "fixtures/fdi_builder.h"

namespace varnok::fdi {
namespace {

using varnok::test::BodyRecord;
using varnok::test::Bytes;
using varnok::test::PatternData;

// A record on track (cylinder, head) whose ID is (c, h, r, n).
BodyRecord On(uint8_t cylinder, uint8_t head, uint8_t c, uint8_t h, uint8_t r, uint8_t n) {
  BodyRecord record =
      varnok::test::RecordFor(c, h, r, n, PatternData(varnok::test::SizeForCode(n), r * 7u + c));
  record.PhysCylinder = cylinder;
  record.PhysHead = head;
  return record;
}

TEST(DiskModel, BodyKeepsEachSectorsTrackApartFromItsId) {
  const Bytes body = varnok::test::BuildDiskBody({
      On(0, 0, 0, 0, 1, 1),
      On(0, 1, 0, 0, 1, 1),  // side 1, ID head 0
      On(0, 1, 0, 0, 1, 1),  // the same number again on the same track
      On(59, 1, 55, 1, 192, 3),
      On(3, 2, 3, 2, 5, 0),
  });
  Disk disk;
  ASSERT_TRUE(DiskFromBody(body.data(), body.size(), &disk));
  EXPECT_EQ(disk.Cylinders, 60);
  EXPECT_EQ(disk.Heads, 3);
  const struct {
    uint16_t cylinder, head;
    size_t first, count;
  } tracks[] = {{0, 0, 0, 1}, {0, 1, 1, 2}, {59, 1, 3, 1}, {3, 2, 4, 1}};
  ASSERT_EQ(disk.Tracks.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(disk.Tracks[i].Cylinder, tracks[i].cylinder);
    EXPECT_EQ(disk.Tracks[i].Head, tracks[i].head);
    EXPECT_EQ(disk.Tracks[i].First, tracks[i].first);
    EXPECT_EQ(disk.Tracks[i].Count, tracks[i].count);
  }
  const Sector& moved = disk.Sectors[3];
  EXPECT_EQ(moved.Cylinder, 59);
  EXPECT_EQ(moved.Head, 1);
  EXPECT_EQ(moved.IdCylinder, 55);
  EXPECT_EQ(moved.IdHead, 1);
  EXPECT_EQ(moved.Number, 192);
  EXPECT_EQ(moved.SizeCode, 3);
  EXPECT_EQ(moved.Size, 1024u);
  EXPECT_EQ(disk.Sectors[1].Head, 1);
  EXPECT_EQ(disk.Sectors[1].IdHead, 0);

  // And written back record for record, byte for byte.
  MemoryStream again;
  ASSERT_TRUE(AppendDiskBody(disk, again));
  EXPECT_EQ(Bytes(again.Data(), again.Data() + again.Size()), body);
}

TEST(DiskModel, SectorsOnTracksNoRecordCanPlaceAreRefused) {
  const struct {
    uint16_t cylinder, head;
    bool placed;
  } rows[] = {{254, 255, true}, {255, 0, false}, {0, 256, false}, {300, 1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.cylinder << ":" << row.head);
    const Bytes data(256, 0x5A);
    Disk disk;
    Sector s;
    s.Cylinder = row.cylinder;
    s.Head = row.head;
    s.Number = 1;
    s.SizeCode = 1;
    s.Size = 256;
    s.Data = data.data();
    disk.Sectors.push_back(s);
    MemoryStream body;
    EXPECT_EQ(AppendDiskBody(disk, body), row.placed);
    EXPECT_EQ(body.Size(), row.placed ? 4 + 10 + 256 + 1u : 0u);
  }
}

}  // namespace
}  // namespace varnok::fdi
