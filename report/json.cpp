/*
 * Appends JSON to the caller's string as the calls come in. Each key, value and opening bracket
 * goes through BeforeValue first, which decides on a comma from a stack holding one flag per open
 * object or array. That stack and after_key_ are the whole state, and the output is not read back.
 * Callers must pair each Begin with its End and follow each Key with one value.
 */
#include "report/json.h"

#include <cstdio>

#include "report/text.h"

namespace varnok::report {

// For {"a":1,"b":2}, Key("a") finds the flag false and sets it with no comma; the number after it
// only clears after_key_; Key("b") finds the flag true and writes the comma.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_items_.empty()) {
    if (has_items_.back()) *out_ += ',';
    has_items_.back() = true;
  }
}

void JsonWriter::Quoted(std::string_view text) {
  *out_ += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // JSON is UTF-8: a byte that starts no well-formed sequence stands as U+FFFD.
      const size_t n = Utf8Length(text, i);
      if (n == 0) {
        *out_ += "\\ufffd";
      } else {
        out_->append(text.substr(i, n));
        // The loop's ++i steps over the last byte: a 2-byte letter at 4 gives 5 here, then 6.
        i += n - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        *out_ += "\\\"";
        break;
      case '\\':
        *out_ += "\\\\";
        break;
      case '\n':
        *out_ += "\\n";
        break;
      case '\r':
        *out_ += "\\r";
        break;
      case '\t':
        *out_ += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[7];
          std::snprintf(hex, sizeof hex, "\\u%04x", c);
          *out_ += hex;
        } else {
          *out_ += ch;
        }
    }
  }
  *out_ += '"';
}

void JsonWriter::Path(std::string_view key, std::string_view path) {
  Key(key).String(path);
  if (IsUtf8(path)) return;
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // The high half comes first, so 0xE9 becomes e9.
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  Key(std::string(key) + "_bytes").String(hex);
}

void JsonWriter::BeginObject() {
  BeforeValue();
  *out_ += '{';
  has_items_.push_back(false);
}

void JsonWriter::EndObject() {
  *out_ += '}';
  has_items_.pop_back();
}

void JsonWriter::BeginArray() {
  BeforeValue();
  *out_ += '[';
  has_items_.push_back(false);
}

void JsonWriter::EndArray() {
  *out_ += ']';
  has_items_.pop_back();
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  Quoted(key);
  *out_ += ':';
  after_key_ = true;
  return *this;
}

void JsonWriter::String(std::string_view value) {
  BeforeValue();
  Quoted(value);
}

void JsonWriter::Number(uint64_t value) {
  BeforeValue();
  *out_ += std::to_string(value);
}

void JsonWriter::Signed(int64_t value) {
  BeforeValue();
  *out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  *out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  *out_ += "null";
}

}  // namespace varnok::report
