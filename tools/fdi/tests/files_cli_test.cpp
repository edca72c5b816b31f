// ls, extract, add, rm, rename, label and compact end to end, on every
// image kind that has a writer, with the catalogue read back by the library.
#include <gtest/gtest.h>

#include "formats/format.h"
#include "tools/fdi/tests/tool_test_support.h"
#include "containers/files.h"
#include "trdos/volume.h"

namespace varnok::fdi {
namespace {

using test::Bytes;
using test::Contains;
using test::Join;
using test::ReadBytes;
using test::RunFdi;
using test::TempFolder;
using test::WriteBytes;

struct Listed {
  std::string Name;
  int Start, Length, Sectors;
  bool Deleted;
  Bytes Data;
  bool operator==(const Listed& o) const {
    return Name == o.Name && Start == o.Start && Length == o.Length && Sectors == o.Sectors &&
           Deleted == o.Deleted && Data == o.Data;
  }
};

// The files of an image as the library reads them.
std::vector<Listed> FilesOf(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  const ImageFormat* format = BestFormat(path.substr(path.size() - 3), bytes.data(), bytes.size());
  EXPECT_NE(format, nullptr);
  Disk disk;
  ReadDetails details;
  EXPECT_EQ(format->Read(bytes.data(), bytes.size(), ReadOptions(), &disk, &details),
            FormatStatus::Ok);
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue c;
  EXPECT_EQ(ReadCatalogue(volume, &c), TrdosStatus::Ok);
  std::vector<Listed> out;
  for (const CatalogueEntry& e : c.Entries) {
    Bytes data(size_t{e.Sectors} * 256);
    EXPECT_EQ(ReadTrdosFile(volume, e, data.data()), TrdosStatus::Ok);
    out.push_back({DisplayName(e), e.Start, e.Length, e.Sectors, e.Deleted, data});
  }
  return out;
}

// A disk of a BASIC program with autostart, code and a '#' file, written as
// the format.
std::string MakeDisk(const std::string& dir, const char* ext) {
  const std::string path = Join(dir, std::string("disk.") + ext);
  // An SCL archive keeps no label, and a label it cannot keep is refused.
  if (std::string(ext) == "scl") {
    EXPECT_EQ(RunFdi({"new", path}).Status, 0);
  } else {
    EXPECT_EQ(RunFdi({"new", path, "--label", "FILES"}).Status, 0);
  }
  Bytes program(280, 0x2A);
  const std::string prog = Join(dir, "prog.bin"), code = Join(dir, "code.bin"),
                    other = Join(dir, "other.bin");
  WriteBytes(prog, program);
  WriteBytes(code, Bytes(6912, 0x47));
  WriteBytes(other, Bytes(513, 5));
  EXPECT_EQ(RunFdi({"add", path, prog, "--name", "prog.B", "--start", "10"}).Status, 0);
  EXPECT_EQ(RunFdi({"add", path, code, "--name", "scr", "--type", "C", "--start", "0x4000"}).Status,
            0);
  const test::CliRun run = RunFdi({"add", path, other, "--name", "other.#", "--start", "1234"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  return path;
}

TEST(CliFiles, ListsTextAndJson) {
  const std::string dir = TempFolder();
  const std::string disk = MakeDisk(dir, "trd");
  ASSERT_EQ(RunFdi({"rm", disk, "scr.C"}).Status, 0);
  const test::CliRun text = RunFdi({"ls", disk});
  EXPECT_EQ(text.Status, 0) << text.Err;
  EXPECT_TRUE(Contains(text.Out, "prog.B")) << text.Out;
  EXPECT_TRUE(Contains(text.Out, "deleted")) << text.Out;
  EXPECT_TRUE(Contains(text.Out, "3 files")) << text.Out;
  const test::CliRun json = RunFdi({"ls", disk, "--json"});
  EXPECT_EQ(json.Status, 0);
  EXPECT_TRUE(Contains(json.Out, "\"name\":\"other\",\"type\":\"#\",\"start\":1234")) << json.Out;
  EXPECT_TRUE(Contains(json.Out, "\"deleted\":true")) << json.Out;
  const std::string junk = Join(dir, "junk.trd");
  WriteBytes(junk, Bytes(1000, 0));
  EXPECT_EQ(RunFdi({"ls", junk}).Status, 1);
  EXPECT_EQ(RunFdi({"ls", Join(dir, "missing.trd")}).Status, 2);
}

// Every file out in each container and onto a new disk of each kind: the
// same catalogue and bytes.
TEST(CliFiles, ExtractAndAddRoundTripOnEveryKind) {
  for (const char* ext : {"fdi", "trd", "scl"}) {
    for (const char* as : {"hobeta", "tap", "raw"}) {
      SCOPED_TRACE(std::string(ext) + " " + as);
      const std::string dir = TempFolder(std::string("_") + ext + as);
      const std::string disk = MakeDisk(dir, ext);
      const std::string out = Join(dir, "out");
      test::fs::create_directories(out);
      const test::CliRun x = RunFdi({"extract", disk, "-C", out, "--as", as});
      ASSERT_EQ(x.Status, 0) << x.Err;
      const std::string copy = Join(dir, std::string("copy.") + ext);
      ASSERT_EQ(RunFdi({"new", copy}).Status, 0);
      const std::vector<Listed> original = FilesOf(disk);
      if (std::string(as) == "raw") {
        // Raw bytes need their names, types and starts again.
        ASSERT_EQ(RunFdi({"add", copy, Join(out, "prog.B"), "--name", "prog.B", "--start", "10"})
                      .Status, 0);
        ASSERT_EQ(RunFdi({"add", copy, Join(out, "scr.C"), "--name", "scr.C", "--start", "16384"})
                      .Status, 0);
        ASSERT_EQ(RunFdi({"add", copy, Join(out, "other.#"), "--name", "other.#", "--start",
                          "1234"}).Status, 0);
      } else {
        std::vector<std::string> args = {"add", copy};
        const char* names[] = {"prog", "scr", "other"};
        const char* hobeta[] = {".$B", ".$C", ".$#"};
        for (int i = 0; i < 3; ++i) {
          args.push_back(Join(out, std::string(names[i]) +
                                       (std::string(as) == "tap" ? ".tap" : hobeta[i])));
        }
        const test::CliRun a = RunFdi(args);
        ASSERT_EQ(a.Status, 0) << a.Err;
      }
      EXPECT_EQ(FilesOf(copy), original);
    }
  }
}

TEST(CliFiles, ExtractPatternsDeletedAndNoOverwrite) {
  const std::string dir = TempFolder();
  const std::string disk = MakeDisk(dir, "fdi");
  ASSERT_EQ(RunFdi({"rm", disk, "prog"}).Status, 0);
  const std::string out = Join(dir, "out");
  test::fs::create_directories(out);
  EXPECT_EQ(RunFdi({"extract", disk, "-C", out, "s?r.*"}).Status, 0);
  EXPECT_TRUE(test::fs::exists(Join(out, "scr.$C")));
  EXPECT_FALSE(test::fs::exists(Join(out, "other.$#")));
  EXPECT_EQ(RunFdi({"extract", disk, "-C", out, "nothing*"}).Status, 1);
  EXPECT_EQ(RunFdi({"extract", disk, "-C", out, "*.B"}).Status, 1);  // deleted: only with --deleted
  EXPECT_EQ(RunFdi({"extract", disk, "-C", out, "*.B", "--deleted"}).Status, 0);
  WriteBytes(Join(out, "scr.$C"), Bytes(3, 1));
  const test::CliRun again = RunFdi({"extract", disk, "-C", out, "scr"});
  EXPECT_EQ(again.Status, 1);
  EXPECT_TRUE(Contains(again.Err, "--force")) << again.Err;
  EXPECT_EQ(ReadBytes(Join(out, "scr.$C")), Bytes(3, 1));
  EXPECT_EQ(RunFdi({"extract", disk, "-C", out, "scr", "--force"}).Status, 0);
  EXPECT_EQ(ReadBytes(Join(out, "scr.$C")).size(), 17 + 27 * 256u);
}

// Each refusal names its reason and leaves the image byte for byte.
TEST(CliFiles, RefusalsLeaveTheImageAsItWas) {
  const std::string dir = TempFolder();
  const std::string disk = MakeDisk(dir, "trd");
  const std::string big = Join(dir, "big.bin");
  WriteBytes(big, Bytes(255 * 256, 1));
  const std::string bad_hobeta = Join(dir, "bad.$C");
  Bytes hobeta = ReadBytes(disk);
  hobeta.resize(17 + 256);
  WriteBytes(bad_hobeta, hobeta);
  const std::string damaged = Join(dir, "damaged.trd");
  Bytes broken = ReadBytes(disk);
  broken[16 + 14] = 0;  // the second file from the first one's sector on: they overlap
  WriteBytes(damaged, broken);
  const std::string prog = Join(dir, "prog.bin");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string image;
    const char* why;
  } rows[] = {
      {"name in use", {"add", disk, prog, "--name", "prog.B"}, disk, "already on the disk"},
      {"damaged hobeta", {"add", disk, bad_hobeta}, disk, "checksum"},
      {"damaged catalogue", {"rm", damaged, "prog"}, damaged, "damaged"},
      {"damaged catalogue add", {"add", damaged, prog, "--name", "x.C"}, damaged, "damaged"},
      {"rename onto a name", {"rename", disk, "prog.B", "scr.C"}, disk, "already on the disk"},
      {"no such file", {"rm", disk, "nothing"}, disk, "no file matches"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes before = ReadBytes(row.image);
    const test::CliRun run = RunFdi(row.args);
    EXPECT_NE(run.Status, 0);
    EXPECT_TRUE(Contains(run.Err, row.why)) << run.Err;
    EXPECT_EQ(ReadBytes(row.image), before);
  }
  // The disk's 2,544 sectors hold the three files and nine of 255 sectors
  // (2,295) but not a tenth.
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(RunFdi({"add", disk, big, "--name", "f" + std::to_string(i) + ".C"}).Status, 0);
  }
  const Bytes full = ReadBytes(disk);
  const test::CliRun run = RunFdi({"add", disk, big, "--name", "last.C"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "no room")) << run.Err;
  EXPECT_EQ(ReadBytes(disk), full);
}

TEST(CliFiles, EditsKeepFilesAndCompactFreesTheDeleted) {
  for (const char* ext : {"fdi", "trd", "scl"}) {
    SCOPED_TRACE(ext);
    const std::string dir = TempFolder(std::string("_") + ext);
    const std::string disk = MakeDisk(dir, ext);
    const std::vector<Listed> original = FilesOf(disk);
    ASSERT_EQ(RunFdi({"rm", disk, "scr.C"}).Status, 0);
    ASSERT_EQ(RunFdi({"rename", disk, "other", "renamed"}).Status, 0);
    if (std::string(ext) != "scl") {
      ASSERT_EQ(RunFdi({"label", disk, "NEWLABEL"}).Status, 0);
      EXPECT_TRUE(Contains(RunFdi({"ls", disk}).Out, "label \"NEWLABEL\""));
    }
    ASSERT_EQ(RunFdi({"compact", disk}).Status, 0);
    const std::vector<Listed> now = FilesOf(disk);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], original[0]);
    Listed renamed = original[2];
    renamed.Name = "renamed.#";
    EXPECT_EQ(now[1], renamed);
    const test::CliRun json = RunFdi({"ls", disk, "--json"});
    EXPECT_TRUE(Contains(json.Out, "\"free_sectors\":" + std::to_string(2544 - 2 - 3)))
        << json.Out;
  }
}

TEST(CliFiles, SampleFilesComeOffAndGoBackOn) {
  FDI_SAMPLE_OR_SKIP(sample, "EyeAche.trd");
  const std::string dir = TempFolder();
  const std::string out = Join(dir, "out");
  test::fs::create_directories(out);
  ASSERT_EQ(RunFdi({"extract", sample, "-C", out}).Status, 0);
  const std::string copy = Join(dir, "copy.trd");
  ASSERT_EQ(RunFdi({"new", copy}).Status, 0);
  ASSERT_EQ(RunFdi({"add", copy, Join(out, "EYEACHE-.$B"), Join(out, "boot.$B")}).Status, 0);
  EXPECT_EQ(FilesOf(copy), FilesOf(sample));
}

}  // namespace
}  // namespace varnok::fdi
