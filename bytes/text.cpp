/*
 * Builds report text by hand instead of through the stream or locale facilities, so that the same
 * value reads the same on every machine.
 */
#include "bytes/text.h"

#include <cstdio>

namespace varnok {

std::string WithThousands(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes in when the digits left are a multiple of three: 655360 has six, so it comes
    // before the fourth digit, where three remain.
    if (i != 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Counted(uint64_t count, const char* one, const char* many) {
  return WithThousands(count) + " " + (count == 1 ? one : many);
}

std::string EscapeBytes(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      // Four characters and the terminating zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

std::string Hex8(uint8_t value) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "0x%02X", value);
  return hex;
}

std::string Hex32(uint32_t value) {
  char hex[11];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(value));
  return hex;
}

}  // namespace varnok
