// The 16-bit sum the host keeps with each sector, and a copy that computes it
// on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/avx2.h"
#include "bytes/sse2.h"

namespace varnok {

// Sum of the bytes, each taken as 0-255, modulo 65,536.
uint16_t SectorChecksum(const uint8_t* data, size_t size);

namespace detail {

#if defined(VARNOK_SSE2) || defined(VARNOK_SSE2_AT_RUN_TIME)
// Sums the 64-byte blocks at src, and with kCopy also stores them at dst.
// psadbw against zero adds eight bytes into each 64-bit half at once; the
// sums wrap in 32-bit lanes, which keeps them right modulo 65,536. Two
// accumulators keep the adds from waiting on each other.
template <bool kCopy>
VARNOK_SSE2_FUNCTION inline uint32_t SumBlocks(uint8_t* dst, const uint8_t* src, size_t blocks) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a0 = zero;
  __m128i a1 = zero;
  for (; blocks != 0; --blocks, src += 64, dst += kCopy ? 64 : 0) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
    if (kCopy) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), v1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), v2);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), v3);
    }
    a0 = _mm_add_epi32(a0, _mm_add_epi32(_mm_sad_epu8(v0, zero), _mm_sad_epu8(v2, zero)));
    a1 = _mm_add_epi32(a1, _mm_add_epi32(_mm_sad_epu8(v1, zero), _mm_sad_epu8(v3, zero)));
  }
  const __m128i sums = _mm_add_epi32(a0, a1);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// Copies size bytes from src to dst (which must not overlap) and returns
// their sum modulo 65,536, with SSE2.
VARNOK_SSE2_FUNCTION inline uint16_t Sse2CopyWithChecksum(uint8_t* dst, const uint8_t* src,
                                                         size_t size) {
  const size_t whole = size & ~size_t{63};
  uint32_t sum = SumBlocks<true>(dst, src, whole / 64);
  for (size_t i = whole; i < size; ++i) {
    dst[i] = src[i];
    sum += src[i];
  }
  return static_cast<uint16_t>(sum);
}
#endif

#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
// The same as Sse2CopyWithChecksum with 32-byte moves and sums, for
// processors that have AVX2: half the instructions for each block.
VARNOK_AVX2_FUNCTION inline uint16_t Avx2CopyWithChecksum(uint8_t* dst, const uint8_t* src,
                                                         size_t size) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i a0 = zero;
  __m256i a1 = zero;
  const size_t whole = size & ~size_t{63};
  for (size_t b = 0; b < whole; b += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b), v0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + b + 32), v1);
    a0 = _mm256_add_epi32(a0, _mm256_sad_epu8(v0, zero));
    a1 = _mm256_add_epi32(a1, _mm256_sad_epu8(v1, zero));
  }
  const __m256i sums = _mm256_add_epi32(a0, a1);
  const __m128i halves =
      _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(halves)) +
                 static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
  for (size_t i = whole; i < size; ++i) {
    dst[i] = src[i];
    sum += src[i];
  }
  return static_cast<uint16_t>(sum);
}
#endif

}  // namespace detail

// Copies size bytes from src to dst (which must not overlap) and returns
// their SectorChecksum, in one pass. Inline, so that a caller's loop keeps
// its registers across it.
inline uint16_t CopyWithChecksum(uint8_t* dst, const uint8_t* src, size_t size) {
#if defined(VARNOK_SSE2)
  return detail::Sse2CopyWithChecksum(dst, src, size);
#else
  if (size != 0) std::memcpy(dst, src, size);
  return SectorChecksum(dst, size);  // the bytes just written, from the nearest cache
#endif
}

}  // namespace varnok
