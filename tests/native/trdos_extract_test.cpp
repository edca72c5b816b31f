// Taking files off damaged disks, and raw and TAP files that keep every
// sector of a file whose sectors hold more than its length says.
#include "containers/extract.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/native/trdos_disks.h"

namespace varnok {
namespace {

using test::Bytes;
using test::DiskWithFiles;
using test::TrdOf;

TrdosCatalogue CatalogueOf(const TrdosVolume& volume) {
  TrdosCatalogue catalogue;
  EXPECT_EQ(ReadCatalogue(volume, &catalogue), TrdosStatus::Ok);
  return catalogue;
}

TEST(TrdosExtract, WholeFilesComeOffAndOthersAreLeftOutWithTheirReason) {
  // file1 (10 sectors) from track 1 sector 0, file2 (4) after it, file3 (3)
  // after that: logical sectors 16-25, 26-29 and 30-32.
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool partial;
    std::vector<ExtractOutcome> outcomes;
    const char* reason;     // of the second file
    size_t partial_sectors;  // of the second file, when it comes off in part
  } rows[] = {
      {"sound", [](Bytes&) {}, false,
       {ExtractOutcome::Whole, ExtractOutcome::Whole, ExtractOutcome::Whole}, "", 0},
      {"cut in the second file", [](Bytes& t) { t.resize(28 * 256); }, false,
       {ExtractOutcome::Whole, ExtractOutcome::LeftOut, ExtractOutcome::LeftOut},
       "its sector 3 of 4 (track 1 sector 12) is not in the image; 2 of its sectors are missing "
       "(--partial writes the 2 sectors before it)",
       0},
      {"cut, the part asked for", [](Bytes& t) { t.resize(28 * 256); }, true,
       {ExtractOutcome::Whole, ExtractOutcome::Partial, ExtractOutcome::LeftOut},
       "its sector 3 of 4 (track 1 sector 12) is not in the image; 2 of its sectors are missing: "
       "the 2 sectors before it are written",
       2},
      {"cut after the second file's first sector", [](Bytes& t) { t.resize(27 * 256); }, true,
       {ExtractOutcome::Whole, ExtractOutcome::Partial, ExtractOutcome::LeftOut},
       "its sector 2 of 4 (track 1 sector 11) is not in the image; 3 of its sectors are missing: "
       "the 1 sector before it is written",
       1},
      {"second file past the end", [](Bytes& t) { t[16 + 15] = 200; }, true,
       {ExtractOutcome::Whole, ExtractOutcome::LeftOut, ExtractOutcome::Whole},
       "it lies beyond the end of the disk (track 200 sector 10)", 0},
      {"second file's first sector outside", [](Bytes& t) { t[16 + 14] = 16; }, true,
       {ExtractOutcome::Whole, ExtractOutcome::LeftOut, ExtractOutcome::Whole},
       "its first sector, 16, is not 0-15", 0},
  };
  const DiskWithFiles files({10, 4, 3});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes trd = TrdOf(files.Image);
    row.damage(trd);
    Disk disk;
    ReadDetails details;
    ASSERT_EQ(ReadTrd(trd.data(), trd.size(), ReadOptions(), &disk, &details), FormatStatus::Ok);
    TrdosVolume volume;
    OpenTrdos(disk, &volume);
    ExtractRequest request;
    request.Partial = row.partial;
    const std::vector<ExtractedFile> out = ExtractTrdosFiles(volume, CatalogueOf(volume), request);
    ASSERT_EQ(out.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(out[i].Name);
      EXPECT_EQ(out[i].Outcome, row.outcomes[i]);
      if (out[i].Outcome == ExtractOutcome::LeftOut) {
        EXPECT_TRUE(out[i].Bytes.empty());
        EXPECT_TRUE(out[i].HostName.empty());
        EXPECT_FALSE(out[i].Reason.empty());
        continue;
      }
      // What comes off is the file's own sectors, in a sound Hobeta file.
      OwnedTrdosFile back;
      ASSERT_EQ(ReadHobeta(out[i].Bytes.data(), out[i].Bytes.size(), &back), TrdosStatus::Ok);
      const Bytes& was = files.Contents[i];
      EXPECT_EQ(back.Data, Bytes(was.begin(), was.begin() + back.Data.size()));
      if (out[i].Outcome == ExtractOutcome::Whole) {
        EXPECT_EQ(back.Data, was);
        EXPECT_EQ(out[i].HostName, "file" + std::to_string(i + 1) + ".$C");
      }
    }
    EXPECT_EQ(out[1].Reason, row.reason);
    if (row.partial_sectors != 0) {
      EXPECT_EQ(out[1].HostName, "file2.partial.$C");
      OwnedTrdosFile part;
      ASSERT_EQ(ReadHobeta(out[1].Bytes.data(), out[1].Bytes.size(), &part), TrdosStatus::Ok);
      EXPECT_EQ(part.Entry.Sectors, row.partial_sectors);
      EXPECT_EQ(part.Entry.Length, row.partial_sectors * 256);
    }
  }
}

