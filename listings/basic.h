// The listing of a Spectrum BASIC program as the 48K machine keeps it: lines
// of a big-endian line number, a little-endian length and the text closed by
// 0x0D; keywords as one-byte tokens (0xA5-0xFF); each number as typed
// followed by 0x0E and its five-byte form, which the listing leaves out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "containers/files.h"
#include "trdos/trdos.h"

namespace varnok {

constexpr uint16_t kMaxBasicLine = 16383;  // a larger number ends the listing

struct BasicLine {
  uint16_t Number = 0;
  // UTF-8: keywords spelled out with the spaces the Spectrum lists them with,
  // £, © and ↑ for the Spectrum's own characters, block graphics as their
  // Unicode quadrants, and in braces what prints no character: colour and
  // position codes ("{INK 2}", "{AT 3,4}", "{TAB 8}"), user-defined graphics
  // ("{UDG A}") and other control bytes ("{0x06}").
  std::string Text;
};

struct BasicListing {
  std::vector<BasicLine> Lines;  // the last one cut short when Problem says so
  uint16_t Autostart = kNoAutostart;
  size_t ProgramBytes = 0;    // the program without its variables
  size_t VariablesBytes = 0;  // the variables area after it
  std::string Problem;        // where the bytes ran out inside a line; empty when none did
};

// The keyword of a token byte ("PRINT", "GO TO", "<="), or nullptr for a
// byte that is none.
const char* BasicKeyword(uint8_t token);

// The lines of a program of size bytes as the Spectrum lists them,
// appended to listing->Lines: each line's text up to its 0x0D, whatever its
// length says, and the next line where the length says, or after the 0x0D
// where the length leads past the bytes; a line number of 16384 or more ends
// the listing.
// Only bytes that run out inside a line (its number and length, its text
// before the 0x0D, a number's hidden form) are a Problem, with what the
// line has listed.
void ListBasicLines(const uint8_t* program, size_t size, BasicListing* listing);

// The listing of a TR-DOS BASIC file whose data holds stored bytes: its
// program (Entry.Length bytes) and the variables after it (up to
// Entry.Start) listed as ListBasicLines does, and the autostart line stored
// after them. Fewer bytes than its sectors hold are what of the file an
// image holds: when they end short of the program, that is the Problem.
BasicListing ListBasicFile(const CatalogueEntry& entry, const uint8_t* data, size_t stored);

}  // namespace varnok
