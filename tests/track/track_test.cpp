// The track codec on its own: CRCs against published values, cells of the
// marks against the patterns controllers write, and tracks written, found
// again, and carried through cells, in FM and MFM.
#include "track/track.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "track/cells.h"
#include "track/crc.h"

namespace varnok {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(TrackCrc, PublishedValues) {
  const char* check = "123456789";
  EXPECT_EQ(CrcCcitt(reinterpret_cast<const uint8_t*>(check), 9), 0x29B1);  // CRC-16/CCITT-FALSE
  // Every MFM address mark's CRC starts from this register.
  EXPECT_EQ(CrcAfterMfmSync(), 0xCDB4);
  const uint8_t id[] = {0xFE, 0, 0, 1, 1};  // C 0 H 0 R 1 N 1
  EXPECT_EQ(CrcCcitt(id, 5, CrcAfterMfmSync()), 0xFA0C);
  // Teledisk's over nothing is its preset; over one byte, that byte's table entry.
  EXPECT_EQ(CrcTeledisk(nullptr, 0), 0);
  const uint8_t one = 1;
  EXPECT_EQ(CrcTeledisk(&one, 1), 0xA097);
}

TEST(TrackCells, MarksAsControllersWriteThem) {
  struct Case {
    uint8_t value;
    bool mark;
    bool prev;
    TrackEncoding encoding;
    uint16_t cells;
  } cases[] = {
      {0xA1, true, false, TrackEncoding::Mfm, 0x4489},   // sync before MFM marks
      {0xC2, true, false, TrackEncoding::Mfm, 0x5224},   // sync before the MFM index mark
      {0xA1, false, false, TrackEncoding::Mfm, 0x44A9},  // the same byte as data
      {0x00, false, false, TrackEncoding::Mfm, 0xAAAA},  // clocks between zeros
      {0x00, false, true, TrackEncoding::Mfm, 0x2AAA},   // no clock after a one
      {0x4E, false, false, TrackEncoding::Mfm, 0x9254},
      {0xFE, true, false, TrackEncoding::Fm, 0xF57E},    // ID mark, clock C7
      {0xFB, true, false, TrackEncoding::Fm, 0xF56F},    // data mark
      {0xF8, true, false, TrackEncoding::Fm, 0xF56A},    // deleted data mark
      {0xFC, true, false, TrackEncoding::Fm, 0xF77A},    // index mark, clock D7
      {0xFF, false, false, TrackEncoding::Fm, 0xFFFF},
      {0x00, false, false, TrackEncoding::Fm, 0xAAAA},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteCells(c.value, c.mark, c.prev, c.encoding), c.cells)
        << std::hex << int{c.value} << " mark " << c.mark;
  }
}

struct PlannedSector {
  uint8_t number;
  uint8_t size_code;
  uint8_t marks;
};

// A disk of one track whose sectors carry what is planned and data that differ
// from sector to sector.
Disk OneTrack(const std::vector<PlannedSector>& planned) {
  Disk disk;
  AddTrack(disk, 3, 1);
  for (const PlannedSector& want : planned) {
    Sector s;
    s.Cylinder = 3;
    s.Head = 1;
    s.Number = want.number;
    s.SizeCode = want.size_code;
    s.Marks = want.marks;
    s.Size = StandardSectorSize(want.size_code);
    if ((want.marks & kMarkNoData) == 0 && s.Size != 0) {
      uint8_t* data = OwnBlock(disk, s.Size);
      for (uint32_t i = 0; i < s.Size; ++i) data[i] = static_cast<uint8_t>(i * 7 + want.number);
      s.Data = data;
    }
    EXPECT_TRUE(AddSector(disk, s));
  }
  return disk;
}

struct WrittenTrack {
  Bytes bytes;
  Bytes marks;
  TrackPlan plan;
  TrackWriteReport report;
  TrackBytes View() const { return TrackBytes{bytes.data(), marks.data(), bytes.size()}; }
};

