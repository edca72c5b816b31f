// Pictures: PNG and BMP files of RGB pixels, encoded with stb_image_write,
// and short text drawn on them (ASCII with stb_easy_font, Cyrillic letters
// in glyphs of its style).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnok::report {

// The PNG of 8-bit RGB pixels (3 bytes each, rows from the top); empty when
// the encoder fails.
std::vector<uint8_t> EncodePng(const uint8_t* rgb, unsigned width, unsigned height);

// The same pixels as a 24-bit BMP file; empty when the encoder fails.
std::vector<uint8_t> EncodeBmp(const uint8_t* rgb, unsigned width, unsigned height);

// Draws UTF-8 text into the pixels with its top left corner at x, y, each of
// the font's pixels scale x scale: printable ASCII in stb_easy_font, the
// Cyrillic letters of code page 866 in glyphs of the same style, anything
// else as '?'; what falls outside is cut off. The width it takes, in pixels.
unsigned DrawText(std::vector<uint8_t>* rgb, unsigned width, unsigned height, int x, int y,
                  const std::string& text, unsigned scale, const uint8_t colour[3]);

// The width DrawText would take.
unsigned TextWidth(const std::string& text, unsigned scale);

}  // namespace varnok::report
