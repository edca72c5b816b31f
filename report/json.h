// A small streaming JSON writer: values are appended to a string with the
// commas and escapes JSON needs. Strings are UTF-8; a byte of one that starts
// no well-formed sequence is written as U+FFFD, so that the output is always
// valid JSON. The string may be emptied between values (written out in parts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::report {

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

  // A file name under the key; when it is no UTF-8 (a name of any bytes),
  // also its bytes in hex under key + "_bytes", from which it can be rebuilt.
  void Path(std::string_view key, std::string_view path);

 private:
  void BeforeValue();
  void Quoted(std::string_view text);

  std::string* out_;
  std::vector<bool> has_items_;  // per open object or array
  bool after_key_ = false;
};

}  // namespace varnok::report
