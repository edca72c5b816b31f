// Damaged and odd TR-DOS disks through fdi: check and the editors agree,
// repair mends the counters, the judgement is the same in any container,
// and a catalogue sector that cannot be read is named.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/format.h"
#include "tools/fdi/demo_disk.h"
#include "tools/fdi/tests/tool_test_support.h"
#include "trdos/volume.h"

namespace varnok::fdi {
namespace {

using test::Bytes;
using test::CliRun;
using test::Contains;
using test::Join;
using test::ReadBytes;
using test::RunFdi;
using test::TempFolder;
using test::WriteBytes;

constexpr size_t kSystem = 8 * 256;

// The demo disk as a TRD: demo.B, pattern.C and notes.C from track 1 on.
Bytes DemoTrd(const std::string& dir) {
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "demo.trd");
  WriteBytes(scl, DemoScl());
  EXPECT_EQ(RunFdi({"convert", scl, trd}).Status, 0);
  return ReadBytes(trd);
}

TEST(CliRepair, StaleCountersAreWarningsThatRepairMends) {
  const std::string dir = TempFolder();
  const Bytes sound = DemoTrd(dir);
  Bytes stale = sound;
  stale[kSystem + 0xE4] = 9;  // files
  stale[kSystem + 0xE5] = 0;  // free sectors, low byte
  const std::string path = Join(dir, "stale.trd");
  WriteBytes(path, stale);

  CliRun run = RunFdi({"check", "--warnings", path});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "stale.trd: warning: trdos: stale counters (fdi repair mends "
                                "them): the system sector counts 9 files, the catalogue holds 3"))
      << run.Out;

  run = RunFdi({"repair", path});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "stale.trd: files: 9 -> 3\n")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "stale.trd: free sectors: ")) << run.Out;
  EXPECT_EQ(ReadBytes(path), sound);  // nothing else changed
  run = RunFdi({"repair", path});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(Contains(run.Out, "nothing to repair")) << run.Out;

  // An edit of a disk with stale counters goes ahead, and says what it sets.
  WriteBytes(path, stale);
  run = RunFdi({"label", path, "NEW"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "stale counters set from the catalogue")) << run.Err;
  Bytes labelled = sound;
  std::memcpy(labelled.data() + kSystem + 0xF5, "NEW     ", 8);
  EXPECT_EQ(ReadBytes(path), labelled);

  // In an FDI too; the bytes after its last data are no part of the disk,
  // and stay as they were.
  const std::string sound_trd = Join(dir, "sound.trd"), sound_fdi = Join(dir, "sound.fdi");
  const std::string fdi = Join(dir, "stale.fdi");
  WriteBytes(sound_trd, sound);
  WriteBytes(path, stale);
  ASSERT_EQ(RunFdi({"convert", sound_trd, sound_fdi}).Status, 0);
  ASSERT_EQ(RunFdi({"convert", path, fdi}).Status, 0);
  const Bytes tail = {'t', 'a', 'i', 'l', 0};
  Bytes with_tail = ReadBytes(fdi);
  with_tail.insert(with_tail.end(), tail.begin(), tail.end());
  WriteBytes(fdi, with_tail);
  run = RunFdi({"repair", fdi});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "stale.fdi: files: 9 -> 3\n")) << run.Out;
  Bytes expected = ReadBytes(sound_fdi);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadBytes(fdi), expected);
}

TEST(CliRepair, DamageIsRefusedWithTheSentenceCheckGives) {
  const std::string dir = TempFolder();
  Bytes trd = DemoTrd(dir);
  trd[16 + 14] = 0;  // pattern.C from track 1 sector 0, over demo.B
  const std::string path = Join(dir, "overlap.trd");
  WriteBytes(path, trd);
  const std::string sentence =
      "the TR-DOS catalogue is damaged: file pattern.C (track 1 sector 0) overlaps file demo.B";

  CliRun run = RunFdi({"check", path});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "overlap.trd: bad TRD image: " + sentence)) << run.Out;
  for (const std::vector<std::string>& edit :
       {std::vector<std::string>{"label", path, "X"}, {"rm", path, "notes"}, {"compact", path},
        {"repair", path}}) {
    SCOPED_TRACE(edit[0]);
    run = RunFdi(edit);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, sentence)) << run.Err;
    EXPECT_EQ(ReadBytes(path), trd);
  }
  EXPECT_TRUE(Contains(run.Err, "not repaired: ")) << run.Err;
}

