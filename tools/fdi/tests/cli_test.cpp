// The commands end to end, through the same entry point as the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "fixtures/fdi_builder.h"
#include "formats/scl.h"
#include "host/disk_chunk.h"
#include "tools/fdi/demo_disk.h"
#include "tools/fdi/tests/tool_test_support.h"

namespace varnok::fdi {
namespace {

using test::Bytes;
using test::Contains;
using test::CliRun;
using test::Join;
using test::ReadBytes;
using test::RunFdi;
using test::TempFolder;
using test::WriteBytes;

// One sector as the core loads it: its track, its ID, its data.
struct CoreRow {
  // The positions matter to the code below: 0 and 1 are where the sector was found, 2 to 5 are
  // what its ID claims, and 4 is the sector number that SavedOrder sorts by. The two may disagree,
  // as on a copy-protected disk.
  std::vector<int> Place;  // cylinder, head of the track; C, H, R, N of the ID
  Bytes Data;
  // Marks such as a CRC error are not part of a row, so two images can compare equal here and
  // still differ in their flags; FdiRow is the one that carries those.
  bool operator==(const CoreRow& o) const { return Place == o.Place && Data == o.Data; }
};

// The sectors the core loads from an FDI image, in the order it gives them.
std::vector<CoreRow> CoreSectors(const Bytes& fdi) {
  MemoryStream chunk;
  // A failed load is reported but does not stop the helper, since it returns a value; the rows
  // then hold what the chunk had.
  EXPECT_EQ(LoadDiskChunk(fdi.data(), fdi.size(), chunk), FdiReadStatus::Ok);
  std::vector<CoreRow> rows;
  // The core's result is a serialized chunk, not a structure, so it is walked back into records
  // before it can be compared.
  const varnok::test::WalkedBody body =
      varnok::test::WalkDiskChunk(Bytes(chunk.Data(), chunk.Data() + chunk.Size()));
  for (const varnok::test::BodyRecord& r : body.Records) {
    rows.push_back(
        {{r.PhysCylinder, r.PhysHead, r.IdCylinder, r.IdHead, r.IdSector, r.IdSizeCode}, r.Data});
  }
  return rows;
}

// The flags byte of the sector numbered number on the track at the place.
int FlagsOf(const Bytes& fdi, uint16_t cylinder, uint16_t head, uint8_t number) {
  Disk disk;
  EXPECT_EQ(ReadFdi(fdi.data(), fdi.size(), FdiReadOptions(), &disk), FdiReadStatus::Ok);
  // The search goes by the track's place and the number in the ID, not by the cylinder the ID
  // claims.
  const Sector* s = FindSector(disk, cylinder, head, number);
  // A flags byte is 0 to 255, so -1 can't be taken for the flags of a sector that was found.
  return s != nullptr ? s->SourceFlags : -1;
}

// One sector as the FDI format reads it: its track, its ID, flags and data.
struct FdiRow {
  std::vector<int> Place;  // cylinder, head of the track; C, H, R, N, flags
  Bytes Data;
  bool operator==(const FdiRow& o) const { return Place == o.Place && Data == o.Data; }
};

// Reads with the format's own reader, where CoreSectors uses the core's loader, so the two can be
// compared on one image. The cylinder count is handed out only when a pointer is given, because a
// count larger than the filled tracks does not show in the rows.
std::vector<FdiRow> FdiSectors(const Bytes& fdi, uint16_t* cylinders = nullptr) {
  Disk disk;
  EXPECT_EQ(ReadFdi(fdi.data(), fdi.size(), FdiReadOptions(), &disk), FdiReadStatus::Ok);
  if (cylinders != nullptr) *cylinders = disk.Cylinders;
  std::vector<FdiRow> rows;
  for (const Track& t : disk.Tracks) {
    // A track owns a run of the one sector list, from First on for Count sectors. A sector
    // therefore belongs to a track by its position, whatever its ID says.
    for (size_t i = t.First; i < t.First + t.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      // Flags come last, at position 6, and the number is at 4 as in CoreRow; the tests below use
      // those positions directly. The data are copied, so the rows do not depend on the disk after
      // it is gone.
      rows.push_back({{t.Cylinder, t.Head, s.Cylinder, s.Head, s.Number, s.SizeCode, s.SourceFlags},
                      Bytes(s.Data, s.Data + s.Size)});
    }
  }
  return rows;
}

// What a save and load through the plug-in keeps of the rows: every one, on
// its track, tracks in order, sorted by number within each, ties as they were.
std::vector<CoreRow> SavedOrder(std::vector<CoreRow> rows) {
  // The key is cylinder, head and sector number. The cylinder, head and size in the ID are left
  // out of it, and the stable sort keeps two sectors with the same number in their old order. A
  // track in the order 1,9,2,10 comes out as 1,2,9,10.
  std::stable_sort(rows.begin(), rows.end(), [](const CoreRow& a, const CoreRow& b) {
    return std::make_tuple(a.Place[0], a.Place[1], a.Place[4]) <
           std::make_tuple(b.Place[0], b.Place[1], b.Place[4]);
  });
  return rows;
}

// The FDI of an 80 x 2 TR-DOS disk in TRD layout as other tools write it:
// optionally with side 1's IDs saying head 0 and the sectors of every track
// in the interleaved order 1,9,2,10,...
varnok::test::FdiImageDesc FdiOfTrd(const Bytes& trd, bool side1_says_head0, bool interleaved) {
  varnok::test::FdiImageDesc desc;
  desc.Cylinders = 80;
  desc.Heads = 2;
  for (unsigned c = 0; c < 80; ++c) {
    for (unsigned h = 0; h < 2; ++h) {
      varnok::test::FdiTrackDesc track;
      for (unsigned i = 0; i < 16; ++i) {
        // Even places take 1 to 8 and odd places take 9 to 16: i = 0, 1, 2, 3 give 1, 9, 2, 10,
        // and i = 15 gives 16. Without interleaving place i simply holds number i + 1.
        const unsigned r = interleaved ? (i % 2 == 0 ? i / 2 + 1 : i / 2 + 9) : i + 1;
        varnok::test::FdiSectorDesc sector;
        sector.Cylinder = static_cast<uint8_t>(c);
        // This changes what the ID says and nothing else: the sector still goes on the track of
        // side h, with that side's data.
        sector.Head = static_cast<uint8_t>(side1_says_head0 ? 0 : h);
        sector.Sector = static_cast<uint8_t>(r);
        sector.SizeCode = 1;
        // Bit n of the flags says that the CRC is right for size code n, so a good 256-byte
        // sector, code 1, has 0x02.
        sector.Flags = 0x02;
        // The data are picked by the number r and not by the place i, so interleaving moves a
        // sector on its track without changing what it holds. Cylinder 3, side 1, sector 3 starts
        // at ((3 * 2 + 1) * 16 + 2) * 256 = 29,184.
        const auto at = static_cast<ptrdiff_t>(((c * 2 + h) * 16 + r - 1) * 256);
        sector.Data.assign(trd.begin() + at, trd.begin() + at + 256);
        track.Sectors.push_back(std::move(sector));
      }
      // Tracks are added with both sides of a cylinder together, so the track of cylinder c and
      // side h is Tracks[c * 2 + h]. A test below relies on this to reach one track.
      desc.Tracks.push_back(std::move(track));
    }
  }
  return desc;
}

TEST(CliInfo, EyeAcheTextAndJson) {
  FDI_SAMPLE_OR_SKIP(path, "EyeAche.trd");
  CliRun run = RunFdi({"info", path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "TRD, 655,360 bytes")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0:0-79:1        16 x 256, sectors 1-16")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "disk type       0x16 (80 cylinders, 2 sides)")) << run.Out;
  // The numbers agree with each other: the first free place is 10 * 16 + 8 = 168 sectors into the
  // disk, and 2,560 - 168 = 2,392 remain free.
  EXPECT_TRUE(Contains(run.Out, "2,392 sectors, first free track 10 sector 8")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0  EYEACHE-.B    35,916  35,916     141     1      0")) << run.Out;
  // Files lie one after another. The first takes 141 sectors from track 1 sector 0, that is from
  // 16, and ends before 157, which is track 9 sector 13. Its 2,568 bytes need 11 sectors, since
  // ten hold 2,560.
  EXPECT_TRUE(Contains(run.Out, "1  boot.B         2,568   2,568      11     9     13")) << run.Out;

  run = RunFdi({"info", "--json", path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(
      Contains(run.Out, "\"free_sectors\":2392,\"first_free_track\":10,\"first_free_sector\":8"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out,
                       "{\"file\":\"EYEACHE-.B\",\"name\":\"EYEACHE-\",\"type\":\"B\","
                       "\"start\":35916,\"length\":35916,\"sectors\":141,"
                       "\"first_track\":1,\"first_sector\":0,\"deleted\":false,"
                       "\"kind\":\"basic\",\"autostart\":1,"))
      << run.Out;
  // The image's checksums, and each file's over its length's bytes.
  EXPECT_TRUE(Contains(run.Out, "\"file_size\":655360,\"crc32\":\"d161dab1\","
                                "\"md5\":\"5e6a6b9dc6b63e054fd03dc611ae08b0\","
                                "\"sha1\":\"bf58c0bb43de62111606ba846f588eb2e2ea3fbc\""))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\"length\":2568,\"sectors\":11,\"first_track\":9,"
                                "\"first_sector\":13,\"deleted\":false,\"kind\":\"basic\","
                                "\"autostart\":1,\"crc32\":\"4d3b0af4\""))
      << run.Out;
  // The same byte that the text shows as 0x16 is a plain number here: 22.
  EXPECT_TRUE(Contains(run.Out, "\"disk_type\":22")) << run.Out;
  EXPECT_EQ(run.Out.back(), '\n');
}

TEST(CliInfo, Voron1) {
  FDI_SAMPLE_OR_SKIP(path, "VORON1.FDI");
  CliRun run = RunFdi({"info", path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "81 cylinders, 2 heads, 162 tracks")) << run.Out;
  // Code page 866 decoded for the terminal too: "черный ворон".
  EXPECT_TRUE(Contains(run.Out,
                       "description     \"\xD1\x87\xD0\xB5\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB9 "
                       "\xD0\xB2\xD0\xBE\xD1\x80\xD0\xBE\xD0\xBD disk 1 of 2 fdi image"))
      << run.Out;
  // The plug-in's verdict has its own line, because it can differ from that of the format.
  EXPECT_TRUE(Contains(run.Out, "plug-in         loads it")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0:0             1 x 1,024, sector 9")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "5 x 1,024, sectors 192-196")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "probably a CRC error")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "not a TR-DOS disk")) << run.Out;

  run = RunFdi({"info", "--json", path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The description in code page 866, decoded: "черный ворон".
  EXPECT_TRUE(Contains(run.Out,
                       "\"description\":\"\xD1\x87\xD0\xB5\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB9 "
                       "\xD0\xB2\xD0\xBE\xD1\x80\xD0\xBE\xD0\xBD disk 1 of 2"))
      << run.Out.substr(0, 300);
  EXPECT_TRUE(Contains(run.Out, "\"trdos\":null"));
}

TEST(CliInfo, FilesThatAreNoImage) {
  const std::string dir = TempFolder();
  const std::string garbage = Join(dir, "garbage.bin");
  WriteBytes(garbage, Bytes(1000, 0x5A));
  CliRun run = RunFdi({"info", garbage});
  // The file could be read and is no image, which is status 1; below, a file that cannot be opened
  // at all is status 2.
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, garbage + ": not an FDI, TRD, SCL, TD0, UDI or HFE image")) << run.Err;

  run = RunFdi({"info", Join(dir, "missing.fdi")});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "missing.fdi: ")) << run.Err;
}

TEST(CliConvert, TrdToFdiToTrdIsIdentical) {
  FDI_SAMPLE_OR_SKIP(path, "EyeAche.trd");
  const std::string dir = TempFolder();
  const std::string fdi = Join(dir, "eye.fdi"), trd = Join(dir, "eye.trd");
  CliRun run = RunFdi({"convert", path, fdi});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // A 14-byte header, then for each of 160 tracks 7 bytes and 16 sector entries of 7, then the
  // data: 14 + 160 * 119 + 655,360 = 674,414.
  EXPECT_EQ(ReadBytes(fdi).size(), 674414u);  // the plug-in's regular 80 x 2 FDI
  run = RunFdi({"convert", fdi, trd});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadBytes(trd), ReadBytes(path));
}

TEST(CliConvert, GeneratedDisksOfEveryGeometryRoundTrip) {
  const std::string dir = TempFolder();
  const struct {
    const char* cylinders;
    const char* sides;
    size_t trd_size;
  } rows[] = {{"80", "2", 655360}, {"40", "2", 327680}, {"80", "1", 327680}, {"40", "1", 163840}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.cylinders) + "x" + row.sides);
    const std::string blank = Join(dir, "blank.trd"), fdi = Join(dir, "disk.fdi"),
                      back = Join(dir, "back.trd");
    // new and convert refuse an output that exists, so the second row would fail on the first
    // row's files.
    for (const std::string& f : {blank, fdi, back}) test::fs::remove(f);  // the last row's
    ASSERT_EQ(RunFdi({"new", blank, "--cylinders", row.cylinders, "--sides", row.sides}).Status, 0);
    // Something on the disk beyond the system track, to be carried through.
    Bytes trd = ReadBytes(blank);
    // The size must be known to be right before the loop below writes into the bytes up to the
    // end.
    ASSERT_EQ(trd.size(), row.trd_size);
    // Starting at 4096 leaves the catalogue and the system sector of track 0 intact. A step of 97
    // is less than a sector, so each later sector gets two or three bytes, and the value follows
    // the position, so that a sector put in the wrong place shows in the comparison.
    for (size_t i = 4096; i < trd.size(); i += 97) trd[i] = static_cast<uint8_t>(i >> 4);
    WriteBytes(blank, trd);
    CliRun run = RunFdi({"convert", blank, fdi});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = RunFdi({"convert", fdi, back});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(back), trd);
  }
}

