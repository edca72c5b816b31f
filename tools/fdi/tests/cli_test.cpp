// The commands end to end, through the same entry point as the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "disk/fdi_reader.h"
#include "tools/fdi/demo_disk.h"
#include "tools/fdi/disk_model.h"
#include "tools/fdi/tests/tool_test_support.h"

namespace varnok::fdi {
namespace {

using test::Bytes;
using test::CliRun;
using test::Join;
using test::ReadBytes;
using test::RunFdi;
using test::TempFolder;
using test::WriteBytes;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The sectors the core loads from an FDI image, as (C, H, R, N, data) rows.
std::vector<std::pair<std::vector<int>, Bytes>> CoreSectors(const Bytes& fdi) {
  CoreImage core;
  EXPECT_EQ(LoadThroughCore(fdi.data(), fdi.size(), &core), FdiReadStatus::Ok);
  Disk disk;
  DiskFromBody(core.Body, core.BodyLength, &disk);
  std::vector<std::pair<std::vector<int>, Bytes>> rows;
  for (const Sector& s : disk.Sectors) {
    rows.push_back({{s.Cylinder, s.Head, s.Number, s.SizeCode}, Bytes(s.Data, s.Data + s.Size)});
  }
  return rows;
}

TEST(CliInfo, EyeAcheTextAndJson) {
  FDI_SAMPLE_OR_SKIP(path, "EyeAche.trd");
  CliRun run = RunFdi({"info", path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "TRD, 655,360 bytes")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0:0-79:1        16 x 256, sectors 1-16")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "disk type       0x16 (80 cylinders, 2 sides)")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "2,392 sectors, first free track 10 sector 8")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0  EYEACHE-.B    35916  35916     141     1      0")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "1  boot.B         2568   2568      11     9     13")) << run.Out;

  run = RunFdi({"info", "--json", path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(
      Contains(run.Out, "\"free_sectors\":2392,\"first_free_track\":10,\"first_free_sector\":8"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out,
                       "{\"file\":\"EYEACHE-.B\",\"name\":\"EYEACHE-\",\"type\":\"B\","
                       "\"start\":35916,\"length\":35916,\"sectors\":141,"
                       "\"first_track\":1,\"first_sector\":0,\"deleted\":false}"))
      << run.Out;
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
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, garbage + ": not an FDI, TRD or SCL image")) << run.Err;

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
    ASSERT_EQ(RunFdi({"new", blank, "--cylinders", row.cylinders, "--sides", row.sides}).Status, 0);
    // Something on the disk beyond the system track, to be carried through.
    Bytes trd = ReadBytes(blank);
    ASSERT_EQ(trd.size(), row.trd_size);
    for (size_t i = 4096; i < trd.size(); i += 97) trd[i] = static_cast<uint8_t>(i >> 4);
    WriteBytes(blank, trd);
    CliRun run = RunFdi({"convert", blank, fdi});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = RunFdi({"convert", fdi, back});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(back), trd);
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
  EXPECT_TRUE(Contains(run.Out, "0  demo.B          168    168       1     1      0")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "1  pattern.C     16384   6912      27     1      1")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "2  notes.C       32768    301       2     2     12")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "TR-DOS problems")) << run.Out;
  // And back: the same archive, byte for byte.
  run = RunFdi({"convert", trd, again});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadBytes(again), ReadBytes(scl));
}

TEST(CliConvert, LossyConversionsAreRefusedUnlessForced) {
  FDI_SAMPLE_OR_SKIP(voron, "VORON1.FDI");
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "voron.trd");
  CliRun run = RunFdi({"convert", voron, trd});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(
      run.Err,
      "cannot keep everything: 691 sectors of a size other than 256 bytes would be left out"))
      << run.Err;
  EXPECT_TRUE(Contains(run.Err, "--force")) << run.Err;
  EXPECT_FALSE(test::fs::exists(trd));

  run = RunFdi({"convert", voron, trd, "--force"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadBytes(trd).size(), 80u * 2 * 4096);

  // No catalogue to take files from: refused even when forced.
  run = RunFdi({"convert", voron, Join(dir, "voron.scl"), "--force"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "no TR-DOS system sector")) << run.Err;
}

