// Right answers and exit statuses: what cannot be read is reported and
// counted, never skipped; each command's status; errors blame what is wrong.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/fdi_builder.h"
#include "tools/fdi/check.h"
#include "tools/fdi/demo_disk.h"
#include "tools/fdi/tests/tool_test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// Each row of the table is one command line and the exit status it must give: 0 when the work is
// done, 1 when an image is bad or a conversion is refused, 2 for a wrong command line or a file
// that cannot be opened. The rows share a few input files, made first with ASSERT so that no row
// runs against an input that failed to appear.
TEST(CliStatus, EveryCommandExitsAsTheReadmeSays) {
  const std::string dir = TempFolder();
  const std::string good = Join(dir, "good.trd"), fdi = Join(dir, "good.fdi"),
                    bad = Join(dir, "bad.scl"), scl = Join(dir, "demo.scl"),
                    missing = Join(dir, "missing.fdi");
  ASSERT_EQ(RunFdi({"new", good}).Status, 0);
  ASSERT_EQ(RunFdi({"new", fdi}).Status, 0);
  // 18 sectors of 256 bytes a track, two more than a TRD holds.
  const std::string odd = Join(dir, "odd.fdi");
  // The same disk serves two rows: without --lossy its conversion to TRD gives 1, with it 0.
  WriteBytes(odd, varnok::test::BuildFdi(varnok::test::RegularDisk(2, 2, 18, 1)));
  // Sectors of 512 bytes, of which a TRD holds nothing.
  const std::string foreign = Join(dir, "foreign.fdi");
  WriteBytes(foreign, varnok::test::BuildFdi(varnok::test::RegularDisk(2, 2, 9, 2)));
  WriteBytes(scl, DemoScl());
  Bytes cut = DemoScl();
  // The signature survives the cut but the files' sectors do not, so the archive can be read and
  // is bad: status 1, not 2. This holds only while DemoScl() is longer than 4,000 bytes, as resize
  // would pad a shorter one with zeros.
  cut.resize(4000);
  WriteBytes(bad, cut);
  int n = 0;
  // Gives each use a fresh name, so that no row meets the output of an earlier one. The calls run
  // in order while the table is built, before any command: out0.fdi, out1.trd, out2.scl and so on.
  const auto out = [&](const char* ext) { return Join(dir, "out" + std::to_string(n++) + ext); };
  const struct {
    const char* name;
    std::vector<std::string> args;
    // The gravest outcome decides: check of a good, a bad and a missing file expects 2, though the
    // bad one alone would give 1.
    int status;
  } rows[] = {
      {"info of a good image", {"info", good}, 0},
      {"info of a bad image", {"info", bad}, 1},
      {"info --json of a bad image", {"info", "--json", bad}, 1},
      {"info of a missing file", {"info", missing}, 2},
      {"info --json of a missing file", {"info", "--json", missing}, 2},
      {"check of good images", {"check", good, scl}, 0},
      {"check with a bad image", {"check", good, bad}, 1},
      {"check with a missing file", {"check", good, bad, missing}, 2},
      {"convert", {"convert", good, out(".fdi")}, 0},
      {"convert of a bad image", {"convert", bad, out(".trd")}, 1},
      {"convert into an archive", {"convert", fdi, out(".scl")}, 0},
      {"convert refused for a loss", {"convert", odd, out(".trd")}, 1},
      {"convert with --lossy", {"convert", odd, out(".trd"), "--lossy"}, 0},
      {"convert with --lossy that would write nothing",
       {"convert", foreign, out(".trd"), "--lossy", "--force"}, 1},
      {"convert of a missing file", {"convert", missing, out(".trd")}, 2},
      {"convert without a format", {"convert", good, out(".img")}, 2},
      {"normalize", {"normalize", fdi, out(".fdi")}, 0},
      {"normalize of what the plug-in refuses", {"normalize", good, out(".fdi")}, 1},
      {"new", {"new", out(".trd")}, 0},
      {"new with a bad label", {"new", out(".trd"), "--label", "TOO LONG LABEL"}, 2},
      {"new with a bad option value", {"new", out(".trd"), "--sides", "3"}, 2},
      {"preview", {"preview", "--plugin", out(".bmp")}, 0},
      {"no command", {}, 2},
      {"an unknown command", {"bogus"}, 2},
      {"an unknown option", {"info", "--bogus", good}, 2},
      {"help", {"help"}, 0},
      {"version", {"--version"}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CliRun run = RunFdi(row.args);
    // EXPECT and not ASSERT, so that one wrong row does not hide those after it; the trace above
    // names the row that failed.
    EXPECT_EQ(run.Status, row.status) << run.Out << run.Err;
  }
}

// Hands RunFdi an output stream that refuses bytes, and expects status 2 with the reason on the
// error stream, even for commands that would otherwise succeed.
TEST(CliStatus, OutputThatCannotBeWrittenIsAnIoError) {
  const std::string dir = TempFolder();
  const std::string trd = Join(dir, "disk.trd");
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  // The first element spells out its type because the list's element type is deduced from it; the
  // bare braces after it give nothing to deduce from.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"info", trd},
                                               {"info", "--json", trd},
                                               {"check", trd},
                                               {"--help"}}) {
    SCOPED_TRACE(args[0]);
    // A stream open for reading only takes no bytes, as a full disk takes none.
    const std::string sink = Join(dir, "sink");
    // Creates the file, since mode "rb" below opens only one that exists.
    WriteBytes(sink, Bytes());
    std::FILE* out = std::fopen(sink.c_str(), "rb");
    ASSERT_NE(out, nullptr);
    // The streams are the test's own here, so the message is read back from this file after the
    // run.
    std::FILE* err = test::CaptureFile(".err");
    const CliRun run = RunFdi(args, out, err);
    std::fclose(out);
    const std::string said = test::SlurpAndClose(err);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(said, "fdi: cannot write the output")) << said;
  }
