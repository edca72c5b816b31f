/*
 * Converts between code page 866 bytes and UTF-8 through one table for the upper half; the lower
 * half is ASCII and maps to itself. Decoding cannot fail, since each byte has a code point.
 * Encoding can, on malformed UTF-8 or on a character outside the table, and then reports why.
 * ShowCp866 differs from DecodeCp866 in escaping control bytes and backslashes, and EncodeCp866
 * does not undo those escapes.
 */
#include "trdos/cp866.h"

#include "bytes/text.h"

namespace varnok {
namespace {

// Bytes 0x80-0xFF of code page 866.
constexpr uint16_t kHigh[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

void AppendUtf8(std::string& out, uint32_t cp) {
  // Three bytes are the longest form needed, as the table holds 16-bit values: 0x0410 becomes D0
  // 90 and 0x2591 becomes E2 96 91.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point at text[*i], moving *i past it; false for bytes that are
// no UTF-8 (overlong forms and surrogates too).
bool NextCodePoint(const std::string& text, size_t* i, uint32_t* cp) {
  // Needs *i below text.size(). On failure *i and *cp keep their values, so the caller can still
  // name the offending byte.
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b = byte(*i);
  size_t n = 0;
  uint32_t v = 0, least = 0;
  if (b < 0x80) {
    *cp = b;
    ++*i;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    // n is the number of continuation bytes, least the smallest value that needs this length: C0
    // 80 decodes to 0, below 0x80, and is refused as overlong.
    n = 1, v = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 2, v = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 3, v = b & 0x07, least = 0x10000;
  } else {
    return false;
  }
  // The lead byte and its n followers must all be there, which keeps the loop inside the text.
  if (text.size() - *i <= n) return false;
  for (size_t k = 1; k <= n; ++k) {
    if ((byte(*i + k) & 0xC0) != 0x80) return false;
    v = v << 6 | (byte(*i + k) & 0x3F);
  }
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *cp = v;
  *i += n + 1;
  return true;
}

}  // namespace

uint32_t Cp866CodePoint(uint8_t byte) { return byte < 0x80 ? byte : kHigh[byte - 0x80]; }

std::string DecodeCp866(const uint8_t* data, size_t size) {
  std::string out;
  // A lower bound, since one byte becomes one to three bytes of UTF-8.
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) AppendUtf8(out, Cp866CodePoint(data[i]));
  return out;
}

std::string ShowCp866(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    // The backslash is escaped too, so that one in the data is not taken for the start of an
    // escape.
    if (b < 0x20 || b == 0x7F || b == '\\') {
      out += EscapeBytes(&b, 1);
    } else {
      AppendUtf8(out, Cp866CodePoint(b));
    }
  }
  return out;
}

bool EncodeCp866(const std::string& utf8, std::string* bytes, std::string* why) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    // Kept because NextCodePoint moves i on, and the message below quotes the whole character.
    const size_t at = i;
    uint32_t cp = 0;
    if (!NextCodePoint(utf8, &i, &cp)) {
      if (why != nullptr) {
        *why = "byte " + Hex8(static_cast<uint8_t>(utf8[at])) + " is no UTF-8 text";
      }
      return false;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    size_t k = 0;
    while (k < 128 && kHigh[k] != cp) ++k;
    if (k == 128) {
      if (why != nullptr) {
        *why =
            "\"" + utf8.substr(at, i - at) + "\" is not in code page 866, which TR-DOS names use";
      }
      return false;
    }
    // The table index is the byte's offset from 0x80: 0x0440 is found at 96 and becomes 0xE0.
    out += static_cast<char>(0x80 + k);
  }
  *bytes = std::move(out);
  // *bytes is assigned just on this path, so a failed call leaves it as it was. Empty text
  // succeeds with no bytes.
  return true;
}

}  // namespace varnok
