#include "tools/fdi/json.h"

#include <cstdio>

namespace varnok::fdi {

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
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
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

}  // namespace varnok::fdi
