// Formatting shared by the commands: code page 866, lower case; numbers and
// escaped bytes as the libraries write them; names made safe for a terminal.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytes/text.h"  // WithThousands, Counted, EscapeBytes, Hex8, Hex32
#include "trdos/trdos.h"

namespace varnok::report {

// The bytes decoded from code page 866 into UTF-8; control characters are kept
// for the JSON writer to escape.
std::string Cp866ToUtf8(const uint8_t* data, size_t size);

// For a terminal: code page 866 decoded into UTF-8, with control bytes and
// the backslash escaped as EscapeBytes does.
std::string Cp866ForDisplay(const uint8_t* data, size_t size);

// A TR-DOS file's "NAME.T" (the name without its trailing spaces) decoded
// from code page 866 for a terminal.
std::string TrdosNameForDisplay(const CatalogueEntry& entry);

// printf appended to the text.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Append(std::string* out, const char* format, ...);
// The same over a va_list, which it uses up.
void AppendV(std::string* out, const char* format, std::va_list args);

// Lower-case ASCII copy.
std::string ToLower(std::string text);

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0
// when none does there.
size_t Utf8Length(std::string_view text, size_t i);

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);

// A file name (UTF-8, or any bytes) for a terminal: control characters
// (C0, DEL, C1) and bytes that are no UTF-8 as \xNN, the rest as it is, so
// that no name can move the cursor or change the terminal's state.
std::string ShowPath(std::string_view path);

// Columns a UTF-8 text takes: one per code point (the names and labels shown
// are Latin, Cyrillic and box-drawing characters, one column each).
size_t Columns(std::string_view text);

// The text padded with spaces on the right to the columns (never cut), or on
// the left.
std::string PadRight(const std::string& text, size_t columns);
std::string PadLeft(const std::string& text, size_t columns);

}  // namespace varnok::report
