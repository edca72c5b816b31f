// A small streaming JSON writer: values are appended to a string with the
// commas and escapes JSON needs. Strings must be UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::fdi {

class JsonWriter {
 public:
  explicit JsonWriter(std::string* out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // Names the next value inside an object.
  JsonWriter& Key(std::string_view key);

  void String(std::string_view value);
  void Number(uint64_t value);
  void Signed(int64_t value);
  void Bool(bool value);
  void Null();

 private:
  void BeforeValue();
  void Quoted(std::string_view text);

  std::string* out_;
  std::vector<bool> has_items_;  // per open object or array
  bool after_key_ = false;
};

}  // namespace varnok::fdi
