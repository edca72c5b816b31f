// Formatting shared by the commands: numbers, escaped bytes, code page 866.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok::fdi {

// The number with a comma between groups of three digits: "655,360".
std::string WithThousands(uint64_t value);

// Printable ASCII as it stands (a backslash doubled); every other byte as \xNN.
std::string EscapeBytes(const uint8_t* data, size_t size);

// The bytes decoded from code page 866 into UTF-8; control characters are kept
// for the JSON writer to escape.
std::string Cp866ToUtf8(const uint8_t* data, size_t size);

// For a terminal: code page 866 decoded into UTF-8, with control bytes and
// the backslash escaped as EscapeBytes does.
std::string Cp866ForDisplay(const uint8_t* data, size_t size);

// "0x16" style, two hex digits.
std::string Hex8(uint8_t value);

// Lower-case ASCII copy.
std::string ToLower(std::string text);

}  // namespace varnok::fdi
