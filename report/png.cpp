#include "report/png.h"

// The encoder writes into memory only: the tool writes files itself.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace varnok::fdi {
namespace {

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* rgb, unsigned width, unsigned height) {
  std::vector<uint8_t> out;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (stbi_write_png_to_func(Append, &out, w, h, 3, rgb, w * 3) == 0) out.clear();
  return out;
}

}  // namespace varnok::fdi