TEST(CliCheck, TrdosDamageIsJudgedTheSameInEveryContainer) {
  const std::string dir = TempFolder();
  Bytes trd = DemoTrd(dir);
  trd[15] = 200;  // demo.B's track: past the end of the disk
  const std::string source = Join(dir, "past.trd");
  WriteBytes(source, trd);
  const std::string sentence =
      "the TR-DOS catalogue is damaged: file demo.B (track 200 sector 0, 1 sector) lies beyond "
      "the end of the disk";
  for (const char* ext : {"trd", "fdi", "udi", "hfe"}) {
    SCOPED_TRACE(ext);
    const std::string path = Join(dir, std::string("past-copy.") + ext);
    if (std::string(ext) != "trd") {
      ASSERT_EQ(RunFdi({"convert", source, path}).Status, 0);
    } else {
      WriteBytes(path, trd);
    }
    const CliRun run = RunFdi({"check", path});
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_TRUE(Contains(run.Out, sentence)) << run.Out;
  }
  // The same disk without the id and disk type is no TR-DOS disk: an FDI
  // holds it as it is, and it is not judged as one.
  Bytes plain = trd;
  plain[kSystem + 0xE7] = 0;
  plain[kSystem + 0xE3] = 0;
  const std::string plain_trd = Join(dir, "plain.trd"), plain_fdi = Join(dir, "plain.fdi");
  WriteBytes(plain_trd, plain);
  ASSERT_EQ(RunFdi({"convert", plain_trd, plain_fdi}).Status, 0);
  const CliRun run = RunFdi({"check", plain_fdi});
  EXPECT_EQ(run.Status, 0) << run.Out;
}

TEST(CliLs, ACatalogueSectorThatCannotBeReadIsNamedAndTheOthersListed) {
  // 20 files: the catalogue's first sector holds 16 entries, its second 4.
  Disk disk;
  const uint8_t label[8] = {'L', 'O', 'S', 'T', ' ', ' ', ' ', ' '};
  FormatTrdos({80, 2}, label, &disk);
  const Bytes data(256, 0x42);
  for (int i = 0; i < 20; ++i) {
    TrdosFile file;
    const std::string name = "f" + std::to_string(i) + "       ";
    std::memcpy(file.Entry.Name, name.data(), 8);
    file.Entry.Length = 256;
    file.Entry.Sectors = 1;
    file.Data = data.data();
    ASSERT_EQ(AddTrdosFile(disk, file), TrdosStatus::Ok);
  }
  disk.Sectors[0].Number = 17;  // track 0's first sector is gone
  MemoryStream out;
  WriteDetails details;
  ASSERT_EQ(FormatByName("fdi")->Write(disk, out, &details), FormatStatus::Ok);
  const std::string dir = TempFolder();
  const std::string path = Join(dir, "lost.fdi");
  WriteBytes(path, Bytes(out.Data(), out.Data() + out.Size()));

  CliRun run = RunFdi({"ls", path});
  EXPECT_TRUE(Contains(run.Err, "catalogue sector 0 (track 0 sector 0) cannot be read")) << run.Err;
  for (const char* name : {"f16.C", "f17.C", "f18.C", "f19.C"}) {
    EXPECT_TRUE(Contains(run.Out, name)) << run.Out;
  }
  EXPECT_FALSE(Contains(run.Out, "f15.C")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "4 files")) << run.Out;
  run = RunFdi({"check", path});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "cannot be read")) << run.Out;

  // Back in place with a CRC error, it is named, and its entries listed.
  disk.Sectors[0].Number = 1;
  disk.Sectors[0].Marks |= kMarkCrcError;
  out = MemoryStream();
  ASSERT_EQ(FormatByName("fdi")->Write(disk, out, &details), FormatStatus::Ok);
  WriteBytes(path, Bytes(out.Data(), out.Data() + out.Size()));
  run = RunFdi({"ls", path});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(Contains(run.Out, "20 files")) << run.Out;
  EXPECT_TRUE(Contains(run.Err, "catalogue sector 0 (track 0 sector 0) has a CRC error")) << run.Err;
  run = RunFdi({"check", "--warnings", path});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(Contains(run.Out, "warning: trdos-crc-error: catalogue sector 0")) << run.Out;
}