// The demo disk in TRD layout, with bytes of its own on every track of side 1
// beyond the files, so that a sector put on the wrong side shows.
Bytes DemoTrdWithSide1Data(const std::string& dir) {
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "demo.trd");
  WriteBytes(scl, DemoScl());
  EXPECT_EQ(RunFdi({"convert", scl, trd, "--label", "DEMO"}).Status, 0);
  Bytes disk = ReadBytes(trd);
  // In TRD order the odd tracks are side 1. Track 1 is passed over because it holds file data; the
  // demo's files end on track 2, so from 3 on the space is free and the catalogue stays true.
  for (size_t track = 3; track < 160; track += 2) {
    for (size_t i = 0; i < 4096; i += 61) disk[track * 4096 + i] = static_cast<uint8_t>(track + i);
  }
  return disk;
}

TEST(CliConvert, TrdosFdiIsReadByTrackWhateverItsIdsSay) {
  const std::string dir = TempFolder();
  const Bytes trd = DemoTrdWithSide1Data(dir);
  const struct {
    const char* name;
    bool side1_says_head0, interleaved;
    bool other_cylinder;  // one sector's ID names cylinder 9 on cylinder 3
  } rows[] = {
      {"IDs name their tracks", false, false, false},
      {"side 1 says head 0", true, false, false},
      {"interleaved 1,9,2,10,...", false, true, false},
      {"side 1 says head 0, interleaved", true, true, false},
      {"an ID names another cylinder", true, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    varnok::test::FdiImageDesc desc = FdiOfTrd(trd, row.side1_says_head0, row.interleaved);
    // Tracks[7] is cylinder 3 side 1, from 3 * 2 + 1. Its fifth sector in interleaved order is
    // number 3, from 4 / 2 + 1, and that is the place the refusal below names.
    if (row.other_cylinder) desc.Tracks[7].Sectors[4].Cylinder = 9;
    const std::string fdi = Join(dir, "disk.fdi"), back = Join(dir, "back.trd"),
                      scl = Join(dir, "back.scl"), normal = Join(dir, "normal.fdi"),
                      normal_trd = Join(dir, "normal.trd");
    // These outputs would be refused as existing. The input itself is not in the list because the
    // test writes it directly and not through the tool.
    for (const std::string& f : {back, scl, normal, normal_trd})
      test::fs::remove(f);  // the last row's
    WriteBytes(fdi, varnok::test::BuildFdi(desc));

    CliRun run = RunFdi({"info", fdi});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "TR-DOS disk\n  label           \"DEMO    \"")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "0  demo.B           168     168       1     1      0"))
        << run.Out;
    EXPECT_FALSE(Contains(run.Out, "not a TR-DOS disk")) << run.Out;
    // IDs that say head 0 on side 1, or another order, must not be taken for damage: the disk is
    // read by its tracks.
    EXPECT_FALSE(Contains(run.Out, "TR-DOS problems")) << run.Out;

    run = RunFdi({"convert", fdi, back});
    // A TRD holds no IDs, so an ID that names another cylinder is lost and the user must agree.
    // IDs with the wrong head, in the rows before, are converted without asking.
    if (row.other_cylinder) {
      EXPECT_EQ(run.Status, 1);
      EXPECT_TRUE(Contains(run.Err,
                           "1 sector whose ID names another cylinder would lose that ID (first: "
                           "cylinder 3 head 1 sector 3)"))
          << run.Err;
      // This run has no --force, so it also shows that the refused one before it left no output
      // behind.
      run = RunFdi({"convert", fdi, back, "--lossy"});
    }
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(back), trd);

    // The files, and only they, go to SCL: side 1's extra bytes are left out.
    run = RunFdi({"convert", fdi, scl, "--lossy"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The archive must equal the generator's bytes although it went through a TRD and an FDI with
    // strange IDs: the files kept their order, their lengths and their data.
    EXPECT_EQ(ReadBytes(scl), DemoScl());

    // What the plug-in saves keeps every sector with its ID on its track.
    ASSERT_EQ(RunFdi({"normalize", fdi, normal}).Status, 0);
    const Bytes fdi_bytes = ReadBytes(fdi);
    // Both sides are read by the core's loader. The expected list is the input's sectors sorted
    // within their tracks, so a sector lost, moved to the track its ID names or given a new ID
    // would show.
    EXPECT_TRUE(CoreSectors(ReadBytes(normal)) == SavedOrder(CoreSectors(fdi_bytes)));
    // normalize keeps the odd ID of the last row, so the step to TRD still has something to lose
    // there and needs --lossy.
    ASSERT_EQ(RunFdi({"convert", normal, normal_trd, "--lossy"}).Status, 0);
    EXPECT_EQ(ReadBytes(normal_trd), trd);
  }
}

