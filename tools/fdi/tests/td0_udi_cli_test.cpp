// info, check and convert on Teledisk and UDI images, through the same entry
// point as the program: the samples, generated images and damaged ones.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/fdi.h"
#include "formats/hfe.h"
#include "formats/td0.h"
#include "formats/udi.h"
#include "tests/native/td0_builder.h"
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

// One sector as a disk holds it: its track, ID, marks and data (nothing for
// an ID without data).
struct Row {
  std::vector<int> Place;  // cylinder, head of the track; C, H, R, N, marks
  Bytes Data;
  bool operator==(const Row& o) const { return Place == o.Place && Data == o.Data; }
};

std::vector<Row> RowsOf(const Disk& disk) {
  std::vector<Row> rows;
  for (const Track& t : disk.Tracks) {
    for (size_t i = t.First; i < t.First + t.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      Row row{{t.Cylinder, t.Head, s.Cylinder, s.Head, s.Number, s.SizeCode, s.Marks}, {}};
      if ((s.Marks & kMarkNoData) == 0) {
        row.Data = s.Data != nullptr ? Bytes(s.Data, s.Data + s.Size) : Bytes(s.Size, 0);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<Row> FdiRows(const Bytes& fdi) {
  Disk disk;
  EXPECT_EQ(ReadFdi(fdi.data(), fdi.size(), FdiReadOptions(), &disk), FdiReadStatus::Ok);
  return RowsOf(disk);
}

std::vector<Row> UdiRows(const Bytes& udi) {
  Disk disk;
  EXPECT_EQ(ReadUdi(udi.data(), udi.size(), &disk), UdiReadStatus::Ok);
  return RowsOf(disk);
}

std::vector<Row> Td0Rows(const Bytes& td0) {
  Disk disk;
  EXPECT_EQ(ReadTd0(td0.data(), td0.size(), &disk), Td0ReadStatus::Ok);
  return RowsOf(disk);
}

// A small TR-DOS disk as Teledisk records it: the tracks of a blank disk
// that fdi makes, each sector in one of the three encodings.
varnok::test::Td0ImageDesc Td0OfBlank(const std::string& dir) {
  const std::string trd = Join(dir, "blank-for-td0.trd");
  EXPECT_EQ(RunFdi({"new", trd, "--cylinders", "40", "--sides", "1", "--label", "TELE"}).Status, 0);
  const Bytes bytes = ReadBytes(trd);
  varnok::test::Td0ImageDesc desc;
  desc.Sides = 1;
  desc.HasComment = true;
  desc.Comment = std::string("made for a test\0second line", 27);
  for (uint8_t c = 0; c < 40; ++c) {
    varnok::test::Td0TrackDesc track;
    track.Cylinder = c;
    for (uint8_t r = 1; r <= 16; ++r) {
      varnok::test::Td0SectorDesc s;
      s.Cylinder = c;
      s.Number = r;
      s.Encoding = static_cast<uint8_t>(r % 3);
      const auto at = bytes.begin() + (c * 16 + r - 1) * 256;
      s.Data.assign(at, at + 256);
      track.Sectors.push_back(std::move(s));
    }
    desc.Tracks.push_back(std::move(track));
  }
  return desc;
}

TEST(CliTd0, Ufo1InfoCheckAndConversions) {
  FDI_SAMPLE_OR_SKIP(td0, "UFO1.TD0");
  CliRun run = RunFdi({"info", td0});
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* line : {
           "  format          TD0, 177,978 bytes\n",
           "  check           good\n",
           "  geometry        80 cylinders, 2 heads, 160 tracks, 2,560 sectors\n",
           "  teledisk        version 1.5, not packed (\"TD\")\n",
           "  comment         none\n",
           "  recording       250 kbps, double density (MFM), ",
           "  checksums       all match\n",
           "  into FDI        keeps every sector on its track: ID, size, data and marks\n",
           "TR-DOS disk\n",
           "  disk type       0x16 (80 cylinders, 2 sides)\n",
       }) {
    EXPECT_TRUE(Contains(run.Out, line)) << line << "\n" << run.Out;
  }
  run = RunFdi({"info", "--json", td0});
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* part : {
           "\"format\":\"TD0\"",
           "\"td0\":{\"packed\":false,\"version\":\"1.5\",\"data_rate_kbps\":250,",
           "\"comment\":null,\"date\":null,",
           "\"checksums\":{\"header_ok\":true,\"comment_ok\":null,\"bad_track_records\":0,"
           "\"bad_sector_data\":0}",
           "\"into_fdi\":{\"keeps_everything\":true,\"losses\":[]}",
           "\"flags\":0,\"marks\":[]",
           "\"trdos\":{\"label\":",
       }) {
    EXPECT_TRUE(Contains(run.Out, part)) << part << "\n" << run.Out;
  }
  run = RunFdi({"check", td0});
  EXPECT_EQ(run.Status, 0) << run.Out;

  // TD0 -> TRD -> FDI -> TRD gives the same TRD, and TD0 -> UDI -> TRD too.
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "ufo.trd"), fdi = Join(dir, "ufo.fdi"),
                    back = Join(dir, "back.trd"), udi = Join(dir, "ufo.udi"),
                    from_udi = Join(dir, "from-udi.trd"), direct = Join(dir, "direct.fdi");
  for (const auto& step : std::vector<std::pair<std::string, std::string>>{
           {td0, trd}, {trd, fdi}, {fdi, back}, {td0, udi}, {udi, from_udi}, {td0, direct}}) {
    run = RunFdi({"convert", step.first, step.second});
    ASSERT_EQ(run.Status, 0) << step.first << " -> " << step.second << ": " << run.Err;
    EXPECT_TRUE(run.Err.empty()) << run.Err;
  }
  EXPECT_EQ(ReadBytes(trd).size(), 655360u);
  EXPECT_EQ(ReadBytes(back), ReadBytes(trd));
  EXPECT_EQ(ReadBytes(from_udi), ReadBytes(trd));
  // Straight into FDI and UDI: every sector on its track as the TD0 gives it.
  EXPECT_EQ(FdiRows(ReadBytes(direct)), Td0Rows(ReadBytes(td0)));
  EXPECT_EQ(UdiRows(ReadBytes(udi)), Td0Rows(ReadBytes(td0)));
}

TEST(CliTd0, IsDosDiskKeepsItsSectorsInFdiAndIsNoTrd) {
  FDI_SAMPLE_OR_SKIP(td0, "07.TD0");
  CliRun run = RunFdi({"info", td0});
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* line : {
           "  comment         \"is-dos backup of base pack 07\"\n",
           "  made            1998-10-18 ",
           "  checksums       all match\n",
           "  into FDI        keeps every sector on its track: ID, size, data and marks\n",
           "crc-error",
           "a data CRC error",
           "TR-DOS            not a TR-DOS disk",
       }) {
    EXPECT_TRUE(Contains(run.Out, line)) << line << "\n" << run.Out;
  }
  run = RunFdi({"info", "--json", td0});
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* part : {"\"comment\":\"is-dos backup of base pack 07\",\"date\":\"1998-10-18T",
                           "\"flags\":2,\"marks\":[\"crc-error\"]", "\"trdos\":null"}) {
    EXPECT_TRUE(Contains(run.Out, part)) << part << "\n" << run.Out;
  }

  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "07.trd"), fdi = Join(dir, "07.fdi"), udi = Join(dir, "07.udi"),
                    again = Join(dir, "again.fdi");
  // A TRD would hold nothing of it: refused, whatever the options.
  for (const bool lossy : {false, true}) {
    run = lossy ? RunFdi({"convert", td0, trd, "--lossy", "--force"}) : RunFdi({"convert", td0, trd});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "the TRD would hold nothing")) << run.Err;
    EXPECT_FALSE(test::fs::exists(trd));
  }

  // Into FDI and on through UDI and back: every sector, the CRC error of
  // the 512-byte one in the flags byte.
  for (const auto& step :
       std::vector<std::pair<std::string, std::string>>{{td0, fdi}, {fdi, udi}, {udi, again}}) {
    run = RunFdi({"convert", step.first, step.second});
    ASSERT_EQ(run.Status, 0) << step.first << " -> " << step.second << ": " << run.Err;
  }
  const std::vector<Row> rows = Td0Rows(ReadBytes(td0));
  EXPECT_EQ(FdiRows(ReadBytes(fdi)), rows);
  EXPECT_EQ(FdiRows(ReadBytes(again)), rows);
  // Its comment is the FDIs' description, through the UDI too.
  for (const std::string& out : {fdi, again}) {
    run = RunFdi({"info", out});
    EXPECT_TRUE(Contains(run.Out, "  description     \"is-dos backup of base pack 07\"\n"))
        << run.Out;
  }
  Disk disk;
  const Bytes bytes = ReadBytes(fdi);
  ASSERT_EQ(ReadFdi(bytes.data(), bytes.size(), FdiReadOptions(), &disk), FdiReadStatus::Ok);
  const Sector& odd = disk.Sectors[disk.Tracks[0].First + 5];
  EXPECT_EQ(odd.SizeCode, 2);
  EXPECT_EQ(odd.SourceFlags, 0x00);  // no "CRC good" bit
}

