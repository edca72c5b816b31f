// SCL archives: to a disk and back, damaged and cut archives, and what a
// disk's archive leaves out.
#include "formats/scl.h"

#include <gtest/gtest.h>

#include "tests/native/trdos_disks.h"
#include "trdos/volume.h"

namespace varnok::test {
namespace {

Bytes SclOf(const Disk& disk, std::vector<std::string>* losses = nullptr,
            std::vector<std::string>* notes = nullptr) {
  MemoryStream out;
  WriteDetails details;
  EXPECT_EQ(WriteScl(disk, out, &details), FormatStatus::Ok) << details.Problem;
  if (losses != nullptr) *losses = details.Losses;
  if (notes != nullptr) *notes = details.Notes;
  return Bytes(out.Data(), out.Data() + out.Size());
}

FormatStatus Read(const Bytes& scl, bool strict, Disk* disk, ReadDetails* details,
                  const std::string& label = "TEST") {
  ReadOptions options;
  options.Strict = strict;
  options.Label = label;
  return ReadScl(scl.data(), scl.size(), options, disk, details);
}

TEST(Scl, ArchiveToDiskAndBackIsIdentical) {
  const DiskWithFiles files({3, 0, 17});
  std::vector<std::string> losses;
  const Bytes scl = SclOf(files.Image, &losses);
  EXPECT_TRUE(losses.empty());
  EXPECT_EQ(scl.size(), 9 + 3 * 14 + 20 * 256 + 4u);

  SclArchive archive;
  ASSERT_EQ(ReadSclArchive(scl.data(), scl.size(), &archive), FormatStatus::Ok);
  EXPECT_EQ(archive.StoredSum, archive.ComputedSum);
  ASSERT_EQ(archive.Files.size(), 3u);
  EXPECT_EQ(DisplayName(archive.Files[2].Entry), "file3.C");
  Disk disk;
  ReadDetails details;
  ASSERT_EQ(Read(scl, true, &disk, &details), FormatStatus::Ok) << details.Problem;
  ASSERT_TRUE(details.Archive.has_value());
  EXPECT_EQ(details.Archive->Files, 3u);
  EXPECT_EQ(details.Archive->Sectors, 20u);
  EXPECT_EQ(TrdOf(disk), TrdOf(files.Image));
  EXPECT_EQ(SclOf(disk), scl);
}

TEST(Scl, TruncatedAndDamagedArchives) {
  const DiskWithFiles files({2, 1});
  const Bytes scl = SclOf(files.Image);
  const size_t data = 9 + 2 * 14;  // where the files' data begins
  // Every cut short of the whole archive fails a strict read, with a reason.
  // A plain read fails too while the headers are cut; past them it gives
  // the disk of every file, the data up to the cut in its sectors, none from
  // there on, and says what is missing.
  for (size_t size = 0; size < scl.size(); ++size) {
    SCOPED_TRACE(size);
    const Bytes cut(scl.begin(), scl.begin() + static_cast<ptrdiff_t>(size));
    Disk disk;
    ReadDetails details;
    const FormatStatus strict = Read(cut, true, &disk, &details);
    EXPECT_EQ(strict, size < 8 ? FormatStatus::NotThisFormat : FormatStatus::Truncated);
    EXPECT_FALSE(details.Problem.empty());
    EXPECT_FALSE(details.Partial);
    const FormatStatus plain = Read(cut, false, &disk, &details);
    if (size < data) {
      EXPECT_EQ(plain, strict);
      continue;
    }
    ASSERT_EQ(plain, FormatStatus::Ok) << details.Problem;
    ASSERT_EQ(details.Losses.size(), 1u);
    EXPECT_EQ(details.Losses[0].rfind("truncated: ", 0), 0u) << details.Losses[0];
    TrdosVolume volume;
    OpenTrdos(disk, &volume);
    TrdosCatalogue catalogue;
    ASSERT_EQ(ReadCatalogue(volume, &catalogue), TrdosStatus::Ok);
    ASSERT_EQ(catalogue.Entries.size(), 2u);
    const size_t held = (size - data) / 256;  // whole sectors of data
    for (size_t l = 16; l < 19; ++l) {
      const uint8_t* sector = LogicalSector(volume, l);
      if (l - 16 >= held) {
        EXPECT_EQ(sector, nullptr) << l;
        continue;
      }
      ASSERT_NE(sector, nullptr) << l;
      const Bytes& file = l < 18 ? files.Contents[0] : files.Contents[1];
      EXPECT_EQ(Bytes(sector, sector + 256),
                Bytes(file.begin() + (l < 18 ? l - 16 : 0) * 256,
                      file.begin() + (l < 18 ? l - 15 : 1) * 256));
    }
    // What the cut reaches is damage, as past a short TRD's end.
    EXPECT_EQ(CatalogueDamage(catalogue).empty(), held >= 3) << CatalogueDamage(catalogue);
  }
  Bytes damaged = scl;
  damaged[9 + 2 * 14 + 5] ^= 0x40;
  damaged.push_back(7);
  Disk disk;
  ReadDetails details;
  // A plain read takes it, saying what may be wrong; a strict one refuses it.
  ASSERT_EQ(Read(damaged, false, &disk, &details), FormatStatus::Ok);
  EXPECT_FALSE(details.Archive->ChecksumRight);
  EXPECT_EQ(details.Losses,
            (std::vector<std::string>{"its checksum is wrong, so the data may be damaged",
                                      "1 byte after the checksum would be left out"}));
  ASSERT_EQ(details.Notes.size(), 2u);
  EXPECT_EQ(details.Notes[0].Kind, "checksum");
  EXPECT_EQ(details.Notes[1].Kind, "trailing-bytes");
  EXPECT_EQ(Read(damaged, true, &disk, &details), FormatStatus::Damaged);
  EXPECT_EQ(details.Problem, "wrong checksum");
  damaged[9 + 2 * 14 + 5] ^= 0x40;
  EXPECT_EQ(Read(damaged, true, &disk, &details), FormatStatus::Damaged);
  EXPECT_EQ(details.Problem, "1 byte after the checksum");
}

TEST(Scl, FilesThatDoNotFitAndLabelsThatCannotBe) {
  const DiskWithFiles one({5});
  const Bytes file = one.Contents[0];
  std::vector<TrdosFile> many(129, TrdosFile{EntryOf("f", 'C', 1), file.data()});
  std::vector<TrdosFile> huge(11, TrdosFile{EntryOf("h", 'C', 255), nullptr});
  const Bytes big(255 * 256, 3);
  for (TrdosFile& f : huge) f.Data = big.data();
  const struct {
    const char* name;
    std::vector<TrdosFile> files;
    std::string label;
    FormatStatus status;
    const char* says;
  } rows[] = {
      {"129 files", many, "", FormatStatus::DoesNotFit, "the catalogue is full (128 files)"},
      {"2,805 sectors", huge, "", FormatStatus::DoesNotFit,
       "no room on the disk for h.C (255 sectors)"},
      {"label of 9",
       {},
       "NINECHARS",
       FormatStatus::BadOption,
       "a disk label has at most 8 characters"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MemoryStream out;
    WriteSclArchive(row.files, out);
    const Bytes scl(out.Data(), out.Data() + out.Size());
    for (const bool strict : {false, true}) {
      Disk disk;
      ReadDetails details;
      EXPECT_EQ(Read(scl, strict, &disk, &details, row.label), row.status);
      EXPECT_EQ(details.Problem, row.says);
      EXPECT_TRUE(details.Partial);  // the archive itself was read
      EXPECT_TRUE(disk.Sectors.empty());
    }
  }
}

TEST(Scl, DiskArchivesLeaveOutDeletedFilesAndOtherData) {
  const DiskWithFiles files({1, 2, 3});
  Bytes trd = TrdOf(files.Image);
  trd[16] = 0x01;              // the second entry's first name byte: deleted
  trd[100 * 4096 + 7] = 0x42;  // a byte in the free space; the deleted file's 2 sectors too
  Disk disk;
  ReadDetails details;
  ASSERT_EQ(ReadTrd(trd.data(), trd.size(), ReadOptions(), &disk, &details), FormatStatus::Ok);
  // No loss: an archive keeps the files, and says what else it leaves out.
  std::vector<std::string> losses, notes;
  const Bytes scl = SclOf(disk, &losses, &notes);
  EXPECT_TRUE(losses.empty());
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "1 deleted catalogue entry left out (an archive keeps the files)",
                       "3 sectors of data outside the files (free space) left out"}));
  SclArchive archive;
  ASSERT_EQ(ReadSclArchive(scl.data(), scl.size(), &archive), FormatStatus::Ok);
  ASSERT_EQ(archive.Files.size(), 2u);
  EXPECT_EQ(archive.Files[1].Entry.Sectors, 3);
  EXPECT_EQ(Bytes(archive.Files[1].Data, archive.Files[1].Data + 3 * 256), files.Contents[2]);

