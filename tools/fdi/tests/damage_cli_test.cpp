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
  for (const char* ext : {"trd", "fdi", "udi"}) {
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
}

}  // namespace
}  // namespace varnok::fdi
