#include "listings/basic.h"

#include <algorithm>

#include "bytes/text.h"

namespace varnok {
namespace {

constexpr uint8_t kFirstToken = 0xA5;
constexpr uint8_t kLineEnd = 0x0D;
constexpr uint8_t kNumberMark = 0x0E;
constexpr size_t kHiddenNumberBytes = 5;
constexpr size_t kLineHeaderBytes = 4;  // number (big-endian) and length

const char* const kKeywords[] = {
    "RND",     "INKEY$", "PI",      "FN",      "POINT",   "SCREEN$", "ATTR",    "AT",
    "TAB",     "VAL$",   "CODE",    "VAL",     "LEN",     "SIN",     "COS",     "TAN",
    "ASN",     "ACS",    "ATN",     "LN",      "EXP",     "INT",     "SQR",     "SGN",
    "ABS",     "PEEK",   "IN",      "USR",     "STR$",    "CHR$",    "NOT",     "BIN",
    "OR",      "AND",    "<=",      ">=",      "<>",      "LINE",    "THEN",    "TO",
    "STEP",    "DEF FN", "CAT",     "FORMAT",  "MOVE",    "ERASE",   "OPEN #",  "CLOSE #",
    "MERGE",   "VERIFY", "BEEP",    "CIRCLE",  "INK",     "PAPER",   "FLASH",   "BRIGHT",
    "INVERSE", "OVER",   "OUT",     "LPRINT",  "LLIST",   "STOP",    "READ",    "DATA",
    "RESTORE", "NEW",    "BORDER",  "CONTINUE", "DIM",    "REM",     "FOR",     "GO TO",
    "GO SUB",  "INPUT",  "LOAD",    "LIST",    "LET",     "PAUSE",   "NEXT",    "POKE",
    "PRINT",   "PLOT",   "RUN",     "SAVE",    "RANDOMIZE", "IF",    "CLS",     "DRAW",
    "CLEAR",   "RETURN", "COPY",
};
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 0x100 - kFirstToken,
              "one keyword for each token 0xA5-0xFF");

// The colour and position codes and the names the listing gives them; AT
// and TAB take two operand bytes, the others one.
const char* const kControlNames[] = {"INK", "PAPER", "FLASH", "BRIGHT", "INVERSE", "OVER",
                                     "AT",  "TAB"};
constexpr uint8_t kFirstControl = 0x10;
constexpr uint8_t kAt = 0x16;
constexpr uint8_t kTab = 0x17;

// The block graphics 0x80-0x8F: bit 0 the top right quarter, 1 the top left,
// 2 the bottom right, 3 the bottom left.
const char* const kBlocks[16] = {" ", "▝", "▘", "▀", "▗", "▐", "▚", "▜",
                                 "▖", "▞", "▌", "▛", "▄", "▟", "▙", "█"};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A line's text as it is built: the space after a keyword is held back
// until something follows it, so that no line ends in one.
class LineText {
 public:
  explicit LineText(std::string* text) : text_(text) {}
  LineText& operator+=(const std::string& part) {
    Flush();
    *text_ += part;
    return *this;
  }
  LineText& operator+=(char c) { return *this += std::string(1, c); }

  // A keyword with the spaces the Spectrum's listing puts around it: one
  // before a statement or operator spelled with a letter (none after a
  // space or at the start), one after a keyword ending in a letter or '$'
  // (none after RND, INKEY$ and PI).
  void Keyword(uint8_t token) {
    const std::string word = kKeywords[token - kFirstToken];
    const size_t index = token - kFirstToken;
    if (index >= 0x20 && IsLetter(word[0]) && !space_ && !text_->empty() &&
        text_->back() != ' ') {
      *text_ += ' ';
    }
    *this += word;
    const char last = word.back();
    space_ = index >= 3 && (IsLetter(last) || last == '$');
  }

