// What a TR-DOS file probably is, from its catalogue entry and bytes: the
// type letter says BASIC, code or data (arrays); code of exactly a screen's
// 6,912 bytes is taken for a screen, wherever it loads (usually 16384).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "containers/files.h"
#include "trdos/trdos.h"

namespace varnok {

enum class FileKind { Basic, Screen, Code, Data, Other };

struct FileGuess {
  FileKind Kind = FileKind::Other;
  uint16_t Autostart = kNoAutostart;  // of a BASIC program
};

// data holds the file's stored bytes (may be null when stored is 0: then a
// BASIC program's autostart line is not known).
FileGuess GuessFileKind(const CatalogueEntry& entry, const uint8_t* data, size_t stored);

// "basic", "screen", "code", "data", "other".
const char* FileKindName(FileKind kind);

// The guess in a few words: "basic line 10", "basic", "screen", "code", ...
std::string DescribeGuess(const FileGuess& guess);

}  // namespace varnok
