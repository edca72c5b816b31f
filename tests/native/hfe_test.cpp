#include "formats/hfe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/samples.h"

namespace varnok {
namespace {

using test::ReadSample;
using Bytes = std::vector<uint8_t>;

Bytes Counting(size_t n, uint8_t start) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i * 7);
  return b;
}

// Two sides laid out in blocks come back apart, whatever their length: the
// first 256 bytes of each block side 0, the next 256 side 1.
TEST(HfeBlocks, SidesInterleaveAndComeBack) {
  for (const size_t length : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257},
                              size_t{512}, size_t{12420}, size_t{12500}}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes side0 = Counting(length, 1), side1 = Counting(length, 100);
    Bytes file(3 * kHfeBlock, 0xEE);  // blocks before the cylinder's
    InterleaveHfeSides(side0.data(), side1.data(), length, &file);
    const size_t blocks = (2 * length + kHfeBlock - 1) / kHfeBlock;
    ASSERT_EQ(file.size(), (3 + blocks) * kHfeBlock);
    if (length >= 300) {
      EXPECT_EQ(file[3 * kHfeBlock + 0], side0[0]);
      EXPECT_EQ(file[3 * kHfeBlock + 255], side0[255]);
      EXPECT_EQ(file[3 * kHfeBlock + 256], side1[0]);
      EXPECT_EQ(file[4 * kHfeBlock], side0[256]);
      EXPECT_EQ(file[4 * kHfeBlock + 256], side1[256]);
    }
    const HfeTrackEntry entry{3, static_cast<uint16_t>(2 * length)};
    Bytes got;
    ASSERT_TRUE(HfeSideBytes(file.data(), file.size(), entry, 0, &got));
    EXPECT_EQ(got, side0);
    ASSERT_TRUE(HfeSideBytes(file.data(), file.size(), entry, 1, &got));
    EXPECT_EQ(got, side1);
    // The halves past the end repeat the last byte pair, in step.
    if (length >= 2 && length % kHfeHalfBlock != 0 && length % kHfeHalfBlock + 1 < kHfeHalfBlock) {
      const size_t last = 3 * kHfeBlock + (blocks - 1) * kHfeBlock;
      const size_t i = length % kHfeHalfBlock;
      EXPECT_EQ(file[last + i], side0[length - 2]);
      EXPECT_EQ(file[last + i + 1], side0[length - 1]);
    }
    // Cut anywhere inside the cylinder's blocks, the side does not read.
    if (length != 0) {
      const Bytes cut(file.begin(), file.end() - 1 - static_cast<long>(kHfeHalfBlock));
      EXPECT_FALSE(HfeSideBytes(cut.data(), cut.size(), entry, 1, &got) &&
                   HfeSideBytes(cut.data(), cut.size(), entry, 0, &got));
    }
  }
  Bytes got;
  const Bytes small(kHfeBlock, 0);
  EXPECT_FALSE(HfeSideBytes(small.data(), small.size(), HfeTrackEntry{2, 2}, 0, &got));
  EXPECT_FALSE(HfeSideBytes(small.data(), small.size(), HfeTrackEntry{0xFFFF, 0xFFFF}, 1, &got));
}

TEST(HfeHeader, FieldsAndSignatures) {
  Bytes h(kHfeBlock, 0xFF);
  const uint8_t fields[] = {'H', 'X', 'C', 'P', 'I', 'C', 'F', 'E', 0, 80, 2, 0, 0xFA, 0,
                            0x2C, 1, 7, 0, 1, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(h.data(), fields, sizeof fields);
  HfeHeader header;
  ASSERT_TRUE(DecodeHfeHeader(h.data(), h.size(), &header));
  EXPECT_FALSE(header.Version3);
  EXPECT_EQ(header.Cylinders, 80);
  EXPECT_EQ(header.Sides, 2);
  EXPECT_EQ(header.Encoding, kHfeIsoIbmMfm);
  EXPECT_EQ(header.BitRate, 250);
  EXPECT_EQ(header.Rpm, 300);
  EXPECT_EQ(header.InterfaceMode, kHfeGenericShugart);
  EXPECT_EQ(header.TrackListBlock, 1);
  EXPECT_EQ(header.WriteAllowed, 0);
  std::memcpy(h.data(), "HXCHFEV3", 8);
  ASSERT_TRUE(DecodeHfeHeader(h.data(), h.size(), &header));
  EXPECT_TRUE(header.Version3);
  EXPECT_FALSE(DecodeHfeHeader(h.data(), kHfeBlock - 1, &header));
  std::memcpy(h.data(), "HXCPICFF", 8);
  EXPECT_FALSE(DecodeHfeHeader(h.data(), h.size(), &header));
}

TEST(HfeSamples, Disk07Header) {
  Bytes image;
  if (!ReadSample("07.hfe", &image)) GTEST_SKIP() << "07.hfe is missing";
  HfeHeader header;
  ASSERT_TRUE(DecodeHfeHeader(image.data(), image.size(), &header));
  EXPECT_EQ(header.Revision, 0);
  EXPECT_EQ(header.Cylinders, 80);
  EXPECT_EQ(header.Sides, 2);
  EXPECT_EQ(header.Encoding, kHfeIsoIbmMfm);
  EXPECT_EQ(header.BitRate, 250);
  EXPECT_EQ(header.TrackListBlock, 1);
}

}  // namespace
}  // namespace varnok
