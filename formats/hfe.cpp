#include "formats/hfe.h"

#include <algorithm>
#include <cstring>

#include "bytes/endian.h"

namespace varnok {

bool DecodeHfeHeader(const uint8_t* image, size_t size, HfeHeader* h) {
  if (size < kHfeBlock) return false;
  const bool v1 = std::memcmp(image, "HXCPICFE", 8) == 0;
  const bool v3 = std::memcmp(image, "HXCHFEV3", 8) == 0;
  if (!v1 && !v3) return false;
  *h = HfeHeader();
  h->Version3 = v3;
  h->Revision = image[8];
  h->Cylinders = image[9];
  h->Sides = image[10];
  h->Encoding = image[11];
  h->BitRate = LoadU16(image + 12);
  h->Rpm = LoadU16(image + 14);
  h->InterfaceMode = image[16];
  h->TrackListBlock = LoadU16(image + 18);
  h->WriteAllowed = image[20];
  h->SingleStep = image[21];
  h->Track0Side0AltEncoding = image[22];
  h->Track0Side0Encoding = image[23];
  h->Track0Side1AltEncoding = image[24];
  h->Track0Side1Encoding = image[25];
  return true;
}

bool HfeSideBytes(const uint8_t* image, size_t size, const HfeTrackEntry& entry, unsigned side,
                  std::vector<uint8_t>* out) {
  const size_t length = entry.Length / 2u;
  out->resize(length);
  const size_t start = size_t{entry.Block} * kHfeBlock;
  if (start > size) return false;
  for (size_t b = 0, done = 0; done < length; ++b) {
    const size_t n = std::min(kHfeHalfBlock, length - done);
    const size_t at = start + b * kHfeBlock + side * kHfeHalfBlock;
    if (at > size || n > size - at) return false;
    std::memcpy(out->data() + done, image + at, n);
    done += n;
  }
  return true;
}

void InterleaveHfeSides(const uint8_t* side0, const uint8_t* side1, size_t length,
                        std::vector<uint8_t>* out) {
  const size_t blocks = (2 * length + kHfeBlock - 1) / kHfeBlock;
  const size_t start = out->size();
  out->resize(start + blocks * kHfeBlock);
  uint8_t* p = out->data() + start;
  for (size_t b = 0; b < blocks; ++b, p += kHfeBlock) {
    const size_t from = b * kHfeHalfBlock;
    const uint8_t* sides[2] = {side0, side1};
    for (int s = 0; s < 2; ++s) {
      uint8_t* half = p + s * kHfeHalfBlock;
      const size_t n = from < length ? std::min(kHfeHalfBlock, length - from) : 0;
      if (n != 0) std::memcpy(half, sides[s] + from, n);
      // Past the end, the side's last two bytes again: a byte's 16 cells.
      for (size_t i = n; i < kHfeHalfBlock; ++i) {
        const size_t k = from + i;
        half[i] = length >= 2 ? sides[s][length - 2 + ((k - length) & 1)] : 0;
      }
    }
  }
}

}  // namespace varnok