#ifndef _WIN32
  // On Linux this device opens normally and fails every write with "no space left". Where it does
  // not exist fopen gives null and the case is passed over. Since stdio buffers what is written,
  // the failure may show only at a flush, and fdi has to notice it before it returns: the stream
  // is closed only after the status is taken.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full != nullptr) {
    std::FILE* err = test::CaptureFile(".err");
    const CliRun run = RunFdi({"info", trd}, full, err);
    std::fclose(full);
    const std::string said = test::SlurpAndClose(err);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(said, "fdi: cannot write the output: No space left on device")) << said;
  }
#endif
}

// In each row the input files are good and one option is wrong. The error must name that option,
// leave the standard output empty and create no file.
TEST(CliStatus, OptionErrorsBlameTheOption) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "disk.trd");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"new", trd}).Status, 0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Text that the error must contain, from the bare option name to a whole sentence.
    const char* says;
  } rows[] = {
      {"a label too long",
       {"convert", scl, Join(dir, "a.trd"), "--label", "TOOLONGLABEL"},
       "fdi: convert: --label: "},
      {"a label not printable",
       {"convert", scl, Join(dir, "b.trd"), "--label", "\x01"},
       "fdi: convert: --label: "},
      // Only a disk built from an archive's files takes a label.
      {"a label for a TRD's disk",
       {"convert", trd, Join(dir, "c.fdi"), "--label", "NEW"},
       "fdi: convert: --label: cannot be set: only a disk made from an archive's files takes a "
       "label"},
      {"a label for an archive",
       {"convert", scl, Join(dir, "d.scl"), "--label", "NEW"},
       "fdi: convert: --label: cannot be set: an SCL image keeps no disk label"},
      {"a label for a new archive",
       {"new", Join(dir, "e.scl"), "--label", "NEW"},
       "fdi: new: --label: cannot be set: an SCL image keeps no disk label"},
      {"cylinders", {"new", Join(dir, "f.trd"), "--cylinders", "60"}, "--cylinders"},
      {"threads", {"check", trd, "--threads", "0"}, "--threads"},
      {"a format", {"convert", trd, Join(dir, "g.fdi"), "--to", "dsk"}, "--to"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CliRun run = RunFdi(row.args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, row.says)) << run.Err;
    // With the colon this is how a message blaming the archive would begin; the path alone may
    // still appear elsewhere.
    EXPECT_FALSE(Contains(run.Err, "demo.scl:")) << run.Err;
    EXPECT_TRUE(run.Out.empty()) << run.Out;
  }
  // Looks for the outputs of all rows at once, so a new row that names an output needs its name
  // added here.
  for (const char* made : {"a.trd", "b.trd", "c.fdi", "d.scl", "e.scl", "f.trd", "g.fdi"}) {
    EXPECT_FALSE(test::fs::exists(test::U8(Join(dir, made)))) << made;
  }
}