TEST(CliConvert, ShortAndLongTrdsAreWholeDisks) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), full = Join(dir, "full.trd");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, full}).Status, 0);
  const Bytes disk = ReadBytes(full);
  Bytes longer = disk;
  // Four tracks of 4096 bytes are two cylinders, which makes 82. The bytes are nearly all
  // different from zero, so that dropping the extra tracks could not pass unnoticed.
  for (size_t i = 0; i < 4 * 4096; ++i) longer.push_back(static_cast<uint8_t>(i * 13 + 1));
  const struct {
    const char* name;
    Bytes trd;
    Bytes whole;  // the disk it stands for
    const char* cylinders;
  } rows[] = {
      // The demo's files end at track 2 sector 14: logical sector 46.
      {"cut at the first free sector", Bytes(disk.begin(), disk.begin() + 46 * 256), disk,
       "80 cylinders, 2 heads, 160 tracks"},
      {"the whole disk", disk, disk, "80 cylinders, 2 heads, 160 tracks"},
      {"four tracks more", longer, longer, "82 cylinders, 2 heads, 164 tracks"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string trd = Join(dir, "in.trd"), fdi = Join(dir, "out.fdi"),
                      direct = Join(dir, "direct.trd"), back = Join(dir, "back.trd");
    for (const std::string& f : {fdi, direct, back}) test::fs::remove(f);  // the last row's
    WriteBytes(trd, row.trd);
    CliRun run = RunFdi({"check", trd});
    EXPECT_EQ(run.Status, 0) << run.Out;
    run = RunFdi({"info", trd});
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_TRUE(Contains(run.Out, row.cylinders)) << run.Out;
    run = RunFdi({"convert", trd, direct});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Even TRD to TRD is no plain copy: the short input of 46 * 256 = 11,776 bytes comes out as
    // the full 655,360.
    EXPECT_EQ(ReadBytes(direct), row.whole);
    run = RunFdi({"convert", trd, fdi});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = RunFdi({"convert", fdi, back});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(back), row.whole);
  }

  // Not a whole number of sectors: no TRD, even when forced.
  const std::string odd = Join(dir, "odd.trd");
  // 46 * 256 + 100 = 11,876 bytes, the size in the message below. The 100 bytes over are part of a
  // sector, which is what makes this short file bad where the one cut at a sector's edge is good.
  WriteBytes(odd, Bytes(disk.begin(), disk.begin() + 46 * 256 + 100));
  for (const std::string& to : {"x.fdi", "x.trd", "x.scl"}) {
    CliRun run = RunFdi({"convert", odd, Join(dir, to), "--lossy"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(
        run.Err, odd + ": not a TRD image: size 11,876 is not a whole number of 256-byte sectors"))
        << run.Err;
    // A refusal must not leave an empty or partial file under the output's name.
    EXPECT_FALSE(test::fs::exists(Join(dir, to)));
  }
}

