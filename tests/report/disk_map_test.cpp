// The disk map: each sector's cell says what TR-DOS keeps there and how the
// sector is marked.
#include "report/disk_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
    return BuildDiskMap(Image, &volume, &catalogue, false);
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
  const std::vector<MapTrack> map = BuildDiskMap(d.Image, nullptr, nullptr, false);
  for (const MapTrack& t : map) {
    for (const report::MapCell& c : t.Cells) ASSERT_EQ(c.Use, CellUse::Data);
  }
}

// An FDI's flags byte marks its sectors as other programs read it.
TEST(DiskMap, FdiFlagsGiveTheMarks) {
  MappedDisk d({1}, false);
  Sector& s = d.Image.Sectors[d.Image.Tracks[1].First];
  s.SourceFlags = 0x80;  // deleted data, and no "CRC good" bit for its size: a CRC error
  std::vector<MapTrack> map = BuildDiskMap(d.Image, nullptr, nullptr, true);
  EXPECT_EQ(map[1].Cells[0].Marks, kMarkDeleted | kMarkCrcError);
  s.SourceFlags = 0x02;  // CRC good for 256 bytes
  map = BuildDiskMap(d.Image, nullptr, nullptr, true);
  EXPECT_EQ(map[1].Cells[0].Marks, 0);
  // The same flags count for nothing when they are no FDI's.
  s.SourceFlags = 0x80;
  map = BuildDiskMap(d.Image, nullptr, nullptr, false);
  EXPECT_EQ(map[1].Cells[0].Marks, 0);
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
