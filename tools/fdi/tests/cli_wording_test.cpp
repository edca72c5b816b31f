// The small things a user notices: counts in the right number and with
// separators, lists that say how they count, help and version, warnings
// on request, a progress bar that fits the terminal.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/fdi/check.h"
#include "tools/fdi/demo_disk.h"
#include "tools/fdi/tests/tool_test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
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

// Builds a one-file archive by a round trip: the demo SCL becomes a TRD, two of its three
// catalogue entries are wiped there, and the result goes back to SCL. Singular and plural wording
// are then checked against images whose numbers are known.
TEST(CliText, CountsTakeTheirNumberAndThousandsSeparators) {
  const std::string dir = TempFolder();
  const std::string one_side = Join(dir, "one.fdi"), scl = Join(dir, "one.scl"),
                    demo = Join(dir, "demo.scl"), trd = Join(dir, "demo.trd");
  ASSERT_EQ(RunFdi({"new", one_side, "--sides", "1", "--cylinders", "40"}).Status, 0);
  // An archive of one file of one sector.
  Bytes archive = DemoScl();
  WriteBytes(demo, archive);
  ASSERT_EQ(RunFdi({"convert", demo, trd}).Status, 0);
  Bytes disk = ReadBytes(trd);
  // Catalogue entries take 16 bytes each, so clearing bytes 16 to 47 removes the second and third
  // and leaves the first at byte 0.
  std::memset(&disk[16], 0, 32);  // only the first file left in the catalogue
  // The file count sits at 0xE4 in the system sector, the ninth sector of track 0. It has to agree
  // with the one entry left, or the counters would be stale.
  disk[8 * 256 + 0xE4] = 1;       // and counted
  WriteBytes(trd, disk);
  ASSERT_EQ(RunFdi({"convert", trd, scl, "--lossy"}).Status, 0);

  CliRun run = RunFdi({"info", one_side});
  // One head gives 40 tracks, and at 16 sectors each that makes 640.
  EXPECT_TRUE(Contains(run.Out, "geometry        40 cylinders, 1 head, 40 tracks, 640 sectors\n"))
      << run.Out;
  // The data offset follows from the FDI layout: 14 header bytes, then for each track 7 bytes and
  // 16 sector descriptors of 7, so 14 + 40 * 119 = 4,774.
  EXPECT_TRUE(Contains(run.Out,
                       "header          data at 4,774, text at 0 (no description), "
                       "0 bytes of extra header\n"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "disk type       0x19 (40 cylinders, 1 side)")) << run.Out;
  run = RunFdi({"info", scl});
  EXPECT_TRUE(Contains(run.Out, "archive         1 file, 1 sector, checksum right\n")) << run.Out;
  run = RunFdi({"check", scl});
  // 283 bytes are the 9 of signature and file count, one 14-byte entry, one 256-byte sector and
  // the 4-byte checksum.
  EXPECT_TRUE(Contains(run.Out, "1 image, 283 bytes: 1 good, 0 bad\n")) << run.Out;
  run = RunFdi({"info", demo});
  // The columns after the name are start, length, sectors, track and sector. 6,912 bytes fill
  // exactly 27 sectors, and the file starts at sector 1 because the one-sector file before it
  // takes sector 0 of track 1.
  EXPECT_TRUE(Contains(run.Out, "1  pattern.C     16,384   6,912      27     1      1")) << run.Out;
  run = RunFdi({"new", Join(dir, "x.trd")});
  // 160 tracks of 16 sectors of 256 bytes make 655,360 bytes.
  EXPECT_TRUE(Contains(run.Out, "x.trd: TRD image, 160 tracks, 655,360 bytes\n")) << run.Out;
}

TEST(CliText, ListsSayHowTheyNumber) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl");
  WriteBytes(scl, DemoScl());
  const CliRun run = RunFdi({"info", scl});
  EXPECT_TRUE(Contains(run.Out,
                       "catalogue (# from 0; track and sector: TR-DOS's logical track, "
                       "sector 0-15 on it)\n"))
      << run.Out;
  const CliRun fdi = RunFdi({"new", Join(dir, "d.fdi")});
  ASSERT_EQ(fdi.Status, 0);
  const CliRun info = RunFdi({"info", Join(dir, "d.fdi")});
  EXPECT_TRUE(Contains(info.Out,
                       "tracks (cylinder:head of each track, in file order; sectors by "
                       "the numbers their IDs give)\n"))
      << info.Out;
}

