// The collection commands on a generated folder whose duplicates are known:
// dupes at each level, and batch conversion against one-by-one conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/format.h"
#include "tools/fdi/tests/tool_test_support.h"
#include "trdos/volume.h"

namespace varnok::fdi::test {
namespace {

struct FilePlan {
  const char* Name;
  uint8_t Sectors;
  uint8_t Fill;
};

// A TR-DOS disk holding the files in the order given, as an image of the format.
Bytes DiskImage(const std::vector<FilePlan>& plans, const char* format,
                size_t flip_byte_of_last = SIZE_MAX) {
  Disk disk;
  const uint8_t label[8] = {'C', 'O', 'L', 'L', ' ', ' ', ' ', ' '};
  FormatTrdos({80, 2}, label, &disk);
  std::vector<Bytes> contents;
  contents.reserve(plans.size());
  for (const FilePlan& f : plans) {
    contents.emplace_back(size_t{f.Sectors} * 256, f.Fill);
    for (size_t i = 0; i < contents.back().size(); i += 7) contents.back()[i] ^= uint8_t(i);
    if (&f == &plans.back() && flip_byte_of_last < contents.back().size()) {
      contents.back()[flip_byte_of_last] ^= 0x55;
    }
    CatalogueEntry e;
    std::memcpy(e.Name, f.Name, std::strlen(f.Name));
    e.Type = 'C';
    e.Start = 0x8000;
    e.Length = static_cast<uint16_t>(f.Sectors * 256);
    e.Sectors = f.Sectors;
    EXPECT_EQ(AddTrdosFile(disk, {e, contents.back().data()}), TrdosStatus::Ok);
  }
  MemoryStream out;
  WriteDetails details;
  EXPECT_EQ(FormatByName(format)->Write(disk, out, &details), FormatStatus::Ok);
  return Bytes(out.Data(), out.Data() + out.Size());
}

// The folder: a.trd with two files; its copy; its FDI; the same files put
// on in the other order; one byte of one sector changed; another disk.
std::string MakeCollection() {
  const std::string dir = TempFolder();
  fs::create_directories(U8(Join(dir, "sub")));
  const std::vector<FilePlan> files = {{"alpha", 3, 1}, {"beta", 5, 2}};
  WriteBytes(Join(dir, "a.trd"), DiskImage(files, "trd"));
  WriteBytes(Join(dir, "sub/copy.trd"), DiskImage(files, "trd"));
  WriteBytes(Join(dir, "a.fdi"), DiskImage(files, "fdi"));
  WriteBytes(Join(dir, "reordered.trd"), DiskImage({files[1], files[0]}, "trd"));
  WriteBytes(Join(dir, "sub/changed.fdi"), DiskImage(files, "fdi", 700));
  WriteBytes(Join(dir, "other.trd"), DiskImage({{"gamma", 2, 9}}, "trd"));
  return dir;
}

// A path as a JSON string holds it.
std::string Escaped(const std::string& path) {
  std::string s;
  for (const char c : path) {
    if (c == '\\') s += '\\';
    s += c;
  }
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(CliDupes, GroupsEachLevelAndKeepsNearDuplicatesApart) {
  const std::string dir = MakeCollection();
  const std::string sub = Join(dir, "sub");
  const auto path = [&](const char* name) { return "\"" + Escaped(Join(dir, name)) + "\""; };
  const auto in_sub = [&](const char* name) { return "\"" + Escaped(Join(sub, name)) + "\""; };
  const CliRun run = RunFdi({"dupes", "--json", dir});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<std::string> expected = {
      "{\"same\":\"bytes\",\"images\":[" + path("a.trd") + "," + in_sub("copy.trd") + "]}",
      "{\"same\":\"sectors\",\"images\":[" + path("a.fdi") + "," + path("a.trd") + "," +
          in_sub("copy.trd") + "]}",
      "{\"same\":\"files\",\"images\":[" + path("a.fdi") + "," + path("a.trd") + "," +
          path("reordered.trd") + "," + in_sub("copy.trd") + "]}",
      "{\"summary\":{\"images\":6,\"bytes\":" +
          std::to_string(4 * 655360 + 2 * ReadBytes(Join(dir, "a.fdi")).size()) +
          ",\"groups\":3,\"same_bytes\":1,\"same_sectors\":1,\"same_files\":1,"
          "\"unreadable\":0}}"};
  EXPECT_EQ(Lines(run.Out), expected) << run.Out;

  // Without duplicates the answer is still 0, and the text says so.
  const CliRun alone = RunFdi({"dupes", Join(dir, "other.trd"), Join(sub, "changed.fdi")});
  EXPECT_EQ(alone.Status, 0) << alone.Err;
  EXPECT_TRUE(Contains(alone.Out, "2 images, ")) << alone.Out;
  EXPECT_TRUE(Contains(alone.Out, ": 0 groups of the same disk")) << alone.Out;
  // What cannot be read is named, and makes it an I/O error.
  const CliRun missing = RunFdi({"dupes", Join(dir, "nothing.trd")});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_TRUE(Contains(missing.Err, "nothing.trd")) << missing.Err;
}

// dupes takes a disk for TR-DOS as ls does: a system sector without the id
// that the catalogue proves still has its files compared; one the catalogue
// does not prove is no TR-DOS disk, and its files are not compared.
TEST(CliDupes, FilesOfDisksTheCatalogueProvesWithoutTheId) {
  struct Poke {
    size_t Offset;  // in the system sector
    uint8_t Value;
  };
  const Poke no_id = {0xE7, 0x00}, unknown_type = {0xE3, 0x00}, wrong_count = {0xE4, 5};
  const struct {
    const char* Case;
    std::vector<Poke> First, Second;
    bool Trdos;
  } rows[] = {
      {"the twin without the id", {}, {no_id}, true},
      {"both without the id", {no_id}, {no_id}, true},
      {"no id and an unknown disk type", {no_id, unknown_type}, {no_id, unknown_type}, false},
      {"no id and a file count the catalogue disproves", {no_id, wrong_count},
       {no_id, wrong_count}, false},
  };
  const std::vector<FilePlan> files = {{"alpha", 3, 1}, {"beta", 5, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Case);
    const std::string dir = TempFolder();
    const std::string first = Join(dir, "first.trd"), second = Join(dir, "second.trd");
    // The same files put on in the other order: the sectors differ.
    const auto write = [](const std::string& path, Bytes disk, const std::vector<Poke>& pokes) {
      for (const Poke& p : pokes) disk[8 * 256 + p.Offset] = p.Value;
      WriteBytes(path, disk);
    };
    write(first, DiskImage(files, "trd"), row.First);
    write(second, DiskImage({files[1], files[0]}, "trd"), row.Second);
    EXPECT_EQ(RunFdi({"ls", second}).Status, row.Trdos ? 0 : 1);
    const CliRun run = RunFdi({"dupes", "--json", first, second});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string group = "{\"same\":\"files\",\"images\":[\"" + Escaped(first) +
                              "\",\"" + Escaped(second) + "\"]}\n";
    EXPECT_EQ(Contains(run.Out, group), row.Trdos) << run.Out;
    EXPECT_TRUE(Contains(run.Out, std::string("\"groups\":") + (row.Trdos ? "1" : "0") +
                                      ",\"same_bytes\":0,\"same_sectors\":0"))
        << run.Out;
  }
}

TEST(CliConvertMany, SameFilesAsOneByOneAndNothingReplaced) {
  const std::string dir = MakeCollection();
  const std::string out = Join(TempFolder("out"), "converted");
  // a.fdi and a.trd would both give a.udi: the later one in name order is refused.
  CliRun run = RunFdi({"convert", "--to", "udi", dir, "-C", out});
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "6 images: 5 converted to UDI")) << run.Out;
  EXPECT_TRUE(Contains(run.Err, "a.trd: not written: another image converts to " +
                                    Join(out, "a.udi")))
      << run.Err;
  const std::string single = TempFolder("single");
  for (const char* name : {"a.fdi", "sub/copy.trd", "reordered.trd", "sub/changed.fdi",
                           "other.trd"}) {
    SCOPED_TRACE(name);
    const std::string one = Join(single, "one.udi");
    ASSERT_EQ(RunFdi({"convert", Join(dir, name), one, "--force"}).Status, 0);
    std::string target = name;
    target = target.substr(0, target.rfind('.')) + ".udi";
    EXPECT_EQ(ReadBytes(Join(out, target)), ReadBytes(one));
  }
  // The same as JSON lines.
  const std::string trd_out = Join(TempFolder("trd"), "t");
  run = RunFdi({"convert", "--to", "trd", "--json", dir, "-C", trd_out});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "\"status\":\"refused\",\"messages\":[\"" +
                                    Escaped(Join(dir, "a.trd")) +
                                    ": not written: another image converts to " +
                                    Escaped(Join(trd_out, "a.trd")) + "\"]"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\"images\":6,\"converted\":5,\"refused\":1,\"failed\":0"))
      << run.Out;

  // Again: every output exists, so every one is refused and left as it was.
  const Bytes before = ReadBytes(Join(out, "sub/copy.udi"));
  run = RunFdi({"convert", "--to", "udi", dir, "-C", out});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "6 images: 0 converted to UDI (0 bytes), 6 refused")) << run.Out;
  EXPECT_TRUE(Contains(run.Err, "copy.udi: already exists; not replaced")) << run.Err;
  EXPECT_EQ(ReadBytes(Join(out, "sub/copy.udi")), before);
  // --force replaces them (but still writes no output twice).
  run = RunFdi({"convert", "--to", "udi", dir, "-C", out, "--force"});
  EXPECT_TRUE(Contains(run.Out, "6 images: 5 converted to UDI")) << run.Out;
}