TEST(CliConvert, SclExportRefusesToDropDeletedFilesAndHiddenData) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "demo.trd"),
                    out = Join(dir, "out.scl");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, trd}).Status, 0);
  Bytes disk = ReadBytes(trd);
  disk[16] = 0x01;              // delete the second file
  disk[100 * 4096 + 7] = 0x42;  // a byte in the free space
  WriteBytes(trd, disk);
  CliRun run = RunFdi({"convert", trd, out});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "1 deleted catalogue entries would be left out")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "28 sectors of data outside the files would be left out"))
      << run.Err;
  run = RunFdi({"convert", trd, out, "--force"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "changed (--force)")) << run.Err;
}

TEST(CliConvert, OutputThatIsTheInputIsRefused) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "disk.trd");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  const Bytes before = ReadBytes(trd);
  for (const std::string& out : {trd, Join(Join(dir, "."), "disk.trd")}) {
    CliRun run = RunFdi({"convert", trd, out, "--force"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, "is the input file")) << run.Err;
    run = RunFdi({"normalize", trd, out});
    EXPECT_EQ(run.Status, 2);
  }
  EXPECT_EQ(ReadBytes(trd), before);
}

TEST(CliConvert, UsageErrors) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "disk.trd");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  CliRun run = RunFdi({"convert", trd, Join(dir, "disk.img")});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "give --to")) << run.Err;
  EXPECT_EQ(RunFdi({"convert", trd, Join(dir, "disk.img"), "--to", "fdi"}).Status, 0);
  EXPECT_EQ(RunFdi({"convert", trd, Join(dir, "x.fdi"), "--to", "dsk"}).Status, 2);
  EXPECT_EQ(RunFdi({"convert", trd}).Status, 2);
  EXPECT_EQ(RunFdi({"new", Join(dir, "x.trd"), "--cylinders", "60"}).Status, 2);
  run = RunFdi({"new", Join(dir, "x.trd"), "--label", "TOO LONG A LABEL"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "at most 8 characters")) << run.Err;
  EXPECT_EQ(RunFdi({}).Status, 2);
  run = RunFdi({"--help"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(Contains(run.Out, "normalize")) << run.Out;
  run = RunFdi({"--version"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out.rfind("fdi ", 0), 0u) << run.Out;
}

TEST(CliNormalize, GivesThePluginsRegularFdi) {
  FDI_SAMPLE_OR_SKIP(voron, "VORON1.FDI");
  const std::string dir = TempFolder();
  const std::string once = Join(dir, "once.fdi"), twice = Join(dir, "twice.fdi");
  CliRun run = RunFdi({"normalize", voron, once});
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(RunFdi({"normalize", once, twice}).Status, 0);
  EXPECT_EQ(ReadBytes(twice), ReadBytes(once));
  // The same sectors, sorted by number on every track; of two with one place
  // and number (VORON1 has such a pair) the later one stays, as the plug-in saves.
  auto original = CoreSectors(ReadBytes(voron));
  auto normal = CoreSectors(ReadBytes(once));
  std::vector<std::pair<std::vector<int>, Bytes>> kept;
  for (auto it = original.rbegin(); it != original.rend(); ++it) {
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
      return std::equal(k.first.begin(), k.first.begin() + 3, it->first.begin());
    });
    if (!seen) kept.push_back(*it);
  }
  std::sort(kept.begin(), kept.end());
  std::sort(normal.begin(), normal.end());
  EXPECT_EQ(original.size(), kept.size() + 1);
  EXPECT_TRUE(normal == kept) << normal.size() << " sectors, expected " << kept.size();
  run = RunFdi({"info", once});
  EXPECT_TRUE(Contains(run.Out, "description     none")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "0:1             16 x 256, sectors 1-16\n")) << run.Out;

  const std::string trd = Join(dir, "disk.trd");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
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
  fdi[3] = 1;
  WriteBytes(in, fdi);
  ASSERT_EQ(RunFdi({"convert", in, converted}).Status, 0);
  ASSERT_EQ(RunFdi({"normalize", in, normal}).Status, 0);
  EXPECT_EQ(ReadBytes(converted), fdi);
  fdi[3] = 0;  // the host's convention: the reader and the writer use different bytes
  EXPECT_EQ(ReadBytes(normal), fdi);
}