TEST(CliTd0, GeneratedImagesInfoCheckAndConvert) {
  const std::string dir = TempFolder();
  const varnok::test::Td0ImageDesc base = Td0OfBlank(dir);
  const struct {
    const char* name;
    void (*change)(varnok::test::Td0ImageDesc&);
    size_t cut;
    int verdict;  // of check and info
    int to_fdi;   // exit status of a conversion into FDI without --force
    std::vector<std::string> info;
  } rows[] = {
      {"plain",
       [](varnok::test::Td0ImageDesc&) {},
       0,
       0,
       0,
       {"  teledisk        version 2.1, not packed (\"TD\")\n",
        "  comment         \"made for a test\"\n                  \"second line\"\n",
        "  made            1998-10-18 21:55:20\n", "  checksums       all match\n",
        "  label           \"TELE    \"\n"}},
      {"packed",
       [](varnok::test::Td0ImageDesc& s) { s.Packed = true; },
       0,
       0,
       0,
       {"  teledisk        version 2.1, advanced compression (\"td\")\n",
        "  label           \"TELE    \"\n"}},
      {"header checksum wrong",
       [](varnok::test::Td0ImageDesc& s) { s.BadHeaderCrc = true; },
       0,
       0,
       0,
       {"  checksums       WRONG: the header's (a warning: the data is read as the image holds "
        "it)\n",
        "header-checksum"}},
      {"sector checksums wrong",
       [](varnok::test::Td0ImageDesc& s) {
         s.Tracks[3].Sectors[2].BadCrc = s.Tracks[5].Sectors[0].BadCrc = true;
         s.Tracks[5].BadCrc = true;
       },
       0,
       0,
       0,
       {"  checksums       WRONG: 1 track record's (5:0); 2 sectors' data (on 3:0, 5:0)"}},
      {"a sector not read",
       [](varnok::test::Td0ImageDesc& s) {
         s.Tracks[20].Sectors[4].Flags = kTd0FlagSkipped;
         s.Tracks[20].Sectors[4].Data.clear();
       },
       0,
       0,
       1,
       {"  into FDI        cannot keep: 1 sector whose data the image does not hold would be "
        "written as zeros\n"}},
      {"cut short",
       [](varnok::test::Td0ImageDesc&) {},
       1000,
       1,
       1,
       {"  check           bad: cut short at byte "}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    varnok::test::Td0ImageDesc desc = base;
    row.change(desc);
    Bytes image = varnok::test::BuildTd0(desc);
    image.resize(image.size() - row.cut);
    const std::string path = Join(dir, "disk.td0"), fdi = Join(dir, "disk.fdi");
    WriteBytes(path, image);
    CliRun run = RunFdi({"info", path});
    EXPECT_EQ(run.Status, row.verdict) << run.Out << run.Err;
    for (const std::string& part : row.info) {
      EXPECT_TRUE(Contains(run.Out, part)) << part << "\n" << run.Out;
    }
    run = RunFdi({"check", path});
    EXPECT_EQ(run.Status, row.verdict) << run.Out;
    test::fs::remove(fdi);
    run = RunFdi({"convert", path, fdi});
    EXPECT_EQ(run.Status, row.to_fdi) << run.Err;
    EXPECT_EQ(test::fs::exists(fdi), row.to_fdi == 0);
  }
}

// The comment is the disk's description: an FDI keeps it as its text and a
// UDI as its comment, one line end where the lines met; TRD, SCL and HFE
// name its loss and are refused without --lossy.
TEST(CliTd0, TheCommentIsTheDescriptionOfItsConversions) {
  const std::string dir = TempFolder();
  const std::string td0 = Join(dir, "commented.td0");
  WriteBytes(td0, varnok::test::BuildTd0(Td0OfBlank(dir)));
  CliRun run = RunFdi({"info", td0});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "  comment         \"made for a test\"\n                  "
                                "\"second line\"\n  made            "))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "  into FDI        keeps every sector on its track")) << run.Out;

  // The comment block's date no format keeps: each conversion says so, and
  // does not refuse.
  const std::string fdi = Join(dir, "kept.fdi"), udi = Join(dir, "kept.udi");
  for (const std::string& out : {fdi, udi}) {
    run = RunFdi({"convert", td0, out});
    ASSERT_EQ(run.Status, 0) << out << ": " << run.Err;
    EXPECT_EQ(run.Err, "warning: " + out +
                           ": the Teledisk image's date (1998-10-18 21:55:20) is left out: no "
                           "other format keeps one\n");
  }
  const Bytes written = ReadBytes(fdi);
  Disk disk;
  ASSERT_EQ(ReadFdi(written.data(), written.size(), FdiReadOptions(), &disk), FdiReadStatus::Ok);
  EXPECT_EQ(std::string(disk.Description.begin(), disk.Description.end()),
            "made for a test\nsecond line");
  run = RunFdi({"info", fdi});
  EXPECT_TRUE(Contains(run.Out, "  description     \"made for a test\\x0Asecond line\"\n"))
      << run.Out;
  run = RunFdi({"info", udi});
  EXPECT_TRUE(Contains(run.Out, "  comment         \"made for a test\"\n                  "
                                "\"second line\"\n"))
      << run.Out;

  for (const char* ext : {"trd", "scl", "hfe"}) {
    SCOPED_TRACE(ext);
    const std::string out = Join(dir, std::string("lost.") + ext);
    run = RunFdi({"convert", td0, out});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "the description text (27 bytes) would be left out")) << run.Err;
    EXPECT_FALSE(test::fs::exists(test::U8(out)));
    run = RunFdi({"convert", td0, out, "--lossy"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "the description text (27 bytes)")) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "the Teledisk image's date")) << run.Err;
  }

  // info --json gives every format's description at the top level, where an
  // FDI's is (the format's own fields keep theirs); null where it has none.
  const std::string kept = "\"write_protected\":false,\"description\":\"made for a test\\nsecond line\"";
  const std::string none = "\"write_protected\":false,\"description\":null";
  const struct {
    std::string path;
    const std::string& said;
  } rows[] = {{td0, kept},
              {fdi, kept},
              {udi, kept},
              {Join(dir, "lost.trd"), none},
              {Join(dir, "lost.scl"), none},
              {Join(dir, "lost.hfe"), none}};
  for (const auto& row : rows) {
    run = RunFdi({"info", "--json", row.path});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, row.said)) << row.path << "\n" << run.Out;
  }
}

