// The real images in the samples folder, which tests use where present.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace varnok::test {

// A real image from the samples folder; false when it is not there.
inline bool ReadSample(const char* name, std::vector<uint8_t>* bytes) {
  std::ifstream in(std::string(VARNOK_SAMPLES_DIR) + "/" + name, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace varnok::test
