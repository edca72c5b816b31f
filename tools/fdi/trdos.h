// TR-DOS disks in TRD layout: logical track t, sector s (0-15) at byte
// (t * 16 + s) * 256. Track 0 holds the catalogue (sectors 0-7) and the system
// sector (sector 8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok::fdi {

constexpr size_t kTrdosSectorSize = 256;
constexpr size_t kTrdosSectorsPerTrack = 16;
constexpr size_t kTrdosTrackSize = kTrdosSectorSize * kTrdosSectorsPerTrack;
constexpr size_t kSystemSectorOffset = 8 * kTrdosSectorSize;
constexpr size_t kCatalogueEntries = 128;
constexpr size_t kCatalogueEntrySize = 16;
constexpr uint8_t kTrdosId = 0x10;
constexpr uint8_t kDeletedMark = 0x01;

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

// "NAME.T": the name without its trailing spaces, a dot, the type; bytes
// outside printable ASCII escaped.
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

struct TrdosDisk {
  SystemSector System;
  std::vector<CatalogueEntry> Entries;  // up to the end mark, deleted ones included
  size_t TotalSectors = 0;              // logical sectors of the disk
  size_t StoredSectors = 0;             // of those, the ones the image file holds
};

// Reads the catalogue and the system sector; the disk is the image's sectors
// (both counts). False, with the reason, when the image is too short for
// them or the system sector lacks the TR-DOS id.
bool ReadTrdos(const uint8_t* trd, size_t size, TrdosDisk* disk, std::string* why);

struct TrdosProblem {
  bool Fatal = false;  // the disk cannot be read as it says; otherwise a mismatch of counters
  std::string Text;
};

// What is wrong with the catalogue and system sector of a disk read by ReadTrdos.
std::vector<TrdosProblem> CheckTrdos(const TrdosDisk& disk);

// The label as 8 bytes, padded with spaces; false when longer than 8
// characters or not printable ASCII.
bool MakeLabel(const std::string& text, uint8_t (&label)[8], std::string* why);

// A blank formatted disk in TRD layout: all zeros but the system sector.
std::vector<uint8_t> FormatTrdos(TrdosGeometry geometry, const uint8_t (&label)[8]);

// Stores a file at the first free sector of a disk made by FormatTrdos (or
// kept as TR-DOS keeps it): its data (entry.Sectors * 256 bytes), its
// catalogue entry and the updated system sector. False with the reason when
// the catalogue or the disk is full.
bool AddTrdosFile(std::vector<uint8_t>& trd, const CatalogueEntry& entry, const uint8_t* data,
                  std::string* why);

}  // namespace varnok::fdi
