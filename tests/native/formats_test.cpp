// The table of formats: lookups, which row an image is, every writer read
// back by its reader, and reads of every prefix of an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "formats/format.h"
#include "tests/native/td0_builder.h"
#include "tests/native/trdos_disks.h"

namespace varnok::test {
namespace {

// Exercises the table of formats through its lookups and through the Read and Write functions of
// its rows. A lookup that finds nothing gives null, which NameOf turns into "none", so a miss can
// be an expected value like the names. Images are made in memory, recognised by BestFormat, read
// into a Disk and, in the round trips, compared as TRD bytes from TrdOf, one common form whatever
// format the disk went through. The TD0 row has no writer, so BuildTd0 makes its images, and Td0Of
// turns a Disk into the description that needs.
const char* NameOf(const ImageFormat* f) { return f != nullptr ? f->Name : "none"; }

TEST(FormatTable, LookupsByNameAndExtension) {
  const struct {
    const char* name;
    bool writes;
    bool archive;  // of files, not a disk
  } rows[] = {{"FDI", true, false}, {"TRD", true, false}, {"SCL", true, true},
               {"TD0", false, false}, {"UDI", true, false}, {"HFE", true, false}};
  std::vector<std::string> names;
  for (const ImageFormat& f : ImageFormats()) names.push_back(f.Name);
  std::vector<std::string> want;
  for (const auto& row : rows) want.push_back(row.name);
  // The order counts as well as the names, so a row added to or moved in the table must be changed
  // here too. Stopping here keeps the loop below from dereferencing a lookup for a name the table
  // lacks.
  ASSERT_EQ(names, want);
  for (const auto& row : rows) {
    EXPECT_EQ(FormatByName(row.name)->Write != nullptr, row.writes) << row.name;
    EXPECT_EQ(FormatByName(row.name)->FileArchive, row.archive) << row.name;
  }
  EXPECT_STREQ(NameOf(FormatByName("trd")), "TRD");
  EXPECT_STREQ(NameOf(FormatByName("Fdi")), "FDI");
  EXPECT_STREQ(NameOf(FormatByName("td0")), "TD0");
  EXPECT_STREQ(NameOf(FormatByName("dsk")), "none");
  EXPECT_STREQ(NameOf(FormatByExtension("SCL")), "SCL");
  EXPECT_STREQ(NameOf(FormatByExtension("TD0")), "TD0");
  EXPECT_STREQ(NameOf(FormatByExtension("udi")), "UDI");
  EXPECT_STREQ(NameOf(FormatByExtension("HFE")), "HFE");
  // An empty extension, and one that is only the start of "FDI", must match no row.
  EXPECT_STREQ(NameOf(FormatByExtension("")), "none");
  EXPECT_STREQ(NameOf(FormatByExtension("fd")), "none");
}

TEST(FormatTable, ContentFirstThenTheName) {
  Disk blank;
  FormatTrdos({40, 1}, kTestLabel, &blank);
  const Bytes trd = TrdOf(blank);
  Bytes fdi_named_trd = trd;
  // Nine bytes fill the name, padded to eight characters, and the type letter of the first
  // catalogue entry, so this TRD image opens with the FDI signature.
  std::memcpy(fdi_named_trd.data(), "FDItool C", 9);  // a first file called "FDItool"
  const Bytes fdi = {'F', 'D', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes scl = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0, 0, 0, 0};
  // These bytes match no signature, and 3,000 is not a whole number of 256-byte sectors, so only
  // the extension can choose a row.
  const Bytes junk(3000, 0x33);
  const Bytes td0 = BuildTd0(Td0ImageDesc());
  Bytes td0_bad_header = td0;  // a checksum that fails and a data rate Teledisk has not
  td0_bad_header[5] = 0x47;
  // A TR-DOS disk whose first file is called "TDxxxxxx" or "UDI!xxxx".
  Bytes td_named_trd = trd;
  std::memcpy(td_named_trd.data(), "TD\x01\x02\x03\x04\x05\x06", 8);
  Bytes udi_named_trd = trd;
  std::memcpy(udi_named_trd.data(), "UDI!\x01\x02\x03\x04\x05\x06\x07\x08", 12);
  MemoryStream udi_image;
  WriteDetails written;
  ASSERT_EQ(FormatByName("UDI")->Write(blank, udi_image, &written), FormatStatus::Ok);
  const Bytes udi(udi_image.Data(), udi_image.Data() + udi_image.Size());
  const struct {
    const char* extension;
    const Bytes* bytes;
    const char* format;
  } rows[] = {
      {"fdi", &fdi, "FDI"},
      {"img", &fdi, "FDI"},
      {"trd", &fdi, "FDI"},
      {"", &scl, "SCL"},
      {"TRD", &trd, "TRD"},
      {"", &trd, "TRD"},
      {"fdi", &trd, "TRD"},
      {"scl", &trd, "TRD"},
      {"trd", &fdi_named_trd, "TRD"},
      {"bin", &fdi_named_trd, "FDI"},
      {"scl", &junk, "SCL"},
      {"fdi", &junk, "FDI"},
      {"", &junk, "none"},
      {"trd", &scl, "SCL"},
      {"", &td0, "TD0"},
      {"trd", &td0, "TD0"},
      {"udi", &td0, "TD0"},
      {"td0", &td0_bad_header, "TD0"},
      {"", &td0_bad_header, "TD0"},
      {"", &td_named_trd, "TRD"},
      {"td0", &td_named_trd, "TD0"},
      {"td0", &junk, "TD0"},
      {"", &udi, "UDI"},
      {"fdi", &udi, "UDI"},
      {"", &udi_named_trd, "TRD"},
      {"udi", &udi_named_trd, "UDI"},
      {"udi", &trd, "TRD"},
  };
  // A signature beats an unrelated extension, but doubtful content lets the extension decide:
  // fdi_named_trd is TRD under "trd" and FDI under "bin", while td_named_trd is TRD with no
  // extension and TD0 under "td0".
  for (const auto& row : rows) {
    EXPECT_STREQ(NameOf(BestFormat(row.extension, row.bytes->data(), row.bytes->size())),
                 row.format)
        << row.extension << ", " << row.bytes->size() << " bytes";
  }
}

TEST(FormatTable, EveryWriterIsReadBackByItsReader) {
  const DiskWithFiles files({3, 40, 1});
  const Bytes trd = TrdOf(files.Image);
  for (const ImageFormat& f : ImageFormats()) {
    if (f.Write == nullptr) continue;
    SCOPED_TRACE(f.Name);
    MemoryStream image;
    WriteDetails written;
    ASSERT_EQ(f.Write(files.Image, image, &written), FormatStatus::Ok) << written.Problem;
    EXPECT_TRUE(written.Losses.empty());
    // With no extension the content alone must identify the image. Addresses are compared, so
    // BestFormat has to return the table's own row, not a copy.
    EXPECT_EQ(BestFormat("", image.Data(), image.Size()), &f);
    Disk disk;
    ReadDetails details;
    ReadOptions options;
    options.Strict = true;
    // An SCL archive holds files but no disk label, so its reader needs one from here for the TRD
    // bytes to come out equal.
    options.Label = "TEST";
    ASSERT_EQ(f.Read(image.Data(), image.Size(), options, &disk, &details), FormatStatus::Ok)
        << details.Problem;
    EXPECT_EQ(TrdOf(disk), trd);
  }
}

// The Teledisk records of a disk, its sectors raw, in patterns and in runs in turn.
Td0ImageDesc Td0Of(const Disk& disk) {
  Td0ImageDesc desc;
  desc.Sides = static_cast<uint8_t>(disk.Heads);
  // The count runs on from track to track: after 16 sectors it stands at 16 % 3 = 1, so the next
  // track starts with a different encoding and the same sector number is not tied to one.
  uint8_t encoding = 0;
  for (const Track& t : disk.Tracks) {
    Td0TrackDesc track;
    track.Cylinder = static_cast<uint8_t>(t.Cylinder);
    track.Head = static_cast<uint8_t>(t.Head);
    for (size_t i = t.First; i < t.First + t.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      Td0SectorDesc sector;
      sector.Cylinder = s.Cylinder;
      sector.Head = s.Head;
      sector.Number = s.Number;
      sector.SizeCode = s.SizeCode;
      sector.Encoding = encoding;
      encoding = static_cast<uint8_t>((encoding + 1) % 3);
      // A sector without data is recorded as zeros of its full size, so the record still agrees
      // with its size code.
      sector.Data = s.Data != nullptr ? Bytes(s.Data, s.Data + s.Size) : Bytes(s.Size, 0);
      track.Sectors.push_back(std::move(sector));
    }
    desc.Tracks.push_back(std::move(track));
  }
  return desc;
}

TEST(FormatTable, Td0IsReadAsTheDiskItRecords) {
  const DiskWithFiles files({3, 40, 1});
  const Bytes trd = TrdOf(files.Image);
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    Td0ImageDesc desc = Td0Of(files.Image);
    desc.Packed = packed;
    const Bytes image = BuildTd0(desc);
    const ImageFormat* f = BestFormat("", image.data(), image.size());
    ASSERT_STREQ(NameOf(f), "TD0");
    Disk disk;
    ReadDetails details;
    ReadOptions options;
    options.Strict = true;
    ASSERT_EQ(f->Read(image.data(), image.size(), options, &disk, &details), FormatStatus::Ok)
        << details.Problem;
    // Equal TRD bytes are not enough: the reader must also report that nothing was dropped.
    EXPECT_TRUE(details.Losses.empty());
    EXPECT_EQ(TrdOf(disk), trd);
  }
}

TEST(FormatTable, EveryPrefixOfAnImageReadsWithinIt) {
  const DiskWithFiles files({2, 1});
  for (const ImageFormat& f : ImageFormats()) {
    SCOPED_TRACE(f.Name);
    MemoryStream image;
    if (f.Write != nullptr) {
      WriteDetails written;
      ASSERT_EQ(f.Write(files.Image, image, &written), FormatStatus::Ok);
    } else {
      const Bytes built = BuildTd0(Td0Of(files.Image));
      // Append returns the start of the space it adds, which is filled here so that both branches
      // leave a whole image in the stream.
      std::memcpy(image.Append(built.size()), built.data(), built.size());
    }
    // Every prefix up to the catalogue, then some 64 more cut at varied
    // places: the reads past the headers are the same for the rest, and a
    // bit-level image (2 MB of cells) would otherwise be decoded hundreds
    // of times.
    const size_t stride = std::max<size_t>(4093, image.Size() / 64 | 1);
    for (size_t size = 0; size <= image.Size(); size += size < 4096 ? 1 : stride) {
      // A copy of exactly the prefix, so that a read past it is a read past the block.
      const Bytes prefix(image.Data(), image.Data() + size);
      for (const bool strict : {false, true}) {
        ReadOptions options;
        options.Strict = strict;
        // The lenient pass also turns on KeepGoing and Layout, so reading goes on past damage that
        // may stop the strict pass.
        options.KeepGoing = options.Layout = !strict;
        Disk disk;
        ReadDetails details;
        const FormatStatus status = f.Read(prefix.data(), prefix.size(), options, &disk, &details);
        // A problem text must be present exactly when the read fails, in both passes.
        EXPECT_EQ(status == FormatStatus::Ok, details.Problem.empty()) << size;
        // Sectors are checked whatever the status, since a failed read may leave some on the disk.
        for (const Sector& s : disk.Sectors) {
          const uint8_t* end = prefix.data() + size;
          // The test against end comes before the subtraction: a pointer beyond it would give a
          // negative difference, which as size_t is huge and would let any size through.
          if (s.Data == nullptr || (s.Data >= prefix.data() && s.Data <= end &&
                                    s.Size <= static_cast<size_t>(end - s.Data))) {
            continue;
          }
          // Data the disk owns, not a view past the prefix.
          bool owned = false;
          // Only the start of an owned block counts, so a sector pointing into the middle of one
          // fails.
          for (const auto& block : disk.Storage) owned = owned || s.Data == block.get();
          EXPECT_TRUE(owned) << size;
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnok::test