TEST(CliConvertMany, Usage) {
  const std::string dir = MakeCollection();
  const struct {
    std::vector<std::string> Args;
    const char* Says;
  } rows[] = {
      {{"convert", Join(dir, "a.trd")}, "give IN and OUT, or PATH... with -C OUTDIR and --to"},
      {{"convert", Join(dir, "a.trd"), Join(dir, "b.fdi"), Join(dir, "c.fdi")}, "give IN and OUT"},
      {{"convert", dir, "-C", Join(dir, "out")}, "needs the format: give --to"},
      {{"convert", Join(dir, "a.trd"), Join(dir, "b.fdi"), "--json"}, "--json: only with -C"},
      {{"convert", Join(dir, "a.trd"), Join(dir, "b.fdi"), "--threads", "2"},
       "--threads: only with -C"},
  };
  for (const auto& row : rows) {
    const CliRun run = RunFdi(row.Args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, row.Says)) << run.Err;
  }
  EXPECT_FALSE(fs::exists(U8(Join(dir, "out"))));
}

}  // namespace
}  // namespace varnok::fdi::test

namespace varnok::fdi::test {
namespace {

// A batch refuses what check calls bad, as it refuses a lossy conversion,
// unless --lossy; a run again with -n skips what it wrote.
TEST(CliConvertMany, RefusesWhatCheckCallsBadUnlessLossy) {
  const std::string dir = TempFolder();
  const std::string good = Join(dir, "good.trd"), bad = Join(dir, "bad.trd");
  ASSERT_EQ(RunFdi({"new", good}).Status, 0);
  const std::string raw = Join(dir, "raw.bin");
  WriteBytes(raw, Bytes(600, 7));
  ASSERT_EQ(RunFdi({"add", good, raw, "--name", "code.C"}).Status, 0);
  Bytes disk = ReadBytes(good);
  disk[15] = 200;  // the file's track: past the end of the disk
  WriteBytes(bad, disk);
  test::fs::remove(test::U8(raw));
  ASSERT_EQ(RunFdi({"check", bad}).Status, 1);

  const std::string out = Join(TempFolder("out"), "made");  // made by -C
  CliRun run = RunFdi({"convert", dir, "-C", out, "--to", "fdi"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Out, "2 images: 1 converted to FDI")) << run.Out;
  EXPECT_TRUE(Contains(run.Err, "fdi: " + bad + ": is damaged (")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "not converted (--lossy converts what reads)")) << run.Err;
  EXPECT_FALSE(test::fs::exists(test::U8(Join(out, "bad.fdi"))));