WrittenTrack Write(const Disk& disk, const TrackLayoutOptions& options) {
  std::vector<size_t> order;
  for (size_t i = 0; i < disk.Sectors.size(); ++i) order.push_back(i);
  WrittenTrack w;
  w.plan = PlanTrack(disk, order.data(), order.size(), options);
  w.bytes.resize(static_cast<size_t>(w.plan.Length));
  w.marks.resize(MarkBitmapLength(w.bytes.size()));
  WriteTrack(disk, order.data(), order.size(), w.plan, w.bytes.data(), w.marks.data(), &w.report);
  return w;
}

std::vector<FoundSector> FindAll(const TrackBytes& track, const FindOptions& options) {
  std::vector<FoundSector> found;
  TrackScan scan;
  FoundSector f;
  while (FindNextSector(track, options, &scan, &f)) found.push_back(f);
  return found;
}

// Every mark the codec writes comes back as it went in, from the bytes and
// from the cells in either packing; sectors without an ID are found by
// their data when both sides ask for it.
TEST(TrackCodec, EveryMarkWrittenAndFoundAgain) {
  const std::vector<PlannedSector> planned = {
      {1, 1, 0},
      {2, 0, kMarkCrcError},
      {3, 2, kMarkDeleted},
      {4, 1, kMarkDeleted | kMarkCrcError},
      {5, 1, kMarkNoData},
      {6, 1, kMarkIdCrcError},
      {7, 0, kMarkNoId},
      {8, 3, 0},
  };
  const Disk disk = OneTrack(planned);
  for (TrackEncoding encoding : {TrackEncoding::Fm, TrackEncoding::Mfm}) {
    SCOPED_TRACE(encoding == TrackEncoding::Fm ? "FM" : "MFM");
    TrackLayoutOptions layout;
    layout.Encoding = encoding;
    layout.Length = encoding == TrackEncoding::Fm ? 3125 : 6250;
    layout.DataWithoutId = true;
    const WrittenTrack w = Write(disk, layout);
    EXPECT_EQ(w.plan.Length, layout.Length);
    EXPECT_EQ(w.report.ResizedSectors, 0u);

    FindOptions find;
    find.Encoding = encoding;
    find.DataWithoutId = true;
    DecodedTrack msb, lsb;
    Bytes cells(2 * w.bytes.size());
    EncodeCells(w.View(), encoding, CellOrder::MsbFirst, cells.data());
    DecodeCells(cells.data(), CellCount(w.bytes.size()), encoding, CellOrder::MsbFirst, &msb);
    EncodeCells(w.View(), encoding, CellOrder::LsbFirst, cells.data());
    DecodeCells(cells.data(), CellCount(w.bytes.size()), encoding, CellOrder::LsbFirst, &lsb);
    EXPECT_EQ(msb.Bytes, w.bytes);
    EXPECT_EQ(msb.Marks, w.marks);
    EXPECT_EQ(lsb.Bytes, w.bytes);

    for (const TrackBytes& track : {w.View(), msb.View(), lsb.View()}) {
      const std::vector<FoundSector> found = FindAll(track, find);
      ASSERT_EQ(found.size(), planned.size());
      for (size_t i = 0; i < planned.size(); ++i) {
        const PlannedSector& want = planned[i];
        const Sector& s = disk.Sectors[i];
        const FoundSector& f = found[i];
        SCOPED_TRACE("sector " + std::to_string(want.number));
        EXPECT_EQ(f.Marks, want.marks);
        EXPECT_EQ(f.Encoding, encoding);
        EXPECT_FALSE(f.DataCut);
        if ((want.marks & kMarkNoId) != 0) {
          EXPECT_EQ(f.Number, 0);  // found by its data alone
        } else {
          EXPECT_EQ(f.Cylinder, 3);
          EXPECT_EQ(f.Head, 1);
          EXPECT_EQ(f.Number, want.number);
          EXPECT_EQ(f.SizeCode, want.size_code);
        }
        if ((want.marks & kMarkNoData) != 0) {
          EXPECT_EQ(f.DataMark, 0);
          continue;
        }
        EXPECT_EQ(f.DataMark, (want.marks & kMarkDeleted) != 0 ? 0xF8 : 0xFB);
        ASSERT_EQ(f.Present, s.Size);
        EXPECT_EQ(std::memcmp(track.Bytes + f.DataAt, s.Data, s.Size), 0);
      }
    }
    // Looking for the other encoding's marks finds nothing; Mixed finds all.
    FindOptions other = find;
    other.Encoding = encoding == TrackEncoding::Fm ? TrackEncoding::Mfm : TrackEncoding::Fm;
    EXPECT_TRUE(FindAll(w.View(), other).empty());
    other.Encoding = TrackEncoding::Mixed;
    EXPECT_EQ(FindAll(w.View(), other).size(), planned.size());
    // Without asking for data alone, the no-ID sector is written with an ID
    // and found as it was numbered.
    layout.DataWithoutId = false;
    find.DataWithoutId = false;
    const std::vector<FoundSector> with_ids = FindAll(Write(disk, layout).View(), find);
    ASSERT_EQ(with_ids.size(), planned.size());
    EXPECT_EQ(with_ids[6].Number, 7);
    EXPECT_EQ(with_ids[6].Marks, 0);
  }
}