// A Teledisk image's recording reaches what it is converted to, or is named:
// a disk in FM alone becomes an HFE in FM with every sector, and nothing
// lost; one at 500 kbit/s is double density in an FDI only with --lossy.
TEST(CliTd0, RecordingReachesTheOutputOrIsALoss) {
  const std::string dir = TempFolder();
  const varnok::test::Td0ImageDesc blank = Td0OfBlank(dir);
  varnok::test::Td0ImageDesc fm = blank;
  fm.HasComment = false;
  fm.DataRate = 0x80;
  for (auto& track : fm.Tracks) track.Sectors.resize(10);
  const std::string fm_td0 = Join(dir, "fm.td0"), fm_hfe = Join(dir, "fm.hfe");
  const Bytes fm_image = varnok::test::BuildTd0(fm);
  WriteBytes(fm_td0, fm_image);
  CliRun run = RunFdi({"convert", fm_td0, fm_hfe});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const Bytes hfe = ReadBytes(fm_hfe);
  Disk disk;
  ASSERT_EQ(ReadHfe(hfe.data(), hfe.size(), HfeReadOptions(), &disk), HfeReadStatus::Ok);
  EXPECT_TRUE(RowsOf(disk) == Td0Rows(fm_image));
  for (const Track& t : disk.Tracks) EXPECT_EQ(t.Encoding, TrackEncoding::Fm);
  run = RunFdi({"info", fm_hfe});
  EXPECT_TRUE(Contains(run.Out, ", IBM FM, 250 kbit/s, 300 RPM")) << run.Out;

  varnok::test::Td0ImageDesc hd = blank;
  hd.HasComment = false;
  hd.DataRate = 0x02;
  const std::string hd_td0 = Join(dir, "hd.td0"), hd_fdi = Join(dir, "hd.fdi");
  WriteBytes(hd_td0, varnok::test::BuildTd0(hd));
  run = RunFdi({"convert", hd_td0, hd_fdi});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "cannot keep everything: 40 tracks at 500 kbit/s would be "
                                "written as double density (250 kbit/s)"))
      << run.Err;
  EXPECT_FALSE(test::fs::exists(test::U8(hd_fdi)));
  run = RunFdi({"convert", hd_td0, hd_fdi, "--lossy"});
  EXPECT_EQ(run.Status, 0) << run.Err;
}

