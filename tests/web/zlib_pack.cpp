// zlib itself, for the browser build's stand-in to be held against.
#include <zlib.h>

#include <algorithm>

#include "tests/web/zlib_cases.h"

namespace varnok::test {

std::vector<uint8_t> ZlibPack(const std::vector<uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

uint32_t ZlibCrc(uint32_t crc, const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

#define VARNOK_UNPACK_NAME ZlibUnpack
#include "tests/web/zlib_unpack.inc"

}  // namespace varnok::test
