// TR-DOS disks: 16 sectors of 256 bytes on every track, addressed by logical
// track and sector (logical sector t * 16 + s). Logical track 0 holds the
// catalogue (sectors 0-7: 128 entries of 16 bytes) and the system sector
// (sector 8). The records here are the catalogue entry, the system sector
// and a file as the file containers (SCL archives; later Hobeta and TAP)
// carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok {

constexpr size_t kTrdosSectorSize = 256;
constexpr size_t kTrdosSectorsPerTrack = 16;
constexpr size_t kTrdosTrackSize = kTrdosSectorSize * kTrdosSectorsPerTrack;
constexpr size_t kTrdosSystemSector = 8;  // the logical sector of track 0
constexpr size_t kCatalogueEntries = 128;
constexpr size_t kCatalogueEntrySize = 16;
constexpr uint8_t kTrdosId = 0x10;
constexpr uint8_t kDeletedMark = 0x01;

// Why a TR-DOS operation failed.
enum class TrdosStatus {
  Ok,
  TooShort,           // the disk ends before its catalogue and system sector
  NoSystemSector,     // the system sector lacks the TR-DOS id
  CatalogueFull,      // 128 files
  DiskFull,           // no room for the file's sectors
  FileOutsideDisk,    // a catalogue entry names sectors the disk does not have
  LabelTooLong,       // more than 8 characters
  LabelNotPrintable,  // a character outside printable ASCII
  NoSuchFile,         // no catalogue entry of that name
  NameInUse,          // a file of that name and type is already on the disk
  BadName,            // a file name of more than 8 characters, or a type not 1 character
  DamagedCatalogue,   // counts that disagree, files past the end or overlapping
  DamagedContainer,   // a Hobeta or TAP file whose header, length or checksum is wrong
  FileTooLong,        // more than 255 sectors
};

const char* TrdosStatusText(TrdosStatus status);

struct TrdosGeometry {
  uint16_t Cylinders = 80;
  uint16_t Sides = 2;
};

// The geometry of a disk type byte 0x16-0x19; false for any other value.
bool GeometryOfType(uint8_t type, TrdosGeometry* geometry);

// The disk type byte of 40 or 80 cylinders and 1 or 2 sides, else 0.
uint8_t TypeOfGeometry(TrdosGeometry geometry);

// One catalogue entry, as its 16 bytes say.
struct CatalogueEntry {
  uint8_t Name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  uint8_t Type = 'C';
  uint16_t Start = 0;
  uint16_t Length = 0;
  uint8_t Sectors = 0;
  uint8_t FirstSector = 0;
  uint8_t FirstTrack = 0;
  bool Deleted = false;  // first name byte 0x01
};

CatalogueEntry DecodeCatalogueEntry(const uint8_t* p);
void EncodeCatalogueEntry(const CatalogueEntry& entry, uint8_t* p);

// "NAME.T": the name without its trailing spaces, a dot, the type, decoded
// from code page 866 (control bytes and the backslash escaped).
std::string DisplayName(const CatalogueEntry& entry);

// First logical sector of the entry's data (track * 16 + sector).
inline size_t FirstLogicalSector(const CatalogueEntry& e) {
  return size_t{e.FirstTrack} * kTrdosSectorsPerTrack + e.FirstSector;
}

struct SystemSector {
  uint8_t FirstFreeSector = 0;
  uint8_t FirstFreeTrack = 1;
  uint8_t DiskType = 0x16;
  uint8_t Files = 0;  // entries in use, deleted ones included
  uint16_t FreeSectors = 0;
  uint8_t Id = kTrdosId;
  uint8_t DeletedFiles = 0;
  uint8_t Label[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};

SystemSector DecodeSystemSector(const uint8_t* sector);
// Writes the fields into a 256-byte sector, the rest as TR-DOS formats it.
void EncodeSystemSector(const SystemSector& system, uint8_t* sector);

// The label (UTF-8) as 8 bytes of code page 866, padded with spaces:
// LabelTooLong past 8 characters, LabelNotPrintable for a control character
// or one that code page 866 has not (*why says which).
TrdosStatus MakeLabel(const std::string& text, uint8_t (&label)[8], std::string* why = nullptr);

// A file as the containers hold it: its catalogue entry (whose FirstTrack
// and FirstSector they do not keep) and Entry.Sectors * 256 bytes of data.
struct TrdosFile {
  CatalogueEntry Entry;
  const uint8_t* Data = nullptr;
};

}  // namespace varnok
