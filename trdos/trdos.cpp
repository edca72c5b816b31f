/*
 * Turns the raw bytes of TR-DOS records into structs and back: catalogue entries, the system
 * sector, disk type bytes and labels. The decoders take whatever the bytes say and refuse nothing,
 * so ids, counts and places are for the caller to check. No state is kept between calls, and the
 * caller supplies buffers of the full record size.
 */
#include "trdos/trdos.h"

#include <cstring>

#include "bytes/endian.h"
#include "bytes/text.h"
#include "trdos/cp866.h"

namespace varnok {
namespace {

struct TypeRow {
  uint8_t Type;
  uint16_t Cylinders;
  uint16_t Sides;
};

// Read in both directions, by GeometryOfType and TypeOfGeometry. No row has type 0, which leaves 0
// free to mean "no such type".
constexpr TypeRow kDiskTypes[] = {{0x16, 80, 2}, {0x17, 40, 2}, {0x18, 80, 1}, {0x19, 40, 1}};

}  // namespace

const char* TrdosStatusText(TrdosStatus status) {
  switch (status) {
    case TrdosStatus::Ok:
      return "ok";
    case TrdosStatus::TooShort:
      return "too short for a TR-DOS catalogue and system sector";
    case TrdosStatus::NoSystemSector:
      return "no TR-DOS system sector";
    case TrdosStatus::CatalogueFull:
      return "the catalogue is full (128 files)";
    case TrdosStatus::DiskFull:
      return "no room on the disk";
    case TrdosStatus::FileOutsideDisk:
      return "a file lies outside the image";
    case TrdosStatus::LabelTooLong:
      return "a disk label has at most 8 characters";
    case TrdosStatus::LabelNotPrintable:
      return "a disk label is printable text of code page 866";
    case TrdosStatus::NoSuchFile:
      return "no such file on the disk";
    case TrdosStatus::NameInUse:
      return "a file of that name is already on the disk";
    case TrdosStatus::BadName:
      return "a TR-DOS name has at most 8 characters and a type of one";
    case TrdosStatus::DamagedCatalogue:
      return "the TR-DOS catalogue is damaged";
    case TrdosStatus::DamagedContainer:
      return "the file is damaged";
    case TrdosStatus::FileTooLong:
      return "a TR-DOS file has at most 255 sectors";
  }
  return "unknown failure";
}

// On false *geometry keeps what the caller had in it.
bool GeometryOfType(uint8_t type, TrdosGeometry* geometry) {
  for (const TypeRow& row : kDiskTypes) {
    if (row.Type == type) {
      *geometry = TrdosGeometry{row.Cylinders, row.Sides};
      return true;
    }
  }
  return false;
}

uint8_t TypeOfGeometry(TrdosGeometry geometry) {
  for (const TypeRow& row : kDiskTypes) {
    if (row.Cylinders == geometry.Cylinders && row.Sides == geometry.Sides) return row.Type;
  }
  return 0;
}

// Reads 16 bytes at p. Deleted is derived from the first name byte, which also stays in Name.
CatalogueEntry DecodeCatalogueEntry(const uint8_t* p) {
  CatalogueEntry e;
  std::memcpy(e.Name, p, 8);
  e.Type = p[8];
  e.Start = LoadU16(p + 9);
  e.Length = LoadU16(p + 11);
  e.Sectors = p[13];
  e.FirstSector = p[14];
  e.FirstTrack = p[15];
  e.Deleted = p[0] == kDeletedMark;
  return e;
}

// Deleted itself is not written: an entry is marked on the disk by its first name byte, so setting
// the flag alone changes nothing here.
void EncodeCatalogueEntry(const CatalogueEntry& e, uint8_t* p) {
  std::memcpy(p, e.Name, 8);
  p[8] = e.Type;
  StoreU16(p + 9, e.Start);
  StoreU16(p + 11, e.Length);
  p[13] = e.Sectors;
  p[14] = e.FirstSector;
  p[15] = e.FirstTrack;
}

// A name stored as "boot" and four spaces with type B gives "boot.B"; spaces inside a name stay.
std::string DisplayName(const CatalogueEntry& e) {
  size_t n = 8;
  while (n > 0 && e.Name[n - 1] == ' ') --n;
  return ShowCp866(e.Name, n) + "." + ShowCp866(&e.Type, 1);
}

SystemSector DecodeSystemSector(const uint8_t* s) {
  SystemSector sys;
  sys.FirstFreeSector = s[0xE1];
  sys.FirstFreeTrack = s[0xE2];
  sys.DiskType = s[0xE3];
  sys.Files = s[0xE4];
  sys.FreeSectors = LoadU16(s + 0xE5);
  sys.Id = s[0xE7];
  sys.DeletedFiles = s[0xF4];
  std::memcpy(sys.Label, s + 0xF5, 8);
  return sys;
}

// Clears the whole sector first, so it suits a new disk; on a used one it would wipe bytes that
// SystemSector does not carry.
void EncodeSystemSector(const SystemSector& sys, uint8_t* s) {
  std::memset(s, 0, kTrdosSectorSize);
  s[0xE1] = sys.FirstFreeSector;
  s[0xE2] = sys.FirstFreeTrack;
  s[0xE3] = sys.DiskType;
  s[0xE4] = sys.Files;
  StoreU16(s + 0xE5, sys.FreeSectors);
  s[0xE7] = sys.Id;
  // TR-DOS fills the nine bytes before the deleted count with spaces.
  std::memset(s + 0xEA, ' ', 9);
  s[0xF4] = sys.DeletedFiles;
  std::memcpy(s + 0xF5, sys.Label, 8);
}

// The length is checked after encoding, so a Cyrillic letter of two UTF-8 bytes counts once. The
// label is written only on success.
TrdosStatus MakeLabel(const std::string& text, uint8_t (&label)[8], std::string* why) {
  std::string bytes;
  if (!EncodeCp866(text, &bytes, why)) return TrdosStatus::LabelNotPrintable;
  if (bytes.size() > 8) return TrdosStatus::LabelTooLong;
  for (const char c : bytes) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and Cyrillic
    // letters would be refused as control characters.
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
      if (why != nullptr) *why = "a control character is no part of a label";
      return TrdosStatus::LabelNotPrintable;
    }
  }
  std::memset(label, ' ', 8);
  std::memcpy(label, bytes.data(), bytes.size());
  return TrdosStatus::Ok;
}

}  // namespace varnok