TEST(CliConvert, SclToTrdListsTheFiles) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "demo.trd"),
                    again = Join(dir, "again.scl");
  WriteBytes(scl, DemoScl());
  CliRun run = RunFdi({"convert", scl, trd, "--label", "DEMO"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  run = RunFdi({"info", trd});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "label           \"DEMO    \"")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0  demo.B           168     168       1     1      0")) << run.Out;
  // 6,912 bytes are exactly 27 sectors. They start at track 1 sector 1, or 17, so the next file
  // starts at 17 + 27 = 44, which is track 2 sector 12; its 301 bytes need 2 sectors.
  EXPECT_TRUE(Contains(run.Out, "1  pattern.C     16,384   6,912      27     1      1")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "2  notes.C       32,768     301       2     2     12")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "TR-DOS problems")) << run.Out;
  // And back: the same archive, byte for byte.
  run = RunFdi({"convert", trd, again});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The label set above is lost on the way, as an archive has no place for it, and so the bytes
  // can be the same.
  EXPECT_EQ(ReadBytes(again), ReadBytes(scl));
}

TEST(CliConvert, LossyConversionsAreRefusedWithoutLossy) {
  FDI_SAMPLE_OR_SKIP(voron, "VORON1.FDI");
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "voron.trd");
  CliRun run = RunFdi({"convert", voron, trd});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(
      run.Err,
      "cannot keep everything: 691 sectors of a size other than 256 bytes would be left out"))
      << run.Err;
  EXPECT_TRUE(Contains(run.Err, "--lossy")) << run.Err;
  // Without --lossy the refusal comes before an output is made, and the run below can use the same
  // name without --force.
  EXPECT_FALSE(test::fs::exists(trd));

  run = RunFdi({"convert", voron, trd, "--lossy"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The result has the standard 80 cylinders and 2 sides although the source has 81 cylinders:
  // --lossy accepts that loss too.
  EXPECT_EQ(ReadBytes(trd).size(), 80u * 2 * 4096);

  // No catalogue to take files from: refused even with --lossy.
  run = RunFdi({"convert", voron, Join(dir, "voron.scl"), "--lossy"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "no TR-DOS system sector")) << run.Err;
}

// An SCL archive keeps every file: deleted entries and bytes in free space
// are said as warnings. A disk whose files no archive can hold is refused,
// --lossy or not: the tool writes no image it cannot read back.
TEST(CliConvert, SclExportKeepsTheFilesAndRefusesWhatItCannotReadBack) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "demo.trd"),
                    out = Join(dir, "out.scl");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, trd}).Status, 0);
  Bytes disk = ReadBytes(trd);
  // Entries are 16 bytes long, so byte 16 is the first character of the second name, and the value
  // 1 there marks the file as deleted. Its sectors stay as they were.
  disk[16] = 0x01;              // delete the second file
  disk[100 * 4096 + 7] = 0x42;  // a byte in the free space
  WriteBytes(trd, disk);
  CliRun run = RunFdi({"convert", trd, out});
  // Losing these bytes is no error and needs no --lossy, as they belong to no file.
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "warning: " + out +
                                    ": 1 deleted catalogue entry left out (an archive keeps the "
                                    "files)"))
      << run.Err;
  // The deleted file's 27 sectors belong to no file any more, and the byte written on track 100
  // makes one more: 28.
  EXPECT_TRUE(Contains(run.Err, "28 sectors of data outside the files (free space) left out"))
      << run.Err;
  EXPECT_EQ(RunFdi({"check", out}).Status, 0);
  run = RunFdi({"ls", out});
  // Three files less the deleted one.
  EXPECT_TRUE(Contains(run.Out, "2 files")) << run.Out;

  // A file past the end of the disk.
  disk = ReadBytes(trd);
  // The last byte of an entry is the track where the file starts. The disk's tracks end at 159, so
  // 200 points outside it.
  disk[16 * 2 + 15] = 200;  // the third file's track
  const std::string past = Join(dir, "past.trd");
  WriteBytes(past, disk);
  // The empty string stands for no option and must not be passed on as an argument of its own.
  for (const char* lossy : {"", "--lossy"}) {
    SCOPED_TRACE(lossy);
    std::vector<std::string> args = {"convert", past, Join(dir, "past.scl")};
    if (*lossy != '\0') args.push_back(lossy);
    run = RunFdi(args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "cannot be written as SCL")) << run.Err;
    EXPECT_FALSE(test::fs::exists(test::U8(Join(dir, "past.scl"))));
  }
}

TEST(CliConvert, OutputThatIsTheInputIsRefused) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "disk.trd");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  const Bytes before = ReadBytes(trd);
  // The second name reaches the same file by way of a "." folder, so comparing the two names as
  // text would not be enough to protect the input.
  for (const std::string& out : {trd, Join(Join(dir, "."), "disk.trd")}) {
    CliRun run = RunFdi({"convert", trd, out, "--force"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, "is the input file")) << run.Err;
    run = RunFdi({"normalize", trd, out});
    EXPECT_EQ(run.Status, 2);
  }
  // Four refused runs, two with --force, and the input still has the bytes it had.
  EXPECT_EQ(ReadBytes(trd), before);
}

