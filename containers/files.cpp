/*
 * Converts single TR-DOS files between their catalogue form (an entry and whole sectors) and
 * Hobeta, TAP and raw bytes, and makes, parses and matches their names. The readers build a local
 * OwnedTrdosFile, check the sizes before StoreData pads it to sectors, and assign the caller's
 * result only at the end, so a failure leaves it untouched. CarriedLength decides how much of a
 * file TAP and raw output hold, and ReadTap relies on that choice to recognise a block of whole
 * sectors. For BASIC, the start field is the length of program and variables, and an autostart
 * line may follow them in the data.
 */
#include "containers/files.h"

#include <algorithm>
#include <cstring>

#include "bytes/endian.h"
#include "bytes/text.h"
#include "trdos/cp866.h"

namespace varnok {
namespace {

constexpr size_t kTapHeaderSize = 17;  // type, 10-byte name, length, two parameters
constexpr uint8_t kTapHeaderFlag = 0x00;
constexpr uint8_t kTapDataFlag = 0xFF;
enum TapType : uint8_t { kTapProgram = 0, kTapNumbers = 1, kTapCharacters = 2, kTapCode = 3 };

// Returns the status it is given, so that a caller can report and leave in one statement. The
// detail may be null; without a text it gets the status's standard one.
TrdosStatus Fail(std::string* detail, TrdosStatus status, const std::string& text = "") {
  if (detail != nullptr) *detail = text.empty() ? TrdosStatusText(status) : text;
  return status;
}

// Rounds up: 0 bytes take 0 sectors, 256 take 1 and 257 take 2.
size_t SectorsFor(size_t bytes) { return (bytes + kTrdosSectorSize - 1) / kTrdosSectorSize; }

// The data padded with zeros to whole sectors.
void StoreData(const uint8_t* data, size_t size, OwnedTrdosFile* file) {
  // The count is 8 bits wide, so callers must check the size first: 256 sectors would become 0,
  // and the copy below would run past an empty block.
  file->Entry.Sectors = static_cast<uint8_t>(SectorsFor(size));
  file->Data.assign(size_t{file->Entry.Sectors} * kTrdosSectorSize, 0);
  if (size != 0) std::memcpy(file->Data.data(), data, size);
}

bool Printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

bool Match(const char* p, const char* pe, const char* s, const char* se) {
  // Iterative glob with one backtrack point for the last star.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (s != se) {
    if (p != pe && (*p == '?' || *p == *s)) {
      ++p;
      ++s;
    } else if (p != pe && *p == '*') {
      star = p++;
      resume = s;
    } else if (star != nullptr) {
      // The last star takes one more character and matching resumes after it. "A*B" against "AXBB"
      // first gives the star X, finds a B left over after the pattern's end, then gives it XB and
      // succeeds. Earlier stars need no second try, since the last one can take up whatever they
      // would have given way to.
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p != pe && *p == '*') ++p;
  return p == pe;
}

bool Match(const std::string& pattern, const std::string& text) {
  return Match(pattern.data(), pattern.data() + pattern.size(), text.data(),
               text.data() + text.size());
}

// Run over bytes followed by their own XOR, this gives 0, which is how ReadTap checks a block in
// one pass.
uint8_t XorOf(const uint8_t* p, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= p[i];
  return x;
}

void AppendBlock(uint8_t flag, const uint8_t* content, size_t size, std::vector<uint8_t>* out) {
  // The length counts the flag and the checksum but not itself: a 17-byte header is written as 19,
  // low byte first. It has 16 bits, so content may have at most 65,533 bytes; 255 sectors are
  // 65,280.
  const size_t length = size + 2;
  out->push_back(static_cast<uint8_t>(length));
  out->push_back(static_cast<uint8_t>(length >> 8));
  out->push_back(flag);
  out->insert(out->end(), content, content + size);
  out->push_back(static_cast<uint8_t>(flag ^ XorOf(content, size)));
}

bool ReservedOnWindows(std::string base) {
  // Windows ignores trailing spaces and takes the part before the first dot.
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices) {
    if (base == d) return true;
  }
  // Exactly four characters: COM1 is a device, COM10 is an ordinary name.
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

// The letters of code page 866 (Cyrillic, and Ukrainian and Belarusian
// ones), which every file system takes in a name as their Unicode.
bool Cp866Letter(uint8_t c) { return (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF7); }

std::string SafeBytes(const uint8_t* p, size_t n) {
  // The percent sign is in the list because it opens an escape: "A/B" becomes "A%2FB", and a real
  // "%" becomes "%25", so the two cannot be confused.
  static const char kUnsafe[] = "/\\:*?\"<>|%";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    // Printable goes first, as strchr also finds the terminating zero and would report byte 0 as
    // present in the list.
    if (Printable(c) && std::strchr(kUnsafe, c) == nullptr) {
      out += static_cast<char>(c);
    } else if (Cp866Letter(c)) {
      out += DecodeCp866(&c, 1);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Where a BASIC block of whole sectors holds its autostart line after the
// program and variables (0x80 0xAA and the line, at or after the program's
// length, with a whole sector or more after it), or SIZE_MAX.
size_t WholeSectorsAutostart(const uint8_t* content, size_t size, uint16_t line,
                             uint16_t program) {
  // Only a block of whole sectors can be one that WriteTap carried in full; for others the caller
  // adds the mark itself.
  if (line >= kNoAutostart || size % kTrdosSectorSize != 0 || size < 4) return SIZE_MAX;
  for (size_t at = program; at + 4 <= size; ++at) {
    if (content[at] == kAutostartMark[0] && content[at + 1] == kAutostartMark[1] &&
        LoadU16(content + at + 2) == line) {
      // Mirrors HoldsMoreThanLength. In a block of 1,024 bytes, a mark at 700 ends in the third of
      // four sectors and is accepted; one at 800 ends in the fourth, which the length alone would
      // explain, and is refused. The first mark with the right line decides.
      return SectorsFor(at + 4) < size / kTrdosSectorSize ? at : SIZE_MAX;
    }
  }
  return SIZE_MAX;
}

}  // namespace

// Fills in only the name and type of the entry, and only once every check has passed. The lengths
// are checked after encoding to code page 866, where a Cyrillic letter is one byte, not the two of
// UTF-8.
TrdosStatus ParseTrdosName(const std::string& name, const std::string& type,
                           CatalogueEntry* entry, std::string* why) {
  std::string stem, letter;
  if (!EncodeCp866(name, &stem, why) || !EncodeCp866(type, &letter, why)) {
    return TrdosStatus::BadName;
  }
  const auto bad = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return TrdosStatus::BadName;
  };
  if (type.empty()) {
    // The last dot splits, as a name may hold dots itself: "A.B.C" is the name "A.B" of type C.
    const size_t dot = stem.rfind('.');
    if (dot == std::string::npos) return bad("no type letter after a dot (NAME.T)");
    letter = stem.substr(dot + 1);
    stem = stem.substr(0, dot);
  }
  if (stem.empty()) return bad("no name before the type");
  if (stem.size() > 8) return bad("a TR-DOS name has at most 8 characters");
  if (letter.size() != 1) return bad("a TR-DOS type is one character");
  for (const char c : stem + letter) {
    // The cast matters where char is signed: Cyrillic letters, 0x80 and up, would be negative and
    // pass for control characters.
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
      if (why != nullptr) *why = "a control character is no part of a name";
      return TrdosStatus::BadName;
    }
  }
  std::memset(entry->Name, ' ', 8);
  std::memcpy(entry->Name, stem.data(), stem.size());
  entry->Type = static_cast<uint8_t>(letter[0]);
  return TrdosStatus::Ok;
}

bool MatchesTrdosName(const std::string& pattern, const CatalogueEntry& entry) {
  std::string bytes;
  // A pattern with a character outside code page 866 can match no name on the disk.
  if (!EncodeCp866(pattern, &bytes)) return false;
  size_t n = 8;
  while (n > 0 && entry.Name[n - 1] == ' ') --n;
  const std::string name(reinterpret_cast<const char*>(entry.Name), n);
  // Tried with and without the type, so both "BOOT" and "BOOT.B" pick the file BOOT of type B. The
  // padding spaces were cut off above, or a pattern would have to spell them out.
  return Match(bytes, name) || Match(bytes, name + "." + static_cast<char>(entry.Type));
}

namespace {
// N of "#N", or SIZE_MAX when the name is no catalogue number.
size_t CatalogueNumber(const std::string& name) {
  // One to three digits after the "#". "#007" is 7; "#1000" and "#5.B" are no numbers and are left
  // to name matching.
  if (name.size() < 2 || name[0] != '#' || name.size() > 4) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return SIZE_MAX;
    n = n * 10 + static_cast<size_t>(name[i] - '0');
  }
  return n;
}
}  // namespace

