// One conversion's verdict: what comes out, what each step says and would
// lose, and why nothing comes out, as convert and the web page both take it.
#include "report/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "trdos/volume.h"

namespace varnok::test {
namespace {

using report::ConvertedImage;
using report::ConvertImage;
using report::ConvertRequest;
using report::ConvertStage;
using Bytes = std::vector<uint8_t>;

// A disk with one 3-sector file (and a second, deleted, when asked), in the
// format's bytes, with the description given.
Bytes DiskAs(const char* format, bool deleted = false, const std::string& description = "") {
  const uint8_t label[8] = {'C', 'O', 'N', 'V', ' ', ' ', ' ', ' '};
  Disk disk;
  FormatTrdos(TrdosGeometry{80, 2}, label, &disk);
  std::vector<uint8_t> data(3 * 256, 0x5A);
  CatalogueEntry e;
  std::memcpy(e.Name, "file", 4);
  e.Length = 3 * 256;
  e.Sectors = 3;
  std::string why;
  EXPECT_EQ(AddTrdosFile(disk, TrdosFile{e, data.data()}, &why), TrdosStatus::Ok) << why;
  if (deleted) {
    std::memcpy(e.Name, "gone", 4);
    EXPECT_EQ(AddTrdosFile(disk, TrdosFile{e, data.data()}, &why), TrdosStatus::Ok) << why;
    EXPECT_EQ(DeleteTrdosFile(disk, 0, &why), TrdosStatus::Ok) << why;
  }
  disk.Description.assign(description.begin(), description.end());
  MemoryStream out;
  WriteDetails details;
  EXPECT_EQ(FormatByName(format)->Write(disk, out, &details), FormatStatus::Ok);
  return Bytes(out.Data(), out.Data() + out.Size());
}

ConvertedImage Convert(const std::string& name, const Bytes& bytes, const char* to, bool judge) {
  ConvertRequest r;
  r.Name = name;
  r.Data = bytes.data();
  r.Size = bytes.size();
  r.To = FormatByName(to);
  r.JudgeDamage = judge;
  return ConvertImage(r);
}

TEST(ConvertImageTest, SaysWhatComesOutAndWhatIsLost) {
  const Bytes trd = DiskAs("trd");
  const Bytes fdi = DiskAs("fdi");
  Bytes fdi_tail = fdi;
  fdi_tail.insert(fdi_tail.end(), 1000, 0xEE);
  Bytes bad_catalogue = trd;
  bad_catalogue[15] = 200;  // the file's first track, past the disk's end
  // A TRD cut short inside its file, and one cut right after it.
  const Bytes cut_in_file(trd.begin(), trd.begin() + 17 * 256);
  const Bytes cut_after_file(trd.begin(), trd.begin() + 19 * 256);
  Bytes long_trd = trd;     // a cylinder more than its disk type says
  long_trd.insert(long_trd.end(), 2 * 16 * 256, 0);
  const struct {
    const char* name;
    Bytes bytes;
    const char* to;
    bool judge;
    ConvertStage stage;
    const char* damage;    // nullptr: none
    const char* loss;      // a loss Losses() names first; nullptr: none at all
    const char* note;      // the note Notes() names first; nullptr: none at all
    const char* problem;   // nullptr: none
  } rows[] = {
      {"a.trd", trd, "fdi", true, ConvertStage::Written, nullptr, nullptr, nullptr, nullptr},
      {"tail.fdi", fdi_tail, "fdi", false, ConvertStage::Written, nullptr,
       "1,000 bytes after the image's last data would be left out", nullptr, nullptr},
      {"bad.trd", bad_catalogue, "fdi", true, ConvertStage::Written,
       "lies beyond the end of the disk", "it is damaged (", nullptr, nullptr},
      // Damage is no loss unless asked for.
      {"bad.trd", bad_catalogue, "fdi", false, ConvertStage::Written, nullptr, nullptr, nullptr,
       nullptr},
      {"noise.bin", Bytes(100, 0x11), "fdi", true, ConvertStage::NotAnImage, nullptr, nullptr,
       nullptr, "not an "},
      {"text.fdi", DiskAs("fdi", false, "a disk of one file"), "trd", false,
       ConvertStage::Written, nullptr, "the description text (18 bytes) would be left out",
       nullptr, nullptr},
      // Zeros for the sectors a short TRD lacks are free space, except in a file.
      {"cut.trd", cut_in_file, "fdi", false, ConvertStage::Written, nullptr,
       "file file.C (track 1 sector 0, 3 sectors) is not all in the image: 2 sectors of it "
       "would be written as zeros",
       nullptr, nullptr},
      {"cut.trd", cut_in_file, "scl", false, ConvertStage::Written, nullptr,
       "file file.C (track 1 sector 0, 3 sectors) is not all in the image", nullptr,
       nullptr},
      {"short.trd", cut_after_file, "fdi", false, ConvertStage::Written, nullptr, nullptr, nullptr,
       nullptr},
      // Notes are said, and ask for no consent.
      {"named.fdi", trd, "trd", false, ConvertStage::Written, nullptr, nullptr,
       "read as TRD, though the name says FDI", nullptr},
      {"long.trd", long_trd, "trd", false, ConvertStage::Written, nullptr, nullptr,
       "the disk type 0x16 says 80 cylinders", nullptr},
      {"deleted.trd", DiskAs("trd", true), "scl", false, ConvertStage::Written, nullptr, nullptr,
       "1 deleted catalogue entry left out (an archive keeps the files)", nullptr},
      // The doubt comes before why nothing comes out.
      {"bad.fdi", bad_catalogue, "scl", false, ConvertStage::Unwritten, nullptr, nullptr,
       "read as TRD, though the name says FDI", "cannot be written as SCL: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ConvertedImage c = Convert(row.name, row.bytes, row.to, row.judge);
    EXPECT_EQ(c.Stage, row.stage);
    if (row.damage == nullptr) {
      EXPECT_EQ(c.Damage, "");
    } else {
      EXPECT_NE(c.Damage.find(row.damage), std::string::npos) << c.Damage;
    }
    const std::vector<std::string> losses = c.Losses();
    if (row.loss == nullptr) {
      EXPECT_TRUE(losses.empty()) << losses.front();
    } else {
      ASSERT_FALSE(losses.empty());
      EXPECT_EQ(losses.front().rfind(row.loss, 0), 0u) << losses.front();
    }
    const std::vector<std::string> notes = c.Notes();
    if (row.note == nullptr) {
      EXPECT_TRUE(notes.empty()) << notes.front();
    } else {
      ASSERT_FALSE(notes.empty());
      EXPECT_EQ(notes.front().rfind(row.note, 0), 0u) << notes.front();
    }
    // Only what comes out and loses something waits for consent.
    EXPECT_EQ(c.NeedsConsent(), row.stage == ConvertStage::Written && row.loss != nullptr);
    if (row.problem == nullptr) {
      EXPECT_EQ(c.Problem, "");
      EXPECT_NE(c.Bytes.Size(), 0u);
    } else {
      EXPECT_EQ(c.Problem.rfind(row.problem, 0), 0u) << c.Problem;
      EXPECT_EQ(c.Bytes.Size(), 0u);
    }
  }
  // What comes out is the writer's image of what was read.
  const ConvertedImage same = Convert("a.trd", trd, "fdi", false);
  EXPECT_EQ(Bytes(same.Bytes.Data(), same.Bytes.Data() + same.Bytes.Size()), fdi);
}

}  // namespace
}  // namespace varnok::test