TEST(CliConvert, UsageErrors) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "disk.trd");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  // The extension .img belongs to no format, so the tool cannot tell what to write and asks for
  // --to. The same output is accepted a few lines below once --to is given.
  CliRun run = RunFdi({"convert", trd, Join(dir, "disk.img")});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "give --to")) << run.Err;
  EXPECT_EQ(RunFdi({"convert", trd, Join(dir, "disk.img"), "--to", "fdi"}).Status, 0);
  EXPECT_EQ(RunFdi({"convert", trd, Join(dir, "x.fdi"), "--to", "dsk"}).Status, 2);
  EXPECT_EQ(RunFdi({"convert", trd}).Status, 2);
  // A number that is well formed but no TR-DOS geometry is a wrong command line, not a disk that
  // cannot be made.
  EXPECT_EQ(RunFdi({"new", Join(dir, "x.trd"), "--cylinders", "60"}).Status, 2);
  run = RunFdi({"new", Join(dir, "x.trd"), "--label", "TOO LONG A LABEL"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "at most 8 characters")) << run.Err;
  // No command at all is an error with status 2, while asking for help is a success.
  EXPECT_EQ(RunFdi({}).Status, 2);
  run = RunFdi({"--help"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(Contains(run.Out, "normalize")) << run.Out;
  run = RunFdi({"--version"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out.rfind("fdi ", 0), 0u) << run.Out;
}

TEST(CliNormalize, Voron1KeepsEverySectorOnItsTrack) {
  FDI_SAMPLE_OR_SKIP(voron, "VORON1.FDI");
  const std::string dir = TempFolder();
  const std::string once = Join(dir, "once.fdi"), twice = Join(dir, "twice.fdi"),
                    converted = Join(dir, "converted.fdi");
  CliRun run = RunFdi({"normalize", voron, once});
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(RunFdi({"normalize", once, twice}).Status, 0);
  // Normalizing twice gives the same bytes: what the plug-in saves and loads again does not change
  // any further.
  EXPECT_EQ(ReadBytes(twice), ReadBytes(once));
  // convert goes by the FDI format, not by the plug-in's save: every sector
  // stays as and where it was, in its order and with its CRC error.
  ASSERT_EQ(RunFdi({"convert", voron, converted}).Status, 0);
  EXPECT_TRUE(CoreSectors(ReadBytes(converted)) == CoreSectors(ReadBytes(voron)));
  EXPECT_EQ(FlagsOf(ReadBytes(converted), 59, 1, 192), 0x00);
  // The sector has size code 3, so its bit is 0x08. The save sets it and marks as good a sector
  // whose CRC error convert kept as 0x00.
  EXPECT_EQ(FlagsOf(ReadBytes(once), 59, 1, 192), 0x08);

  // All 1,011 sectors, each with its own ID on its own track, sorted by
  // number: the sector of 59:1 whose ID says cylinder 55 stays on 59:1.
  const std::vector<CoreRow> original = CoreSectors(ReadBytes(voron));
  const std::vector<CoreRow> normal = CoreSectors(ReadBytes(once));
  // The count must be right first; otherwise two lists that are short in the same way would
  // compare equal.
  ASSERT_EQ(original.size(), 1011u);
  EXPECT_EQ(normal.size(), 1011u);
  EXPECT_TRUE(normal == SavedOrder(original));
  // The six numbers read: found on cylinder 59 head 1, with an ID of cylinder 55, head 1, number
  // 192, size code 3. Exactly one such sector shows that it was neither moved to 55:1 nor doubled.
  EXPECT_EQ(std::count_if(
                normal.begin(), normal.end(),
                [](const CoreRow& r) { return r.Place == std::vector<int>{59, 1, 55, 1, 192, 3}; }),
            1);
  run = RunFdi({"info", once});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The description text is kept, as convert keeps it.
  EXPECT_TRUE(Contains(run.Out, "disk 1 of 2 fdi image by PGC/BDA 09.1998\"")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "plug-in         loads it: 1,011 sectors")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0:1             16 x 256, sectors 1-16\n")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "59:1: sector 192 says cylinder 55 head 1")) << run.Out;

  const std::string trd = Join(dir, "disk.trd");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  // normalize passes the file through the plug-in, which takes no TRD, so a good TRD is still
  // refused here; convert is the way from TRD to FDI.
  run = RunFdi({"normalize", trd, Join(dir, "disk.fdi")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "the plug-in does not load it")) << run.Err;
}

TEST(CliConvert, FdiToFdiKeepsWriteProtectionNormalizeDoesNot) {
  const std::string dir = TempFolder();
  const std::string in = Join(dir, "in.fdi"), converted = Join(dir, "converted.fdi"),
                    normal = Join(dir, "normal.fdi");
  ASSERT_EQ(RunFdi({"new", in, "--cylinders", "40"}).Status, 0);
  Bytes fdi = ReadBytes(in);
  // The byte right after the three letters of the signature is the write protection.
  fdi[3] = 1;
  WriteBytes(in, fdi);
  ASSERT_EQ(RunFdi({"convert", in, converted}).Status, 0);
  ASSERT_EQ(RunFdi({"normalize", in, normal}).Status, 0);
  // convert gives back the input byte for byte, protection included, because the image already has
  // the layout the writer uses.
  EXPECT_EQ(ReadBytes(converted), fdi);
  fdi[3] = 0;  // the host's convention: the reader and the writer use different bytes
  EXPECT_EQ(ReadBytes(normal), fdi);
}

// convert is the FDI format's reader into its writer: it keeps what the
// plug-in's save does not (the order, the marks, sizes of code 4 and 5 as
// other programs read them, the cylinder count).
TEST(CliConvert, FdiToFdiKeepsWhatTheFormatHolds) {
  varnok::test::FdiImageDesc desc;
  desc.Cylinders = 2;
  desc.Heads = 1;
  // The tracks must exist before the loop below adds sectors to them by index.
  desc.Tracks.resize(2);
  const struct {
    uint8_t track, r, n, flags;
    size_t size;
  } sectors[] = {
      {0, 3, 1, 0x02, 256},  {0, 1, 1, 0x02, 256},  {0, 2, 1, 0x02, 256},  // rotated order
      {1, 1, 1, 0x00, 256},                                                // CRC error
      {1, 2, 1, 0x82, 256},  {1, 3, 1, 0x42, 256},                         // deleted, no data
      {1, 4, 4, 0x10, 2048}, {1, 5, 5, 0x20, 4096},                        // codes 4 and 5
  };
  for (const auto& x : sectors) {
    varnok::test::FdiSectorDesc sector;
    sector.Cylinder = x.track;
    sector.Sector = x.r;
    sector.SizeCode = x.n;
    sector.Flags = x.flags;
    // The seed differs from sector to sector here (track 0 number 3 has 93, track 1 number 1 has
    // 32), so data that went to the wrong sector would show.
    sector.Data = varnok::test::PatternData(x.size, x.r * 31u + x.track);
    desc.Tracks[x.track].Sectors.push_back(sector);
  }
  const std::string dir = TempFolder();
  const std::string in = Join(dir, "in.fdi"), out = Join(dir, "out.fdi"),
                    normal = Join(dir, "normal.fdi");
  const Bytes image = varnok::test::BuildFdi(desc);
  WriteBytes(in, image);
  const CliRun run = RunFdi({"convert", in, out});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(run.Err.empty()) << run.Err;
  uint16_t cylinders = 0;
  // The comparison covers the order of the sectors, their flags and their data. The cylinder count
  // is fetched apart, since added empty tracks would not change the rows.
  EXPECT_TRUE(FdiSectors(ReadBytes(out), &cylinders) == FdiSectors(image));
  EXPECT_EQ(cylinders, 2);

  // The plug-in's save, for comparison: 40 cylinders, numbers sorted, every
  // sector "CRC good", and code 5 left out.
  ASSERT_EQ(RunFdi({"normalize", in, normal}).Status, 0);
  const std::vector<FdiRow> saved = FdiSectors(ReadBytes(normal), &cylinders);
  EXPECT_EQ(cylinders, 40);
  // Eight sectors went in and the one of size code 5 is missing. The size is asserted because the
  // next lines index into the list.
  ASSERT_EQ(saved.size(), 7u);
  // Track 0 began with number 3 in the input and begins with 1 after the sort.
  EXPECT_EQ(saved[0].Place[4], 1);
  // Three sectors are on track 0, so index 3 is number 1 of track 1: its flags were 0x00, a CRC
  // error, and are now 0x02.
  EXPECT_EQ(saved[3].Place[6], 0x02);
}

TEST(CliConvert, ContentDecidesTheFormatAndTheNameIsNoted) {
  FDI_SAMPLE_OR_SKIP(path, "EyeAche.trd");
  const std::string dir = TempFolder();
  const std::string named_fdi = Join(dir, "eye.fdi"), back = Join(dir, "back.trd");
  // The bytes are an unchanged TRD; the name alone says FDI.
  WriteBytes(named_fdi, ReadBytes(path));

  CliRun run = RunFdi({"info", named_fdi});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "format          TRD, 655,360 bytes (the name says FDI)\n"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0  EYEACHE-.B")) << run.Out;
  run = RunFdi({"info", "--json", named_fdi});
  EXPECT_TRUE(Contains(run.Out, "\"format\":\"TRD\",\"named_as\":\"FDI\",")) << run.Out;

  run = RunFdi({"check", named_fdi});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Contains(run.Out, named_fdi + ": TRD image (the name says FDI)\n")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "1 good, 0 bad")) << run.Out;

  run = RunFdi({"convert", named_fdi, back});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The conversion goes by the bytes and works, and the note about the name goes to stderr with
  // status 0.
  EXPECT_TRUE(Contains(run.Err, named_fdi + ": read as TRD, though the name says FDI")) << run.Err;
  EXPECT_EQ(ReadBytes(back), ReadBytes(path));
}