TEST(CliAnswers, BytesAfterAnFdiImageAreReportedLikeATrdsAndAnSclsAre) {
  const std::string dir = TempFolder();
  const std::string fdi = Join(dir, "demo.fdi"), scl = Join(dir, "demo.scl"),
                    tail = Join(dir, "tail.fdi");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, fdi}).Status, 0);
  Bytes image = ReadBytes(fdi);
  // The cast wraps at 256, so the tail repeats 0 to 255 and is not one constant filler.
  for (int i = 0; i < 1000; ++i) image.push_back(static_cast<uint8_t>(i));
  WriteBytes(tail, image);

  CliRun run = RunFdi({"info", tail});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "trailing-bytes     1,000 bytes after the image's last data"))
      << run.Out;
  // The same image without the tail, to show that the line comes from the added bytes.
  run = RunFdi({"info", fdi});
  EXPECT_FALSE(Contains(run.Out, "trailing-bytes")) << run.Out;

  run = RunFdi({"check", "--warnings", tail});
  // A warning alone leaves the status at 0.
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "tail.fdi: warning: trailing-bytes: 1,000 bytes after")) << run.Out;

  // As for an SCL's bytes after its checksum: a conversion that drops them
  // is refused unless forced.
  run = RunFdi({"convert", tail, Join(dir, "out.fdi")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err,
                       "cannot keep everything: 1,000 bytes after the image's last data "
                       "would be left out"))
      << run.Err;
  run = RunFdi({"convert", tail, Join(dir, "out.fdi"), "--lossy"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // Equal to the image from before the tail was added: --lossy drops those 1,000 bytes and changes
  // nothing else.
  EXPECT_EQ(ReadBytes(Join(dir, "out.fdi")), ReadBytes(fdi));

  // A description text at the end is part of the image, not after it.
  varnok::test::FdiImageDesc desc = varnok::test::RegularDisk(2, 1, 2, 1);
  desc.Text = "described";
  // The first build only measures: its length is the offset at which the text is appended below.
  // The disk is kept tiny, 2 tracks of 2 sectors or 1,024 bytes of data, so that the offset fits
  // 16 bits.
  desc.TextOffset = static_cast<uint16_t>(varnok::test::BuildFdi(desc).size());
  Bytes described = varnok::test::BuildFdi(desc);
  described.insert(described.end(), desc.Text.begin(), desc.Text.end());
  // The text's closing zero counts as part of the image too; otherwise one trailing byte would be
  // reported.
  described.push_back(0);
  WriteBytes(Join(dir, "text.fdi"), described);
  run = RunFdi({"info", Join(dir, "text.fdi")});
  EXPECT_TRUE(Contains(run.Out, "description     \"described\"")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "trailing-bytes")) << run.Out;
}

// Makes a small blank disk, enlarges the file while its disk type stays, and expects info, check
// and convert to give the same explanation and the FDI to take the larger geometry.
TEST(CliAnswers, TrdWhoseDiskTypeDisagreesWithItsSizeSaysWhichGeometryItTakes) {
  const std::string dir = TempFolder();
  const struct {
    const char* name;
    const char *cylinders, *sides;  // of the blank disk whose type byte is kept
    // Cylinders x sides x 16 sectors x 256 bytes: 80 x 2 x 4,096 = 655,360, twice what the
    // 40-cylinder type accounts for.
    size_t size;                    // the file's
    const char* says;
    uint16_t fdi_cylinders, fdi_heads;
  } rows[] = {
      {"40 x 2 type, 80 x 2 data", "40", "2", 655360,
       "the disk type 0x17 says 40 cylinders, 2 sides (327,680 bytes), but the file has 655,360 "
       "bytes: read as 80 cylinders, 2 sides, the geometry that holds its data",
       80, 2},
      {"40 x 1 type, 80 x 1 data", "40", "1", 327680,
       "the disk type 0x19 says 40 cylinders, 1 side (163,840 bytes), but the file has 327,680 "
       "bytes: read as 80 cylinders, 1 side, the geometry that holds its data",
       80, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string trd = Join(dir, std::string("t") + row.cylinders + row.sides + ".trd"),
                      fdi = Join(dir, std::string("t") + row.cylinders + row.sides + ".fdi");
    ASSERT_EQ(RunFdi({"new", trd, "--cylinders", row.cylinders, "--sides", row.sides}).Status, 0);
    Bytes disk = ReadBytes(trd);
    // Only adds bytes at the end, so the disk type written by "new" is kept.
    disk.resize(row.size, 0xE5);
    WriteBytes(trd, disk);
    CliRun run = RunFdi({"info", trd});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, row.says)) << run.Out;
    run = RunFdi({"check", "--warnings", trd});
    EXPECT_TRUE(Contains(run.Out, row.says)) << run.Out;
    run = RunFdi({"convert", trd, fdi});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // For convert the explanation goes to the error stream, after the file's path, and the status
    // stays 0.
    EXPECT_TRUE(Contains(run.Err, trd + ": " + row.says)) << run.Err;
    const Bytes image = ReadBytes(fdi);
    // Guards the reads of bytes 4 to 7 below.
    ASSERT_GE(image.size(), 14u);
    // Both header fields are little-endian: 80 is stored as 0x50 0x00 and read as 0x50 | 0x00 <<
    // 8.
    EXPECT_EQ(image[4] | image[5] << 8, row.fdi_cylinders);
    EXPECT_EQ(image[6] | image[7] << 8, row.fdi_heads);
  }
}