TEST(TrdosExtract, NamesPickFilesAndDeletedOnesOnlyOnRequest) {
  DiskWithFiles files({2, 3});
  ASSERT_EQ(DeleteTrdosFile(files.Image, 0), TrdosStatus::Ok);
  TrdosVolume volume;
  OpenTrdos(files.Image, &volume);
  const TrdosCatalogue c = CatalogueOf(volume);
  ExtractRequest request;
  request.Names = {"file*"};
  std::vector<ExtractedFile> out = ExtractTrdosFiles(volume, c, request);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Name, "file2.C");
  request.Names = {"?ile1"};
  EXPECT_EQ(UnmatchedNames(c, request), std::vector<std::string>{"?ile1"});
  request.Deleted = true;
  EXPECT_TRUE(UnmatchedNames(c, request).empty());
  out = ExtractTrdosFiles(volume, c, request);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].HostName, "_ile1.$C");
}

// A file of the given entry fields over sectors of the given bytes.
OwnedTrdosFile Stored(const char* name, uint8_t type, uint16_t start, uint16_t length,
                      uint8_t sectors, const Bytes& body) {
  OwnedTrdosFile f;
  f.Entry = test::EntryOf(name, type, sectors);
  f.Entry.Start = start;
  f.Entry.Length = length;
  f.Data.assign(size_t{sectors} * 256, 0);
  for (size_t i = 0; i < f.Data.size(); ++i) f.Data[i] = static_cast<uint8_t>(i * 13 + 1);
  for (size_t i = 0; i < body.size(); ++i) f.Data[i] = body[i];
  return f;
}

TEST(EverySector, RawAndTapKeepTheSectorsALengthLeavesOutAndGiveThemBack) {
  // A BASIC loader of 161 bytes with autostart line 10, code behind it.
  Bytes loader(165, 0x20);
  loader[161] = 0x80;
  loader[162] = 0xAA;
  loader[163] = 10;
  loader[164] = 0;
  const struct {
    const char* name;
    OwnedTrdosFile file;
    bool every_sector;
    size_t raw_bytes;
  } rows[] = {
      {"255 sectors of length 0", Stored("mag", 'C', 0x6000, 0, 255, {}), true, 65280},
      {"loader with code behind", Stored("boot", 'B', 161, 161, 107, loader), true, 107 * 256},
      {"loader without autostart", Stored("boot", 'B', 161, 161, 3, Bytes(161, 0x20)), true, 768},
      {"code in its last sector's slack", Stored("code", 'C', 0x8000, 300, 2, {}), false, 300},
      {"BASIC whose autostart fills the sector", Stored("prog", 'B', 252, 200, 1, loader), false,
       252},
      {"data array", Stored("arr", 'D', 0x41C1, 100, 4, {}), true, 1024},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const OwnedTrdosFile& f = row.file;
    EXPECT_EQ(HoldsMoreThanLength(f.Entry), row.every_sector);
    EXPECT_EQ(WriteRaw(f.View()).size(), row.raw_bytes);

    // The tape gives the same sectors back, onto a disk too.
    const Bytes tap = WriteTap(f.View());
    std::vector<OwnedTrdosFile> back;
    ASSERT_EQ(ReadTap(tap.data(), tap.size(), &back), TrdosStatus::Ok);
    ASSERT_EQ(back.size(), 1u);
    if (row.every_sector) {
      EXPECT_EQ(back[0].Entry.Sectors, f.Entry.Sectors);
      EXPECT_EQ(back[0].Data, f.Data);
      // The autostart line marks where the program and its variables end.
      if (AutostartLine(f.Entry, f.Data.data(), f.Data.size()) != kNoAutostart) {
        EXPECT_EQ(back[0].Entry.Start, f.Entry.Start);
      }
    }
    Disk disk;
    FormatTrdos({80, 2}, test::kTestLabel, &disk);
    ASSERT_EQ(AddTrdosFile(disk, back[0].View()), TrdosStatus::Ok);

    // Through the extraction, with the sentence that says so.
    DiskWithFiles holder({});
    ASSERT_EQ(AddTrdosFile(holder.Image, f.View()), TrdosStatus::Ok);
    TrdosVolume volume;
    OpenTrdos(holder.Image, &volume);
    for (const Container as : {Container::Raw, Container::Tap, Container::Hobeta}) {
      ExtractRequest request;
      request.As = as;
      const std::vector<ExtractedFile> out =
          ExtractTrdosFiles(volume, CatalogueOf(volume), request);
      ASSERT_EQ(out.size(), 1u);
      const bool said = !out[0].Note.empty();
      EXPECT_EQ(said, row.every_sector && as != Container::Hobeta) << out[0].Note;
      if (as == Container::Raw) EXPECT_EQ(out[0].Bytes.size(), row.raw_bytes);
      if (as == Container::Hobeta) EXPECT_EQ(out[0].Bytes, WriteHobeta(f.View()));
    }
  }
  const OwnedTrdosFile mag = Stored("mag", 'C', 0x6000, 0, 255, {});
  TrdosVolume volume;
  DiskWithFiles holder({});
  ASSERT_EQ(AddTrdosFile(holder.Image, mag.View()), TrdosStatus::Ok);
  OpenTrdos(holder.Image, &volume);
  ExtractRequest request;
  request.As = Container::Raw;
  EXPECT_EQ(ExtractTrdosFiles(volume, CatalogueOf(volume), request)[0].Note,
            "its 255 sectors hold more than its length says (0 bytes): all 65,280 bytes are kept");
}

}  // namespace
}  // namespace varnok