// Judged by the FDI format as other programs read it; info says beside it
// what the plug-in does.
TEST(CliCheck, FdiVerdictFollowsTheFormat) {
  varnok::test::FdiImageDesc desc = varnok::test::RegularDisk(1, 1, 3, 1);
  // The rows change this one sector through the reference. It is the last in the file, so giving
  // it fewer bytes than its size code promises makes the image end too early.
  varnok::test::FdiSectorDesc& last = desc.Tracks[0].Sectors.back();
  const std::string dir = TempFolder();
  const struct {
    const char* name;
    uint8_t size_code, flags;
    size_t data;      // bytes of the last sector, which end the file
    const char* bad;  // nullptr: good
    // The two verdicts cross over. With code 4 the 2,048 bytes are there and the format is
    // satisfied, yet the plug-in refuses. Code 5 promises 4,096 bytes and has 256, so the format
    // calls it bad, while the plug-in leaves that sector out and loads the other two.
    const char* plugin;
  } rows[] = {
      {"code4.fdi", 4, 0x10, 2048, nullptr, "refuses it: a sector's data lies outside the image"},
      {"code5.fdi", 5, 0x20, 256, "a sector's data lies outside the image", "loads it: 2 sectors"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    last.SizeCode = row.size_code;
    last.Flags = row.flags;
    last.Data = varnok::test::PatternData(row.data, 5);
    const std::string path = Join(dir, row.name);
    WriteBytes(path, varnok::test::BuildFdi(desc));
    const int status = row.bad == nullptr ? 0 : 1;
    const CliRun check = RunFdi({"check", path});
    EXPECT_EQ(check.Status, status) << check.Out;
    if (row.bad != nullptr) EXPECT_TRUE(Contains(check.Out, row.bad)) << check.Out;
    const CliRun info = RunFdi({"info", path});
    // The status follows the format and agrees with check; what the plug-in does is told but does
    // not change it.
    EXPECT_EQ(info.Status, status) << info.Out;
    EXPECT_TRUE(Contains(info.Out, std::string("plug-in         ") + row.plugin)) << info.Out;
  }
}

// An archive whose files no TR-DOS disk can hold cannot be converted even
// with --force; check calls it bad, as info does.
TEST(CliCheck, SclWhoseFilesDoNotFitIsBad) {
  const Bytes sector(256, 0x41);
  std::vector<TrdosFile> files;
  // One file more than the 128 a catalogue holds. At one sector each they would easily fit by
  // size, so the count is the one thing wrong.
  for (int i = 0; i < 129; ++i) {
    TrdosFile f;
    f.Entry.Name[0] = static_cast<uint8_t>('a' + i % 26);
    f.Entry.Sectors = 1;
    // The entries point at one shared sector and do not own it, so it must live until the archive
    // is written.
    f.Data = sector.data();
    files.push_back(f);
  }
  MemoryStream scl;
  // The archive format itself has room for this many files, so the file is well formed and fails
  // only when judged as something to put on a disk.
  WriteSclArchive(files, scl);
  const std::string dir = TempFolder();
  const std::string path = Join(dir, "many.scl");
  WriteBytes(path, Bytes(scl.Data(), scl.Data() + scl.Size()));
  const char* says = "the catalogue is full (128 files)";
  CliRun run = RunFdi({"check", path});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, std::string("bad SCL image: ") + says)) << run.Out;
  run = RunFdi({"info", path});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, std::string("check           bad: ") + says)) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "archive         129 files, 129 sectors")) << run.Out;
  run = RunFdi({"convert", path, Join(dir, "many.trd"), "--lossy"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, says)) << run.Err;
}

TEST(CliNew, BlankDisksInEveryFormat) {
  const std::string dir = TempFolder();
  const struct {
    const char* name;
    std::vector<std::string> options;
    // An FDI is header, track and sector entries and data: 14 + 40 * 119 + 163,840 = 168,614 for
    // the small one. An empty archive is 13 bytes: 8 of signature, a count of 1 byte and a
    // checksum of 4.
    size_t size;
    const char* info;
  } rows[] = {
      {"a.fdi", {}, 674414, "disk type       0x16 (80 cylinders, 2 sides)"},
      {"b.fdi",
       {"--cylinders", "40", "--sides", "1"},
       14 + 40 * (7 + 16 * 7) + 40 * 4096,
       "disk type       0x19 (40 cylinders, 1 side)"},
      {"c.trd", {"--sides", "1", "--label", "ONE"}, 327680, "label           \"ONE     \""},
      {"d.scl", {}, 13, "0 files"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = Join(dir, row.name);
    std::vector<std::string> args = {"new", out};
    args.insert(args.end(), row.options.begin(), row.options.end());
    CliRun run = RunFdi(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(out).size(), row.size);
    run = RunFdi({"info", out});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, row.info)) << run.Out;
    // A fresh disk must be consistent: info would list a counter or type that disagrees with the
    // catalogue as a problem.
    EXPECT_FALSE(Contains(run.Out, "problems")) << run.Out;
  }
}