TEST(CliUdi, Beta128EmptyInfoCheckAndRoundTrip) {
  FDI_SAMPLE_OR_SKIP(udi, "beta128-empty.udi");
  CliRun run = RunFdi({"info", udi});
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* line : {
           "  format          UDI, 1,210,040 bytes\n",
           "  geometry        86 cylinders, 2 heads, 172 tracks, 2,752 sectors\n",
           "  udi             version 0 (1.0), 86 cylinders, 2 sides, no extended header\n",
           "  file checksum   good (0x",
           "  track CRCs      every ID and data field good on 172 tracks\n",
           "  into FDI        keeps every sector on its track: ID, size, data and marks\n",
           "udi tracks (cylinder:head in file order)\n",
           "TR-DOS disk\n",
       }) {
    EXPECT_TRUE(Contains(run.Out, line)) << line << "\n" << run.Out;
  }
  EXPECT_TRUE(Contains(run.Out, "every CRC good")) << run.Out;
  run = RunFdi({"info", "--json", udi});
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* part :
       {"\"udi\":{\"version\":0,\"cylinders\":86,\"sides\":2,\"extended_header\":0,"
        "\"file_checksum\":{\"state\":\"good\",",
        "\"ids\":16,\"crc_ok\":true,\"bad_ids\":0,\"bad_data\":0,", "\"marks\":[]",
        "\"into_fdi\":{\"keeps_everything\":true"}) {
    EXPECT_TRUE(Contains(run.Out, part)) << part << "\n" << run.Out;
  }
  EXPECT_EQ(RunFdi({"check", udi}).Status, 0);

  // UDI -> FDI -> UDI -> FDI keeps every sector, and the two FDIs are one.
  const std::string dir = TempFolder();
  const std::string fdi = Join(dir, "empty.fdi"), again = Join(dir, "again.udi"),
                    last = Join(dir, "last.fdi");
  for (const auto& step :
       std::vector<std::pair<std::string, std::string>>{{udi, fdi}, {fdi, again}, {again, last}}) {
    run = RunFdi({"convert", step.first, step.second});
    ASSERT_EQ(run.Status, 0) << step.first << " -> " << step.second << ": " << run.Err;
  }
  const std::vector<Row> rows = UdiRows(ReadBytes(udi));
  EXPECT_EQ(FdiRows(ReadBytes(fdi)), rows);
  EXPECT_EQ(UdiRows(ReadBytes(again)), rows);
  EXPECT_EQ(ReadBytes(last), ReadBytes(fdi));
}

