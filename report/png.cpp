#include "report/png.h"

#include <algorithm>
#include <cmath>

// The encoder writes into memory only: the tool writes files itself.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_easy_font.h>

namespace varnok::report {
namespace {

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// The font's own text: printable ASCII, anything else as '?'.
std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) shown += c >= 0x20 && c <= 0x7E ? c : '?';
  return shown;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* rgb, unsigned width, unsigned height) {
  std::vector<uint8_t> out;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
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
  std::string shown = Printable(text);
  return static_cast<unsigned>(stb_easy_font_width(&shown[0])) * scale;
}

unsigned DrawText(std::vector<uint8_t>* rgb, unsigned width, unsigned height, int x, int y,
                  const std::string& text, unsigned scale, const uint8_t colour[3]) {
  std::string shown = Printable(text);
  // Each quad is 4 vertices of x, y, z (floats) and a colour (4 bytes).
  struct Vertex {
    float X, Y, Z;
    unsigned char Colour[4];
  };
  std::vector<Vertex> vertices(shown.size() * 70 * 4 + 4);
  unsigned char none[4] = {0, 0, 0, 255};
  const int quads =
      stb_easy_font_print(0, 0, &shown[0], none, vertices.data(),
                          static_cast<int>(vertices.size() * sizeof(Vertex)));
  for (int q = 0; q < quads; ++q) {
    const Vertex* v = &vertices[static_cast<size_t>(q) * 4];
    const float left = std::min(v[0].X, v[2].X), right = std::max(v[0].X, v[2].X);
    const float top = std::min(v[0].Y, v[2].Y), bottom = std::max(v[0].Y, v[2].Y);
    const long x0 = x + std::lround(left * static_cast<float>(scale));
    const long x1 = x + std::lround(right * static_cast<float>(scale));
    const long y0 = y + std::lround(top * static_cast<float>(scale));
    const long y1 = y + std::lround(bottom * static_cast<float>(scale));
    for (long py = std::max(0L, y0); py < std::min<long>(y1, height); ++py) {
      for (long px = std::max(0L, x0); px < std::min<long>(x1, width); ++px) {
        uint8_t* p = rgb->data() + (static_cast<size_t>(py) * width + static_cast<size_t>(px)) * 3;
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
      }
    }
  }
  return TextWidth(text, scale);
}

}  // namespace varnok::report