TEST(CliPreview, WritesTheBmp) {
  const std::string out = Join(TempFolder(), "preview.bmp");
  CliRun run = RunFdi({"preview", "--plugin", out});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const Bytes bmp = ReadBytes(out);
  // 54 bytes of headers and 256 * 192 pixels of 2 bytes: 54 + 98,304 = 98,358. The size is
  // asserted because the lines below index into the header.
  ASSERT_EQ(bmp.size(), 98358u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // The fields are 32 bits with the low byte first; the lower two bytes are enough for these
  // values.
  EXPECT_EQ(bmp[18] | bmp[19] << 8, 256);  // width
  EXPECT_EQ(bmp[22] | bmp[23] << 8, 192);  // height
  EXPECT_EQ(bmp[28], 16);                  // bits per pixel
}

// A folder of good, truncated and garbage images, and one that is no image.
struct CheckFolder {
  std::string Dir;
  // Builds the folder once for the tests that use it. The failures are EXPECTs, as an ASSERT
  // cannot be used in a constructor. Damaged files are cut from good ones, so their beginnings are
  // true and the error lies at the cut.
  explicit CheckFolder(const std::string& dir) : Dir(dir) {
    const std::string nested = Join(dir, "nested");
    test::fs::create_directories(nested);
    EXPECT_EQ(RunFdi({"new", Join(dir, "good.fdi")}).Status, 0);
    EXPECT_EQ(RunFdi({"new", Join(nested, "good.trd"), "--cylinders", "40"}).Status, 0);
    WriteBytes(Join(dir, "good.scl"), DemoScl());
    const Bytes fdi = ReadBytes(Join(dir, "good.fdi"));
    // 300,000 bytes keep the complete headers and lose part of the data they point to.
    WriteBytes(Join(dir, "cut.fdi"), Bytes(fdi.begin(), fdi.begin() + 300000));
    const Bytes trd = ReadBytes(Join(nested, "good.trd"));
    // 100,000 is no multiple of 256, which is what makes this TRD bad.
    WriteBytes(Join(nested, "cut.trd"), Bytes(trd.begin(), trd.begin() + 100000));
    // 163,840 bytes are 640 whole sectors, half of the 327,680 of the disk, so this short TRD
    // counts as good. The capital extension shows that the folder walk takes names in either case.
    WriteBytes(Join(nested, "half.TRD"), Bytes(trd.begin(), trd.begin() + 163840));
    const Bytes scl = DemoScl();
    WriteBytes(Join(dir, "cut.scl"), Bytes(scl.begin(), scl.begin() + 4000));
    Bytes junk(5000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 37 + 11);
    WriteBytes(Join(dir, "junk.fdi"), junk);
    WriteBytes(Join(dir, "junk.scl"), junk);
    WriteBytes(Join(dir, "notes.txt"), junk);  // not an image name: left alone
  }
};

TEST(CliCheck, FolderOfGoodTruncatedAndGarbageImages) {
  CheckFolder folder(TempFolder());
  CliRun run = RunFdi({"check", folder.Dir});
  EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
  const struct {
    const char* file;
    const char* line;
  } bad[] = {
      {"cut.fdi", "cut.fdi: bad FDI image: "},
      {"cut.scl", "cut.scl: bad SCL image: truncated"},
      {"junk.fdi", "junk.fdi: bad FDI image: "},
      {"junk.scl", "junk.scl: bad SCL image: no SCL signature"},
      {"cut.trd", "cut.trd: bad TRD image: size 100,000 is not a whole number of 256-byte sectors"},
  };
  for (const auto& b : bad) EXPECT_TRUE(Contains(run.Out, b.line)) << b.file << "\n" << run.Out;
  // The text report for a folder names the bad images and merely counts the good ones.
  EXPECT_FALSE(Contains(run.Out, "good.")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "half.TRD")) << run.Out;  // a short TRD stands for the whole disk
  EXPECT_FALSE(Contains(run.Out, "notes.txt")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "9 images, ")) << run.Out;
  // Good are good.fdi, good.trd, good.scl and half.TRD; bad are the three cut ones and the two of
  // junk. Together 9, without notes.txt.
  EXPECT_TRUE(Contains(run.Out, ": 4 good, 5 bad\n")) << run.Out;
  EXPECT_TRUE(run.Err.empty()) << run.Err;

  // The reasons of the FDI files come from the core reader.
  const Bytes junk = ReadBytes(Join(folder.Dir, "junk.fdi"));
  // The loader is run on the same bytes to get the expected reason, so the test does not fix the
  // wording of its message.
  MemoryStream out;
  EXPECT_TRUE(
      Contains(run.Out, std::string("junk.fdi: bad FDI image: ") +
                            FdiReadStatusText(LoadDiskChunk(junk.data(), junk.size(), out))));

  // One worker gives the same report, in the same order.
  CliRun serial = RunFdi({"check", "--threads", "1", folder.Dir});
  // Workers may finish in any order, so equal output shows that the report is put in order before
  // it is printed.
  EXPECT_EQ(serial.Out, run.Out);
}

TEST(CliCheck, ExitStatusAndJsonLines) {
  CheckFolder folder(TempFolder());
  const std::string good = Join(folder.Dir, "good.fdi"), cut = Join(folder.Dir, "cut.fdi");
  CliRun run = RunFdi({"check", good, Join(folder.Dir, "good.scl")});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "2 images, ")) << run.Out;

  run = RunFdi({"check", good, Join(folder.Dir, "no such folder")});
  // A path that cannot be read gives 2 even though the other file is good.
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "no such folder: ")) << run.Err;

  run = RunFdi({"check", "--json", good, cut});
  EXPECT_EQ(run.Status, 1);
  std::string json_path;  // Windows paths have backslashes, escaped in JSON
  for (const char c : good) json_path += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string good_line =
      "{\"path\":\"" + json_path + "\",\"format\":\"FDI\",\"status\":\"good\",";
  EXPECT_TRUE(Contains(run.Out, good_line)) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\"status\":\"bad\",\"reason\":\"")) << run.Out;
  EXPECT_TRUE(
      Contains(run.Out, "{\"summary\":{\"images\":2,\"good\":1,\"bad\":1,\"unreadable\":0,"))
      << run.Out;
  // One line for each of the two files and one for the summary.
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 3);
}

