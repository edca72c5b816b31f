// No command replaces a file the user has unless told to: an existing
// output, an output named as another format, a preview under an image's name.
#include <gtest/gtest.h>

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

// A folder with a TRD, an FDI and an SCL of the demo disk to convert.
struct Inputs {
  std::string Dir, Trd, Fdi, Scl;
  Inputs() : Dir(TempFolder()) {
    Scl = Join(Dir, "demo.scl");
    Trd = Join(Dir, "demo.trd");
    Fdi = Join(Dir, "demo.fdi");
    WriteBytes(Scl, DemoScl());
    EXPECT_EQ(RunFdi({"convert", Scl, Trd}).Status, 0);
    EXPECT_EQ(RunFdi({"convert", Scl, Fdi}).Status, 0);
  }
};

// Every command that writes: an output that exists is refused with one
// sentence and one status, kept by -n and replaced by -f.
TEST(CliSafety, NoCommandReplacesAnExistingFileUnlessForced) {
  const Inputs in;
  const Bytes precious = {'m', 'y', ' ', 'g', 'a', 'm', 'e'};
  const std::string exists =
      ": already exists; not replaced (-f or --force replaces it, -n or --no-clobber skips it)";
  const struct {
    const char* name;
    const char* out;  // the file that exists
    std::vector<std::string> args;  // OUT goes after them
  } rows[] = {
      {"preview --plugin", "picture.bmp", {"preview", "--plugin"}},
      {"preview", "picture.png", {"preview", in.Trd}},
      {"new", "game.trd", {"new"}},
      {"new as FDI", "game.fdi", {"new"}},
      {"convert", "game.fdi", {"convert", in.Trd}},
      {"convert to SCL", "game.scl", {"convert", in.Fdi}},
      {"normalize", "game.fdi", {"normalize", in.Fdi}},
      {"screen", "scr.png", {"screen", in.Trd, "pattern"}},
      {"extract", "pattern.$C", {"extract", in.Trd, "pattern", "-C"}},
  };
  for (const auto& row : rows) {
    for (const char* force : {"--force", "-f"}) {
      SCOPED_TRACE(std::string(row.name) + " " + force);
      const std::string out = Join(in.Dir, row.out);
      WriteBytes(out, precious);
      std::vector<std::string> args = row.args;
      // extract names its folder, not the file it writes (whose path it
      // joins with a separator of its choosing: its name is what is said).
      const bool extract = std::string(row.name) == "extract";
      args.push_back(extract ? in.Dir : out);
      const std::string shown = extract ? std::string(row.out) : out;
      CliRun run = RunFdi(args);
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(ReadBytes(out), precious);
      EXPECT_TRUE(Contains(run.Err, shown + exists)) << run.Err;
      EXPECT_EQ(run.Err.rfind("fdi: ", 0), 0u) << run.Err;
      EXPECT_TRUE(run.Out.empty()) << run.Out;

      for (const char* keep : {"-n", "--no-clobber"}) {
        std::vector<std::string> kept = args;
        kept.push_back(keep);
        run = RunFdi(kept);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(ReadBytes(out), precious);
        EXPECT_TRUE(Contains(run.Out, shown + ": already exists; skipped (--no-clobber)"))
            << run.Out;
      }
      std::vector<std::string> both = args;
      both.push_back("-n");
      both.push_back(force);
      EXPECT_EQ(RunFdi(both).Status, 2);
      EXPECT_EQ(ReadBytes(out), precious);

      args.push_back(force);
      run = RunFdi(args);
      EXPECT_EQ(run.Status, 0) << run.Err;
      EXPECT_NE(ReadBytes(out), precious);
    }
  }
}

TEST(CliSafety, AFolderInTheWayIsNamedAsAFolderAndNeverReplaced) {
  const Inputs in;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"preview", in.Trd}, {"convert", in.Trd}, {"new"},
        {"screen", in.Trd, "pattern"}}) {
    SCOPED_TRACE(args[0]);
    const std::string folder = Join(in.Dir, args[0] == "convert" || args[0] == "new" ? "in.fdi"
                                                                                    : "in.png");
    test::fs::create_directories(test::U8(Join(folder, "inside")));
    for (const char* force : {"", "--force"}) {
      std::vector<std::string> line = args;
      line.push_back(folder);
      if (*force != '\0') line.push_back(force);
      const CliRun run = RunFdi(line);
      EXPECT_EQ(run.Status, 1);
      EXPECT_TRUE(Contains(run.Err, folder + ": is a directory")) << run.Err;
      EXPECT_FALSE(Contains(run.Err, "already exists")) << run.Err;
      EXPECT_TRUE(test::fs::is_directory(test::U8(Join(folder, "inside"))));
    }
  }
}

