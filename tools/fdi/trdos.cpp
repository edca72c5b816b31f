#include "tools/fdi/trdos.h"

#include <cstring>

#include "bytes/endian.h"
#include "tools/fdi/text.h"

namespace varnok::fdi {
namespace {

struct TypeRow {
  uint8_t Type;
  uint16_t Cylinders;
  uint16_t Sides;
};

constexpr TypeRow kDiskTypes[] = {{0x16, 80, 2}, {0x17, 40, 2}, {0x18, 80, 1}, {0x19, 40, 1}};

}  // namespace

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

void EncodeCatalogueEntry(const CatalogueEntry& e, uint8_t* p) {
  std::memcpy(p, e.Name, 8);
  p[8] = e.Type;
  StoreU16(p + 9, e.Start);
  StoreU16(p + 11, e.Length);
  p[13] = e.Sectors;
  p[14] = e.FirstSector;
  p[15] = e.FirstTrack;
}

std::string DisplayName(const CatalogueEntry& e) {
  size_t n = 8;
  while (n > 0 && e.Name[n - 1] == ' ') --n;
  return EscapeBytes(e.Name, n) + "." + EscapeBytes(&e.Type, 1);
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

bool ReadTrdos(const uint8_t* trd, size_t size, TrdosDisk* disk, std::string* why) {
  *disk = TrdosDisk();
  if (size < kSystemSectorOffset + kTrdosSectorSize) {
    *why = "too short for a TR-DOS catalogue and system sector";
    return false;
  }
  disk->System = DecodeSystemSector(trd + kSystemSectorOffset);
  if (disk->System.Id != kTrdosId) {
    *why = "no TR-DOS system sector (its id byte is " + Hex8(disk->System.Id) + ", not 0x10)";
    return false;
  }
  disk->TotalSectors = size / kTrdosSectorSize;
  disk->StoredSectors = disk->TotalSectors;
  for (size_t i = 0; i < kCatalogueEntries; ++i) {
    const uint8_t* p = trd + i * kCatalogueEntrySize;
    if (p[0] == 0) break;
    disk->Entries.push_back(DecodeCatalogueEntry(p));
  }
  return true;
}

std::vector<TrdosProblem> CheckTrdos(const TrdosDisk& disk) {
  std::vector<TrdosProblem> problems;
  const SystemSector& sys = disk.System;
  TrdosGeometry geometry;
  const bool known_type = GeometryOfType(sys.DiskType, &geometry);
  if (!known_type) {
    problems.push_back({true, "unknown disk type " + Hex8(sys.DiskType)});
  }
  const size_t disk_sectors =
      known_type ? size_t{geometry.Cylinders} * geometry.Sides * kTrdosSectorsPerTrack : 0;

  size_t deleted = 0;
  size_t end_of_files = kTrdosSectorsPerTrack;  // track 0 is the system track
  for (const CatalogueEntry& e : disk.Entries) {
    if (e.Deleted) ++deleted;
    const std::string name = DisplayName(e);
    if (e.FirstSector >= kTrdosSectorsPerTrack) {
      problems.push_back({true, "file " + name + ": first sector " + std::to_string(e.FirstSector) +
                                    " is not 0-15"});
      continue;
    }
    const size_t first = FirstLogicalSector(e);
    const size_t end = first + e.Sectors;
    const std::string place = "file " + name + " (track " + std::to_string(e.FirstTrack) +
                              " sector " + std::to_string(e.FirstSector) + ", " +
                              std::to_string(e.Sectors) + " sectors)";
    if (end > disk.TotalSectors) {
      problems.push_back({true, place + " lies beyond the end of the disk"});
    } else if (end > disk.StoredSectors) {
      // A short image stands for the whole disk, but not for data it cut off.
      problems.push_back({true, place + " is cut off: the image ends at track " +
                                    std::to_string(disk.StoredSectors / kTrdosSectorsPerTrack) +
                                    " sector " +
                                    std::to_string(disk.StoredSectors % kTrdosSectorsPerTrack)});
    }
    if (end > end_of_files) end_of_files = end;
  }

  if (sys.Files != disk.Entries.size()) {
    problems.push_back({false, "the system sector counts " + std::to_string(sys.Files) +
                                   " files, the catalogue holds " +
                                   std::to_string(disk.Entries.size())});
  }
  if (sys.DeletedFiles != deleted) {
    problems.push_back({false, "the system sector counts " + std::to_string(sys.DeletedFiles) +
                                   " deleted files, the catalogue holds " +
                                   std::to_string(deleted)});
  }
  const size_t first_free =
      size_t{sys.FirstFreeTrack} * kTrdosSectorsPerTrack + sys.FirstFreeSector;
  if (sys.FirstFreeSector >= kTrdosSectorsPerTrack || first_free != end_of_files) {
    problems.push_back(
        {false, "first free sector is track " + std::to_string(sys.FirstFreeTrack) + " sector " +
                    std::to_string(sys.FirstFreeSector) + ", the files end at track " +
                    std::to_string(end_of_files / kTrdosSectorsPerTrack) + " sector " +
                    std::to_string(end_of_files % kTrdosSectorsPerTrack)});
  }
  if (known_type) {
    const size_t free = disk_sectors > first_free ? disk_sectors - first_free : 0;
    if (sys.FreeSectors != free) {
      problems.push_back({false, "the system sector counts " + WithThousands(sys.FreeSectors) +
                                     " free sectors, the disk has " + WithThousands(free) +
                                     " after its first free sector"});
    }
  }
  return problems;
}

bool MakeLabel(const std::string& text, uint8_t (&label)[8], std::string* why) {
  if (text.size() > 8) {
    *why = "a disk label has at most 8 characters";
    return false;
  }
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) {
      *why = "a disk label is printable ASCII";
      return false;
    }
  }
  std::memset(label, ' ', 8);
  std::memcpy(label, text.data(), text.size());
  return true;
}

