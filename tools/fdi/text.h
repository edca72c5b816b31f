// Formatting shared by the commands: code page 866, lower case; numbers and
// escaped bytes as the libraries write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "trdos/text.h"  // WithThousands, EscapeBytes, Hex8

namespace varnok::fdi {

// The bytes decoded from code page 866 into UTF-8; control characters are kept
// for the JSON writer to escape.
std::string Cp866ToUtf8(const uint8_t* data, size_t size);

// For a terminal: code page 866 decoded into UTF-8, with control bytes and
// the backslash escaped as EscapeBytes does.
std::string Cp866ForDisplay(const uint8_t* data, size_t size);

// Lower-case ASCII copy.
std::string ToLower(std::string text);

}  // namespace varnok::fdi
