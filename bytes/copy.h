// Copies for the sizes disk sectors and whole buffers have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/avx2.h"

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

#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
// CopySectorBytes for processors that have AVX2: the 64-byte blocks as two
// 32-byte moves each, which compilers tuned for any processor do not emit
// for a copy of a known size.
VARNOK_AVX2_FUNCTION inline void Avx2CopySectorBytes(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n <= 1024 && n % 64 == 0) {
    for (size_t b = 0; b < n; b += 64) {
      const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b));
      const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b + 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b), v0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b + 32), v1);
    }
  } else {
    std::memcpy(dst, src, n);
  }
}
#endif

// Copies n bytes from src to dst (which must not overlap): for blocks of
// kilobytes and more. On 32-bit x86 with GCC or clang, the processor's string
// move, which every processor since the Pentium Pro runs at full speed for
// large blocks: into a block the heap reuses, Wine's memcpy takes half as
// long again for 96 KiB (into fresh pages, whose faults dominate, it is a
// tenth faster).
inline void CopyBlock(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__GNUC__) && defined(__i386__)
  size_t words = n / 4;
  uint8_t* d = dst;
  const uint8_t* s = src;
  __asm__ volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(words) : : "memory");
  for (size_t i = n & ~size_t{3}; i < n; ++i) dst[i] = src[i];
#else
  std::memcpy(dst, src, n);
#endif
}

}  // namespace varnok
