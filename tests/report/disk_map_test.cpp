// The disk map: each sector's cell says what TR-DOS keeps there and how the
// sector is marked.
#include "report/disk_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/fdi_builder.h"
#include "formats/fdi.h"
#include "trdos/volume.h"

namespace varnok::test {
namespace {

using report::BuildDiskMap;
using report::CellUse;
using report::MapTrack;

const uint8_t kLabel[8] = {'M', 'A', 'P', ' ', ' ', ' ', ' ', ' '};

// A blank 80 x 2 disk with files of these sizes, one after another from
// logical track 1; the second deleted when asked.
struct MappedDisk {
  Disk Image;
  std::vector<std::vector<uint8_t>> Contents;
  MappedDisk(const std::vector<uint8_t>& sizes, bool delete_second) {
    FormatTrdos(TrdosGeometry{80, 2}, kLabel, &Image);
    for (const uint8_t sectors : sizes) {
      Contents.emplace_back(size_t{sectors} * 256, static_cast<uint8_t>(Contents.size() + 1));
      CatalogueEntry e;
      const std::string name = "f" + std::to_string(Contents.size());
      std::memcpy(e.Name, name.data(), name.size());
      e.Length = static_cast<uint16_t>(sectors * 256);
      e.Sectors = sectors;
      std::string why;
      EXPECT_EQ(AddTrdosFile(Image, TrdosFile{e, Contents.back().data()}, &why), TrdosStatus::Ok) << why;
    }
    if (delete_second) EXPECT_EQ(DeleteTrdosFile(Image, 1), TrdosStatus::Ok);
  }
  std::vector<MapTrack> Map() {
    TrdosVolume volume;
    OpenTrdos(Image, &volume);
    TrdosCatalogue catalogue;
    EXPECT_EQ(ReadCatalogue(volume, &catalogue), TrdosStatus::Ok);
    return BuildDiskMap(Image, &volume, &catalogue);
  }
};

// The cell of logical sector l (track l / 16 in the disk's order, sector l % 16).
const report::MapCell& Cell(const std::vector<MapTrack>& map, size_t logical) {
  return map[logical / 16].Cells[logical % 16];
}

TEST(DiskMap, CellsOwnedBySystemFilesAndFreeSpace) {
  MappedDisk d({3, 2, 20}, true);
  const std::vector<MapTrack> map = d.Map();
  ASSERT_EQ(map.size(), 160u);
  const struct {
    size_t logical;
    CellUse use;
    long file;
  } rows[] = {
      {0, CellUse::System, -1},  {8, CellUse::System, -1},  {15, CellUse::System, -1},
      {16, CellUse::File, 0},    {18, CellUse::File, 0},    {19, CellUse::File, 1},  // deleted, still its place
      {20, CellUse::File, 1},    {21, CellUse::File, 2},    {40, CellUse::File, 2},
      {41, CellUse::Free, -1},   {2559, CellUse::Free, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.logical);
    EXPECT_EQ(Cell(map, row.logical).Use, row.use);
    EXPECT_EQ(Cell(map, row.logical).File, row.file);
  }
  // The IDs are the sectors' own: track 3 is cylinder 1, head 1.
  EXPECT_EQ(map[3].Cylinder, 1);
  EXPECT_EQ(map[3].Head, 1);
  EXPECT_EQ(Cell(map, 3 * 16 + 4).Number, 5);
  EXPECT_EQ(Cell(map, 3 * 16 + 4).Cylinder, 1);
}

TEST(DiskMap, MarksAndMissingDataShow) {
  MappedDisk d({4}, false);
  // The second sector of the file: a CRC error; the third: no data at all.
  d.Image.Sectors[d.Image.Tracks[1].First + 1].Marks = kMarkCrcError;
  d.Image.Sectors[d.Image.Tracks[1].First + 2].Data = nullptr;
  const std::vector<MapTrack> map = d.Map();
  EXPECT_EQ(Cell(map, 17).Marks, kMarkCrcError);
  EXPECT_EQ(Cell(map, 17).Use, CellUse::File);
  EXPECT_EQ(Cell(map, 18).Use, CellUse::Unreadable);
  EXPECT_EQ(Cell(map, 16).Marks, 0);
}

TEST(DiskMap, WithoutACatalogueEveryCellIsData) {
  MappedDisk d({2}, false);
  const std::vector<MapTrack> map = BuildDiskMap(d.Image, nullptr, nullptr);
  for (const MapTrack& t : map) {
    for (const report::MapCell& c : t.Cells) ASSERT_EQ(c.Use, CellUse::Data);
  }
}

// An FDI's flags byte gives its sectors their marks as the FDI reader
// takes them; the map shows those, and decodes no flags of its own.
TEST(DiskMap, AnFdiShowsTheMarksOfItsFlags) {
  const struct {
    uint8_t flags, size_code, marks;
  } rows[] = {
      {0x02, 1, 0},                                 // CRC good for 256 bytes
      {0x80, 1, kMarkDeleted | kMarkCrcError},      // no CRC-good bit at all
      {0x01, 1, kMarkCrcError},                     // good for 128 bytes, not for 256
      {0x02, 2, kMarkCrcError},                     // 512 bytes, the bit of 256
      {0x10, 4, 0},         {0x01, 4, 0},           // code 4: its own bit, or that of 4 & 3
      {0x42, 1, kMarkNoData},
  };
  test::FdiImageDesc desc;
  desc.Cylinders = desc.Heads = 1;
  desc.Tracks.resize(1);
  for (const auto& row : rows) {
    test::FdiSectorDesc s;
    s.Sector = static_cast<uint8_t>(desc.Tracks[0].Sectors.size() + 1);
    s.SizeCode = row.size_code;
    s.Flags = row.flags;
    s.Data = test::PatternData(size_t{128} << row.size_code, s.Sector);
    desc.Tracks[0].Sectors.push_back(s);
  }
  const test::Bytes image = test::BuildFdi(desc);
  Disk disk;
  ASSERT_EQ(ReadFdi(image.data(), image.size(), FdiReadOptions(), &disk), FdiReadStatus::Ok);
  const std::vector<MapTrack> map = BuildDiskMap(disk, nullptr, nullptr);
  ASSERT_EQ(map.size(), 1u);
  ASSERT_EQ(map[0].Cells.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(::testing::Message() << "flags " << int{rows[i].flags} << " code "
                                      << int{rows[i].size_code});
    EXPECT_EQ(map[0].Cells[i].Marks, rows[i].marks);
  }
  // Flags that no FDI's reader saw mean nothing to the map.
  MappedDisk other({1}, false);
  other.Image.Sectors[other.Image.Tracks[1].First].SourceFlags = 0x80;
  EXPECT_EQ(BuildDiskMap(other.Image, nullptr, nullptr)[1].Cells[0].Marks, 0);
}

TEST(DiskMap, JsonNamesEachCell) {
  MappedDisk d({1}, false);
  const std::string json = report::DiskMapJson(d.Map());
  EXPECT_EQ(json.rfind("{\"tracks\":[{\"cylinder\":0,\"head\":0,\"cells\":[[0,0,1,1,0,\"system\",-1],", 0), 0u);
  EXPECT_NE(json.find("{\"cylinder\":0,\"head\":1,\"cells\":[[0,1,1,1,0,\"file\",0],[0,1,2,1,0,\"free\",-1]"),
            std::string::npos);
}

}  // namespace
}  // namespace varnok::test