TEST(CliNew, BlankDisksInEveryFormat) {
  const std::string dir = TempFolder();
  const struct {
    const char* name;
    std::vector<std::string> options;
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
    EXPECT_FALSE(Contains(run.Out, "problems")) << run.Out;
  }
}

TEST(CliPreview, WritesTheBmp) {
  const std::string out = Join(TempFolder(), "preview.bmp");
  CliRun run = RunFdi({"preview", out});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const Bytes bmp = ReadBytes(out);
  ASSERT_EQ(bmp.size(), 98358u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp[18] | bmp[19] << 8, 256);  // width
  EXPECT_EQ(bmp[22] | bmp[23] << 8, 192);  // height
  EXPECT_EQ(bmp[28], 16);                  // bits per pixel
}

// A folder of good, truncated and garbage images, and one that is no image.
struct CheckFolder {
  std::string Dir;
  explicit CheckFolder(const std::string& dir) : Dir(dir) {
    const std::string nested = Join(dir, "nested");
    test::fs::create_directories(nested);
    EXPECT_EQ(RunFdi({"new", Join(dir, "good.fdi")}).Status, 0);
    EXPECT_EQ(RunFdi({"new", Join(nested, "good.trd"), "--cylinders", "40"}).Status, 0);
    WriteBytes(Join(dir, "good.scl"), DemoScl());
    const Bytes fdi = ReadBytes(Join(dir, "good.fdi"));
    WriteBytes(Join(dir, "cut.fdi"), Bytes(fdi.begin(), fdi.begin() + 300000));
    const Bytes trd = ReadBytes(Join(nested, "good.trd"));
    WriteBytes(Join(nested, "cut.trd"), Bytes(trd.begin(), trd.begin() + 100000));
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
      {"cut.trd",
       "cut.trd: bad TRD image: size 100,000 is not a whole number of 4,096-byte tracks"},
      {"half.TRD",
       "half.TRD: bad TRD image: truncated: 163,840 bytes, a disk of type 0x17 holds 327,680"},
  };
  for (const auto& b : bad) EXPECT_TRUE(Contains(run.Out, b.line)) << b.file << "\n" << run.Out;
  EXPECT_FALSE(Contains(run.Out, "good.")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "notes.txt")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "9 images, ")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, ": 3 good, 6 bad\n")) << run.Out;
  EXPECT_TRUE(run.Err.empty()) << run.Err;

  // The reasons of the FDI files come from the core reader.
  const Bytes junk = ReadBytes(Join(folder.Dir, "junk.fdi"));
  MemoryStream out;
  EXPECT_TRUE(
      Contains(run.Out, std::string("junk.fdi: bad FDI image: ") +
                            FdiReadStatusText(LoadDiskChunk(junk.data(), junk.size(), out))));

  // One worker gives the same report, in the same order.
  CliRun serial = RunFdi({"check", "--threads", "1", folder.Dir});
  EXPECT_EQ(serial.Out, run.Out);
}

TEST(CliCheck, ExitStatusAndJsonLines) {
  CheckFolder folder(TempFolder());
  const std::string good = Join(folder.Dir, "good.fdi"), cut = Join(folder.Dir, "cut.fdi");
  CliRun run = RunFdi({"check", good, Join(folder.Dir, "good.scl")});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "2 images, ")) << run.Out;

  run = RunFdi({"check", good, Join(folder.Dir, "no such folder")});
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
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 3);
}

TEST(CliCheck, RealSamples) {
  FDI_SAMPLE_OR_SKIP(voron, "VORON1.FDI");
  FDI_SAMPLE_OR_SKIP(eye, "EyeAche.trd");
  CliRun run = RunFdi({"check", voron, eye});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "2 images, 1,453,440 bytes: 2 good, 0 bad")) << run.Out;
}

TEST(CliDemo, CommittedDemoDiskIsWhatTheGeneratorGives) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), fdi = Join(dir, "demo.fdi");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, fdi, "--label", "VARNOK"}).Status, 0);
  EXPECT_EQ(ReadBytes(fdi), ReadBytes(std::string(VARNOK_SOURCE_DIR) + "/samples/demo.fdi"))
      << "regenerate it with samples/make-demo.sh";
}

}  // namespace
}  // namespace varnok::fdi
