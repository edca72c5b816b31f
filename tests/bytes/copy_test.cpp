#include "bytes/copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytes/checksum.h"

namespace varnok {
namespace {

// Every length around the word and block sizes the copies work in, at every
// alignment of either side, for each copy this processor runs: the bytes
// copied exactly, none around them touched.
TEST(Copy, EveryLengthAndAlignment) {
  using Copy = void (*)(uint8_t*, const uint8_t*, size_t);
  std::vector<std::pair<std::string, Copy>> copies = {{"CopyBlock", CopyBlock},
                                                      {"CopySectorBytes", CopySectorBytes}};
#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
  if (ProcessorHasAvx2()) copies.push_back({"Avx2CopySectorBytes", Avx2CopySectorBytes});
#endif
  std::vector<uint8_t> source(2200);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
  const size_t lengths[] = {0,  1,   2,   3,   4,   5,    7,    63,   64,
                            65, 128, 255, 256, 257, 1023, 1024, 1025, 2048};
  for (const size_t n : lengths) {
    for (size_t from = 0; from < 8; ++from) {
      for (size_t to = 0; to < 8; ++to) {
        for (const auto& [name, copy] : copies) {
          std::vector<uint8_t> out(n + 16, 0xEE);
          copy(out.data() + to, source.data() + from, n);
          for (size_t i = 0; i < out.size(); ++i) {
            const bool inside = i >= to && i < to + n;
            ASSERT_EQ(out[i], inside ? source[from + i - to] : 0xEE)
                << name << " n=" << n << " from=" << from << " to=" << to << " at " << i;
          }
        }
      }
    }
  }
}

// Every copy that sums on the way, as this processor runs them, at the
// lengths around their 64-byte blocks and every alignment: the bytes copied
// exactly, none around them touched, and the sum a plain byte loop gives,
// also over runs of 0xFF long enough to overflow a lane folded too late.
TEST(CopyWithChecksum, EveryVariantLengthAndAlignment) {
  using Copy = uint16_t (*)(uint8_t*, const uint8_t*, size_t);
  std::vector<std::pair<std::string, Copy>> copies = {{"CopyWithChecksum", CopyWithChecksum}};
#if defined(VARNOK_SSE2) || defined(VARNOK_SSE2_AT_RUN_TIME)
  copies.push_back({"Sse2CopyWithChecksum", detail::Sse2CopyWithChecksum});
#endif
#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
  if (ProcessorHasAvx2()) copies.push_back({"Avx2CopyWithChecksum", detail::Avx2CopyWithChecksum});
#endif
  std::vector<uint8_t> source(70000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
  std::vector<uint8_t> ff(70000, 0xFF);
  const size_t lengths[] = {0,   1,   31,  32,  33,  63,   64,   65,   127,  128,
                            200, 255, 256, 257, 512, 1024, 1025, 4096, 4159, 65537};
  for (const auto& [name, copy] : copies) {
    for (const std::vector<uint8_t>* data :
         std::vector<const std::vector<uint8_t>*>{&source, &ff}) {
      for (const size_t n : lengths) {
        for (size_t from = 0; from < 4; ++from) {
          for (size_t to = 0; to < 4; ++to) {
            std::vector<uint8_t> out(n + 16, 0xEE);
            const uint16_t sum = copy(out.data() + to, data->data() + from, n);
            uint32_t plain = 0;
            for (size_t i = 0; i < n; ++i) plain += (*data)[from + i];
            ASSERT_EQ(sum, static_cast<uint16_t>(plain))
                << name << " n=" << n << " from=" << from << " to=" << to;
            for (size_t i = 0; i < out.size(); ++i) {
              const bool inside = i >= to && i < to + n;
              ASSERT_EQ(out[i], inside ? (*data)[from + i - to] : 0xEE)
                  << name << " n=" << n << " from=" << from << " to=" << to << " at " << i;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnok
