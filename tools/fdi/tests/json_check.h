// For the tool's tests: whether a text is one valid JSON value (RFC 8259:
// strings of well-formed UTF-8 with control characters escaped), or a
// series of them one a line. A checker of its own, apart from the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnok::fdi::test {

class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : t_(text) {}

  // The whole text is one value, with white space around it at most.
  bool One() {
    Space();
    if (!Value()) return false;
    Space();
    return Fail(at_ == t_.size(), "text after the value");
  }

  std::string Why() const { return why_ + " at byte " + std::to_string(at_); }

 private:
  bool Fail(bool ok, const char* why) {
    if (!ok && why_.empty()) why_ = why;
    return ok;
  }
  bool More() const { return at_ < t_.size(); }
  char Peek() const { return More() ? t_[at_] : '\0'; }
  void Space() {
    while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }
  bool Word(std::string_view w) {
    if (t_.substr(at_, w.size()) != w) return Fail(false, "bad literal");
    at_ += w.size();
    return true;
  }
  bool Value() {
    switch (Peek()) {
      case '{':
        return Object();
      case '[':
        return Array();
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }
  bool Object() {
    ++at_;
    Space();
    if (Peek() == '}') return ++at_, true;
    for (;;) {
      Space();
      if (!Fail(Peek() == '"', "a key that is no string") || !String()) return false;
      Space();
      if (!Fail(Peek() == ':', "no colon")) return false;
      ++at_;
      Space();
      if (!Value()) return false;
      Space();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (!Fail(Peek() == '}', "an object not closed")) return false;
      return ++at_, true;
    }
  }
  bool Array() {
    ++at_;
    Space();
    if (Peek() == ']') return ++at_, true;
    for (;;) {
      Space();
      if (!Value()) return false;
      Space();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (!Fail(Peek() == ']', "an array not closed")) return false;
      return ++at_, true;
    }
  }
  bool Number() {
    const size_t start = at_;
    if (Peek() == '-') ++at_;
    if (!Fail(Peek() >= '0' && Peek() <= '9', "no value")) return false;
    if (Peek() == '0') {
      ++at_;
    } else {
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    if (Peek() == '.') {
      ++at_;
      if (!Fail(Peek() >= '0' && Peek() <= '9', "bad fraction")) return false;
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Fail(Peek() >= '0' && Peek() <= '9', "bad exponent")) return false;
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    return at_ > start;
  }
  bool String() {
    ++at_;
    while (More()) {
      const auto c = static_cast<uint8_t>(t_[at_]);
      if (c == '"') return ++at_, true;
      if (c < 0x20) return Fail(false, "a raw control character in a string");
      if (c == '\\') {
        ++at_;
        const char e = Peek();
        if (e == 'u') {
          for (int i = 1; i <= 4; ++i) {
            const char h = at_ + i < t_.size() ? t_[at_ + i] : '\0';
            const bool hex =
                (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
            if (!Fail(hex, "a bad \\u escape")) return false;
          }
          at_ += 5;
        } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos && e != '\0') {
          ++at_;
        } else {
          return Fail(false, "a bad escape");
        }
        continue;
      }
      if (c < 0x80) {
        ++at_;
        continue;
      }
      // Well-formed UTF-8: the lead byte's length, continuation bytes, no
      // overlong form, no surrogate, nothing past U+10FFFF.
      size_t n = 0;
      uint32_t cp = 0;
      if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1Fu;
      } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0Fu;
      } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07u;
      } else {
        return Fail(false, "a byte that starts no UTF-8 sequence");
      }
      if (!Fail(t_.size() - at_ >= n, "a cut UTF-8 sequence")) return false;
      for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<uint8_t>(t_[at_ + k]);
        if (!Fail((b & 0xC0) == 0x80, "a bad UTF-8 continuation")) return false;
        cp = cp << 6 | (b & 0x3Fu);
      }
      const uint32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
      if (!Fail(cp >= min && (cp < 0xD800 || cp > 0xDFFF) && cp <= 0x10FFFF, "bad UTF-8")) {
        return false;
      }
      at_ += n;
    }
    return Fail(false, "a string not closed");
  }

  std::string_view t_;
  size_t at_ = 0;
  std::string why_;
};

// Empty when the text is one JSON value; else why not.
inline std::string JsonProblem(std::string_view text) {
  JsonChecker checker(text);
  return checker.One() ? std::string() : checker.Why();
}

// Empty when every line of the text is one JSON value (and there is one at
// least); else the first line that is not, and why.
inline std::string JsonLinesProblem(std::string_view text) {
  if (text.empty()) return "no line";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return "the last line has no end";
    const std::string why = JsonProblem(text.substr(start, end - start));
    if (!why.empty()) return why + " in: " + std::string(text.substr(start, end - start));
    start = end + 1;
  }
  return std::string();
}

}  // namespace varnok::fdi::test