// A TRD of three code files of 8 sectors: good.C, cut.C, which the image
// cuts after its fourth sector, and past.C, past the end of the disk.
std::string DamagedDisk(const std::string& dir) {
  const std::string path = Join(dir, "damaged.trd"), bin = Join(dir, "code.bin");
  EXPECT_EQ(RunFdi({"new", path}).Status, 0);
  Bytes code(2000);
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 5);
  WriteBytes(bin, code);
  for (const char* name : {"good.C", "cut.C", "past.C"}) {
    EXPECT_EQ(RunFdi({"add", path, bin, "--name", name}).Status, 0);
  }
  Bytes trd = ReadBytes(path);
  trd[32 + 15] = 200;          // past.C's track
  trd.resize((16 + 12) * 256);  // up to track 1 sector 12: half of cut.C
  WriteBytes(path, trd);
  return path;
}

TEST(CliExtract, WholeFilesComeOffAndEachOtherIsNamedWithItsReason) {
  const std::string dir = TempFolder();
  const std::string disk = DamagedDisk(dir);
  const std::string out = Join(dir, "out");
  test::fs::create_directories(test::U8(out));

  CliRun run = RunFdi({"extract", disk, "-C", out});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "good.$C: good.C, 2,065 bytes\n")) << run.Out;
  EXPECT_TRUE(Contains(run.Err, "cut.C: not written: its sector 5 of 8 (track 1 sector 12) is not "
                                "in the image; 4 of its sectors are missing (--partial writes the "
                                "4 sectors before it)"))
      << run.Err;
  EXPECT_TRUE(Contains(run.Err, "past.C: not written: it lies beyond the end of the disk")) << run.Err;
  EXPECT_FALSE(test::fs::exists(test::U8(Join(out, "cut.$C"))));
  EXPECT_FALSE(test::fs::exists(test::U8(Join(out, "past.$C"))));

  // A name that picks only good files: all of it comes off.
  run = RunFdi({"extract", disk, "-C", out, "good", "--force"});
  EXPECT_EQ(run.Status, 0) << run.Err;

  // The part there is, under a name that says so; an output that exists
  // is refused for that file alone.
  run = RunFdi({"extract", disk, "-C", out, "--partial"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "good.$C: already exists; not replaced")) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "cut.partial.$C: cut.C, 1,041 bytes; partial: ")) << run.Out;
  const Bytes part = ReadBytes(Join(out, "cut.partial.$C"));
  ASSERT_EQ(part.size(), 17u + 4 * 256);
  const Bytes trd = ReadBytes(disk);
  EXPECT_EQ(Bytes(part.begin() + 17, part.end()),
            Bytes(trd.begin() + 24 * 256, trd.begin() + 28 * 256));
}

