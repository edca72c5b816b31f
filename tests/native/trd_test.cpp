// TRD images: short and long files as whole disks, what is no TRD, and the
// dump of a disk with every loss named.
#include "formats/trd.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/native/trdos_disks.h"
#include "bytes/text.h"

namespace varnok::test {
namespace {

// Checks that a TRD image and a disk in memory turn into each other without silent loss. The read
// tests cut, lengthen or blank an image and pass it through one helper, where strict mode judges
// the image and plain mode takes the sectors it can. The write tests go the other way: they start
// from a disk read from a known image, spoil its sectors or tracks, dump it again and compare the
// bytes and the list of losses. Sectors read from an image point into its buffer, so the buffer
// must stay alive and unmoved while the disk is used.
FormatStatus Read(const Bytes& trd, bool strict, Disk* disk, ReadDetails* details) {
  ReadOptions options;
  options.Strict = strict;
  return ReadTrd(trd.data(), trd.size(), options, disk, details);
}

// Each cut leaves the stored files whole: 259 file sectors after the 16 of track 0 make the 275 of
// the first row. The disk must still come out at its full geometry, and longer files must add
// cylinders to it.
TEST(TrdRead, ShortAndLongFilesAreReadAsTheWholeDisk) {
  const struct {
    const char* name;
    TrdosGeometry geometry;
    size_t file_sectors;  // stored from track 1 on, in files of up to 255 sectors
    uint8_t disk_type;    // patched into the system sector when not 0
    size_t sectors;       // the file's length
    // Counted after the read has filled up the last track: a file of 43 * 16 + 5 = 693 sectors
    // gives 44 * 16 = 704.
    size_t disk_sectors;
    uint16_t cylinders, heads;
    const char* bad;  // nullptr: a strict read takes it
  } rows[] = {
      {"80 x 2 cut at the first free sector", {80, 2}, 259, 0, 275, 2560, 80, 2, nullptr},
      {"80 x 2 cut at 1,574", {80, 2}, 1558, 0, 1574, 2560, 80, 2, nullptr},
      {"80 x 2 cut at 2,559", {80, 2}, 2543, 0, 2559, 2560, 80, 2, nullptr},
      {"40 x 2 cut", {40, 2}, 100, 0, 116, 1280, 40, 2, nullptr},
      {"80 x 1 cut", {80, 1}, 20, 0, 36, 1280, 80, 1, nullptr},
      {"40 x 1, catalogue only", {40, 1}, 0, 0, 9, 640, 40, 1, nullptr},
      {"unknown type: 80 x 2", {80, 2}, 259, 0x42, 275, 2560, 80, 2, "unknown disk type 0x42"},
      {"80 x 2 and 4 tracks more", {80, 2}, 10, 0, 164 * 16, 164 * 16, 82, 2, nullptr},
      {"40 x 1 and 3 tracks and a part", {40, 1}, 0, 0, 43 * 16 + 5, 44 * 16, 44, 1, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A file's size is one byte, so the total is split: 1,558 sectors become six files of 255 and
    // one of 28. An exact multiple adds no empty file, and 0 gives a disk without files.
    std::vector<uint8_t> sizes(row.file_sectors / 255, 255);
    if (row.file_sectors % 255 != 0) sizes.push_back(static_cast<uint8_t>(row.file_sectors % 255));
    const DiskWithFiles files(sizes, row.geometry);
    Bytes trd = TrdOf(files.Image);
    if (row.disk_type != 0) trd[0x8E3] = row.disk_type;
    const size_t formatted = trd.size();
    trd.resize(row.sectors * 256);
    // Runs only when the resize lengthened the image. In these rows the fill is never 0, so added
    // sectors cannot be mistaken for the zeros that pad a dump.
    for (size_t i = formatted; i < trd.size(); ++i) trd[i] = static_cast<uint8_t>(i / 256 + 1);

    Disk disk;
    ReadDetails details;
    ASSERT_EQ(Read(trd, false, &disk, &details), FormatStatus::Ok) << details.Problem;
    EXPECT_EQ(disk.Cylinders, row.cylinders);
    EXPECT_EQ(disk.Heads, row.heads);
    ASSERT_EQ(disk.Sectors.size(), row.disk_sectors);
    // The file's sectors point into it, in order; the others have no data.
    for (size_t i = 0; i < disk.Sectors.size(); ++i) {
      // Addresses are compared, not bytes, so a read that copied the data would fail here.
      const uint8_t* want = i < row.sectors ? trd.data() + i * 256 : nullptr;
      ASSERT_EQ(disk.Sectors[i].Data, want) << i;
    }
    const Bytes whole = TrdOf(disk);
    ASSERT_EQ(whole.size(), row.disk_sectors * 256);
    EXPECT_TRUE(std::equal(trd.begin(), trd.end(), whole.begin()));
    EXPECT_TRUE(std::all_of(whole.begin() + static_cast<ptrdiff_t>(trd.size()), whole.end(),
                            [](uint8_t b) { return b == 0; }));

    const FormatStatus judged = Read(trd, true, &disk, &details);
    // Both directions are checked at once: a row with a reason must be refused, and one without
    // must be accepted.
    EXPECT_EQ(judged == FormatStatus::Ok, row.bad == nullptr) << details.Problem;
    if (row.bad != nullptr) EXPECT_NE(details.Problem.find(row.bad), std::string::npos);
  }
}

TEST(TrdRead, NoWholeNumberOfSectorsIsNoTrd) {
  const Bytes trd = TrdOf(DiskWithFiles({3}).Image);
  // 2,400 bytes are nine sectors and 96 bytes, so the system sector is whole and the odd length
  // alone must turn the file away, in plain mode too.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{255}, size_t{2400}, trd.size() - 1}) {
    SCOPED_TRACE(size);
    const Bytes cut(trd.begin(), trd.begin() + static_cast<ptrdiff_t>(size));
    const std::string says =
        size == 0 ? "empty file"
                  : "size " + WithThousands(size) + " is not a whole number of 256-byte sectors";
    for (const bool strict : {false, true}) {
      Disk disk;
      ReadDetails details;
      EXPECT_EQ(Read(cut, strict, &disk, &details), FormatStatus::NotThisFormat);
      EXPECT_TRUE(disk.Sectors.empty());
      EXPECT_EQ(details.Problem, says);
    }
  }
}

TEST(TrdRead, WholeSectorsThatAreNoTrdosDiskAreBad) {
  const struct {
    const char* name;
    size_t size;
    FormatStatus status;
    const char* says;
  } rows[] = {{"no id", 655360, FormatStatus::NoCatalogue, "no TR-DOS system sector"},
              {"shorter than the catalogue", 512, FormatStatus::NoCatalogue,
               "too short for a TR-DOS catalogue"},
              {"past cylinder 254", 256 * 2 * 4096, FormatStatus::TooLarge,
               "is more than 255 cylinders of two sides"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // All zeros, so no row has a TR-DOS id. The largest is 256 cylinders of two sides, one too
    // many, and must be reported for its size rather than for the missing id.
    const Bytes trd(row.size, 0);
    Disk disk;
    ReadDetails details;
    EXPECT_EQ(Read(trd, true, &disk, &details), row.status);
    EXPECT_NE(details.Problem.find(row.says), std::string::npos) << details.Problem;
    // A plain read takes the sectors; the tracks past cylinder 254 are a loss.
    EXPECT_EQ(Read(trd, false, &disk, &details), FormatStatus::Ok);
    EXPECT_EQ(details.Losses.empty(), row.status != FormatStatus::TooLarge);
  }
}

TEST(TrdRead, ShortAndLongImagesAreNoted) {
  const Bytes trd = TrdOf(DiskWithFiles({3}).Image);
  Bytes longer = trd;
  // Three tracks more. The short row below keeps 20 sectors, enough for track 0 and the three
  // sectors of the file, so only the image's length is unusual.
  longer.resize(trd.size() + 3 * 4096, 0x11);
  const struct {
    const char* name;
    Bytes image;
    std::vector<std::string> kinds;
  } rows[] = {{"whole", trd, {}},
              {"short", Bytes(trd.begin(), trd.begin() + 20 * 256), {"short-image"}},
              {"long", longer, {"long-image"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Disk disk;
    ReadDetails details;
    ASSERT_EQ(Read(row.image, false, &disk, &details), FormatStatus::Ok);
    std::vector<std::string> kinds;
    for (const FormatNote& n : details.Notes) kinds.push_back(n.Kind);
    // The whole list is compared, so an unexpected extra note fails as well.
    EXPECT_EQ(kinds, row.kinds);
  }
}

// A disk of regular TR-DOS tracks, read from its TRD, to be spoiled below.
struct RegularDisk {
  // Image's sectors point into this buffer; do not resize or replace it once the constructor has
  // read it.
  Bytes Trd;
  Disk Image;
  explicit RegularDisk(TrdosGeometry g) {
    Disk blank;
    FormatTrdos(g, kTestLabel, &blank);
    Trd = TrdOf(blank);
    // Starts at sector 9, leaving the catalogue and system sector intact. Sector 9 begins with 63,
    // sector 10 with 70, and the pattern repeats only after 256 sectors, so a sector written in
    // the wrong place shows up.
    for (size_t i = 0x900; i < Trd.size(); ++i) Trd[i] = static_cast<uint8_t>(i * 7 / 256);
    ReadDetails details;
    // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(ReadTrd(Trd.data(), Trd.size(), ReadOptions(), &Image, &details), FormatStatus::Ok);
  }
};

// Takes the disk's sector out of its track.
Sector Remove(Disk& d, size_t index) {
  // Copied first, because the erase moves later sectors into its slot.
  const Sector s = d.Sectors[index];
  d.Sectors.erase(d.Sectors.begin() + static_cast<ptrdiff_t>(index));
  for (Track& t : d.Tracks) {
    // Tracks refer to sectors by index, so they must follow the erase. Removing 100 leaves the
    // track starting at 96 with 15 sectors and moves the next one's start from 112 to 111.
    if (index >= t.First && index < t.First + t.Count) {
      --t.Count;
    } else if (t.First > index) {
      --t.First;
    }
  }
  return s;
}

// Puts the sector on a track of its own at the place.
void PutOn(Disk& d, uint16_t cylinder, uint16_t head, const Sector& s) {
  // The track must be added first, as AddSector is not told which one to use. The sector keeps its
  // own ID, whatever the track's place.
  AddTrack(d, cylinder, head);
  AddSector(d, s);
}

TEST(TrdWrite, KeepsRegularDisksAndNamesEveryLoss) {
  // Static, so the lambda can use it without a capture and still convert to the plain function
  // pointer in the row.
  static const Bytes big(1024, 0x11);
  const struct {
    const char* name;
    void (*spoil)(Disk&);
    const char* loss;  // nullptr: none
  } rows[] = {
      {"regular", [](Disk&) {}, nullptr},
      {"1024-byte sector",
       [](Disk& d) {
         // Index 40 is two tracks of 16 and 8 more: cylinder 1 head 0, sector 9, as the expected
         // text says.
         d.Sectors[40].Size = 1024;
         d.Sectors[40].Data = big.data();
       },
       "1 sector of a size other than 256 bytes would be left out (first: cylinder 1 head 0 "
       "sector 9, 1,024 bytes)"},
      {"sector 17", [](Disk& d) { d.Sectors[5].Number = 17; }, "1 sector numbered outside 1-16"},
      {"missing sector", [](Disk& d) { Remove(d, 100); },
       "1 missing sector would be written as zeros (first: cylinder 3 head 0 sector 5)"},
      {"duplicate", [](Disk& d) { PutOn(d, 0, 0, d.Sectors[3]); },
       "1 sector that repeats an earlier one's place and number"},
      {"head 2", [](Disk& d) { PutOn(d, 9, 2, Remove(d, 300)); }, "1 sector on a head above 1"},
      {"cylinder 300", [](Disk& d) { PutOn(d, 300, 0, Remove(d, 300)); },
       "1 sector on a cylinder above 255 would be left out (first: cylinder 300 head 0 sector 13)"},
      // Sectors are taken by their track, whatever their IDs say of the head.
      {"side 1 says head 0",
       [](Disk& d) {
         for (const Track& t : d.Tracks) {
           for (size_t i = t.First; i < t.First + t.Count; ++i) {
             if (t.Head == 1) d.Sectors[i].Head = 0;
           }
         }
       },
       nullptr},
      {"interleaved 1,9,2,10,...",
       [](Disk& d) {
         for (const Track& t : d.Tracks) {
           auto first = d.Sectors.begin() + static_cast<ptrdiff_t>(t.First);
           // Sorts only this track's range, so every track's First and Count stay valid.
           std::stable_sort(first, first + static_cast<ptrdiff_t>(t.Count),
                            [](const Sector& a, const Sector& b) {
                              // Gives 1, 9, 2, 10 the places 2, 3, 4, 5, and 8 and 16 the last
                              // two, 16 and 17.
                              auto place = [](unsigned n) { return n <= 8 ? 2 * n : 2 * n - 15; };
                              return place(a.Number) < place(b.Number);
                            });
         }
       },
       nullptr},
      {"ID of another cylinder", [](Disk& d) { d.Sectors[40].Cylinder = 7; },
       "1 sector whose ID names another cylinder would lose that ID (first: cylinder 1 head 0 "
       "sector 9)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, since spoiling changes it.
    RegularDisk disk({80, 2});
    row.spoil(disk.Image);
    std::vector<std::string> losses;
    const Bytes trd = TrdOf(disk.Image, &losses);
    if (row.loss == nullptr) {
      EXPECT_TRUE(losses.empty()) << losses[0];
      // Equal bytes also for the interleaved row, so a dump must go by sector numbers and not by
      // stored order.
      EXPECT_EQ(trd, disk.Trd);
      continue;
    }
    ASSERT_FALSE(losses.empty());
    bool found = false;
    // One change can cause several losses: a sector moved to head 2 is also missing from its old
    // track. Any position in the list will do.
    for (const std::string& l : losses) found = found || l.find(row.loss) != std::string::npos;
    EXPECT_TRUE(found) << losses[0];
    // Losses must not change the dump's length, even with a track on cylinder 300.
    EXPECT_EQ(trd.size(), disk.Trd.size());
  }
}

TEST(TrdWrite, OneSidedDisksKeepTheirOrder) {
  // 80 x 1 and 40 x 2 both hold 1,280 sectors, so length alone cannot tell them apart.
  RegularDisk disk({80, 1});
  EXPECT_EQ(disk.Image.Heads, 1);
  EXPECT_EQ(disk.Image.Cylinders, 80);
  EXPECT_EQ(disk.Image.Tracks[1].Cylinder, 1);  // track 1 is cylinder 1, not head 1
  std::vector<std::string> losses;
  EXPECT_EQ(TrdOf(disk.Image, &losses), disk.Trd);
  EXPECT_TRUE(losses.empty());

  // A sector on head 1 has no place on a disk whose type is one-sided.
  PutOn(disk.Image, 1, 1, disk.Image.Sectors[20]);
  // The sector was copied, not moved, so nothing is missing and exactly one loss is expected.
  TrdOf(disk.Image, &losses);
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_NE(losses[0].find("head 1 of a one-sided disk"), std::string::npos) << losses[0];
}

}  // namespace
}  // namespace varnok::test
