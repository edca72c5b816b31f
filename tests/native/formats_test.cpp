// The table of formats: lookups, which row an image is, every writer read
// back by its reader, and reads of every prefix of an image.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/format.h"
#include "tests/native/trdos_disks.h"

namespace varnok::test {
namespace {

const char* NameOf(const ImageFormat* f) { return f != nullptr ? f->Name : "none"; }

TEST(FormatTable, LookupsByNameAndExtension) {
  ASSERT_EQ(ImageFormats().Count, 3u);
  EXPECT_STREQ(NameOf(FormatByName("trd")), "TRD");
  EXPECT_STREQ(NameOf(FormatByName("Fdi")), "FDI");
  EXPECT_STREQ(NameOf(FormatByName("dsk")), "none");
  EXPECT_STREQ(NameOf(FormatByExtension("SCL")), "SCL");
  EXPECT_STREQ(NameOf(FormatByExtension("")), "none");
  EXPECT_STREQ(NameOf(FormatByExtension("fd")), "none");
  for (const ImageFormat& f : ImageFormats()) EXPECT_NE(f.Write, nullptr) << f.Name;
}

TEST(FormatTable, ContentFirstThenTheName) {
  Disk blank;
  FormatTrdos({40, 1}, kTestLabel, &blank);
  const Bytes trd = TrdOf(blank);
  Bytes fdi_named_trd = trd;
  std::memcpy(fdi_named_trd.data(), "FDItool C", 9);  // a first file called "FDItool"
  const Bytes fdi = {'F', 'D', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes scl = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0, 0, 0, 0};
  const Bytes junk(3000, 0x33);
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
  };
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
    SCOPED_TRACE(f.Name);
    MemoryStream image;
    WriteDetails written;
    ASSERT_EQ(f.Write(files.Image, image, &written), FormatStatus::Ok) << written.Problem;
    EXPECT_TRUE(written.Losses.empty());
    EXPECT_EQ(BestFormat("", image.Data(), image.Size()), &f);
    Disk disk;
    ReadDetails details;
    ReadOptions options;
    options.Strict = true;
    options.Label = "TEST";
    ASSERT_EQ(f.Read(image.Data(), image.Size(), options, &disk, &details), FormatStatus::Ok)
        << details.Problem;
    EXPECT_EQ(TrdOf(disk), trd);
  }
}

TEST(FormatTable, EveryPrefixOfAnImageReadsWithinIt) {
  const DiskWithFiles files({2, 1});
  for (const ImageFormat& f : ImageFormats()) {
    SCOPED_TRACE(f.Name);
    MemoryStream image;
    WriteDetails written;
    ASSERT_EQ(f.Write(files.Image, image, &written), FormatStatus::Ok);
    // Every prefix up to the catalogue and then whole sectors' worth: the
    // reads past the headers are the same for the rest.
    for (size_t size = 0; size <= image.Size(); size += size < 4096 ? 1 : 4093) {
      // A copy of exactly the prefix, so that a read past it is a read past the block.
      const Bytes prefix(image.Data(), image.Data() + size);
      for (const bool strict : {false, true}) {
        ReadOptions options;
        options.Strict = strict;
        options.KeepGoing = options.Layout = !strict;
        Disk disk;
        ReadDetails details;
        const FormatStatus status = f.Read(prefix.data(), prefix.size(), options, &disk, &details);
        EXPECT_EQ(status == FormatStatus::Ok, details.Problem.empty()) << size;
        for (const Sector& s : disk.Sectors) {
          const uint8_t* end = prefix.data() + size;
          if (s.Data == nullptr || (s.Data >= prefix.data() && s.Data <= end &&
                                    s.Size <= static_cast<size_t>(end - s.Data))) {
            continue;
          }
          // Data the disk owns, not a view past the prefix.
          bool owned = false;
          for (const auto& block : disk.Storage) owned = owned || s.Data == block.get();
          EXPECT_TRUE(owned) << size;
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnok::test
