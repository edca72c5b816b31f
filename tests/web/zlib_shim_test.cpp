// The browser build's stand-ins for zlib and libgcrypt against the real
// ones: the same CRC-32, the same unpacked tracks with the same stream
// lengths and the same verdicts on bad streams, the same MD5 and SHA-1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/digest.h"
#include "tests/web/zlib_cases.h"

namespace varnok::report {
FileDigests BoostDigestsOf(const uint8_t* data, size_t size);
}

namespace varnok::test {
namespace {

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Runs and noise, so that the packer uses both of its kinds of codes.
    v[i] = (i / 64) % 3 == 0 ? static_cast<uint8_t>(i / 64) : static_cast<uint8_t>(x >> 24);
  }
  return v;
}

TEST(WebZlib, Crc32AsZlibGivesIt) {
  for (const size_t n : {0u, 1u, 7u, 256u, 6250u, 100000u}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> a = Pattern(n, 1), b = Pattern(n / 2 + 3, 2);
    EXPECT_EQ(ShimCrc(0, a), ZlibCrc(0, a));
    // Carried on from an earlier value, as a file read in pieces is.
    EXPECT_EQ(ShimCrc(ShimCrc(0, a), b), ZlibCrc(ZlibCrc(0, a), b));
  }
}

TEST(WebZlib, UnpacksAsZlibDoes) {
  const std::vector<uint8_t> track = Pattern(6250, 3);
  const std::vector<uint8_t> packed = ZlibPack(track);
  std::vector<uint8_t> with_tail = packed;
  with_tail.insert(with_tail.end(), {0x01, 0x16, 0x00, 0x42});  // the next record
  std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
  std::vector<uint8_t> broken = packed;
  broken[2] ^= 0xFF;
  const struct {
    const char* name;
    const std::vector<uint8_t>& in;
    size_t size;
  } rows[] = {
      {"exact", packed, track.size()},
      {"followed by more records", with_tail, track.size()},
      {"unpacks to more", packed, track.size() - 100},
      {"unpacks to less", packed, track.size() + 100},
      {"cut short", cut, track.size()},
      {"broken", broken, track.size()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const UnpackResult want = ZlibUnpack(row.in, row.size);
    const UnpackResult got = ShimUnpack(row.in, row.size);
    EXPECT_EQ(got.How, want.How);
    if (want.How == Unpacked::Whole) {
      EXPECT_EQ(got.Used, want.Used);
      EXPECT_EQ(got.Out, want.Out);
    }
  }
  EXPECT_EQ(ShimUnpack(with_tail, track.size()).Used, packed.size());
}

TEST(WebDigests, BoostGivesWhatLibgcryptAndZlibGive) {
  for (const size_t n : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 1000u, 655360u}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> data = Pattern(n, 4);
    const report::FileDigests want = report::DigestsOf(data.data(), data.size());
    const report::FileDigests got = report::BoostDigestsOf(data.data(), data.size());
    EXPECT_EQ(report::Crc32Text(got.Crc32), report::Crc32Text(want.Crc32));
    EXPECT_EQ(report::HexText(got.Md5), report::HexText(want.Md5));
    EXPECT_EQ(report::HexText(got.Sha1), report::HexText(want.Sha1));
  }
}

}  // namespace
}  // namespace varnok::test