 private:
  void Flush() {
    if (space_) *text_ += ' ';
    space_ = false;
  }
  std::string* text_;
  bool space_ = false;
};

std::string Hex2(uint8_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[value >> 4] + kHex[value & 15];
}

std::string LineName(uint16_t number) { return "line " + std::to_string(number); }

// The text of one line (its bytes without the closing 0x0D); "" when it is
// whole, else why it stops.
std::string ListText(const uint8_t* p, size_t n, uint16_t number, std::string* out) {
  LineText text(out);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == kNumberMark) {
      if (n - i - 1 < kHiddenNumberBytes) {
        return LineName(number) + ": a number's hidden five-byte form is cut short";
      }
      i += kHiddenNumberBytes;
    } else if (c >= kFirstControl && c <= kTab) {
      const size_t operands = c >= kAt ? 2 : 1;
      const char* name = kControlNames[c - kFirstControl];
      if (n - i - 1 < operands) {
        text += std::string("{") + name + "}";
        return LineName(number) + ": " + name + " (" + Hex2(c) + ") lacks its " +
               (operands == 2 ? "two operand bytes" : "operand byte");
      }
      std::string code = std::string("{") + name + " ";
      if (c == kAt) {
        code += std::to_string(p[i + 1]) + "," + std::to_string(p[i + 2]);
      } else if (c == kTab) {
        code += std::to_string(p[i + 1] | p[i + 2] << 8);
      } else {
        code += std::to_string(p[i + 1]);
      }
      text += code + "}";
      i += operands;
    } else if (c >= kFirstToken) {
      text.Keyword(c);
    } else if (c >= 0x90) {
      text += std::string("{UDG ") + static_cast<char>('A' + (c - 0x90)) + "}";
    } else if (c >= 0x80) {
      text += kBlocks[c - 0x80];
    } else if (c == 0x5E) {
      text += "↑";
    } else if (c == 0x60) {
      text += "£";
    } else if (c == 0x7F) {
      text += "©";
    } else if (c >= 0x20) {
      text += static_cast<char>(c);
    } else {
      text += "{" + Hex2(c) + "}";
    }
  }
  return "";
}

// Whether every number's hidden form in the n bytes ends within them.
bool NumbersFit(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != kNumberMark) continue;
    if (n - i - 1 < kHiddenNumberBytes) return false;
    i += kHiddenNumberBytes;
  }
  return true;
}

}  // namespace

const char* BasicKeyword(uint8_t token) {
  return token >= kFirstToken ? kKeywords[token - kFirstToken] : nullptr;
}

void ListBasicLines(const uint8_t* program, size_t size, BasicListing* listing) {
  size_t at = 0;
  while (at < size) {
    // A line number of 16384 or more ends the listing, as the first byte of
    // the variables (a letter's code with bit 6 set) ends it.
    if (program[at] > kMaxBasicLine >> 8) return;
    const std::string where = "at byte " + WithThousands(at);
    if (size - at < kLineHeaderBytes) {
      listing->Problem = "the program ends inside a line's number and length, " + where;
      return;
    }
    const uint16_t number = static_cast<uint16_t>(program[at] << 8 | program[at + 1]);
    const size_t length = program[at + 2] | program[at + 3] << 8;
    const size_t text = at + kLineHeaderBytes;
    // A line as BASIC stores it ends with the 0x0D its length gives (a
    // colour or position code's operand may be 13). Another runs to its
    // first 0x0D whatever the length says, past a number's hidden form; all
    // the bytes there are when they end first.
    size_t end = text;
    bool closed = length != 0 && length <= size - text && program[text + length - 1] == kLineEnd &&
                  NumbersFit(program + text, length - 1);
    if (closed) end = text + length - 1;
    while (end < size && !closed) {
      if (program[end] == kNumberMark) {
        if (size - end - 1 < kHiddenNumberBytes) break;
        end += 1 + kHiddenNumberBytes;
      } else {
        closed = program[end] == kLineEnd;
        if (!closed) ++end;
      }
    }
    if (!closed) end = size;
    BasicLine line;
    line.Number = number;
    std::string why = ListText(program + text, end - text, number, &line.Text);
    listing->Lines.push_back(std::move(line));
    if (!closed) {
      // Only here do the bytes run out before the Spectrum's listing ends.
      listing->Problem = !why.empty() ? why
                                      : LineName(number) + " " + where +
                                            ": the program's bytes end before its 0x0D";
      return;
    }
    // The next line is where the length says, before the 0x0D or past it.
    // A length that leads past the bytes there are (65535 protects some
    // programs so) leads nowhere: the Spectrum's listing, which never reads
    // the length, goes on after the 0x0D.
    at = length <= size - text ? text + length : end + 1;
  }
}

BasicListing ListBasicFile(const CatalogueEntry& entry, const uint8_t* data, size_t stored) {
  BasicListing listing;
  listing.ProgramBytes = entry.Length;
  listing.VariablesBytes = entry.Start >= entry.Length ? entry.Start - entry.Length : 0;
  listing.Autostart = AutostartLine(entry, data, stored);
  // The program and the variables after it: a line whose text or length
  // runs into them is listed as the Spectrum lists it, and their first byte
  // ends the listing.
  const size_t wanted = std::max(entry.Start, entry.Length);
  const size_t bytes = std::min(wanted, stored);
  ListBasicLines(data, bytes, &listing);
  // Fewer bytes than its sectors hold: the image lacks the rest of the file.
  // The listing ends there, short of the program, even between two lines.
  if (listing.Problem.empty() && stored < size_t{entry.Sectors} * kTrdosSectorSize &&
      stored < wanted) {
    listing.Problem = "the image holds the program's first " + WithThousands(stored) +
                      " bytes only; the listing ends there";
  }
  return listing;
}

}  // namespace varnok