// Cells read from any bit on: before the first sync the bytes are garbage,
// from it on the track is the one written.
TEST(TrackCodec, CellsFoundFromAnyAlignment) {
  const Disk disk = OneTrack({{1, 1, 0}, {2, 1, kMarkDeleted}});
  for (TrackEncoding encoding : {TrackEncoding::Fm, TrackEncoding::Mfm}) {
    TrackLayoutOptions layout;
    layout.Encoding = encoding;
    const WrittenTrack w = Write(disk, layout);
    Bytes cells(2 * w.bytes.size());
    EncodeCells(w.View(), encoding, CellOrder::MsbFirst, cells.data());
    for (unsigned skip : {1u, 5u, 11u}) {
      // Cells from cell number skip on, packed again from the high bit.
      const size_t count = CellCount(w.bytes.size()) - skip;
      Bytes shifted((count + 7) / 8);
      for (size_t i = 0; i < count; ++i) {
        const size_t from = i + skip;
        if ((cells[from >> 3] >> (7 - (from & 7))) & 1) shifted[i >> 3] |= 0x80 >> (i & 7);
      }
      DecodedTrack d;
      std::vector<size_t> ends;
      DecodeCells(shifted.data(), count, encoding, CellOrder::MsbFirst, &d, &ends);
      // Where the bytes end: from the first sync on, a whole byte of the
      // written track each.
      ASSERT_EQ(ends.size(), d.Bytes.size());
      for (size_t k = 1; k < ends.size(); ++k) EXPECT_GE(ends[k], ends[k - 1] + 1);
      const size_t last = ends.size() - 1;
      EXPECT_EQ((ends[last] + skip) % 16, 0u) << skip;
      EXPECT_EQ(ends[last] - ends[last - 1], 16u);
      FindOptions find;
      find.Encoding = encoding;
      const std::vector<FoundSector> found = FindAll(d.View(), find);
      ASSERT_EQ(found.size(), 2u) << skip;
      EXPECT_EQ(found[0].Number, 1);
      EXPECT_EQ(found[0].Marks, 0);
      EXPECT_EQ(found[1].Marks, kMarkDeleted);
      EXPECT_EQ(std::memcmp(d.Bytes.data() + found[1].DataAt, disk.Sectors[1].Data, 256), 0);
    }
  }
}

