#include "listings/kind.h"

#include "listings/screen.h"

namespace varnok {

FileGuess GuessFileKind(const CatalogueEntry& entry, const uint8_t* data, size_t stored) {
  FileGuess guess;
  switch (entry.Type) {
    case 'B':
      guess.Kind = FileKind::Basic;
      if (data != nullptr) guess.Autostart = AutostartLine(entry, data, stored);
      break;
    case 'C':
      guess.Kind = entry.Length == kScreenBytes ? FileKind::Screen : FileKind::Code;
      break;
    case 'D':
      guess.Kind = FileKind::Data;
      break;
    default:
      guess.Kind = FileKind::Other;
      break;
  }
  return guess;
}

const char* FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Basic:
      return "basic";
    case FileKind::Screen:
      return "screen";
    case FileKind::Code:
      return "code";
    case FileKind::Data:
      return "data";
    case FileKind::Other:
      break;
  }
  return "other";
}

std::string DescribeGuess(const FileGuess& guess) {
  std::string text = FileKindName(guess.Kind);
  if (guess.Kind == FileKind::Basic && guess.Autostart != kNoAutostart) {
    text += " line " + std::to_string(guess.Autostart);
  }
  return text;
}

}  // namespace varnok
