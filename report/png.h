// PNG pictures, encoded with stb_image_write.
#pragma once

#include <cstdint>
#include <vector>

namespace varnok::fdi {

// The PNG of 8-bit RGB pixels (3 bytes each, rows from the top); empty when
// the encoder fails.
std::vector<uint8_t> EncodePng(const uint8_t* rgb, unsigned width, unsigned height);

}  // namespace varnok::fdi
