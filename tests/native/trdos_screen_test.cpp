// The screen decoder pixel for pixel on screens built here, the bitmap laid
// out by walking the display file in its own order.
#include "listings/screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnok::test {
namespace {

using Bytes = std::vector<uint8_t>;

bool PixelOn(unsigned x, unsigned y) { return (x * 7 + y * 13) % 5 == 0 || x == y; }

// The picture's bytes in display-file order: each third of 64 rows holds
// the first pixel row of its eight character rows, then their second, ...
// Every attribute value appears in some cell.
Bytes BuildScreen() {
  Bytes screen(kScreenBytes, 0);
  size_t at = 0;
  for (unsigned third = 0; third < 3; ++third) {
    for (unsigned line = 0; line < 8; ++line) {
      for (unsigned row = 0; row < 8; ++row) {
        const unsigned y = third * 64 + row * 8 + line;
        for (unsigned column = 0; column < 32; ++column, ++at) {
          for (unsigned bit = 0; bit < 8; ++bit) {
            if (PixelOn(column * 8 + bit, y)) screen[at] |= static_cast<uint8_t>(0x80 >> bit);
          }
        }
      }
    }
  }
  EXPECT_EQ(at, kScreenBitmapBytes);
  for (unsigned cell = 0; cell < 768; ++cell) {
    screen[kScreenBitmapBytes + cell] = static_cast<uint8_t>(cell * 37 + cell / 256);
  }
  return screen;
}

Rgb At(const std::vector<uint8_t>& rgb, unsigned width, unsigned x, unsigned y) {
  const uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
  return Rgb{p[0], p[1], p[2]};
}

TEST(Screen, PaletteAsTheSpectrumShowsIt) {
  // Colour n: bit 0 blue, bit 1 red, bit 2 green.
  const Rgb normal[8] = {{0, 0, 0},       {0, 0, 0xD7},    {0xD7, 0, 0},    {0xD7, 0, 0xD7},
                         {0, 0xD7, 0},    {0, 0xD7, 0xD7}, {0xD7, 0xD7, 0}, {0xD7, 0xD7, 0xD7}};
  const Rgb bright[8] = {{0, 0, 0},       {0, 0, 0xFF},    {0xFF, 0, 0},    {0xFF, 0, 0xFF},
                         {0, 0xFF, 0},    {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF}};
  for (unsigned c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(SpectrumColour(c, false), normal[c]);
    EXPECT_EQ(SpectrumColour(c, true), bright[c]);
  }
}

// Every pixel: ink where the bitmap's bit is set, else paper, of its cell's
// attribute, BRIGHT honoured; FLASH cells as they are in the first phase
// and with ink and paper swapped in the second, the other cells alike in both.
TEST(Screen, EveryPixelOfABuiltScreenInBothFlashPhases) {
  const Bytes screen = BuildScreen();
  for (const bool flashed : {false, true}) {
    SCOPED_TRACE(flashed);
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(DecodeScreen(screen.data(), screen.size(), 1, &rgb, flashed));
    ASSERT_EQ(rgb.size(), 256u * 192 * 3);
    size_t wrong = 0;
    for (unsigned y = 0; y < 192; ++y) {
      for (unsigned x = 0; x < 256; ++x) {
        const uint8_t attr = screen[kScreenBitmapBytes + (y / 8) * 32 + x / 8];
        const bool ink = PixelOn(x, y) != (flashed && (attr & 0x80) != 0);
        const unsigned colour = ink ? attr % 8 : attr / 8 % 8;
        if (!(At(rgb, 256, x, y) == SpectrumColour(colour, attr & 0x40))) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// One byte set in the bitmap lights the pixels the display file puts there.
TEST(Screen, BitmapBytesLandWhereTheDisplayFilePutsThem) {
  const struct {
    size_t offset;
    uint8_t bits;
    unsigned x, y;  // the pixel of the byte's lowest set bit
  } rows[] = {
      {0, 0x80, 0, 0},          {1, 0x01, 15, 0},     {31, 0x01, 255, 0},
      {32, 0x80, 0, 8},         {256, 0x80, 0, 1},    {0x0700, 0x80, 0, 7},
      {0x00E0, 0x80, 0, 56},    {0x0800, 0x80, 0, 64}, {0x1000, 0x80, 0, 128},
      {0x1234, 0x10, 163, 138}, {6143, 0x01, 255, 191},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.offset);
    Bytes screen(kScreenBytes, 0);
    std::fill(screen.begin() + kScreenBitmapBytes, screen.end(), 0x47);  // bright white on black
    screen[row.offset] = row.bits;
    EXPECT_EQ(ScreenByteOffset(row.x & ~7u, row.y), row.offset);
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(DecodeScreen(screen.data(), screen.size(), 1, &rgb));
    size_t lit = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) lit += rgb[i] != 0;
    EXPECT_EQ(lit, 1u);
    EXPECT_EQ(At(rgb, 256, row.x, row.y), (Rgb{0xFF, 0xFF, 0xFF}));
  }
}

TEST(Screen, ScaledPixelsAreSquaresOfTheOriginal) {
  const Bytes screen = BuildScreen();
  std::vector<uint8_t> one, three;
  ASSERT_TRUE(DecodeScreen(screen.data(), screen.size(), 1, &one));
  ASSERT_TRUE(DecodeScreen(screen.data(), screen.size(), 3, &three));
  ASSERT_EQ(three.size(), one.size() * 9);
  size_t wrong = 0;
  for (unsigned y = 0; y < 192 * 3; ++y) {
    for (unsigned x = 0; x < 256 * 3; ++x) {
      if (!(At(three, 768, x, y) == At(one, 256, x / 3, y / 3))) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(Screen, ShortInputsAndBadScalesAreRefused) {
  const Bytes screen = BuildScreen();
  std::vector<uint8_t> rgb = {1, 2, 3};
  EXPECT_FALSE(DecodeScreen(screen.data(), kScreenBytes - 1, 1, &rgb));
  EXPECT_FALSE(DecodeScreen(screen.data(), screen.size(), 0, &rgb));
  EXPECT_FALSE(DecodeScreen(screen.data(), screen.size(), kMaxScreenScale + 1, &rgb));
  EXPECT_EQ(rgb, (std::vector<uint8_t>{1, 2, 3}));
  // Bytes after the screen are not read.
  Bytes longer = screen;
  longer.resize(kScreenBytes + 100, 0xFF);
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(DecodeScreen(longer.data(), longer.size(), 1, &a));
  ASSERT_TRUE(DecodeScreen(screen.data(), screen.size(), 1, &b));
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace varnok::test