TEST(CliHelp, CommandsHelpAndVersionAsAUserTypesThem) {
  CliRun run = RunFdi({"bogus"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "fdi: unknown command 'bogus'")) << run.Err;
  // The escape byte in the argument must come back as the four characters \x1b. Echoed raw, the
  // sequence would clear the user's screen instead of showing what was typed.
  run = RunFdi({"bogus\x1b[2J"});
  EXPECT_TRUE(Contains(run.Err, "unknown command 'bogus\\x1b[2J'")) << run.Err;

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help"}, {"help", "help"}}) {
    run = RunFdi(args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "Commands:")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "normalize")) << run.Out;
  }
  run = RunFdi({"help", "convert"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "Usage: fdi convert")) << run.Out;
  run = RunFdi({"help", "bogus"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "unknown command 'bogus'")) << run.Err;

  for (const char* flag : {"-v", "--version"}) {
    run = RunFdi({flag});
    EXPECT_EQ(run.Status, 0) << flag;
    // A reverse search from position 0 can match only at position 0, so this tests that the output
    // starts with the text.
    EXPECT_EQ(run.Out.rfind("fdi ", 0), 0u) << run.Out;
  }
}

// A usage error is said as every error is, "fdi: COMMAND: ...", with where
// the options are listed, not in the parser's own words.
TEST(CliHelp, UsageErrorsSayCommandWhatAndWhereTheOptionsAre) {
  // Each text is compared with the start of the error output. A row ending in a newline therefore
  // pins its whole first line, while the others leave the rest open. An option typed in its short
  // form is named by its long one, as -C is by --directory.
  const struct {
    std::vector<std::string> args;
    const char* said;
  } rows[] = {
      {{"info"}, "fdi: info: IMAGE is required (fdi help info lists its options)\n"},
      {{"info", "--bogus", "x.trd"}, "fdi: info: --bogus: no such option (fdi help info"},
      {{"ls", "a.trd", "b.trd", "c.trd"},
       "fdi: ls: b.trd: more arguments than the command takes (fdi help ls"},
      {{"new", "x.trd", "--cylinders", "50"}, "fdi: new: --cylinders: 50 not in {40,80} ("},
      {{"convert", "a.trd", "--to"}, "fdi: convert: --to: needs a value (fdi help convert"},
      {{"extract", "a.trd", "-C"}, "fdi: extract: --directory: needs a value ("},
      {{"check", "x.trd", "--threads", "0"},
       "fdi: check: --threads: 0 not in range 1 to 1024 (fdi help check lists its options)\n"},
      // The tool's own checks of a command line, said the same way.
      {{"label", "x.trd", "TOOLONGLABEL"},
       "fdi: label: LABEL: a disk label has at most 8 characters (fdi help label lists its "
       "options)\n"},
      {{"convert", "x.trd", "-C", "out"}, "fdi: convert: --to: converting many images at once"},
      {{"convert", "x.trd", "y.fdi", "-f", "-n"}, "fdi: convert: -f and -n: "},
      {{"add", "x.trd", "y.bin", "--start", "5"},
       "fdi: add: --start: goes with --name (fdi help add lists its options)\n"},
      {{"preview"}, "fdi: preview: give IMAGE, or --plugin OUT.bmp"},
      {{}, "fdi: give a command (fdi help lists the commands)\n"},
      {{"--bogus"}, "fdi: --bogus: no such option (fdi help lists the commands)\n"},
  };
  for (const auto& row : rows) {
    const CliRun run = RunFdi(row.args);
    // Status 2 alone would not prove a usage error, since an image that cannot be read also gives
    // 2; the text checked next tells them apart.
    EXPECT_EQ(run.Status, 2) << row.said;
    EXPECT_EQ(run.Err.rfind(row.said, 0), 0u) << run.Err;
    EXPECT_FALSE(Contains(run.Err, "Run with --help")) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

TEST(CliHelp, OptionTypesReadAsWords) {
  // The parts are matched as substrings. A trailing space, as in "--threads N ", shows that
  // nothing is attached to the N, and an open brace, as in "{fdi,", leaves the rest of the list
  // free to grow.
  const struct {
    const char* command;
    std::vector<const char*> shown;
  } rows[] = {
      {"new",
       {"--cylinders N:{40,80}", "--sides N:{1,2}", "--label NAME", "--to FORMAT:{fdi,",
        "-f,--force"}},
      {"convert",
       {"--to FORMAT:{fdi,", "--label NAME", "-f,--force", "IN OUT | PATH ... REQUIRED",
        "-C,--directory OUTDIR", "--threads N "}},
      {"dupes", {"--threads N ", "--json", "PATH ... REQUIRED"}},
      {"check", {"--threads N ", "--warnings", "PATH ... REQUIRED"}},
      {"info", {"--verbose", "IMAGE REQUIRED"}},
      {"preview", {"-f,--force", "-n,--no-clobber", "--plugin FILE", "IMAGE ", "OUT "}},
      {"normalize", {"-f,--force", "-n,--no-clobber"}},
      {"extract", {"-C,--directory DIR", "--as KIND:{hobeta,raw,tap}", "IMAGE REQUIRED"}},
      {"add", {"--name NAME", "--type T", "--start N", "FILE ... REQUIRED"}},
      {"label", {"IMAGE REQUIRED", "LABEL REQUIRED"}},
      {"screen", {"--scale N", "OUT REQUIRED"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    const CliRun run = RunFdi({row.command, "--help"});
    EXPECT_EQ(run.Status, 0);
    for (const char* part : row.shown)
      EXPECT_TRUE(Contains(run.Out, part)) << part << "\n" << run.Out;
    for (const char* type : {"UINT", "TEXT", "INT in"}) {
      EXPECT_FALSE(Contains(run.Out, type)) << type << "\n" << run.Out;
    }
  }
  // No command's help shows the parser's type names, whatever its options.
  const CliRun all = RunFdi({"--help"});
  // The names are taken from the help text itself, so a newly added command is covered without
  // touching this test.
  size_t at = all.Out.find("Commands:");
  ASSERT_NE(at, std::string::npos) << all.Out;
  size_t commands = 0;
  // Each pass starts at the newline before a listed line; the first is the one that ends the
  // "Commands:" heading.
  for (at = all.Out.find('\n', at); at != std::string::npos && at + 2 < all.Out.size();
       at = all.Out.find('\n', at + 1)) {
    const size_t start = all.Out.find_first_not_of(' ', at + 1);
    // The list ends at a blank or unindented line, or at one whose first character is a quote. Any
    // other indented line counts as a command, so a description wrapped onto a second line would
    // have its first word run as one.
    if (start == std::string::npos || start == at + 1 || all.Out[start] == '"') break;
    const std::string command = all.Out.substr(start, all.Out.find(' ', start) - start);
    SCOPED_TRACE(command);
    ++commands;
    const CliRun run = RunFdi({command, "--help"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    for (const char* type : {"TEXT", "UINT", "INT", "FLOAT", "ENUM"}) {
      // The leading space limits the match to the start of a word, so a word such as PRINT does
      // not count as INT.
      EXPECT_FALSE(Contains(run.Out, std::string(" ") + type)) << type << "\n" << run.Out;
    }
  }
  // Guards against a change in the help layout that ends the loop early and lets the test pass
  // with few or no commands tried.
  EXPECT_GE(commands, 10u) << all.Out;
}

// Four good images share the folder: two without warnings, one with a stale counter, and an FDI
// made from that one, which carries the stale counter and a sector marked as a CRC error.
TEST(CliCheck, WarningsOfGoodImagesOnRequest) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "counts.trd"),
                    clean = Join(dir, "clean.trd"), crc = Join(dir, "crc.fdi");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, clean}).Status, 0);
  Bytes disk = ReadBytes(clean);
  // Flipping the lowest bit moves the count by exactly one, whatever it was.
  disk[8 * 256 + 0xE5] ^= 1;  // the free-sector count, off by one
  WriteBytes(trd, disk);
  ASSERT_EQ(RunFdi({"convert", trd, crc}).Status, 0);
  Bytes fdi = ReadBytes(crc);
  // Byte 25 is reached past the 14-byte file header, the 7-byte track header and the four ID bytes
  // of the first sector descriptor.
  fdi[14 + 7 + 4] = 0;  // track 0's first sector: flags without its CRC-good bit
  WriteBytes(crc, fdi);

  CliRun run = RunFdi({"check", dir});
  // Warnings leave the status at 0, whether or not they are asked for.
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "warning")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "4 images, ")) << run.Out;

  // They are check's report, asked for: on the standard output, as in its
  // --json lines, and nothing on the standard error.
  run = RunFdi({"check", "--warnings", dir});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Err, "");
  EXPECT_TRUE(Contains(run.Out, "counts.trd: warning: trdos: stale counters (fdi repair mends them): the system "
                                "sector counts "))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out,
                       "crc.fdi: warning: crc-error: cylinder 0 head 0: sector 1, flags "
                       "0x00: probably a CRC error"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "crc.fdi: warning: trdos: ")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "clean.trd")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "demo.scl")) << run.Out;
  // The count in brackets is of images, not of warnings: crc.fdi gives at least two and counts
  // once.
  EXPECT_TRUE(Contains(run.Out, ": 4 good (2 with warnings), 0 bad\n")) << run.Out;

  run = RunFdi({"check", "--warnings", "--json", trd});
  EXPECT_EQ(run.Err, "");
  EXPECT_TRUE(Contains(run.Out, "\"warnings\":[\"trdos: stale counters (fdi repair mends them): the system "
                                "sector counts ")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\"with_warnings\":1,")) << run.Out;
}

