/*
 * Turns raw bytes, names and numbers into text for the terminal and the JSON. Utf8Length is the
 * one judge of what is UTF-8: IsUtf8 and ShowPath step through a text by its answer and treat 0 as
 * a bad byte. The padding functions measure with Columns instead of bytes, and Append formats
 * through AppendV.
 */
#include "report/text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "trdos/cp866.h"

namespace varnok::report {

std::string Cp866ToUtf8(const uint8_t* data, size_t size) { return DecodeCp866(data, size); }

std::string Cp866ForDisplay(const uint8_t* data, size_t size) { return ShowCp866(data, size); }

std::string TrdosNameForDisplay(const CatalogueEntry& entry) {
  // The name field is 8 bytes with no ending zero. GAME and four spaces, of type B, gives GAME.B;
  // a name of spaces alone gives .B.
  size_t n = 8;
  while (n > 0 && entry.Name[n - 1] == ' ') --n;
  return Cp866ForDisplay(entry.Name, n) + "." + Cp866ForDisplay(&entry.Type, 1);
}

std::string ToLower(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 letters stay whole.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// i must be below text.size(), as text[i] is read at once. min is the smallest value that needs n
// bytes: 0xC0 0x80 decodes to 0, below 0x80, and is refused as overlong.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b = at(i);
  if (b < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0, min = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 2, cp = b & 0x1Fu, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, cp = b & 0x0Fu, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, cp = b & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (at(i + k) & 0x3Fu);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are no UTF-8.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

namespace {

void AppendHex(std::string& out, uint8_t b) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string ShowPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    const size_t n = Utf8Length(path, i);
    const auto b = static_cast<uint8_t>(path[i]);
    // C1 controls (U+0080-U+009F) are 0xC2 0x80-0x9F in UTF-8.
    const bool control = n == 1 ? (b < 0x20 || b == 0x7F)
                                : n == 2 && b == 0xC2 && static_cast<uint8_t>(path[i + 1]) < 0xA0;
    // A bad byte is escaped alone and the next one is tried as a new start. A control character is
    // escaped whole: U+0085 becomes \xc2\x85.
    if (n == 0 || control) {
      for (size_t k = 0; k < (n == 0 ? 1 : n); ++k)
        AppendHex(out, static_cast<uint8_t>(path[i + k]));
      i += n == 0 ? 1 : n;
    } else {
      out.append(path.substr(i, n));
      i += n;
    }
  }
  return out;
}

size_t Columns(std::string_view text) {
  size_t n = 0;
  // Counts the bytes that do not continue a sequence, so a Cyrillic letter of two bytes adds 1.
  for (const char c : text) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

std::string PadRight(const std::string& text, size_t columns) {
  const size_t have = Columns(text);
  return have >= columns ? text : text + std::string(columns - have, ' ');
}

std::string PadLeft(const std::string& text, size_t columns) {
  const size_t have = Columns(text);
  return have >= columns ? text : std::string(columns - have, ' ') + text;
}

void AppendV(std::string* out, const char* format, std::va_list args) {
  char small[512];
  std::va_list again;
  // The first vsnprintf uses up args, so the second pass for long text needs its own copy, ended
  // on each way out.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the ending zero: 511 characters fit in small, while 512 need the vector of 513.
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    out->append(small, static_cast<size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  out->append(big.data(), static_cast<size_t>(n));
}

void Append(std::string* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  AppendV(out, format, args);
  va_end(args);
}

}  // namespace varnok::report