TEST(CliUdi, DamagedImagesAreBadAndTheirLossesRefused) {
  const std::string dir = TempFolder();
  const std::string good = Join(dir, "good.udi");
  ASSERT_EQ(RunFdi({"new", good, "--cylinders", "40"}).Status, 0);
  const Bytes image = ReadBytes(good);
  ASSERT_EQ(image.size(), 16u + 80 * (3 + 6250 + 782) + 4);
  const struct {
    const char* name;
    void (*change)(Bytes&);
    const char* check;  // the reason check gives
    const char* info;
    const char* loss;  // of a conversion into FDI
  } rows[] = {
      {"checksum wrong", [](Bytes& b) { b[b.size() - 2] ^= 0x40; },
       "bad UDI image: the closing checksum does not match", "  file checksum   WRONG: stored 0x",
       "cannot keep everything: its closing checksum does not match, so the data may be damaged"},
      {"checksum missing", [](Bytes& b) { b.resize(b.size() - 4); },
       "bad UDI image: the image ends before its closing checksum",
       "  file checksum   missing: the image ends before it",
       "cannot keep everything: it ends before its closing checksum, so it may be cut short"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes bytes = image;
    row.change(bytes);
    const std::string path = Join(dir, "damaged.udi"), fdi = Join(dir, "damaged.fdi");
    WriteBytes(path, bytes);
    CliRun run = RunFdi({"check", path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Out, row.check)) << run.Out;
    run = RunFdi({"info", path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Out, row.info)) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "TR-DOS disk\n")) << run.Out;
    run = RunFdi({"convert", path, fdi});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, row.loss)) << run.Err;
    EXPECT_FALSE(test::fs::exists(fdi));
    run = RunFdi({"convert", path, fdi, "--lossy"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(FdiRows(ReadBytes(fdi)), UdiRows(image));
    test::fs::remove(fdi);
  }
}