TEST(CheckProgress, TheBarFitsTheTerminal) {
  // The widths go down to 3 columns, where not even the count fits and an empty line is the
  // accepted answer.
  for (const int columns : {25, 40, 80, 200, 12, 8, 3}) {
    for (const size_t total : {size_t{7}, size_t{300}, size_t{1234567}}) {
      for (const size_t done : {size_t{0}, total / 3, total}) {
        const std::string line = ProgressLine(done, total, columns);
        SCOPED_TRACE(std::to_string(columns) + " columns: " + line);
        // Strictly less, because a character in the last column can make a terminal wrap, and a
        // carriage return would then no longer reach the start of the bar.
        EXPECT_LT(line.size(), static_cast<size_t>(columns));
        if (!line.empty()) EXPECT_NE(line.find('/'), std::string::npos);
      }
    }
  }
  // All 24 usable columns are taken: 16 for the brackets and 14 cells, one space, and 7 for the
  // count. Half done fills 7 of the 14 cells.
  EXPECT_EQ(ProgressLine(150, 300, 25), "[#######       ] 150/300");
  // The count takes 11 characters, all that 12 columns allow, so the bar is dropped and the count
  // stays.
  EXPECT_EQ(ProgressLine(1, 1234567, 12), "1/1,234,567");
}

// A folder of good and bad images for the bar to count.
std::string FolderToCheck() {
  const std::string dir = TempFolder();
  const Bytes scl = DemoScl();
  for (int i = 0; i < 40; ++i) {
    Bytes image = scl;
    // Every fourth archive, 10 of the 40, is cut inside its first file's data, which runs from
    // byte 51 to byte 306. These make check return 1.
    if (i % 4 == 0) image.resize(300);
    WriteBytes(Join(dir, "d" + std::to_string(i) + ".scl"), image);
  }
  return dir;
}

TEST(CheckProgress, NoBarWhenStderrIsNoTerminal) {
  const CliRun run = RunFdi({"check", FolderToCheck()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err.find('\r'), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find('['), std::string::npos) << run.Err;
}

#ifndef _WIN32
TEST(CheckProgress, BarInANarrowTerminalNeverWraps) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // The grant and unlock below must come before its other end is opened.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct winsize size = {};
  size.ws_col = 25;
  size.ws_row = 24;
  ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
  // The stream takes over the descriptor, so the fclose below closes both and slave must not be
  // closed again.
  std::FILE* err = fdopen(slave, "w");
  ASSERT_NE(err, nullptr);
  // Nothing reads the master end until the run is over, so all it prints must fit in the
  // pseudo-terminal's buffer; beyond that the write would block and the test would hang.
  const CliRun run = RunFdi({"check", "--threads", "1", FolderToCheck()}, nullptr, err);
  std::fclose(err);
  EXPECT_EQ(run.Status, 1);
  std::string shown;
  // Without this, a read after the last byte could wait forever. Now it returns zero or an error,
  // and either ends the loop.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0)
    shown.append(buffer, static_cast<size_t>(n));
  close(master);
  // 40 is the number of images FolderToCheck writes, so this proves that progress was shown at
  // all; without it the width check would pass on empty output.
  EXPECT_NE(shown.find("/40"), std::string::npos) << shown;
  // Between two returns of the carriage, never more than the terminal's 24
  // usable columns.
  size_t start = 0;
  // The bound includes the size itself, so text after the last separator is measured too. A "\r\n"
  // pair only adds an empty piece.
  while (start <= shown.size()) {
    size_t end = shown.find_first_of("\r\n", start);
    if (end == std::string::npos) end = shown.size();
    EXPECT_LE(end - start, 24u) << shown.substr(start, end - start);
    start = end + 1;
  }
}
#endif

}  // namespace
}  // namespace varnok::fdi
