// Naming the files of a TR-DOS disk: names holding dots with or without
// their type, #N for the one file of a number, names and labels in code
// page 866 shown, typed and given as Unicode; and ls --json always JSON.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/fdi/tests/tool_test_support.h"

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

// A TRD labelled "ДИСК" whose catalogue holds, by number: 0 "PT 3.31.C",
// 1 "копия.C" (code page 866 on the disk), 2 and 3 two files "dup.C"
// (TR-DOS allows it; the second made by renaming its entry's bytes).
struct NamedDisk {
  std::string Dir, Path;
  NamedDisk() : Dir(TempFolder()), Path(Join(Dir, "named.trd")) {
    const std::string raw = Join(Dir, "raw.bin");
    WriteBytes(raw, Bytes(300, 0x42));
    EXPECT_EQ(RunFdi({"new", Path, "--label", "ДИСК"}).Status, 0);
    for (const char* name : {"PT 3.31", "копия", "dup", "dupX"}) {
      const CliRun run = RunFdi({"add", Path, raw, "--name", name, "--type", "C"});
      EXPECT_EQ(run.Status, 0) << name << run.Err;
    }
    Bytes disk = ReadBytes(Path);
    EXPECT_EQ(disk[3 * 16 + 3], 'X');
    disk[3 * 16 + 3] = ' ';
    WriteBytes(Path, disk);
  }
};

TEST(CliNaming, NamesNumbersAndCyrillicPickTheirFiles) {
  const NamedDisk d;
  const std::string out = Join(d.Dir, "made/by/extract");  // -C makes it
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said;  // in the standard output, or the error
  } rows[] = {
      {"a name with a dot, without its type", {"extract", d.Path, "PT 3.31", "-C", out}, 0,
       "PT 3.31.$C: PT 3.31.C, "},
      {"a name with a dot, with its type", {"extract", d.Path, "PT 3.31.C", "-C", out, "-f"}, 0,
       "PT 3.31.$C: PT 3.31.C, "},
      {"a pattern over the dot", {"extract", d.Path, "PT 3.*", "-C", out, "-f"}, 0,
       "PT 3.31.$C"},
      {"a Cyrillic name as typed", {"extract", d.Path, "копия", "-C", out}, 0, "копия.C, "},
      {"a catalogue number", {"extract", d.Path, "#1", "-C", out, "-f"}, 0, "копия.C, "},
      {"two of one name, where one is wanted", {"rename", d.Path, "dup", "one"}, 2,
       "dup matches 2 files (#2 dup.C, #3 dup.C); name one by its number"},
      {"a number past the catalogue", {"rm", d.Path, "#9"}, 1, "no file matches #9"},
      {"a name code page 866 cannot hold", {"rm", d.Path, "日本"}, 2,
       "日本: names no file: \"日\" is not in code page 866"},
      {"a label code page 866 cannot hold", {"new", Join(d.Dir, "x.trd"), "--label", "日本"}, 2,
       "--label: \"日\" is not in code page 866"},
      {"a label of too many characters", {"label", d.Path, "ДИСКЕТА99"}, 2, "at most 8"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CliRun run = RunFdi(row.args);
    EXPECT_EQ(run.Status, row.status) << run.Out << run.Err;
    EXPECT_TRUE(Contains(row.status == 0 ? run.Out : run.Err, row.said)) << run.Out << run.Err;
  }
  EXPECT_FALSE(test::fs::exists(test::U8(Join(d.Dir, "x.trd"))));

  // #N renames the second of the two; a Cyrillic new name goes on in code
  // page 866.
  CliRun run = RunFdi({"rename", d.Path, "#3", "вторая"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "renamed dup.C to вторая.C")) << run.Out;
  const Bytes disk = ReadBytes(d.Path);
  EXPECT_EQ(Bytes(disk.begin() + 3 * 16, disk.begin() + 3 * 16 + 6),
            (Bytes{0xA2, 0xE2, 0xAE, 0xE0, 0xA0, 0xEF}));  // вторая
  EXPECT_EQ(disk[2 * 16], 'd');
}

TEST(CliNaming, LsShowsNumbersAndUnicodeInAlignedColumns) {
  const NamedDisk d;
  CliRun run = RunFdi({"ls", d.Path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The number first, then the name padded by the characters it shows.
  EXPECT_TRUE(Contains(run.Out, "   # name         start")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "   1 копия.C          0    300")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "   0 PT 3.31.C        0    300")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "label \"ДИСК    \"")) << run.Out;
  EXPECT_FALSE(Contains(run.Out, "\\x")) << run.Out;
  run = RunFdi({"ls", "--json", d.Path});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "\"label\":\"ДИСК    \"")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "{\"number\":1,\"name\":\"копия\",\"type\":\"C\"")) << run.Out;
  run = RunFdi({"info", d.Path});
  EXPECT_TRUE(Contains(run.Out, "копия.C")) << run.Out;
}

// ls --json and basic --json print one JSON object whatever happens: an
// image without a catalogue, a file that cannot be read, a name that picks
// no program.
TEST(CliNaming, LsAndBasicJsonIsJsonForAnyImage) {
  const NamedDisk d;
  const std::string& dir = d.Dir;
  const std::string blank = Join(dir, "zeros.trd");
  WriteBytes(blank, Bytes(16 * 256 * 160, 0));
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string json;
  } rows[] = {
      {"no TR-DOS disk", {"ls", blank}, 1,
       "\",\"format\":\"TRD\",\"not_trdos\":\"no TR-DOS system sector"},
      {"no file", {"ls", Join(dir, "missing.trd")}, 2, "{\"path\":"},
      {"an empty file", {"ls", Join(dir, "empty.trd")}, 1,
       "\"error\":\"not a TRD image: empty file\"}"},
      {"basic: no TR-DOS disk", {"basic", blank, "boot"}, 1,
       "\",\"format\":\"TRD\",\"not_trdos\":\"no TR-DOS system sector"},
      {"basic: no file", {"basic", Join(dir, "missing.trd"), "boot"}, 2,
       "\"format\":null,\"error\":\"the file or its folder does not exist\"}"},
      {"basic: no such program", {"basic", d.Path, "nothing"}, 1,
       "\"format\":\"TRD\",\"error\":\"no file matches nothing\"}"},
      {"basic: no program", {"basic", d.Path, "#0"}, 1,
       "\"error\":\"PT 3.31.C is not a BASIC program (the type letter of one is B)\"}"},
  };
  WriteBytes(Join(dir, "empty.trd"), Bytes());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.args;
    args.insert(args.begin() + 1, "--json");
    const CliRun run = RunFdi(args);
    EXPECT_EQ(run.Status, row.status);
    EXPECT_TRUE(Contains(run.Out, row.json)) << run.Out;
    EXPECT_EQ(run.Out.back(), '\n');
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << run.Out;
    EXPECT_FALSE(run.Err.empty());
  }
}

}  // namespace
}  // namespace varnok::fdi