  run = RunFdi({"convert", dir, "-C", out, "--to", "fdi", "--lossy", "-n"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "2 images: 1 converted to FDI")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "1 skipped (they exist)")) << run.Out;
  EXPECT_TRUE(Contains(run.Err, "warning: " + bad + ": damaged (")) << run.Err;
  EXPECT_TRUE(test::fs::exists(test::U8(Join(out, "bad.fdi"))));

  // Alone, it is converted as it reads, the damage named.
  run = RunFdi({"convert", bad, Join(out, "alone.fdi")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "warning: " + bad +
                                    ": check calls it bad: the TR-DOS catalogue is damaged: "))
      << run.Err;
  EXPECT_TRUE(Contains(run.Err, "; converted as far as it reads\n")) << run.Err;
}

// -C names a folder that cannot be made (a file holds its name): both
// commands that take it say so once, write nothing and exit 2.
TEST(CliDirectory, AFolderThatCannotBeMadeIsOneError) {
  const std::string dir = TempFolder();
  const std::string disks = Join(dir, "disks"), file = Join(dir, "taken");
  test::fs::create_directories(test::U8(disks));
  for (const char* name : {"a.trd", "b.trd"}) {
    ASSERT_EQ(RunFdi({"new", Join(disks, name)}).Status, 0);
  }
  WriteBytes(file, Bytes(10, 1));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", disks, "-C", file, "--to", "fdi"},
        {"convert", disks, "-C", Join(file, "below"), "--to", "fdi"},
        {"extract", Join(disks, "a.trd"), "-C", Join(file, "below")}}) {
    SCOPED_TRACE(args[0] + " -C " + args[3]);
    const CliRun run = RunFdi(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err.rfind("fdi: " + args[3] + ": cannot make the folder: ", 0), 0u) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(ReadBytes(file), Bytes(10, 1));
  }
}

// An image of which nothing reads is refused for that in a batch, with or
// without --lossy: neither offered --lossy nor said to be converted.
TEST(CliConvertMany, AnImageThatDoesNotReadIsRefusedEvenWithLossy) {
  const std::string dir = TempFolder();
  const std::string junk = Join(dir, "junk.fdi");
  WriteBytes(junk, Bytes(1000, 0x55));
  const std::string out = Join(TempFolder("out"), "made");
  for (const bool lossy : {false, true}) {
    std::vector<std::string> args = {"convert", dir, "-C", out, "--to", "trd"};
    if (lossy) args.push_back("--lossy");
    const CliRun run = RunFdi(args);
    EXPECT_EQ(run.Status, 1) << lossy;
    EXPECT_TRUE(Contains(run.Out, "1 image: 0 converted to TRD (0 bytes), 1 refused")) << run.Out;
    EXPECT_TRUE(Contains(run.Err, "fdi: " + junk + ": not an FDI image")) << run.Err;
    EXPECT_FALSE(Contains(run.Err, "--lossy")) << run.Err;
    EXPECT_FALSE(Contains(run.Err, "warning:")) << run.Err;
  }
}

}  // namespace
}  // namespace varnok::fdi::test