// As the format's reference converter writes it: a comment after the
// tracks, then the checksum where the size field says, and header byte 11
// set. It is a good image, whose comment info shows.
TEST(CliUdi, ACommentBeforeTheChecksumIsNoDamage) {
  const std::string dir = TempFolder();
  const std::string plain = Join(dir, "plain.udi"), path = Join(dir, "commented.udi"),
                    fdi = Join(dir, "commented.fdi");
  ASSERT_EQ(RunFdi({"new", plain, "--cylinders", "40"}).Status, 0);
  Bytes image = ReadBytes(plain);
  image.resize(image.size() - 4);
  const std::string comment = std::string("Created by a converter 1.2\r\n") + '\0';
  image.insert(image.end(), comment.begin(), comment.end());
  image[11] = 1;
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(4, static_cast<uint32_t>(image.size()));
  const uint32_t crc = UdiChecksum(image.data(), image.size());
  image.resize(image.size() + 4);
  put32(image.size() - 4, crc);
  WriteBytes(path, image);

  CliRun run = RunFdi({"check", path});
  EXPECT_EQ(run.Status, 0) << run.Out;
  run = RunFdi({"info", path});
  ASSERT_EQ(run.Status, 0) << run.Out;
  for (const char* line : {
           "  udi             version 0 (1.0), 40 cylinders, 2 sides, no extended header, header "
           "byte 11 set to 1\n",
           "  comment         \"Created by a converter 1.2\"\n",
           "  file checksum   good (0x",
       }) {
    EXPECT_TRUE(Contains(run.Out, line)) << line << "\n" << run.Out;
  }
  run = RunFdi({"info", "--json", path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "\"flags\":1,\"comment\":\"Created by a converter 1.2\"")) << run.Out;
  run = RunFdi({"convert", path, fdi});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(FdiRows(ReadBytes(fdi)), UdiRows(image));
  // Written again as UDI, the comment stays, to its closing zero byte.
  const std::string again = Join(dir, "again.udi");
  ASSERT_EQ(RunFdi({"convert", path, again}).Status, 0);
  const Bytes written = ReadBytes(again);
  EXPECT_EQ(std::string(written.end() - 4 - static_cast<long>(comment.size()), written.end() - 4),
            comment);
  EXPECT_EQ(RunFdi({"check", again}).Status, 0);
}