// --- folders, links and files that cannot be read

TEST(CliCheck, PathNamedTwiceIsCheckedOnce) {
  const std::string dir = TempFolder();
  const std::string a = Join(dir, "a.trd");
  ASSERT_EQ(RunFdi({"new", a}).Status, 0);
  // Names one file four ways: twice plainly, once through "." and once by walking its folder.
  const CliRun run = RunFdi({"check", a, a, Join(Join(dir, "."), "a.trd"), dir, "--json"});
  EXPECT_EQ(run.Status, 0) << run.Out;
  // One line for the image and one for the summary; checking each name separately would give five.
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 2) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\"images\":1,")) << run.Out;
}

// Calls CollectImages directly, because its hook can delete files at an exact point of the walk,
// with no race to win.
TEST(CliCheck, FileThatVanishesDuringTheWalkIsReportedAndCounted) {
  const std::string dir = TempFolder();
  const std::string sub = Join(dir, "sub");
  test::fs::create_directories(test::U8(sub));
  ASSERT_EQ(RunFdi({"new", Join(dir, "a.trd")}).Status, 0);
  ASSERT_EQ(RunFdi({"new", Join(dir, "b.trd")}).Status, 0);
  WriteBytes(Join(dir, "notes.txt"), Bytes(3, 1));
  std::vector<std::string> files;
  std::vector<PathProblem> problems;
  WalkHooks hooks;
  hooks.Listed = [&](const std::string& folder) {
    // Acts on the top folder's listing only.
    if (folder != dir) return;
    // Gone between the listing of the folder and the look at each name.
    test::fs::remove(test::U8(Join(dir, "b.trd")));
    test::fs::remove(test::U8(Join(dir, "notes.txt")));
    test::fs::remove_all(test::U8(sub));
  };
  CollectImages({dir}, &files, &problems, &hooks);
  // The vanished notes.txt is in neither list: its name is not an image's, so losing it loses
  // nothing to check.
  EXPECT_EQ(files, std::vector<std::string>{Join(dir, "a.trd")});
  // ASSERT, since the lines below index both entries.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].Path, Join(dir, "b.trd"));
  EXPECT_EQ(problems[0].Reason, "vanished during the walk");
  EXPECT_EQ(problems[1].Path, sub);  // a folder that went: what it held is unknown
  EXPECT_EQ(problems[1].Reason, "vanished during the walk");

  // Gone between the walk and its check: unreadable, and the status says so.
  const std::string gone = Join(dir, "gone.trd");
  ASSERT_EQ(RunFdi({"new", gone}).Status, 0);
  test::fs::remove(test::U8(gone));
  const CliRun run = RunFdi({"check", Join(dir, "a.trd"), gone});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "gone.trd: no such file or folder")) << run.Err;
  // The vanished path counts as unreadable but not as an image, and adds no bytes: 655,360 is
  // a.trd alone.
  EXPECT_TRUE(Contains(run.Out, "1 image, 655,360 bytes: 1 good, 0 bad, 1 unreadable")) << run.Out;
}