// A valid number is never tried as a name. A file really called "#5" of type B can still be picked
// as "#5.B". Numbers start at 0, the first entry of the catalogue.
bool SelectsTrdosFile(const std::string& name, const CatalogueEntry& entry, size_t index) {
  const size_t number = CatalogueNumber(name);
  if (number != SIZE_MAX) return number == index;
  return MatchesTrdosName(name, entry);
}

// Empty when the name can be used. Meant to be asked before matching, which would only say that
// nothing was found, not why.
std::string NameProblem(const std::string& name) {
  if (!name.empty() && name[0] == '#' && CatalogueNumber(name) == SIZE_MAX &&
      name.find_first_of("*?") == std::string::npos) {
    // "#" with no number is a name like any other only when one could hold it.
    bool digits = name.size() > 1;
    // Separates a mistyped number from a name: "#1000" is reported, "#GAME" goes on to the
    // encoding check.
    for (size_t i = 1; i < name.size(); ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
    if (digits) return "#" + name.substr(1) + " is no catalogue number (they go up to 127)";
  }
  std::string bytes, why;
  if (!EncodeCp866(name, &bytes, &why)) return why;
  return std::string();
}

// The bytes the entry itself claims, without an autostart mark. Capped at what is stored, so that
// an entry claiming too much does not lead a copy past the data.
size_t UsedLength(const CatalogueEntry& entry, size_t stored) {
  return std::min<size_t>(entry.Type == 'B' ? entry.Start : entry.Length, stored);
}

bool HoldsMoreThanLength(const CatalogueEntry& entry) {
  // BASIC is allowed four bytes more for the autostart mark and line, whether or not they are
  // there. With a start of 510 the total is 514, so a third sector is expected and does not count
  // as extra.
  const size_t said = entry.Type == 'B' ? size_t{entry.Start} + 4 : entry.Length;
  return SectorsFor(said) < entry.Sectors;
}

// A file of length 300 in two sectors carries 300 bytes; in five sectors it carries all 1,280,
// since the rest may be data the length does not mention.
size_t CarriedLength(const CatalogueEntry& entry) {
  const size_t stored = size_t{entry.Sectors} * kTrdosSectorSize;
  return HoldsMoreThanLength(entry) ? stored : UsedLength(entry, stored);
}

uint16_t AutostartLine(const CatalogueEntry& entry, const uint8_t* data, size_t stored) {
  const size_t at = entry.Start;
  // The test for fewer than four bytes must come first: stored - 4 would wrap around and let the
  // offset through.
  if (entry.Type != 'B' || stored < 4 || at > stored - 4) return kNoAutostart;
  if (data[at] != kAutostartMark[0] || data[at + 1] != kAutostartMark[1]) return kNoAutostart;
  const uint16_t line = LoadU16(data + at + 2);
  // Every line number out of range comes back as the one value kNoAutostart, so callers need a
  // single comparison.
  return line < kNoAutostart ? line : kNoAutostart;
}

uint16_t HobetaChecksum(const uint8_t* header) {
  uint32_t sum = 0;
  // Times 257 adds the byte to both halves of the 16-bit sum. The indexes add 0 + 1 + ... + 14 =
  // 105, so a header of zeros does not pass as valid. The total stays below a million, far from
  // overflowing 32 bits.
  for (uint32_t i = 0; i < 15; ++i) sum += 257u * header[i] + i;
  return static_cast<uint16_t>(sum);
}

bool IsHobeta(const uint8_t* data, size_t size) {
  return size >= kHobetaHeaderSize && LoadU16(data + 15) == HobetaChecksum(data);
}

// The data must hold all the sectors the entry counts, not just its length: they are all written.
std::vector<uint8_t> WriteHobeta(const TrdosFile& file) {
  std::vector<uint8_t> out(kHobetaHeaderSize, 0);
  EncodeCatalogueEntry(file.Entry, out.data());  // its last three bytes are overwritten
  // A sector has 256 bytes, so the low byte of the size is zero and the high byte is the sector
  // count: 5 sectors give 00 05, which is 1,280.
  out[13] = 0;
  out[14] = file.Entry.Sectors;  // the sectors' bytes, 16 bits
  // Last, because the sum covers the 15 bytes before it, the size field included.
  StoreU16(out.data() + 15, HobetaChecksum(out.data()));
  const size_t bytes = size_t{file.Entry.Sectors} * kTrdosSectorSize;
  if (bytes != 0) out.insert(out.end(), file.Data, file.Data + bytes);
  return out;
}

TrdosStatus ReadHobeta(const uint8_t* data, size_t size, OwnedTrdosFile* file,
                       std::string* detail) {
  const auto damaged = [detail](const std::string& why) {
    return Fail(detail, TrdosStatus::DamagedContainer, "not a sound Hobeta file: " + why);
  };
  if (size < kHobetaHeaderSize) return damaged("shorter than its 17-byte header");
  if (!IsHobeta(data, size)) return damaged("the header's checksum is wrong");
  OwnedTrdosFile f;
  f.Entry = DecodeCatalogueEntry(data);
  // Where the file lay on its old disk does not hold for a new one, so the position and the
  // deleted mark are reset.
  f.Entry.Deleted = false;
  f.Entry.FirstSector = 0;
  f.Entry.FirstTrack = 0;
  const size_t full = LoadU16(data + 13);  // the sectors' bytes
  if (full % kTrdosSectorSize != 0) return damaged("its sector size field is not whole sectors");
  const size_t sectors = full / kTrdosSectorSize;
  const size_t body = size - kHobetaHeaderSize;
  if (body > full) return damaged("it holds more bytes than its sectors");
  const size_t needed = UsedLength(f.Entry, full);
  if (f.Entry.Type != 'B' && f.Entry.Length > full) return damaged("its length exceeds its sectors");
  // A body shorter than its sectors is accepted as long as it covers the used length: 120 bytes
  // will do for a length of 100 in one sector, and zeros fill the rest.
  if (body < needed) return damaged("it ends before its length");
  StoreData(data + kHobetaHeaderSize, body, &f);
  // StoreData counted sectors from the bytes present. The header's count is put back and the data
  // extended to it: 120 bytes of a two-sector file become 256 there and 512 here.
  f.Entry.Sectors = static_cast<uint8_t>(sectors);
  f.Data.resize(full, 0);
  *file = std::move(f);
  return TrdosStatus::Ok;
}

// Writes two blocks, header and data. ReadTap takes the fields back from the same places, so the
// two must change together.
std::vector<uint8_t> WriteTap(const TrdosFile& file) {
  const CatalogueEntry& e = file.Entry;
  const size_t stored = size_t{e.Sectors} * kTrdosSectorSize;
  const size_t length = CarriedLength(e);
  uint8_t header[kTapHeaderSize];
  std::memcpy(header + 1, e.Name, 8);
  // A tape name has ten characters and a TR-DOS name eight. The two to spare hold "." and the type
  // letter when the tape's own types cannot express it.
  header[9] = ' ';
  header[10] = ' ';
  StoreU16(header + 11, static_cast<uint16_t>(length));
  if (e.Type == 'B') {
    header[0] = kTapProgram;
    // Read from the sectors, since the mark lies after the used length and is usually not in the
    // tape block; ReadTap adds it again from this parameter.
    StoreU16(header + 13, AutostartLine(e, file.Data, stored));
    StoreU16(header + 15, static_cast<uint16_t>(std::min<size_t>(e.Length, length)));
  } else if (e.Type == 'D') {
    // The array's name byte, which TR-DOS keeps in the start's low byte,
    // goes in the second byte of the tape's first parameter; its bit 6 marks
    // an array of characters, as in the variables area.
    const uint8_t array_name = static_cast<uint8_t>(e.Start);
    header[0] = array_name & 0x40 ? kTapCharacters : kTapNumbers;
    header[13] = static_cast<uint8_t>(e.Start >> 8);
    header[14] = array_name;
    StoreU16(header + 15, kNoAutostart);
  } else {
    header[0] = kTapCode;
    // Plain code needs no letter: ReadTap takes a name without one as type C.
    if (e.Type != 'C') {
      header[9] = '.';
      header[10] = e.Type;
    }
    StoreU16(header + 13, e.Start);
    StoreU16(header + 15, kNoAutostart);
  }
  std::vector<uint8_t> out;
  AppendBlock(kTapHeaderFlag, header, sizeof header, &out);
  AppendBlock(kTapDataFlag, file.Data, length, &out);
  return out;
}

// Walks the blocks in order, keeping at most one header that waits for the data block after it.
// The header pointer refers to the caller's data, which is not copied.
TrdosStatus ReadTap(const uint8_t* data, size_t size, std::vector<OwnedTrdosFile>* files,
                    std::string* detail, const TapHeaderless* headerless) {
  std::vector<OwnedTrdosFile> found;
  size_t at = 0;
  const uint8_t* header = nullptr;  // the content of a header waiting for its data
  size_t header_at = 0;
  while (at < size) {
    // Taken before the position moves on, so that every message names the block's start.
    const std::string where = "the block at byte " + WithThousands(at);
    const auto damaged = [&](const std::string& why) {
      return Fail(detail, TrdosStatus::DamagedContainer, "not a sound TAP file: " + where + why);
    };
    if (size - at < 2) return damaged(" is cut off in its length");
    const size_t length = LoadU16(data + at);
    at += 2;
    if (length < 2) return damaged(" has no flag and checksum");
    // Must come before the block is touched: a length from the file could otherwise lead the
    // checksum past the end of the data.
    if (length > size - at) return damaged(" is cut off");
    const uint8_t* block = data + at;
    at += length;
    if (XorOf(block, length) != 0) return damaged(" has a wrong checksum");
    const uint8_t flag = block[0];
    const uint8_t* content = block + 1;
    const size_t content_size = length - 2;
    // A block counts as a header only with the right flag, size and a known type; anything else is
    // treated as data, whatever its flag.
    if (flag == kTapHeaderFlag && content_size == kTapHeaderSize && content[0] <= kTapCode) {
      if (header != nullptr) {
        return Fail(detail, TrdosStatus::DamagedContainer,
                    "not a sound TAP file: the header at byte " + WithThousands(header_at) +
                        " has no data block");
      }
      header = content;
      // The position is already past the block, so its content length and the two length bytes are
      // taken off again.
      header_at = at - length - 2;
      continue;
    }
    // Reached only with no header waiting, so a caller that gives a stem changes nothing for
    // blocks that have their header.
    if (header == nullptr && headerless != nullptr && !headerless->Stem.empty()) {
      // Code under the tape's own name; a second such block numbered.
      OwnedTrdosFile f;
      std::string stem = headerless->Stem.substr(0, 8);
      const size_t n = headerless->Indexes != nullptr ? headerless->Indexes->size() : 0;
      // The number replaces the eighth character when the stem is full: PROGRAMS is followed by
      // PROGRAM2. The digit stops at 9, and without Indexes there is no count and no number.
      if (n != 0) stem = stem.substr(0, 7) + static_cast<char>('0' + std::min<size_t>(n + 1, 9));
      std::memcpy(f.Entry.Name, stem.data(), stem.size());
      f.Entry.Type = 'C';
      f.Entry.Start = 0;
      f.Entry.Length = static_cast<uint16_t>(std::min<size_t>(content_size, 0xFFFF));
      if (SectorsFor(content_size) > kMaxFileSectors) {
        return Fail(detail, TrdosStatus::FileTooLong,
                    DisplayName(f.Entry) + ": " + TrdosStatusText(TrdosStatus::FileTooLong));
      }
      StoreData(content, content_size, &f);
      // Recorded before the file is added, when the size is the index it is about to get.
      if (headerless->Indexes != nullptr) headerless->Indexes->push_back(found.size());
      found.push_back(std::move(f));
      continue;
    }
    if (header == nullptr) return damaged(" is data without a header");
    if (content_size != LoadU16(header + 11)) {
      return damaged(" does not have the length its header gives");
    }
    OwnedTrdosFile f;
    std::memcpy(f.Entry.Name, header + 1, 8);
    const uint16_t param1 = LoadU16(header + 13);
    const uint16_t param2 = LoadU16(header + 15);
    size_t bytes = content_size;
    // A copy, because an autostart mark may have to be added after the content.
    std::vector<uint8_t> body(content, content + content_size);
    switch (header[0]) {
      case kTapProgram: {
        f.Entry.Type = 'B';
        // The whole block is program and variables; the second parameter tells how long the
        // program alone is, and is capped at the block.
        f.Entry.Start = static_cast<uint16_t>(content_size);
        f.Entry.Length = static_cast<uint16_t>(std::min<size_t>(param2, content_size));
        // Every sector of a file that holds more than its length says: the
        // autostart line is in the block already, after the variables.
        const size_t marked = WholeSectorsAutostart(content, content_size, param1, param2);
        if (marked != SIZE_MAX) {
          // The variables end at the mark, not at the block's end. Four sectors written from a
          // file with start 300 come back as 1,024 bytes, and the start returns to 300, where
          // AutostartLine looks for the mark.
          f.Entry.Start = static_cast<uint16_t>(marked);
        } else if (param1 < kNoAutostart) {
          body.push_back(kAutostartMark[0]);
          body.push_back(kAutostartMark[1]);
          body.push_back(static_cast<uint8_t>(param1));
          body.push_back(static_cast<uint8_t>(param1 >> 8));
          bytes += 4;
        }
        break;
      }
      case kTapNumbers:
      case kTapCharacters:
        f.Entry.Type = 'D';
        // The high byte comes first on the tape here, unlike in the other parameters.
        f.Entry.Start = static_cast<uint16_t>(header[14] | header[13] << 8);  // as WriteTap
        f.Entry.Length = static_cast<uint16_t>(content_size);
        break;
      default:
        // Undoes WriteTap's ".T" ending; a header from elsewhere without one is plain code.
        f.Entry.Type = header[9] == '.' && Printable(header[10]) ? header[10] : 'C';
        f.Entry.Start = param1;
        f.Entry.Length = static_cast<uint16_t>(content_size);
        break;
    }
    // Checked with the mark included, as four more bytes can start another sector, and before
    // StoreData narrows the count.
    if (SectorsFor(bytes) > kMaxFileSectors) {
      return Fail(detail, TrdosStatus::FileTooLong,
                  DisplayName(f.Entry) + ": " + TrdosStatusText(TrdosStatus::FileTooLong));
    }
    StoreData(body.data(), bytes, &f);
    found.push_back(std::move(f));
    // A header serves one data block; the next block needs its own.
    header = nullptr;
  }
  if (header != nullptr) {
    return Fail(detail, TrdosStatus::DamagedContainer,
                "not a sound TAP file: the header at byte " + WithThousands(header_at) +
                    " has no data block");
  }
  if (found.empty()) {
    return Fail(detail, TrdosStatus::DamagedContainer, "not a sound TAP file: it holds no file");
  }
  *files = std::move(found);
  return TrdosStatus::Ok;
}

// Only the bytes: name, type and start are not kept, and for BASIC of ordinary length neither is
// the autostart line, which lies after the used part.
std::vector<uint8_t> WriteRaw(const TrdosFile& file) {
  const size_t length = CarriedLength(file.Entry);
  return std::vector<uint8_t>(file.Data, file.Data + length);
}

// The start means two things: for BASIC the autostart line, with kNoAutostart or more for none,
// and for other types the entry's start field as given.
TrdosStatus MakeRawFile(const uint8_t* data, size_t size, const CatalogueEntry& name,
                        uint16_t start, OwnedTrdosFile* file, std::string* detail) {
  OwnedTrdosFile f;
  std::memcpy(f.Entry.Name, name.Name, 8);
  f.Entry.Type = name.Type;
  const bool basic = name.Type == 'B';
  const size_t tail = basic && start < kNoAutostart ? 4 : 0;
  // The entry's length has 16 bits, and the mark counts towards the sectors.
  if (size > 0xFFFF || SectorsFor(size + tail) > kMaxFileSectors) {
    return Fail(detail, TrdosStatus::FileTooLong,
                DisplayName(f.Entry) + ": " + WithThousands(size) + " bytes; " +
                    TrdosStatusText(TrdosStatus::FileTooLong));
  }
  f.Entry.Length = static_cast<uint16_t>(size);
  // Raw bytes do not say where variables begin, so BASIC is taken as all program and both lengths
  // are the same.
  f.Entry.Start = basic ? static_cast<uint16_t>(size) : start;
  std::vector<uint8_t> body(data, data + size);
  if (tail != 0) {
    body.push_back(kAutostartMark[0]);
    body.push_back(kAutostartMark[1]);
    body.push_back(static_cast<uint8_t>(start));
    body.push_back(static_cast<uint8_t>(start >> 8));
  }
  StoreData(body.data(), body.size(), &f);
  *file = std::move(f);
  return TrdosStatus::Ok;
}

// The name as Windows compares names, case ignored: ASCII and the Cyrillic
// letters (U+0430-U+045F as U+0410-U+040F; in UTF-8 D0 B0-BF, D1 80-9F)
// upper-cased.
std::string HostNames::UpperForWindows(const std::string& name) {
  // Both cases of these letters take two bytes in UTF-8, so the key can be changed in place.
  std::string key = name;
  for (size_t i = 0; i < key.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(key[i]);
    if (c >= 'a' && c <= 'z') {
      key[i] = static_cast<char>(c - 32);
    } else if (i + 1 < key.size() && (c == 0xD0 || c == 0xD1)) {
      const uint8_t next = static_cast<uint8_t>(key[i + 1]);
      if (c == 0xD0 && next >= 0xB0 && next <= 0xBF) {
        key[i + 1] = static_cast<char>(next - 0x20);  // а-п
      } else if (c == 0xD1 && next >= 0x80 && next <= 0x8F) {
        // This half of the alphabet changes its lead byte too: D1 80 becomes D0 A0.
        key[i] = static_cast<char>(0xD0);  // р-я
        key[i + 1] = static_cast<char>(next + 0x20);
      } else if (c == 0xD1 && next >= 0x90 && next <= 0x9F) {
        key[i] = static_cast<char>(0xD0);  // ѐ-џ
        key[i + 1] = static_cast<char>(next - 0x10);
      }
      ++i;
    }
  }
  return key;
}

// Names are distinct only within one HostNames, so files going into one directory must share it.
// After "GAME.$B", a file "game" of type B becomes "game~2.$B", because the comparison ignores
// case while the spelling is kept.
std::string HostNames::Make(const uint8_t* stem, size_t stem_size, const std::string& extension) {
  std::string base = stem_size == 0 ? "_" : SafeBytes(stem, stem_size);
  // The extension need not be looked at: it begins with a dot, and Windows takes "CON.tap" for the
  // device all the same.
  if (ReservedOnWindows(base)) base = "_" + base;
  for (unsigned n = 1;; ++n) {
    const std::string name = n == 1 ? base + extension : base + "~" + std::to_string(n) + extension;
    if (used_.insert(UpperForWindows(name)).second) return name;
  }
}

// Only the padding at the end goes; spaces inside stay. A name of eight spaces gives an empty
// stem, for which Make uses "_".
std::string StemOf(const CatalogueEntry& entry) {
  size_t n = 8;
  while (n > 0 && entry.Name[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(entry.Name), n);
}

std::string HostFileName(HostNames& names, const CatalogueEntry& entry, Container container,
                         bool partial) {
  const std::string part = partial ? ".partial" : "";
  const std::string stem = StemOf(entry);
  const auto* p = reinterpret_cast<const uint8_t*>(stem.data());
  // A name ending in a space or a dot loses it on Windows.
  const std::string type = entry.Type == ' ' || entry.Type == '.'
                               ? (entry.Type == ' ' ? "%20" : "%2E")
                               : SafeBytes(&entry.Type, 1);
  switch (container) {
    case Container::Hobeta:
      return names.Make(p, stem.size(), part + ".$" + type);
    case Container::Raw:
      return names.Make(p, stem.size(), part + "." + type);
    case Container::Tap:
      break;
  }
  // The type is inside the tape header and not in the name, so GAME of type B and GAME of type C
  // become "GAME.tap" and "GAME~2.tap".
  return names.Make(p, stem.size(), part + ".tap");
}

}  // namespace varnok