std::vector<uint8_t> FormatTrdos(TrdosGeometry geometry, const uint8_t (&label)[8]) {
  const size_t tracks = size_t{geometry.Cylinders} * geometry.Sides;
  std::vector<uint8_t> trd(tracks * kTrdosTrackSize, 0);
  SystemSector sys;
  sys.FirstFreeSector = 0;
  sys.FirstFreeTrack = 1;
  sys.DiskType = TypeOfGeometry(geometry);
  sys.FreeSectors = static_cast<uint16_t>((tracks - 1) * kTrdosSectorsPerTrack);
  std::memcpy(sys.Label, label, 8);
  EncodeSystemSector(sys, trd.data() + kSystemSectorOffset);
  return trd;
}

bool AddTrdosFile(std::vector<uint8_t>& trd, const CatalogueEntry& entry, const uint8_t* data,
                  std::string* why) {
  if (trd.size() < kSystemSectorOffset + kTrdosSectorSize) {
    *why = "the disk has no system sector";
    return false;
  }
  uint8_t* sys_bytes = trd.data() + kSystemSectorOffset;
  SystemSector sys = DecodeSystemSector(sys_bytes);
  if (sys.Files >= kCatalogueEntries) {
    *why = "the catalogue is full (128 files)";
    return false;
  }
  const size_t first = size_t{sys.FirstFreeTrack} * kTrdosSectorsPerTrack + sys.FirstFreeSector;
  const size_t total = trd.size() / kTrdosSectorSize;
  if (sys.FirstFreeSector >= kTrdosSectorsPerTrack || first > total ||
      entry.Sectors > total - first || entry.Sectors > sys.FreeSectors ||
      first + entry.Sectors > 255 * kTrdosSectorsPerTrack) {
    *why = "no room on the disk for " + DisplayName(entry) + " (" + std::to_string(entry.Sectors) +
           " sectors)";
    return false;
  }
  if (entry.Sectors != 0) {
    std::memcpy(trd.data() + first * kTrdosSectorSize, data, entry.Sectors * kTrdosSectorSize);
  }
  CatalogueEntry placed = entry;
  placed.FirstTrack = static_cast<uint8_t>(first / kTrdosSectorsPerTrack);
  placed.FirstSector = static_cast<uint8_t>(first % kTrdosSectorsPerTrack);
  EncodeCatalogueEntry(placed, trd.data() + sys.Files * kCatalogueEntrySize);

  const size_t next = first + entry.Sectors;
  sys.FirstFreeTrack = static_cast<uint8_t>(next / kTrdosSectorsPerTrack);
  sys.FirstFreeSector = static_cast<uint8_t>(next % kTrdosSectorsPerTrack);
  sys.Files = static_cast<uint8_t>(sys.Files + 1);
  sys.FreeSectors = static_cast<uint16_t>(sys.FreeSectors - entry.Sectors);
  sys_bytes[0xE1] = sys.FirstFreeSector;
  sys_bytes[0xE2] = sys.FirstFreeTrack;
  sys_bytes[0xE4] = sys.Files;
  StoreU16(sys_bytes + 0xE5, sys.FreeSectors);
  return true;
}

}  // namespace varnok::fdi