#ifndef _WIN32
TEST(CliCheck, DanglingLinksAreReportedAndLinkedFoldersWalkedOnce) {
  const std::string dir = TempFolder();
  const std::string disks = Join(dir, "disks"), nested = Join(disks, "nested");
  test::fs::create_directories(nested);
  ASSERT_EQ(RunFdi({"new", Join(disks, "a.trd")}).Status, 0);
  ASSERT_EQ(RunFdi({"new", Join(nested, "b.fdi")}).Status, 0);
  // Leads from disks/nested back to disks, so a walk that did not recognise a folder it had
  // visited would go round.
  test::fs::create_symlink(disks, Join(nested, "up"));   // a loop
  test::fs::create_symlink(nested, Join(dir, "again"));  // a second way in
  test::fs::create_symlink(Join(dir, "gone"), Join(disks, "broken.trd"));
  // Has no image extension, yet must be reported like the link above it.
  test::fs::create_symlink(Join(dir, "gone"), Join(disks, "broken-folder"));
  const CliRun run = RunFdi({"check", disks, Join(dir, "again")});
  EXPECT_EQ(run.Status, 2) << run.Out << run.Err;
  // Each image counts once although two paths lead to b.fdi. The TRD has 655,360 bytes; the FDI
  // adds a 14-byte header and 160 track headers of 7 + 16 x 7 = 119 bytes, which makes 674,414.
  EXPECT_TRUE(Contains(run.Out, "2 images, 1,329,774 bytes: 2 good, 0 bad, 2 unreadable"))
      << run.Out;
  for (const char* link : {"broken.trd", "broken-folder"}) {
    EXPECT_TRUE(Contains(run.Err, std::string(link) + ": a symbolic link to " + Join(dir, "gone") +
                                      ", which does not exist"))
        << run.Err;
  }
  // A dangling link named on the command line is one too.
  const CliRun named = RunFdi({"check", Join(disks, "broken.trd")});
  EXPECT_EQ(named.Status, 2);
  EXPECT_TRUE(Contains(named.Err, "broken.trd: a symbolic link to ")) << named.Err;
}

// Runs fdi as a user that mode bits stop: the tests' own when they do not
// run as root, else nobody's, in a child process. Skips when it cannot.
CliRun RunFdiUnprivileged(const std::vector<std::string>& args) {
  // Root reads files whatever their mode bits say, so only another user can run in this process.
  if (geteuid() != 0) return RunFdi(args);
  // Opened before the fork, so that the child writes to the same files the parent reads
  // afterwards.
  std::FILE* out = test::CaptureFile(".out");
  std::FILE* err = test::CaptureFile(".err");
  // Empties the stdio buffers first, or the child would inherit a copy of the unwritten text and
  // could write it a second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Status 99 is none that fdi gives in these tests, so the caller can tell this failure and
    // skip.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    const CliRun run = RunFdi(args, out, err);
    // _exit flushes no stdio buffers, so the text has to be written out here. It is used so that
    // the child does not run the test program's own exit handlers.
    std::fflush(out);
    std::fflush(err);
    _exit(run.Status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  CliRun run;
  // A child ended by a signal gives -1, which matches no expected status.
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = test::SlurpAndClose(out);
  run.Err = test::SlurpAndClose(err);
  return run;
}

TEST(CliCheck, UnreadableFilesAndFoldersArePermissionDenied) {
  const std::string dir = TempFolder();
  const std::string locked = Join(dir, "locked"), file = Join(dir, "secret.trd");
  test::fs::create_directories(locked);
  ASSERT_EQ(RunFdi({"new", Join(locked, "inside.trd")}).Status, 0);
  ASSERT_EQ(RunFdi({"new", file}).Status, 0);
  ASSERT_EQ(RunFdi({"new", Join(dir, "open.trd")}).Status, 0);
  // The modes are taken away only now, since inside.trd had to be written into the folder first.
  chmod(file.c_str(), 0);
  chmod(locked.c_str(), 0);
  CliRun run = RunFdiUnprivileged({"info", file});
  if (run.Status == 99) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "secret.trd: permission denied")) << run.Err;
  EXPECT_FALSE(Contains(run.Err, "read-only")) << run.Err;

  run = RunFdiUnprivileged({"check", dir});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "locked: cannot read the folder: permission denied")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "secret.trd: permission denied")) << run.Err;
  // The images are open.trd and secret.trd; the unreadable are secret.trd and the locked folder,
  // which is no image itself. Hence 2 and 2 with 1 good.
  EXPECT_TRUE(Contains(run.Out, "2 images, 655,360 bytes: 1 good, 0 bad, 2 unreadable")) << run.Out;

  run = RunFdiUnprivileged({"check", "--json", dir});
  EXPECT_TRUE(Contains(run.Out,
                       "locked\",\"status\":\"unreadable\",\"reason\":\"cannot read the "
                       "folder: permission denied\"}"))
      << run.Out;
  // Without its mode back, a user other than root could not list or empty the folder. The file
  // needs no such step, as removing it depends on its folder's mode.
  chmod(locked.c_str(), 0755);
}
#endif

}  // namespace
}  // namespace varnok::fdi
