#include "tools/fdi/image_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/fdi/tests/tool_test_support.h"
#include "tools/fdi/trdos.h"

namespace varnok::fdi {
namespace {

TEST(ImageFormat, DetectedByContentAndName) {
  const uint8_t label[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  test::Bytes trd = FormatTrdos({40, 1}, label);
  test::Bytes fdi_named_trd = trd;
  std::memcpy(fdi_named_trd.data(), "FDItool C", 9);  // a first file called "FDItool"
  const test::Bytes fdi = {'F', 'D', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const test::Bytes scl = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0, 0, 0, 0};
  const test::Bytes junk(3000, 0x33);
  const struct {
    const char* path;
    const test::Bytes* bytes;
    ImageFormat format;
  } rows[] = {
      {"a.fdi", &fdi, ImageFormat::Fdi},           {"a.img", &fdi, ImageFormat::Fdi},
      {"a.trd", &fdi, ImageFormat::Fdi},           {"dir.trd/a", &scl, ImageFormat::Scl},
      {"A.TRD", &trd, ImageFormat::Trd},           {"noname", &trd, ImageFormat::Trd},
      {"x.trd", &fdi_named_trd, ImageFormat::Trd}, {"x.bin", &fdi_named_trd, ImageFormat::Fdi},
      {"junk.scl", &junk, ImageFormat::Scl},       {"junk.fdi", &junk, ImageFormat::Fdi},
      {"junk", &junk, ImageFormat::Unknown},       {"dir.fdi\\junk", &junk, ImageFormat::Unknown},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DetectFormat(row.path, row.bytes->data(), row.bytes->size()), row.format) << row.path;
  }
}

}  // namespace
}  // namespace varnok::fdi
