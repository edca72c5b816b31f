// The Spectrum's screen as 6,912 bytes: a 256 x 192 bitmap of 6,144 bytes,
// its rows in the interleaved order of the display file (the screen in
// thirds of 64 rows; in each third the first row of every character row,
// then the second, ...), and 768 attribute bytes, one per 8 x 8 cell: ink
// in bits 0-2, paper in bits 3-5, BRIGHT in bit 6, FLASH in bit 7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnok {

constexpr size_t kScreenBytes = 6912;
constexpr size_t kScreenBitmapBytes = 6144;
constexpr unsigned kScreenWidth = 256;
constexpr unsigned kScreenHeight = 192;
constexpr unsigned kMaxScreenScale = 8;

struct Rgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const Rgb& o) const { return R == o.R && G == o.G && B == o.B; }
};

// Colour 0-7 (bit 0 blue, bit 1 red, bit 2 green) at normal intensity
// (0xD7) or BRIGHT (0xFF); black is black in both.
Rgb SpectrumColour(unsigned colour, bool bright);

// The offset in the bitmap of the byte holding pixels x..x+7 of row y
// (x a multiple of 8).
size_t ScreenByteOffset(unsigned x, unsigned y);

// The screen as RGB pixels, 3 bytes each, rows from the top, every Spectrum
// pixel a square of scale x scale; FLASH in its first phase (ink as ink),
// or with flashed in its second (the FLASH cells' ink and paper swapped).
// False, with rgb untouched, when there are fewer than 6,912 bytes or the
// scale is not 1 to kMaxScreenScale.
bool DecodeScreen(const uint8_t* screen, size_t size, unsigned scale, std::vector<uint8_t>* rgb,
                  bool flashed = false);

}  // namespace varnok