  // Without a catalogue there are no files to take.
  const Bytes blank(655360, 0);
  ASSERT_EQ(ReadTrd(blank.data(), blank.size(), ReadOptions(), &disk, &details), FormatStatus::Ok);
  MemoryStream out;
  WriteDetails written;
  EXPECT_EQ(WriteScl(disk, out, &written), FormatStatus::NoCatalogue);
  EXPECT_EQ(written.Problem, "no TR-DOS system sector (its id byte is 0x00, not 0x10)");
  EXPECT_EQ(out.Size(), 0u);
}

// A disk is archived as TR-DOS wherever the rest of the tool takes it for
// one; damage an archive cannot show is a loss, not a silent mend.
TEST(Scl, DiskArchivesTakeWhatTheCatalogueProvesAndNameItsDamage) {
  constexpr size_t kSystem = 8 * 256;
  const DiskWithFiles files({10, 4});
  const Bytes sound = TrdOf(files.Image);
  const struct {
    const char* name;
    size_t at;
    uint8_t value;
    const char* loss;  // "" for none
  } rows[] = {
      {"no id, the catalogue proves it", kSystem + 0xE7, 0, ""},
      {"overlapping files", 16 + 14, 8,
       "the TR-DOS catalogue is damaged: file file2.C (track 1 sector 8) overlaps file file1.C "
       "(track 1 sector 0, 10 sectors); an archive holds the files as they read and keeps no "
       "trace of it"},
      {"a file over the catalogue", 15, 0,
       "the TR-DOS catalogue is damaged: file file1.C (track 0 sector 0, 10 sectors) lies on the "
       "catalogue or the system sector; an archive holds the files as they read and keeps no "
       "trace of it"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes trd = sound;
    trd[row.at] = row.value;
    Disk disk;
    ReadDetails details;
    ASSERT_EQ(ReadTrd(trd.data(), trd.size(), ReadOptions(), &disk, &details), FormatStatus::Ok);
    std::vector<std::string> losses;
    const Bytes scl = SclOf(disk, &losses);
    EXPECT_EQ(losses, *row.loss == 0 ? std::vector<std::string>{}
                                     : std::vector<std::string>{row.loss});
    SclArchive archive;
    ASSERT_EQ(ReadSclArchive(scl.data(), scl.size(), &archive), FormatStatus::Ok);
    EXPECT_EQ(archive.Files.size(), 2u);
  }
}

}  // namespace
}  // namespace varnok::test
