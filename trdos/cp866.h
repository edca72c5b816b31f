// Code page 866, in which TR-DOS names and labels hold Cyrillic letters and
// box drawing: its bytes as Unicode and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok {

// The Unicode code point of a byte (ASCII below 0x80).
uint32_t Cp866CodePoint(uint8_t byte);

// The bytes decoded into UTF-8, every byte as its character.
std::string DecodeCp866(const uint8_t* data, size_t size);

// For a person: as DecodeCp866, with control bytes (C0, DEL) and the
// backslash written as EscapeBytes writes them.
std::string ShowCp866(const uint8_t* data, size_t size);

// UTF-8 text encoded in code page 866. False, with the reason in *why (the
// character that code page 866 has not, or the bytes that are no UTF-8),
// when it cannot be.
bool EncodeCp866(const std::string& utf8, std::string* bytes, std::string* why = nullptr);

}  // namespace varnok