TEST(CliConvert, TrdosDisksToUdiAndBack) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "a.trd"), udi = Join(dir, "a.udi"), back = Join(dir, "b.trd"),
                    fdi = Join(dir, "a.fdi"), udi2 = Join(dir, "c.img"), fdi2 = Join(dir, "c.fdi");
  ASSERT_EQ(RunFdi({"new", trd, "--label", "ROUND"}).Status, 0);
  Bytes bytes = ReadBytes(trd);
  for (size_t i = 4096; i < bytes.size(); i += 89) bytes[i] = static_cast<uint8_t>(i >> 3);
  WriteBytes(trd, bytes);
  CliRun run = RunFdi({"convert", trd, udi});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "UDI image")) << run.Out;
  ASSERT_EQ(RunFdi({"convert", udi, back}).Status, 0);
  EXPECT_EQ(ReadBytes(back), bytes);
  // FDI -> UDI (named by --to) -> FDI gives the same FDI.
  ASSERT_EQ(RunFdi({"convert", trd, fdi}).Status, 0);
  ASSERT_EQ(RunFdi({"convert", fdi, udi2, "--to", "udi"}).Status, 0);
  run = RunFdi({"convert", udi2, fdi2});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadBytes(fdi2), ReadBytes(fdi));
  // A blank UDI of its own.
  const std::string blank = Join(dir, "blank.udi");
  ASSERT_EQ(RunFdi({"new", blank, "--cylinders", "40", "--sides", "1"}).Status, 0);
  run = RunFdi({"info", blank});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "disk type       0x19 (40 cylinders, 1 side)")) << run.Out;
}

// A UDI track of weak bits (type 0x80, its weak bitmap after the clock
// bitmap): the sector is marked, and a conversion, which cannot keep them,
// names the loss.
TEST(CliUdi, WeakBitsAreMarkedAndALoss) {
  const std::string dir = TempFolder();
  const std::string plain = Join(dir, "plain.udi"), path = Join(dir, "weak.udi"),
                    fdi = Join(dir, "weak.fdi");
  ASSERT_EQ(RunFdi({"new", plain, "--cylinders", "40"}).Status, 0);
  Bytes image = ReadBytes(plain);
  image[16] = 0x80;
  const size_t length = image[17] | image[18] << 8;
  Bytes weak((length + 7) / 8, 0);
  weak[30] = 0xFF;  // bytes 240-247: in the first sector's data
  image.insert(image.begin() + static_cast<long>(16 + 3 + length + weak.size()), weak.begin(),
               weak.end());
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(4, static_cast<uint32_t>(image.size() - 4));
  put32(image.size() - 4, UdiChecksum(image.data(), image.size() - 4));
  WriteBytes(path, image);
  CliRun run = RunFdi({"info", "--json", path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "\"marks\":[\"weak\"]")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\"weak_bytes\":8")) << run.Out;
  run = RunFdi({"convert", path, fdi});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "1 sector with weak data would be written as it was read once"))
      << run.Err;
  EXPECT_EQ(RunFdi({"convert", path, fdi, "--lossy"}).Status, 0);
}