// What a controller makes of fields the track's end cuts, and of size codes.
TEST(TrackCodec, CutFieldsAndSizeCodes) {
  const Disk disk = OneTrack({{1, 1, 0}});
  TrackLayoutOptions layout;
  WrittenTrack w = Write(disk, layout);
  const std::vector<FoundSector> whole = FindAll(w.View(), FindOptions());
  ASSERT_EQ(whole.size(), 1u);
  const size_t data_at = whole[0].DataAt;
  struct Case {
    size_t length;
    uint8_t marks;
    size_t present;
    bool id_cut;
  } cases[] = {
      {data_at + 258, 0, 256, false},                      // the CRC's last byte ends the track
      {data_at + 257, kMarkCrcError, 256, false},          // the CRC cut
      {data_at + 100, kMarkCrcError, 100, false},          // the data cut
      {whole[0].MarkAt + 6, kMarkIdCrcError | kMarkNoData, 0, true},  // the ID cut
  };
  for (const Case& c : cases) {
    TrackBytes cut = w.View();
    cut.Length = c.length;
    const std::vector<FoundSector> found = FindAll(cut, FindOptions());
    ASSERT_EQ(found.size(), 1u) << c.length;
    EXPECT_EQ(found[0].Marks, c.marks) << c.length;
    EXPECT_EQ(found[0].IdCut, c.id_cut) << c.length;
    if (!c.id_cut) EXPECT_EQ(found[0].Present, c.present) << c.length;
    EXPECT_EQ(found[0].DataCut, c.marks == kMarkCrcError) << c.length;
  }
  // Size code 5 is 4096 bytes, or 256 as a WD1793 takes it (N & 3); a code
  // above 7 has no data field.
  FindOptions controller;
  controller.ControllerSizes = true;
  for (uint8_t code : {uint8_t{5}, uint8_t{9}}) {
    w.bytes[whole[0].MarkAt + 4] = code;
    const uint16_t crc = CrcCcitt(w.bytes.data() + whole[0].MarkAt, 5, CrcAfterMfmSync());
    w.bytes[whole[0].MarkAt + 5] = static_cast<uint8_t>(crc >> 8);
    w.bytes[whole[0].MarkAt + 6] = static_cast<uint8_t>(crc);
    const FoundSector plain = FindAll(w.View(), FindOptions()).at(0);
    const FoundSector wd = FindAll(w.View(), controller).at(0);
    EXPECT_EQ(wd.Size, 256u);
    EXPECT_EQ(wd.Marks, 0);
    EXPECT_EQ(plain.Size, code == 5 ? 4096u : 0u);
    EXPECT_EQ(plain.Marks, code == 5 ? kMarkCrcError : kMarkNoData);  // 4096 bytes run into gaps
  }
}

// The layout controllers format, shrunk to fit, the track longer only when
// the sectors need it.
TEST(TrackCodec, PlansGapsToFit) {
  std::vector<PlannedSector> sixteen, too_many;
  for (uint8_t r = 1; r <= 16; ++r) sixteen.push_back({r, 1, 0});
  for (uint8_t r = 1; r <= 20; ++r) too_many.push_back({r, 1, 0});
  struct Case {
    const char* name;
    std::vector<PlannedSector> sectors;
    TrackEncoding encoding;
    size_t length;
    bool index;
    size_t gap3;
    uint64_t planned;
  } cases[] = {
      {"16 x 256 MFM", sixteen, TrackEncoding::Mfm, 6250, true, 54, 6250},
      {"20 x 256 MFM", too_many, TrackEncoding::Mfm, 6250, false, 8, 6552},
      {"16 x 256 FM", sixteen, TrackEncoding::Fm, 3125, false, 4, 4704},
      {"no sectors", {}, TrackEncoding::Mfm, 6250, true, 0, 6250},
  };
  for (const Case& c : cases) {
    const Disk disk = OneTrack(c.sectors);
    TrackLayoutOptions layout;
    layout.Encoding = c.encoding;
    layout.Length = c.length;
    const WrittenTrack w = Write(disk, layout);
    EXPECT_EQ(w.plan.IndexMark, c.index) << c.name;
    EXPECT_EQ(w.plan.Gap3, c.gap3) << c.name;
    EXPECT_EQ(w.plan.Length, c.planned) << c.name;
    FindOptions find;
    find.Encoding = c.encoding;
    EXPECT_EQ(FindAll(w.View(), find).size(), c.sectors.size()) << c.name;
  }
}

}  // namespace
}  // namespace varnok
