// Numbers and bytes as every library writes them in the sentences of its
// reports: the one home of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok {

// The number with a comma between groups of three digits: "655,360".
std::string WithThousands(uint64_t value);

// "1 sector", "2,048 sectors": the count with WithThousands and the word in
// the number it takes.
std::string Counted(uint64_t count, const char* one, const char* many);

// Printable ASCII as it stands (a backslash doubled); every other byte as \xNN.
std::string EscapeBytes(const uint8_t* data, size_t size);

// "0x16" style, two hex digits.
std::string Hex8(uint8_t value);

// "0x0000ABCD" style, eight hex digits.
std::string Hex32(uint32_t value);

}  // namespace varnok
