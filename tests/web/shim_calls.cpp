// The browser build's zlib stand-in (web/zlib), built here under other
// names beside the real zlib.
#include "web/zlib/zlib.h"

#include "tests/web/zlib_cases.h"

namespace varnok::test {

uint32_t ShimCrc(uint32_t crc, const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

#define VARNOK_UNPACK_NAME ShimUnpack
#include "tests/web/zlib_unpack.inc"

}  // namespace varnok::test
