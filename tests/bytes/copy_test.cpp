#include "bytes/copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace varnok {
namespace {

// Every length around the word and block sizes the copies work in, at every
// alignment of either side: the bytes copied exactly, none around them
// touched.
TEST(Copy, EveryLengthAndAlignment) {
  std::vector<uint8_t> source(2200);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
  const size_t lengths[] = {0,  1,   2,   3,   4,   5,    7,    63,   64,
                            65, 128, 255, 256, 257, 1023, 1024, 1025, 2048};
  for (const size_t n : lengths) {
    for (size_t from = 0; from < 8; ++from) {
      for (size_t to = 0; to < 8; ++to) {
        for (const bool block : {false, true}) {
          std::vector<uint8_t> out(n + 16, 0xEE);
          if (block) {
            CopyBlock(out.data() + to, source.data() + from, n);
          } else {
            CopySectorBytes(out.data() + to, source.data() + from, n);
          }
          for (size_t i = 0; i < out.size(); ++i) {
            const bool inside = i >= to && i < to + n;
            ASSERT_EQ(out[i], inside ? source[from + i - to] : 0xEE)
                << (block ? "CopyBlock" : "CopySectorBytes") << " n=" << n << " from=" << from
                << " to=" << to << " at " << i;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnok
