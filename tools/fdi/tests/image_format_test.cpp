#include "report/image_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/fdi/tests/tool_test_support.h"
#include "trdos/volume.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

TEST(ImageFormat, DetectedByContentAndName) {
  const uint8_t label[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  Disk blank;
  FormatTrdos({40, 1}, label, &blank);
  test::Bytes trd;
  for (const Sector& s : blank.Sectors) trd.insert(trd.end(), s.Data, s.Data + s.Size);
  test::Bytes fdi_named_trd = trd;
  std::memcpy(fdi_named_trd.data(), "FDItool C", 9);  // a first file called "FDItool"
  const test::Bytes fdi = {'F', 'D', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const test::Bytes scl = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0, 0, 0, 0};
  const test::Bytes junk(3000, 0x33);
  const struct {
    const char* path;
    const test::Bytes* bytes;
    const char* format;
    bool disagree;  // the name says another format
  } rows[] = {
      {"a.fdi", &fdi, "FDI", false},
      {"a.img", &fdi, "FDI", false},
      {"a.trd", &fdi, "FDI", true},
      {"dir.trd/a", &scl, "SCL", false},
      {"A.TRD", &trd, "TRD", false},
      {"noname", &trd, "TRD", false},
      {"x.trd", &fdi_named_trd, "TRD", false},
      {"x.bin", &fdi_named_trd, "FDI", false},
      {"junk.scl", &junk, "SCL", false},
      {"junk.fdi", &junk, "FDI", false},
      {"junk", &junk, "unknown", false},
      {"dir.fdi\\junk", &junk, "unknown", false},
      {"disk.fdi", &trd, "TRD", true},
  };
  for (const auto& row : rows) {
    const IdentifiedImage image = IdentifyImage(row.path, row.bytes->data(), row.bytes->size());
    EXPECT_STREQ(NameOf(image.Format), row.format) << row.path;
    EXPECT_EQ(image.Disagree(), row.disagree) << row.path;
  }
}

TEST(ImageFormat, Wording) {
  EXPECT_EQ(ImageNoun("FDI"), "an FDI image");
  EXPECT_EQ(ImageNoun("TRD"), "a TRD image");
  EXPECT_EQ(ImageNoun("TD0"), "a TD0 image");
  EXPECT_EQ(ImageNoun("UDI"), "a UDI image");
  EXPECT_EQ(ImageNoun("HFE"), "an HFE image");
  EXPECT_EQ(FormatNames(" or "), "FDI, TRD, SCL, TD0, UDI or HFE");
  EXPECT_EQ(FormatNames(" or ", true), "fdi, trd, scl, td0, udi or hfe");
  const ImageFormat& trd = *FormatByName("trd");
  EXPECT_EQ(ReadFailure(trd, FormatStatus::NotThisFormat, "empty file"),
            "not a TRD image: empty file");
  EXPECT_EQ(ReadFailure(*FormatByName("fdi"), FormatStatus::NotThisFormat,
                        "not an FDI image (no \"FDI\" signature)"),
            "not an FDI image (no \"FDI\" signature)");
  EXPECT_EQ(ReadFailure(trd, FormatStatus::BadOption, "a disk label has at most 8 characters"),
            "a disk label has at most 8 characters");
}

}  // namespace
}  // namespace varnok::fdi