// An archive cut short in its data is read as far as it goes, as a TRD cut
// short is: the files before the cut come off, the others are named, and a
// conversion does not fill the gap with zeros without consent.
TEST(CliExtract, AnSclCutShortGivesTheFilesBeforeTheCut) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "three.trd"), scl = Join(dir, "three.scl");
  const std::string bin = Join(dir, "code.bin");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  Bytes code(2000);
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 7);
  WriteBytes(bin, code);
  for (const char* name : {"good.C", "cut.C", "after.C"}) {
    ASSERT_EQ(RunFdi({"add", trd, bin, "--name", name}).Status, 0);
  }
  ASSERT_EQ(RunFdi({"convert", trd, scl}).Status, 0);
  Bytes archive = ReadBytes(scl);
  archive.resize(9 + 3 * 14 + (8 + 3) * 256 + 100);  // in cut.C's fourth sector
  WriteBytes(scl, archive);

  CliRun run = RunFdi({"check", scl});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "truncated: the data of cut.C runs past the end")) << run.Out;

  const std::string out = Join(dir, "out");
  run = RunFdi({"extract", scl, "-C", out, "--partial"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(ReadBytes(Join(out, "good.$C")).size(), 17u + 8 * 256);
  EXPECT_TRUE(Contains(run.Out, "cut.partial.$C: cut.C, 785 bytes; partial: its sector 4 of 8"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Err, "after.C: not written: its sector 1 of 8 (track 2 sector 0) is "
                                "not in the image"))
      << run.Err;

  run = RunFdi({"convert", scl, Join(dir, "back.trd")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "file cut.C (track 1 sector 8, 8 sectors) is not all in the "
                                "image: 5 sectors of it would be written as zeros (and 1 more "
                                "file like it)"))
      << run.Err;
}

TEST(CliExtract, RawAndTapKeepEverySectorOfAFileItsLengthLeavesOut) {
  const std::string dir = TempFolder();
  const std::string disk = Join(dir, "mag.trd"), bin = Join(dir, "mag.bin");
  ASSERT_EQ(RunFdi({"new", disk}).Status, 0);
  Bytes body(255 * 256);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 3 + i / 256);
  WriteBytes(bin, body);
  ASSERT_EQ(RunFdi({"add", disk, bin, "--name", "mag.C", "--start", "24576"}).Status, 0);
  Bytes trd = ReadBytes(disk);
  trd[11] = 0;  // the length field: 0, as disk magazines that load by sectors keep it
  trd[12] = 0;
  WriteBytes(disk, trd);

  CliRun run = RunFdi({"extract", disk, "-C", dir, "--as", "raw"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "mag.C: mag.C, 65,280 bytes; its 255 sectors hold more than its "
                                "length says (0 bytes): all 65,280 bytes are kept\n"))
      << run.Out;
  EXPECT_EQ(ReadBytes(Join(dir, "mag.C")), body);

  run = RunFdi({"extract", disk, "-C", dir, "--as", "tap"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "all 65,280 bytes are kept")) << run.Out;
  const std::string copy = Join(dir, "copy.trd");
  ASSERT_EQ(RunFdi({"new", copy}).Status, 0);
  run = RunFdi({"add", copy, Join(dir, "mag.tap")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "added mag.C, 255 sectors")) << run.Out;
  const Bytes back = ReadBytes(copy);
  EXPECT_EQ(Bytes(back.begin() + 16 * 256, back.begin() + (16 + 255) * 256), body);
}

TEST(CliBasic, ListedAsTheSpectrumListsItAndDamagedOnlyWhereTheBytesRunOut) {
  const std::string dir = TempFolder();
  const std::string disk = Join(dir, "basic.trd");
  ASSERT_EQ(RunFdi({"new", disk}).Status, 0);
  // 10 CLS, then line 20 whose length of 65535 leads nowhere: the listing
  // goes on with line 30, as the Spectrum's does.
  const Bytes protected_program = {0, 10, 2, 0, 0xFB, 0x0D, 0, 20, 0xFF, 0xFF, 0xF1, 'a', 0x0D,
                                   0, 30, 2, 0, 0xFB, 0x0D};
  // 10 CLS, then line 20 whose bytes end before its 0x0D.
  const Bytes cut_program = {0, 10, 2, 0, 0xFB, 0x0D, 0, 20, 5, 0, 0xF5, '1'};
  const struct {
    const char* name;
    Bytes program;
    int status;
    const char* listed;
    const char* err;
  } rows[] = {
      {"prot", protected_program, 0, "  10 CLS\n  20 LET a\n  30 CLS\n", ""},
      {"cut", cut_program, 1, "  10 CLS\n  20 PRINT 1\n",
       "cut.B is damaged: line 20 at byte 6: the program's bytes end before its 0x0D; listed as "
       "far as it goes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bin = Join(dir, std::string(row.name) + ".bin");
    WriteBytes(bin, row.program);
    ASSERT_EQ(RunFdi({"add", disk, bin, "--name", std::string(row.name) + ".B"}).Status, 0);
    const CliRun run = RunFdi({"basic", disk, row.name});
    EXPECT_EQ(run.Status, row.status) << run.Err;
    EXPECT_TRUE(Contains(run.Out, row.listed)) << run.Out;
    EXPECT_TRUE(Contains(run.Err, row.err)) << run.Err;
  }
}

// A file the image's end cuts off is shown as far as the image holds it:
// the zeros a read gives past the end are no part of it.
TEST(CliBasic, AFileTheImageCutsIsShownOnlyAsFarAsTheImageHoldsIt) {
  const std::string dir = TempFolder();
  const std::string disk = Join(dir, "view.trd");
  ASSERT_EQ(RunFdi({"new", disk}).Status, 0);
  Bytes program;  // lines of 60 bytes each: 660 bytes, in 3 sectors
  for (uint8_t n = 1; n <= 11; ++n) {
    const Bytes line = {0, n, 56, 0, 0xEA};  // REM and 54 letters
    program.insert(program.end(), line.begin(), line.end());
    program.insert(program.end(), 54, 'a');
    program.push_back(0x0D);
  }
  const std::string bin = Join(dir, "prog.bin"), scr = Join(dir, "scr.bin");
  WriteBytes(bin, program);
  WriteBytes(scr, Bytes(6912, 0x55));
  ASSERT_EQ(RunFdi({"add", disk, bin, "--name", "prog.B"}).Status, 0);
  ASSERT_EQ(RunFdi({"add", disk, scr, "--name", "scr.C", "--start", "16384"}).Status, 0);
  const Bytes whole = ReadBytes(disk);

  WriteBytes(disk, Bytes(whole.begin(), whole.begin() + (16 + 1) * 256));  // in prog.B's line 5
  CliRun run = RunFdi({"basic", disk, "prog"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "   4 REM")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "   5 REM aaaaaaaaaaa\n")) << run.Out;  // its 16 bytes there
  EXPECT_FALSE(Contains(run.Out, "   6 REM")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "{0x00}")) << run.Out;
  EXPECT_TRUE(Contains(run.Err, "prog.B is damaged: line 5 at byte 240: the program's bytes end "
                                "before its 0x0D"))
      << run.Err;

  WriteBytes(disk, Bytes(whole.begin(), whole.begin() + (16 + 3 + 10) * 256));  // in scr.C
  run = RunFdi({"screen", disk, "scr", Join(dir, "scr.png")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "scr.C is damaged: its sectors hold 2,560 bytes of its 6,912"))
      << run.Err;
  EXPECT_FALSE(test::fs::exists(test::U8(Join(dir, "scr.png"))));
}

