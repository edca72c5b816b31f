// zlib and the browser build's stand-in for it, side by side: the same
// calls, each built against its own zlib.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnok::test {

// How an unpacking of a stream into exactly a size of bytes ended, as the
// UDI reader tells them apart.
enum class Unpacked { Whole, Cut, Bad };
struct UnpackResult {
  Unpacked How;
  size_t Used;  // the stream's bytes
  std::vector<uint8_t> Out;
};

std::vector<uint8_t> ZlibPack(const std::vector<uint8_t>& data);
uint32_t ZlibCrc(uint32_t crc, const std::vector<uint8_t>& data);
UnpackResult ZlibUnpack(const std::vector<uint8_t>& in, size_t size);

uint32_t ShimCrc(uint32_t crc, const std::vector<uint8_t>& data);
UnpackResult ShimUnpack(const std::vector<uint8_t>& in, size_t size);

}  // namespace varnok::test
