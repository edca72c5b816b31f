#include "listings/screen.h"

#include <algorithm>

namespace varnok {

Rgb SpectrumColour(unsigned colour, bool bright) {
  const uint8_t on = bright ? 0xFF : 0xD7;
  Rgb c;
  c.B = colour & 1 ? on : 0;
  c.R = colour & 2 ? on : 0;
  c.G = colour & 4 ? on : 0;
  return c;
}

size_t ScreenByteOffset(unsigned x, unsigned y) {
  // y = TT RRR LLL (third, character row, line in the cell) lies at
  // TT LLL RRR in the bitmap's row order.
  const unsigned third = y >> 6, row = (y >> 3) & 7, line = y & 7;
  return (size_t{third} << 11 | size_t{line} << 8 | size_t{row} << 5) + (x >> 3);
}

bool DecodeScreen(const uint8_t* screen, size_t size, unsigned scale, std::vector<uint8_t>* rgb,
                  bool flashed) {
  if (size < kScreenBytes || scale < 1 || scale > kMaxScreenScale) return false;
  const size_t width = size_t{kScreenWidth} * scale;
  std::vector<uint8_t> out(width * kScreenHeight * scale * 3);
  for (unsigned y = 0; y < kScreenHeight; ++y) {
    uint8_t* row = out.data() + size_t{y} * scale * width * 3;
    for (unsigned x = 0; x < kScreenWidth; ++x) {
      const uint8_t attr = screen[kScreenBitmapBytes + (y >> 3) * 32 + (x >> 3)];
      const bool set = (screen[ScreenByteOffset(x, y)] >> (7 - (x & 7))) & 1;
      const bool ink = flashed && (attr & 0x80) != 0 ? !set : set;
      const Rgb c = SpectrumColour(ink ? attr & 7 : (attr >> 3) & 7, (attr & 0x40) != 0);
      for (unsigned k = 0; k < scale; ++k) {
        uint8_t* p = row + (size_t{x} * scale + k) * 3;
        p[0] = c.R;
        p[1] = c.G;
        p[2] = c.B;
      }
    }
    // The rest of the square's rows are copies of its first.
    for (unsigned k = 1; k < scale; ++k) {
      std::copy(row, row + width * 3, row + k * width * 3);
    }
  }
  *rgb = std::move(out);
  return true;
}

}  // namespace varnok
