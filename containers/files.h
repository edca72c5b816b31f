// TR-DOS files outside the disk: their names (patterns, and names made safe
// for a host's file system), the bytes a program uses, and the containers
// that carry one: Hobeta (a 17-byte header with a checksum before the
// file's sectors), TAP (a header block and a data block per file, as the
// Spectrum's tape routines save them) and raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "trdos/trdos.h"

namespace varnok {

constexpr size_t kHobetaHeaderSize = 17;
constexpr size_t kMaxFileSectors = 255;
// A BASIC file's bytes after the program and its variables: 0x80, 0xAA and
// the autostart line, little-endian.
constexpr uint8_t kAutostartMark[2] = {0x80, 0xAA};
constexpr uint16_t kNoAutostart = 0x8000;  // a line number of 32768 or more: none

// A file with bytes of its own: Entry.Sectors * 256 bytes of data.
struct OwnedTrdosFile {
  CatalogueEntry Entry;
  std::vector<uint8_t> Data;
  TrdosFile View() const { return TrdosFile{Entry, Data.data()}; }
};

// The name and type of "NAME.T" (UTF-8, stored in code page 866), or of
// NAME alone with the type given apart (type empty: take it from NAME, after
// its last dot). BadName past 8 characters, without a type of one character,
// for a control character or one code page 866 has not (*why says which).
TrdosStatus ParseTrdosName(const std::string& name, const std::string& type,
                           CatalogueEntry* entry, std::string* why = nullptr);

// Whether the pattern (UTF-8; * any run of characters, ? any one) matches
// the entry: the name without trailing spaces, or it with a dot and the
// type, so that a name holding a dot matches with or without its type. A
// pattern code page 866 cannot hold matches nothing.
bool MatchesTrdosName(const std::string& pattern, const CatalogueEntry& entry);

// Whether the name picks the entry, the index-th of its catalogue: "#N" the
// catalogue's entry N (counted from 0), anything else as MatchesTrdosName.
bool SelectsTrdosFile(const std::string& name, const CatalogueEntry& entry, size_t index);

// Why the name can pick no file (it is no code page 866 text, or "#" with no
// number after it), or empty when it can.
std::string NameProblem(const std::string& name);

// The bytes a program uses of the file's data: for a BASIC file its program
// and variables (Start), else Length; never more than the data.
size_t UsedLength(const CatalogueEntry& entry, size_t stored);

// Whether the file's sectors hold more than its length says, beyond the
// last sector's slack (and, for BASIC, the autostart line stored after the
// variables): a whole sector or more that the length leaves out, as disk
// magazines keep files they load by sectors, or a loader with code behind it.
bool HoldsMoreThanLength(const CatalogueEntry& entry);

// The bytes raw and TAP carry of the file: every sector it occupies when it
// holds more than its length says, else UsedLength.
size_t CarriedLength(const CatalogueEntry& entry);

// The autostart line stored after a BASIC program's variables, or
// kNoAutostart when there is none.
uint16_t AutostartLine(const CatalogueEntry& entry, const uint8_t* data, size_t stored);

// Hobeta: the checksum of a 17-byte header as the format defines it (the
// sum over its first 15 bytes of 257 * byte + its index, 16 bits).
uint16_t HobetaChecksum(const uint8_t* header);
// Whether the bytes begin with a Hobeta header whose checksum is right.
bool IsHobeta(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteHobeta(const TrdosFile& file);
// The file of a Hobeta container: DamagedContainer, with the reason, for a
// wrong checksum, a file shorter than its length or longer than its
// sectors, or a length its sectors cannot hold.
TrdosStatus ReadHobeta(const uint8_t* data, size_t size, OwnedTrdosFile* file,
                       std::string* detail = nullptr);

// TAP: the file as a header block and a data block (flag 0x00 and 0xFF,
// each closed by the XOR of its bytes). BASIC carries its autostart line and
// program length, code its start; data (arrays) the array's name (the low
// byte of Start) in the high byte of the first parameter, as a number or
// character array by the name's bit 6; other types travel as code with the
// type letter after a dot in the tape name's last two bytes. The data block
// holds CarriedLength bytes: every sector of a file that holds more than its
// length says, so that ReadTap gives the same sectors back.
std::vector<uint8_t> WriteTap(const TrdosFile& file);
// Every header and data pair of a tape: DamagedContainer, with the reason,
// for a block cut short, a wrong checksum, a header without its data block
// or a data block without a header (unless headerless gives it a name);
// FileTooLong for one of more than 255 sectors.
// What ReadTap does with a data block that has no header before it.
struct TapHeaderless {
  // The name stem such a block is a code file under (start 0); empty: the
  // tape is refused, as damaged.
  std::string Stem;
  std::vector<size_t>* Indexes = nullptr;  // where such files are among the files
};
TrdosStatus ReadTap(const uint8_t* data, size_t size, std::vector<OwnedTrdosFile>* files,
                    std::string* detail = nullptr, const TapHeaderless* headerless = nullptr);

// Raw: the bytes the program uses, or every sector (CarriedLength).
std::vector<uint8_t> WriteRaw(const TrdosFile& file);
// A file of raw bytes under a name and type. start is the load address of
// code, the autostart line of a BASIC program (kNoAutostart: none).
TrdosStatus MakeRawFile(const uint8_t* data, size_t size, const CatalogueEntry& name,
                        uint16_t start, OwnedTrdosFile* file, std::string* detail = nullptr);

// Names for files on a host's file system that both POSIX and Windows take:
// code page 866's letters as their Unicode (UTF-8), other bytes than
// printable ASCII and the characters / \ : * ? " < > | % as %XX, Windows'
// reserved device names (CON, NUL, COM1, ...) with a leading underscore, and
// a name already given (case ignored, Cyrillic too) numbered "name~2.ext".
class HostNames {
 public:
  // The name of the file "stem" with the extension (".$B", ".tap", or "").
  std::string Make(const uint8_t* stem, size_t stem_size, const std::string& extension);

 private:
  static std::string UpperForWindows(const std::string& name);

  std::set<std::string> used_;  // upper-cased
};

// The stem of an entry's host name: its name without trailing spaces.
std::string StemOf(const CatalogueEntry& entry);

// The host file name of an entry in each container: "NAME.$T", "NAME.T",
// "NAME.tap"; "NAME.partial.$T" and so on for the part of a file.
enum class Container { Hobeta, Raw, Tap };
std::string HostFileName(HostNames& names, const CatalogueEntry& entry, Container container,
                         bool partial = false);

}  // namespace varnok
