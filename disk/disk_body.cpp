#include "disk/disk_body.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VARNOK_CHECKSUM_SSE2 1
#endif

namespace varnok {

void WriteDiskHeader(MemoryStream& output, bool write_protected) {
  const uint8_t header[kDiskHeaderSize] = {0x41, 0, write_protected ? uint8_t{1} : uint8_t{0}, 0};
  output.Write(header, sizeof header);
}

uint16_t SectorChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  size_t i = 0;
#if defined(VARNOK_CHECKSUM_SSE2)
  // psadbw against zero adds eight bytes into each 64-bit half at once.
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (; size - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    acc = _mm_add_epi32(acc, _mm_sad_epu8(v, zero));
  }
  sum = static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
#else
  // Two bytes of every 32-bit word per 16-bit lane; 128 words keep each lane
  // below 65,536 (128 x 2 x 255), so lanes are folded once per block.
  while (size - i >= 4) {
    size_t words = (size - i) / 4;
    if (words > 128) words = 128;
    uint32_t lanes = 0;
    for (size_t w = 0; w < words; ++w, i += 4) {
      uint32_t v;
      std::memcpy(&v, data + i, 4);
      lanes += (v & 0x00FF00FFu) + ((v >> 8) & 0x00FF00FFu);
    }
    sum += (lanes & 0xFFFFu) + (lanes >> 16);
  }
#endif
  for (; i < size; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

}  // namespace varnok
