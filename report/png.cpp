/*
 * Encodes RGB pixels as PNG or BMP in memory and draws a line of text onto such pixels. Text goes
 * through WalkText, which decodes UTF-8, picks a glyph for each code point and hands its filled
 * rectangles, in font units, to a callback. DrawText's callback scales, clips and paints them,
 * while TextWidth's ignores them and keeps only the width. The pixel buffer belongs to the caller
 * and is changed in place.
 */
#include "report/png.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The encoder writes into memory only: the tool writes files itself.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_easy_font.h>

#include "report/text.h"

namespace varnok::report {
namespace {

// Adds at the end, so the encoder may hand over the file in any number of pieces. The context is
// the vector that EncodePng or EncodeBmp returns.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// Cyrillic letters (code page 866's) in the font's own style: a grid of
// cells 1 unit square, rows from the font's top (0; capitals fill rows 0-6,
// small letters 2-6, descenders 7-8, marks above capitals -2). Letters that
// look like a Latin one are drawn as that one.
struct Glyph {
  uint16_t CodePoint;
  char Latin;       // drawn as this ASCII letter, or 0
  int8_t Top;       // the first row of Rows
  const char* Rows;  // rows of '#' and '.', separated by '/'
};

// An entry has either a Latin letter or Rows, not both: WalkText draws Rows when there are any and
// passes Latin to the ASCII font otherwise. Top places the first row: U+0419 starts at -2 and has
// 9 rows, so it ends on row 6 like the other capitals without a tail.
constexpr Glyph kCyrillic[] = {
    {0x0410, 'A', 0, nullptr},
    {0x0411, 0, 0, "####/#.../#.../###./#..#/#..#/###."},
    {0x0412, 'B', 0, nullptr},
    {0x0413, 0, 0, "####/#.../#.../#.../#.../#.../#..."},
    {0x0414, 0, 0, ".###./.#.#./.#.#./.#.#./.#.#./.#.#./#####/#...#"},
    {0x0415, 'E', 0, nullptr},
    {0x0416, 0, 0, "#.#.#/#.#.#/.###./..#../.###./#.#.#/#.#.#"},
    {0x0417, 0, 0, ".##./#..#/...#/.##./...#/#..#/.##."},
    {0x0418, 0, 0, "#..#/#..#/#..#/#.##/##.#/#..#/#..#"},
    {0x0419, 0, -2, ".##./..../#..#/#..#/#..#/#.##/##.#/#..#/#..#"},
    {0x041A, 'K', 0, nullptr},
    {0x041B, 0, 0, ".###/.#.#/.#.#/.#.#/.#.#/.#.#/##.#"},
    {0x041C, 'M', 0, nullptr},
    {0x041D, 'H', 0, nullptr},
    {0x041E, 'O', 0, nullptr},
    {0x041F, 0, 0, "####/#..#/#..#/#..#/#..#/#..#/#..#"},
    {0x0420, 'P', 0, nullptr},
    {0x0421, 'C', 0, nullptr},
    {0x0422, 'T', 0, nullptr},
    {0x0423, 0, 0, "#..#/#..#/#..#/.###/...#/#..#/.##."},
    {0x0424, 0, 0, "..#../.###./#.#.#/#.#.#/#.#.#/.###./..#.."},
    {0x0425, 'X', 0, nullptr},
    {0x0426, 0, 0, "#..#./#..#./#..#./#..#./#..#./#..#./#####/....#"},
    {0x0427, 0, 0, "#..#/#..#/#..#/.###/...#/...#/...#"},
    {0x0428, 0, 0, "#.#.#/#.#.#/#.#.#/#.#.#/#.#.#/#.#.#/#####"},
    {0x0429, 0, 0, "#.#.#./#.#.#./#.#.#./#.#.#./#.#.#./#.#.#./######/.....#"},
    {0x042A, 0, 0, "##.../.#.../.#.../.###./.#..#/.#..#/.###."},
    {0x042B, 0, 0, "#...#/#...#/#...#/###.#/#.#.#/#.#.#/###.#"},
    {0x042C, 0, 0, "#.../#.../#.../###./#..#/#..#/###."},
    {0x042D, 0, 0, ".##./#..#/...#/.###/...#/#..#/.##."},
    {0x042E, 0, 0, "#..#./#.#.#/#.#.#/###.#/#.#.#/#.#.#/#..#."},
    {0x042F, 0, 0, ".###/#..#/#..#/.###/..##/.#.#/#..#"},
    {0x0430, 'a', 0, nullptr},
    {0x0431, 0, 0, ".###/#.../###./#..#/#..#/#..#/.##."},
    {0x0432, 0, 2, "###./#..#/###./#..#/###."},
    {0x0433, 0, 2, "####/#.../#.../#.../#..."},
    {0x0434, 0, 2, ".###./.#.#./.#.#./.#.#./#####/#...#"},
    {0x0435, 'e', 0, nullptr},
    {0x0436, 0, 2, "#.#.#/.###./..#../.###./#.#.#"},
    {0x0437, 0, 2, ".##./#..#/..#./#..#/.##."},
    {0x0438, 0, 2, "#..#/#..#/#.##/##.#/#..#"},
    {0x0439, 0, 0, ".##./..../#..#/#..#/#.##/##.#/#..#"},
    {0x043A, 0, 2, "#..#/#.#./##../#.#./#..#"},
    {0x043B, 0, 2, ".###/.#.#/.#.#/.#.#/##.#"},
    {0x043C, 0, 2, "#...#/##.##/#.#.#/#...#/#...#"},
    {0x043D, 0, 2, "#..#/#..#/####/#..#/#..#"},
    {0x043E, 'o', 0, nullptr},
    {0x043F, 0, 2, "####/#..#/#..#/#..#/#..#"},
    {0x0440, 'p', 0, nullptr},
    {0x0441, 'c', 0, nullptr},
    {0x0442, 0, 2, "#####/..#../..#../..#../..#.."},
    {0x0443, 'y', 0, nullptr},
    {0x0444, 0, 1, "..#../.###./#.#.#/#.#.#/#.#.#/.###./..#.."},
    {0x0445, 'x', 0, nullptr},
    {0x0446, 0, 2, "#..#./#..#./#..#./#..#./#####/....#"},
    {0x0447, 0, 2, "#..#/#..#/.###/...#/...#"},
    {0x0448, 0, 2, "#.#.#/#.#.#/#.#.#/#.#.#/#####"},
    {0x0449, 0, 2, "#.#.#./#.#.#./#.#.#./#.#.#./######/.....#"},
    {0x044A, 0, 2, "##.../.#.../.###./.#..#/.###."},
    {0x044B, 0, 2, "#...#/#...#/###.#/#.#.#/###.#"},
    {0x044C, 0, 2, "#.../#.../###./#..#/###."},
    {0x044D, 0, 2, ".##./#..#/..##/#..#/.##."},
    {0x044E, 0, 2, "#..#./#.#.#/###.#/#.#.#/#..#."},
    {0x044F, 0, 2, ".###/#..#/.###/.#.#/#..#"},
    {0x0401, 0, -2, "#..#/..../####/#.../#.../###./#.../#.../####"},
    {0x0451, 0, 0, "#..#/..../.##./#..#/####/#.../.##."},
    {0x0404, 0, 0, ".##./#..#/#.../###./#.../#..#/.##."},
    {0x0454, 0, 2, ".##./#.../###./#.../.##."},
    {0x0407, 0, -2, "#.#/.../###/.#./.#./.#./.#./.#./###"},
    {0x0457, 0, 0, "#.#/.../.#./.#./.#./.#./.#."},
    {0x040E, 0, -2, ".##./..../#..#/#..#/#..#/.###/...#/#..#/.##."},
    {0x045E, 0, 0, ".##./..../#..#/#..#/#..#/#..#/.###/...#/.##."},
};

const Glyph* CyrillicGlyph(uint32_t cp) {
  // A plain scan, because the table is not in code point order: U+0401 stands after U+044F.
  for (const Glyph& g : kCyrillic) {
    if (g.CodePoint == cp) return &g;
  }
  return nullptr;
}

// The code point at text[*i], moving past it; '?' for bytes that are no UTF-8.
uint32_t NextCodePoint(const std::string& text, size_t* i) {
  const size_t n = Utf8Length(text, *i);
  const auto b = static_cast<uint8_t>(text[*i]);
  if (n == 0) {
    // Moving on by one byte gives one '?' for each bad byte and makes sure that WalkText's loop
    // ends.
    ++*i;
    return '?';
  }
  // The mask strips the length bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. Each later byte adds six bits, so 0xD0 0x96 gives 0x10, then 0x10 << 6 | 0x16 =
  // 0x416.
  uint32_t cp = n == 1 ? b : b & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<uint8_t>(text[*i + k]) & 0x3Fu);
  *i += n;
  return cp;
}

// Walks the text in font units, handing each filled rectangle (left, top,
// right, bottom) to fill; the width it takes. Printable ASCII in
// stb_easy_font, Cyrillic letters in the glyphs above, a no-break space as a
// space, anything else as '?'.
template <typename Fill>
float WalkText(const std::string& text, Fill fill) {
  // The layout must stay at the 16 bytes a vertex that stb_easy_font_print writes, as the buffer
  // is handed to it untyped and read back through this type.
  struct Vertex {  // stb_easy_font's: x, y, z (floats) and a colour (4 bytes)
    float X, Y, Z;
    unsigned char Colour[4];
  };
  // Room for 70 quads of 4 vertices. It is filled afresh for each character, so the length of the
  // text does not matter.
  Vertex vertices[4 * 70];  // a character takes at most a few dozen quads
  float x = 0;
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = NextCodePoint(text, &i);
    const Glyph* glyph = CyrillicGlyph(cp);
    if (glyph != nullptr && glyph->Rows != nullptr) {
      // The glyph's cells become 1 x 1 rectangles: '/' starts the next row at column 0, and both
      // '#' and '.' move one column on.
      int row = glyph->Top, column = 0, width = 0;
      for (const char* r = glyph->Rows; *r != '\0'; ++r) {
        if (*r == '/') {
          ++row;
          column = 0;
          continue;
        }
        if (*r == '#') {
          const float left = x + static_cast<float>(column), top = static_cast<float>(row);
          fill(left, top, left + 1, top + 1);
        }
        // Counting the column after the step makes width the longest row's length, blanks
        // included. U+0416 is 5 cells wide, so with the gap of 2 below the next character starts 7
        // units on.
        width = std::max(width, ++column);
      }
      x += static_cast<float>(width + 2);
      continue;
    }
    // Starts as '?' and is replaced only by what can be drawn. A newline is below 0x20 and stays
    // '?', so the font is not given a line break and the text keeps to one line.
    char c[2] = {'?', '\0'};
    if (glyph != nullptr) {
      // A glyph that gets here has no Rows, so its Latin letter is set.
      c[0] = glyph->Latin;
    } else if (cp == 0xA0) {
      c[0] = ' ';
    } else if (cp >= 0x20 && cp <= 0x7E) {
      c[0] = static_cast<char>(cp);
    }
    unsigned char none[4] = {0, 0, 0, 255};
    // One character is printed at a time, at x, so that both kinds of glyph share one running
    // position. The colour is required by the call but not used: fill gets only the corners.
    const int quads = stb_easy_font_print(x, 0, c, none, vertices, sizeof vertices);
    for (int q = 0; q < quads; ++q) {
      const Vertex* v = &vertices[q * 4];
      // Vertices 0 and 2 are opposite corners of the quad; min and max put them in the order that
      // fill expects.
      fill(std::min(v[0].X, v[2].X), std::min(v[0].Y, v[2].Y), std::max(v[0].X, v[2].X),
           std::max(v[0].Y, v[2].Y));
    }
    x += static_cast<float>(stb_easy_font_width(c));
  }
  return x;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* rgb, unsigned width, unsigned height) {
  std::vector<uint8_t> out;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // The last argument is the bytes from one row to the next: rows are packed, so 100 pixels take
  // 300. On failure, clear drops whatever was already appended.
  if (stbi_write_png_to_func(Append, &out, w, h, 3, rgb, w * 3) == 0) out.clear();
  return out;
}

