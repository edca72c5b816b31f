#include "bytes/byte_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace varnok {
namespace {

TEST(ByteView, ReadDeliversWhatRemainsAndNothingPastTheEnd) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  ByteView view(data, sizeof data);
  uint8_t out[8] = {};
  EXPECT_EQ(view.Read(out, 3), 3u);
  EXPECT_EQ(view.Read(out, 8), 2u);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(view.Read(out, 1), 0u);
  view.Seek(1000);  // beyond the end is allowed
  EXPECT_EQ(view.Position(), 1000u);
  EXPECT_EQ(view.Remaining(), 0u);
  EXPECT_EQ(view.Read(out, 1), 0u);
  EXPECT_EQ(view.Take(1), nullptr);
  view.Skip(SIZE_MAX);  // saturates instead of wrapping to the start
  EXPECT_EQ(view.Position(), SIZE_MAX);
}

TEST(ByteView, TakeIsAllOrNothing) {
  const uint8_t data[4] = {9, 8, 7, 6};
  ByteView view(data, sizeof data);
  view.Seek(2);
  EXPECT_EQ(view.Take(3), nullptr);
  EXPECT_EQ(view.Position(), 2u);
  const uint8_t* p = view.Take(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, data + 2);
  EXPECT_EQ(view.Position(), 4u);
}

TEST(MemoryStream, WritesExtendReadsAndCopies) {
  MemoryStream s;
  s.WriteU32(0x04030201);
  s.WriteU16(0x0605);
  EXPECT_EQ(s.Size(), 6u);
  s.Seek(1);
  s.WriteU8(0xEE);  // overwrite in place
  EXPECT_EQ(s.Size(), 6u);
  s.Seek(8);  // a gap is filled with zeros
  s.WriteU8(0x99);
  const uint8_t expected[9] = {1, 0xEE, 3, 4, 5, 6, 0, 0, 0x99};
  ASSERT_EQ(s.Size(), 9u);
  EXPECT_EQ(std::memcmp(s.Data(), expected, 9), 0);

  s.Seek(7);
  uint8_t out[4];
  EXPECT_EQ(s.Read(out, 4), 2u);

  const uint8_t src[6] = {10, 11, 12, 13, 14, 15};
  ByteView view(src, sizeof src);
  view.Seek(4);
  EXPECT_EQ(s.CopyFrom(view, 5), 2u);
  EXPECT_EQ(s.Size(), 11u);
  EXPECT_EQ(s.Data()[10], 15);
}

TEST(MemoryStream, ReleaseHandsOverAnExactBlock) {
  MemoryStream s;
  s.Reserve(4096);
  for (int i = 0; i < 300; ++i) s.WriteU8(static_cast<uint8_t>(i));
  EXPECT_EQ(s.Size(), 300u);
  uint8_t* block = s.Release();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[299], static_cast<uint8_t>(299));
  EXPECT_EQ(s.Size(), 0u);
  EXPECT_EQ(s.Release(), nullptr);
  std::free(block);
}

}  // namespace
}  // namespace varnok