TEST(CliConvert, AnFdiKeepsItsDescriptionIntoFdiAndThroughNormalize) {
  const std::string dir = TempFolder();
  const std::string plain = Join(dir, "plain.fdi"), described = Join(dir, "described.fdi");
  ASSERT_EQ(RunFdi({"new", plain}).Status, 0);
  // The text put between the headers and the data, as other programs keep it.
  Bytes fdi = ReadBytes(plain);
  const size_t data = fdi[10] | fdi[11] << 8;
  const std::string text = "Hand-made disk";
  fdi.insert(fdi.begin() + static_cast<std::ptrdiff_t>(data), text.begin(), text.end());
  fdi.insert(fdi.begin() + static_cast<std::ptrdiff_t>(data + text.size()), 0);
  fdi[8] = static_cast<uint8_t>(data);
  fdi[9] = static_cast<uint8_t>(data >> 8);
  fdi[10] = static_cast<uint8_t>(data + text.size() + 1);
  fdi[11] = static_cast<uint8_t>((data + text.size() + 1) >> 8);
  WriteBytes(described, fdi);

  for (const char* command : {"convert", "normalize"}) {
    SCOPED_TRACE(command);
    const std::string out = Join(dir, std::string(command) + ".fdi");
    CliRun run = RunFdi({command, described, out});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = RunFdi({"info", out});
    EXPECT_TRUE(Contains(run.Out, "description     \"Hand-made disk\"")) << run.Out;
  }
  // A UDI holds it as its comment, and gives it back.
  const std::string udi = Join(dir, "kept.udi"), back = Join(dir, "back.fdi");
  CliRun run = RunFdi({"convert", described, udi});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(RunFdi({"info", udi}).Out, "  comment         \"Hand-made disk\"\n"));
  ASSERT_EQ(RunFdi({"convert", udi, back}).Status, 0);
  EXPECT_TRUE(Contains(RunFdi({"info", back}).Out, "description     \"Hand-made disk\""));
  for (const char* ext : {"trd", "scl", "hfe"}) {
    SCOPED_TRACE(ext);
    const std::string out = Join(dir, std::string("lost.") + ext);
    const CliRun run = RunFdi({"convert", described, out});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "the description text (14 bytes) would be left out")) << run.Err;
    EXPECT_FALSE(test::fs::exists(test::U8(out)));
  }
}

}  // namespace
}  // namespace varnok::fdi
