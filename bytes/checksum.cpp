#include "bytes/checksum.h"

namespace varnok {

uint16_t SectorChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  size_t i = 0;
#if defined(VARNOK_SSE2)
  i = size & ~size_t{63};
  sum = detail::SumBlocks<false>(nullptr, data, i / 64);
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