// --force replaces, and nothing else: an output named as another format is
// refused with it too.
TEST(CliSafety, OutputNamedAsAnotherFormatIsRefused) {
  const Inputs in;
  const struct {
    const char* name;
    std::vector<std::string> args;  // OUT last
    const char* says;
  } rows[] = {
      {"convert --to trd into .fdi",
       {"convert", in.Trd, "--to", "trd", Join(in.Dir, "out.fdi")},
       "out.fdi: the name says FDI, but the output would be a TRD image"},
      {"convert --to fdi into .scl",
       {"convert", in.Trd, "--to", "fdi", Join(in.Dir, "out.scl")},
       "out.scl: the name says SCL, but the output would be an FDI image"},
      {"new --to scl into .trd",
       {"new", "--to", "scl", Join(in.Dir, "blank.trd")},
       "blank.trd: the name says TRD, but the output would be an SCL image"},
      {"normalize into .trd",
       {"normalize", in.Fdi, Join(in.Dir, "normal.trd")},
       "normal.trd: the name says TRD, but the output would be an FDI image"},
      {"preview --plugin into .fdi",
       {"preview", "--plugin", Join(in.Dir, "mygame.fdi")},
       "mygame.fdi: the plug-in's preview is a BMP picture and the name does not end in .bmp"},
      {"preview of an image into .fdi",
       {"preview", in.Trd, Join(in.Dir, "mygame.fdi")},
       "mygame.fdi: a picture is written as PNG or BMP by its extension"},
      {"preview without an extension",
       {"preview", in.Trd, Join(in.Dir, "picture")},
       "picture: a picture is written as PNG or BMP"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = row.args.back();
    for (const char* force : {"", "--force"}) {
      std::vector<std::string> args = row.args;
      if (*force != '\0') args.push_back(force);
      const CliRun run = RunFdi(args);
      EXPECT_EQ(run.Status, 2);
      EXPECT_TRUE(Contains(run.Err, row.says)) << run.Err;
      EXPECT_FALSE(test::fs::exists(test::U8(out)));
    }
  }
  // A picture's name may say BMP in any case; an image's output may have no
  // format's extension at all when --to names the format.
  EXPECT_EQ(RunFdi({"preview", "--plugin", Join(in.Dir, "PICTURE.BMP")}).Status, 0);
  EXPECT_EQ(RunFdi({"convert", in.Trd, "--to", "fdi", Join(in.Dir, "disk.img")}).Status, 0);
}

TEST(CliSafety, RefusedOverwriteReadsNothingAndWritesNothing) {
  // The refusal comes before the input is read: a missing input is not the
  // reason given when the output is there.
  const std::string dir = TempFolder();
  const std::string out = Join(dir, "there.fdi");
  WriteBytes(out, Bytes(10, 7));
  const CliRun run = RunFdi({"convert", Join(dir, "missing.trd"), out});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "there.fdi: already exists")) << run.Err;
  EXPECT_EQ(ReadBytes(out), Bytes(10, 7));
}

#ifndef _WIN32
// A symbolic link to nothing in an output's place is refused as cp refuses
// it, whatever -f and -n say: the link is not replaced by a file, and no file
// appears where it points. A batch counts it as refused; a folder to make
// (-C) that is such a link is one error.
TEST(CliSafety, DanglingLinkIsNeitherReplacedNorWrittenThrough) {
  const Inputs in;
  const struct {
    const char* name;
    const char* link;  // in in.Dir, to "nowhere" there
    std::vector<std::string> args;  // the link's path goes after them
  } rows[] = {
      {"new", "blank.trd", {"new"}},
      {"convert", "game.fdi", {"convert", in.Trd}},
      {"normalize", "game.fdi", {"normalize", in.Fdi}},
      {"preview", "picture.png", {"preview", in.Trd}},
      {"preview --plugin", "picture.bmp", {"preview", "--plugin"}},
      {"screen", "scr.png", {"screen", in.Trd, "pattern"}},
      {"extract", "pattern.$C", {"extract", in.Trd, "pattern", "-C"}},
      {"convert -C", "demo.fdi", {"convert", in.Trd, "--to", "fdi", "-C"}},
  };
  const std::string nowhere = Join(in.Dir, "nowhere");
  const std::string folder = Join(in.Dir, "out");
  test::fs::create_directories(test::U8(folder));
  for (const auto& row : rows) {
    // extract and a batch name the folder; what they refuse is the file in it.
    const bool into_folder = row.args.back() == "-C";
    const std::string link = Join(into_folder ? folder : in.Dir, row.link);
    test::fs::create_symlink(test::U8(nowhere), test::U8(link));
    for (const char* option : {"", "-f", "-n"}) {
      SCOPED_TRACE(std::string(row.name) + " " + option);
      std::vector<std::string> args = row.args;
      args.push_back(into_folder ? folder : link);
      if (*option != '\0') args.push_back(option);
      const CliRun run = RunFdi(args);
      EXPECT_EQ(run.Status, 1) << run.Err;
      EXPECT_TRUE(Contains(run.Err, std::string(row.link) + ": is a symbolic link to " + nowhere +
                                        ", which does not exist; not written through it"))
          << run.Err;
      EXPECT_FALSE(Contains(run.Err, "already exists")) << run.Err;
      EXPECT_TRUE(test::fs::is_symlink(test::fs::symlink_status(test::U8(link))));
      EXPECT_FALSE(test::fs::exists(test::fs::symlink_status(test::U8(nowhere))));
    }
    test::fs::remove(test::U8(link));
  }

  const std::string gone = Join(in.Dir, "gone");
  test::fs::create_symlink("nowhere", test::U8(gone));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", in.Trd, "--to", "fdi", "-C", gone},
        {"extract", in.Trd, "-C", gone}}) {
    SCOPED_TRACE(args[0] + " -C");
    const CliRun run = RunFdi(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "fdi: " + gone +
                           ": cannot make the folder: it is a symbolic link to nowhere, which "
                           "does not exist\n");
    EXPECT_FALSE(test::fs::exists(test::fs::symlink_status(test::U8(nowhere))));
  }
}
#endif

}  // namespace
}  // namespace varnok::fdi