std::vector<uint8_t> EncodeBmp(const uint8_t* rgb, unsigned width, unsigned height) {
  std::vector<uint8_t> out;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (stbi_write_bmp_to_func(Append, &out, w, h, 3, rgb) == 0) out.clear();
  return out;
}

unsigned TextWidth(const std::string& text, unsigned scale) {
  // The same walk as DrawText's with nothing painted, so the two widths agree.
  const float units = WalkText(text, [](float, float, float, float) {});
  return static_cast<unsigned>(std::lround(units * static_cast<float>(scale)));
}

// The buffer must hold at least width x height x 3 bytes, as clipping goes by width and height and
// not by the vector's size.
unsigned DrawText(std::vector<uint8_t>* rgb, unsigned width, unsigned height, int x, int y,
                  const std::string& text, unsigned scale, const uint8_t colour[3]) {
  // Both edges of a rectangle are rounded from the same origin, so neighbours that share an edge
  // leave no gap. With origin 10 and scale 3, unit 4 lands on pixel 22.
  const auto at = [scale](int origin, float units) {
    return origin + std::lround(units * static_cast<float>(scale));
  };
  const float units = WalkText(text, [&](float left, float top, float right, float bottom) {
    const long x0 = at(x, left), x1 = at(x, right), y0 = at(y, top), y1 = at(y, bottom);
    // The right and bottom edges are left out, and the limits cut off what lies outside the
    // picture. At y = 0 and scale 3, a mark on row -2 spans -6 to -3 and is not drawn; y must be
    // at least 2 x scale to show it.
    for (long py = std::max(0L, y0); py < std::min<long>(y1, height); ++py) {
      for (long px = std::max(0L, x0); px < std::min<long>(x1, width); ++px) {
        // Widened to size_t before multiplying, so a large picture does not overflow int. At width
        // 100, pixel (5, 2) starts at byte (2 x 100 + 5) x 3 = 615.
        uint8_t* p = rgb->data() + (static_cast<size_t>(py) * width + static_cast<size_t>(px)) * 3;
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
      }
    }
  });
  return static_cast<unsigned>(std::lround(units * static_cast<float>(scale)));
}

}  // namespace varnok::report