TEST(CliCheck, InfoAndCheckGiveOneVerdict) {
  const std::string dir = TempFolder();
  const std::string scl_path = Join(dir, "demo.scl"), trd_path = Join(dir, "demo.trd"),
                    fdi_path = Join(dir, "demo.fdi");
  const Bytes scl = DemoScl();
  WriteBytes(scl_path, scl);
  ASSERT_EQ(RunFdi({"convert", scl_path, trd_path}).Status, 0);
  ASSERT_EQ(RunFdi({"convert", scl_path, fdi_path}).Status, 0);
  const Bytes trd = ReadBytes(trd_path), fdi = ReadBytes(fdi_path);
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); };
  // Takes its bytes by value and changes the copy, so the shared trd, fdi and scl stay good for
  // the other rows.
  auto patched = [](Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
  };
  // Byte 15 of the first entry is the file's starting track, and 200 is beyond the last track,
  // 159.
  Bytes damaged_catalogue_trd = patched(trd, 15, 200);  // the first file's track
  const std::string damaged_catalogue_fdi = Join(dir, "damaged-catalogue.fdi");
  WriteBytes(Join(dir, "source.trd"), damaged_catalogue_trd);
  // The conversion copies sectors and succeeds in spite of the damaged catalogue, which gives an
  // FDI whose container is good and whose disk is not.
  ASSERT_EQ(RunFdi({"convert", Join(dir, "source.trd"), damaged_catalogue_fdi}).Status, 0);
  Bytes scl_tail = scl;
  scl_tail.insert(scl_tail.end(), {1, 2, 3});

  // The offsets 0x8E3, 0x8E4 and 0x8E7 are the disk type, the file count and the id in the system
  // sector, which starts at 0x800. Cutting at sector 40 falls inside pattern.C, which takes
  // sectors 17 to 43; cutting at 46 falls after the last file.
  const struct {
    const char* name;
    Bytes bytes;
    const char* bad;  // nullptr: good; else the reason both give
  } rows[] = {
      {"demo.fdi", fdi, nullptr},
      {"cut.fdi", cut(fdi, 300000), "a sector's data lies outside the image"},
      {"reserved.fdi", patched(fdi, 14 + 4, 1), "reserved field is not zero"},
      {"short.fdi", cut(fdi, 10), "the image ends inside its 14-byte header"},
      // A TR-DOS catalogue is judged the same in any container.
      {"damaged-catalogue.fdi", ReadBytes(damaged_catalogue_fdi), "lies beyond the end of the disk"},
      {"demo.trd", trd, nullptr},
      {"first-free.trd", cut(trd, 46 * 256), nullptr},
      {"cut-in-a-file.trd", cut(trd, 40 * 256),
       "pattern.C (track 1 sector 1, 27 sectors) is cut off"},
      {"odd.trd", cut(trd, 40 * 256 + 1), "size 10,241 is not a whole number of 256-byte sectors"},
      // A disk type the whole disk's geometry shows, and an id the catalogue
      // proves, are stale counters; on a short image, or with other counters
      // that disagree, nothing proves them.
      {"unknown-type.trd", patched(trd, 0x8E3, 0x42), nullptr},
      {"unknown-type-short.trd", patched(cut(trd, 46 * 256), 0x8E3, 0x42), "unknown disk type 0x42"},
      {"no-id.trd", patched(trd, 0x8E7, 0), nullptr},
      {"no-id-counts.trd", patched(patched(trd, 0x8E7, 0), 0x8E4, 9), "no TR-DOS system sector"},
      {"damaged-catalogue.trd", damaged_catalogue_trd, "lies beyond the end of the disk"},
      {"demo.scl", scl, nullptr},
      {"sum.scl", patched(scl, 100, static_cast<uint8_t>(scl[100] + 1)), "wrong checksum"},
      {"tail.scl", scl_tail, "3 bytes after the checksum"},
      {"cut.scl", cut(scl, 4000), "truncated"},
      {"junk.fdi", Bytes(3000, 0x33), "not an FDI image"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The prefix keeps the rows off the files made above, some of which have the same names in the
    // same folder.
    const std::string path = Join(dir, std::string("t-") + row.name);
    WriteBytes(path, row.bytes);
    // One expected status serves check, info and its JSON, which is the point of the test.
    const int status = row.bad == nullptr ? 0 : 1;
    const CliRun check = RunFdi({"check", path});
    EXPECT_EQ(check.Status, status) << check.Out;
    const CliRun info = RunFdi({"info", path});
    EXPECT_EQ(info.Status, status) << info.Out << info.Err;
    const CliRun json = RunFdi({"info", "--json", path});
    EXPECT_EQ(json.Status, status) << json.Out << json.Err;
    if (row.bad == nullptr) {
      EXPECT_TRUE(Contains(check.Out, "1 good, 0 bad")) << check.Out;
      EXPECT_TRUE(Contains(info.Out, "  check           good\n")) << info.Out;
      EXPECT_TRUE(Contains(json.Out, "\"check\":{\"status\":\"good\"}")) << json.Out;
      continue;
    }
    EXPECT_TRUE(Contains(check.Out, row.bad)) << check.Out;
    // info says why, in its report or, when it cannot show the file at all,
    // on stderr and in JSON as an object with the error.
    if (info.Out.empty()) {
      EXPECT_TRUE(Contains(info.Err, path + ": ")) << info.Err;
      EXPECT_TRUE(Contains(json.Out, "\"check\":{\"status\":\"bad\",\"reason\":\"")) << json.Out;
      EXPECT_TRUE(Contains(json.Out, row.bad)) << json.Out;
      EXPECT_TRUE(Contains(json.Out, "\"error\":\"")) << json.Out;
    } else {
      EXPECT_TRUE(Contains(info.Out, "  check           bad: ")) << info.Out;
      EXPECT_TRUE(Contains(info.Out, row.bad)) << info.Out;
      // The reason itself is compared in the text above; the JSON is asked here for the verdict
      // and for having a reason.
      EXPECT_TRUE(Contains(json.Out, "\"check\":{\"status\":\"bad\",\"reason\":\"")) << json.Out;
    }
  }
}

TEST(CliCheck, RealSamples) {
  FDI_SAMPLE_OR_SKIP(voron, "VORON1.FDI");
  FDI_SAMPLE_OR_SKIP(eye, "EyeAche.trd");
  CliRun run = RunFdi({"check", voron, eye});
  EXPECT_EQ(run.Status, 0) << run.Out;
  // The byte count is the sum of the two files: 655,360 for the TRD and 798,080 for the FDI.
  EXPECT_TRUE(Contains(run.Out, "2 images, 1,453,440 bytes: 2 good, 0 bad")) << run.Out;
}

TEST(CliDemo, CommittedDemoDiskIsWhatTheGeneratorGives) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), fdi = Join(dir, "demo.fdi");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, fdi, "--label", "VARNOK"}).Status, 0);
  // The comparison is byte for byte, so a change to the generator, to the FDI writer or to the
  // label given above makes the stored disk out of date and fails here.
  EXPECT_EQ(ReadBytes(fdi), ReadBytes(std::string(VARNOK_SOURCE_DIR) + "/samples/demo.fdi"))
      << "regenerate it with samples/make-demo.sh";
}

}  // namespace
}  // namespace varnok::fdi
