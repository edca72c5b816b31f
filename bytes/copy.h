// A copy for the sizes disk sectors have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnok {

// Copies n bytes from src to dst (which must not overlap). Sectors up to
// 1 KiB are mostly whole 64-byte blocks, which go as blocks of a size known
// here, so that the compiler moves them with plain (vector) moves instead
// of a call that works the size out first.
inline void CopySectorBytes(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n <= 1024 && n % 64 == 0) {
    for (size_t b = 0; b < n; b += 64) std::memcpy(dst + b, src + b, 64);
  } else {
    std::memcpy(dst, src, n);
  }
}

}  // namespace varnok
