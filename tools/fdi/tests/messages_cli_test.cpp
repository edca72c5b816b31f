// What the tool says of the odd inputs a collection holds: an empty file,
// a Teledisk copy cut short, an FDI of the PC-98 kind, a tape block without
// a header.
#include <gtest/gtest.h>

#include <cstring>

#include "bytes/text.h"
#include "tests/native/td0_builder.h"
#include "tools/fdi/tests/tool_test_support.h"

namespace varnok::fdi {
namespace {

using test::Bytes;
using test::CliRun;
using test::Contains;
using test::Join;
using test::RunFdi;
using test::TempFolder;
using test::WriteBytes;

// A one-sided 40-track Teledisk image of zeros.
Bytes SmallTd0() {
  varnok::test::Td0ImageDesc desc;
  desc.Sides = 1;
  for (uint8_t c = 0; c < 4; ++c) {
    varnok::test::Td0TrackDesc track;
    track.Cylinder = c;
    for (uint8_t r = 1; r <= 16; ++r) {
      varnok::test::Td0SectorDesc s;
      s.Cylinder = c;
      s.Number = r;
      s.Data.assign(256, static_cast<uint8_t>(r));
      track.Sectors.push_back(std::move(s));
    }
    desc.Tracks.push_back(std::move(track));
  }
  return varnok::test::BuildTd0(desc);
}

// The 32-byte header of a PC-98 FDI (a 1.2 MB disk: 77 x 2 x 8 x 1,024),
// its header block, and the data.
Bytes Pc98Fdi() {
  const uint32_t fields[8] = {0, 0x90, 4096, 77 * 2 * 8 * 1024, 1024, 8, 2, 77};
  Bytes fdi(4096 + 77 * 2 * 8 * 1024, 0);
  for (size_t i = 0; i < 8; ++i) {
    for (size_t b = 0; b < 4; ++b) fdi[i * 4 + b] = static_cast<uint8_t>(fields[i] >> (8 * b));
  }
  return fdi;
}

TEST(CliMessages, OddInputsAreNamedForWhatTheyAre) {
  const std::string dir = TempFolder();
  Bytes cut = SmallTd0();
  cut.resize(cut.size() - 100);
  const struct {
    const char* name;
    Bytes bytes;
    const char* says;
  } rows[] = {
      {"empty.fdi", {}, "empty file"},
      {"empty.trd", {}, "empty file"},
      {"empty.scl", {}, "empty file"},
      {"empty.td0", {}, "empty file"},
      {"empty.udi", {}, "empty file"},
      {"cut.td0", cut, "cut short at byte "},
      {"pc98.fdi", Pc98Fdi(), "an FDI of another kind (PC-98)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = Join(dir, row.name);
    WriteBytes(path, row.bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", path}, {"check", path}, {"ls", path}}) {
      SCOPED_TRACE(args[0]);
      const CliRun run = RunFdi(args);
      EXPECT_EQ(run.Status, 1);
      EXPECT_TRUE(Contains(run.Out + run.Err, row.says)) << run.Out << run.Err;
      EXPECT_FALSE(Contains(run.Out + run.Err, "signature")) << run.Out << run.Err;
    }
  }
  const CliRun run = RunFdi({"check", Join(dir, "cut.td0")});
  EXPECT_TRUE(Contains(run.Out, "cut short at byte " + WithThousands(cut.size()) + ": ")) << run.Out;
}

#ifndef _WIN32
// An input that is a symbolic link to nothing is named as that, not as a
// file that is missing, by every command that reads one, in check's words.
TEST(CliMessages, ADanglingLinkAsInputIsNamedAsOne) {
  const std::string dir = TempFolder();
  const std::string link = Join(dir, "game.trd"), nowhere = Join(dir, "gone.trd");
  test::fs::create_symlink(test::U8(nowhere), test::U8(link));
  const std::string said = "game.trd: is a symbolic link to " + nowhere + ", which does not exist";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", link},
        {"ls", link},
        {"basic", link, "boot"},
        {"convert", link, Join(dir, "out.fdi")},
        {"extract", link, "-C", Join(dir, "files")},
        {"rm", link, "boot"},
        {"add", Join(dir, "blank.trd"), link}}) {
    SCOPED_TRACE(args[0]);
    if (args[0] == "add") ASSERT_EQ(RunFdi({"new", args[1]}).Status, 0);
    const CliRun run = RunFdi(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, said)) << run.Err;
  }
  const CliRun json = RunFdi({"info", "--json", link});
  EXPECT_TRUE(Contains(json.Out, "\"error\":\"is a symbolic link to ")) << json.Out;
  const CliRun check = RunFdi({"check", link});
  EXPECT_TRUE(Contains(check.Err, "game.trd: a symbolic link to " + nowhere + ", which does not exist"))
      << check.Err;
  EXPECT_FALSE(test::fs::exists(test::fs::symlink_status(test::U8(nowhere))));
}
#endif

TEST(CliMessages, AHeaderlessTapeBlockIsCodeUnderTheTapesName) {
  const std::string dir = TempFolder();
  const std::string disk = Join(dir, "disk.trd"), tap = Join(dir, "loader.tap");
  ASSERT_EQ(RunFdi({"new", disk}).Status, 0);
  // One data block (flag 0xFF, 300 bytes, XOR checksum) and nothing else.
  Bytes block = {0xFF};
  for (int i = 0; i < 300; ++i) block.push_back(static_cast<uint8_t>(i));
  uint8_t x = 0;
  for (const uint8_t b : block) x ^= b;
  block.push_back(x);
  Bytes tape = {static_cast<uint8_t>(block.size()), static_cast<uint8_t>(block.size() >> 8)};
  tape.insert(tape.end(), block.begin(), block.end());
  WriteBytes(tap, tape);
  CliRun run = RunFdi({"add", disk, tap});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "warning: " + tap +
                                    ": a data block without a header, added as the code file "
                                    "loader.C"))
      << run.Err;
  run = RunFdi({"ls", disk});
  EXPECT_TRUE(Contains(run.Out, "   0 loader.C         0    300")) << run.Out;
  // Its bytes come back as they went on.
  run = RunFdi({"extract", disk, "loader", "--as", "raw", "-C", Join(dir, "out")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(test::ReadBytes(Join(Join(dir, "out"), "loader.C")),
            Bytes(block.begin() + 1, block.end() - 1));
}

}  // namespace
}  // namespace varnok::fdi