// HFE is a row like the others: info, check, convert both ways, the file
// commands, dupes and batch conversion all take it.
TEST(CliHfe, ARowOfEveryCommand) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "a.trd"), hfe = Join(dir, "a.hfe"), back = Join(dir, "b.trd");
  ASSERT_EQ(RunFdi({"new", trd, "--label", "FLOPPY"}).Status, 0);
  Bytes bytes = ReadBytes(trd);
  for (size_t i = 4096; i < bytes.size(); i += 97) bytes[i] = static_cast<uint8_t>(i >> 4);
  WriteBytes(trd, bytes);
  CliRun run = RunFdi({"convert", trd, hfe});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "HFE image")) << run.Out;
  run = RunFdi({"info", hfe});
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* line : {
           "  format          HFE, ",
           "  check           good\n",
           "  write protect   no\n",
           "  hfe             revision 1 (\"HXCPICFE\"), 80 cylinders, 2 sides, IBM MFM, 250 kbit/s, "
           "300 RPM, interface mode 7\n",
           "  track CRCs      every ID and data field good on 160 tracks\n",
           "hfe tracks (cylinder:head in file order)\n",
           "  0:0-79:1        100,000 cells, 16 IDs, every CRC good\n",
           "  label           \"FLOPPY  \"",
       }) {
    EXPECT_TRUE(Contains(run.Out, line)) << line << "\n" << run.Out;
  }
  run = RunFdi({"info", "--json", hfe});
  EXPECT_TRUE(Contains(run.Out, "\"hfe\":{\"revision\":1,\"cylinders\":80,\"sides\":2,")) << run.Out;
  EXPECT_EQ(RunFdi({"check", hfe}).Status, 0);
  ASSERT_EQ(RunFdi({"convert", hfe, back}).Status, 0);
  EXPECT_EQ(ReadBytes(back), bytes);
  // A file command edits it in place and it stays an HFE.
  const std::string file = Join(dir, "note.C");
  WriteBytes(file, Bytes(300, 0x5A));
  run = RunFdi({"add", hfe, file, "--name", "note", "--type", "C", "--start", "32768"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  run = RunFdi({"ls", hfe});
  EXPECT_TRUE(Contains(run.Out, "note")) << run.Out;
  const Bytes edited = ReadBytes(hfe);
  EXPECT_EQ(std::string(edited.begin(), edited.begin() + 8), "HXCPICFE");
  // The same disk as TRD and HFE are the same sectors to dupes.
  ASSERT_EQ(RunFdi({"convert", "--force", hfe, back}).Status, 0);
  run = RunFdi({"dupes", hfe, back});
  EXPECT_TRUE(Contains(run.Out, "2 images with the same sectors:")) << run.Out;
  // Batch conversion into HFE.
  const std::string out = Join(dir, "out");
  run = RunFdi({"convert", trd, back, "-C", out, "--to", "hfe"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "2 images: 2 converted to HFE")) << run.Out;
  const Bytes converted = ReadBytes(Join(out, "a.hfe"));
  ASSERT_GE(converted.size(), 8u);
  EXPECT_EQ(std::string(converted.begin(), converted.begin() + 8), "HXCPICFE");
}

TEST(CliConvert, Td0HasNoWriter) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "a.trd"), td0 = Join(dir, "a.td0");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  CliRun run = RunFdi({"convert", trd, td0});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "there is no writer of TD0")) << run.Err;
  EXPECT_FALSE(test::fs::exists(td0));
  run = RunFdi({"convert", trd, Join(dir, "b.img"), "--to", "td0"});
  EXPECT_EQ(run.Status, 2);
}

TEST(CliCheck, FoldersTakeTd0AndUdiImages) {
  const std::string dir = TempFolder();
  varnok::test::Td0ImageDesc desc = Td0OfBlank(dir);
  desc.Tracks[2].BadCrc = true;  // a warning only
  WriteBytes(Join(dir, "warned.TD0"), varnok::test::BuildTd0(desc));
  ASSERT_EQ(RunFdi({"new", Join(dir, "good.udi")}).Status, 0);
  Bytes udi = ReadBytes(Join(dir, "good.udi"));
  udi.back() ^= 1;
  WriteBytes(Join(dir, "damaged.udi"), udi);
  test::fs::remove(Join(dir, "blank-for-td0.trd"));
  const CliRun run = RunFdi({"check", dir});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "damaged.udi: bad UDI image: the closing checksum does not match"))
      << run.Out;
  EXPECT_FALSE(Contains(run.Out, "warned.TD0")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "3 images, ")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "2 good, 1 bad")) << run.Out;
}

}  // namespace
}  // namespace varnok::fdi
