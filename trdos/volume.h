// A TR-DOS volume over a disk: logical track t is the disk's track at
// cylinder t / Sides, head t % Sides, and its logical sector s is the
// 256-byte sector numbered s + 1 on that track, whatever the sector's ID
// says of its cylinder and head. On it: the catalogue, its check, reading a
// file, and making a blank disk and adding files to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "trdos/trdos.h"

namespace varnok {

struct TrdosVolume {
  const Disk* Source = nullptr;
  // Sides as the system sector's disk type gives them, else as many as the
  // disk's sectors use; Cylinders as many as the type has, or more where
  // sectors lie further.
  TrdosGeometry Geometry;
  size_t Sectors = 0;        // logical sectors: Cylinders * Sides * 16
  size_t StoredSectors = 0;  // up to the last that holds data; past it the source holds none
  // Per logical sector: the sector, or null where the disk has none there.
  std::vector<const Sector*> Index;
  // What a copy of the logical sectors does not keep of the disk: sectors
  // of other sizes, numbers or heads, duplicates (the later one is taken),
  // missing sectors (zeros), IDs naming another cylinder. One sentence each.
  std::vector<std::string> Losses;
};

// Indexes the disk's sectors as TR-DOS addresses them. The disk must outlive
// the volume.
void OpenTrdos(const Disk& disk, TrdosVolume* volume);

// The 256 bytes of a logical sector, or null where the disk has no sector or
// no data there: such a sector reads as zeros.
const uint8_t* LogicalSector(const TrdosVolume& volume, size_t logical);

// Copies count logical sectors from first on to out (count * 256 bytes),
// zeros where LogicalSector gives none. The range must lie on the volume.
void CopyLogicalSectors(const TrdosVolume& volume, size_t first, size_t count, uint8_t* out);

constexpr size_t kCatalogueSectors = kCatalogueEntries * kCatalogueEntrySize / kTrdosSectorSize;

struct TrdosCatalogue {
  SystemSector System;
  // Up to the end mark (an entry whose first byte is 0) in the catalogue
  // sectors that can be read, deleted ones included.
  std::vector<CatalogueEntry> Entries;
  // Catalogue sectors (0-7 of track 0) before the end mark that the disk
  // lacks or holds no data for, in order; the entries of the others are
  // read past them.
  std::vector<size_t> UnreadableSectors;
  // Catalogue sectors read, and the system sector (8), whose data the image
  // marks with a CRC error: a drive reports them as errors, and what they
  // hold is taken as the image holds it.
  std::vector<size_t> CrcErrorSectors;
  size_t TotalSectors = 0;   // logical sectors of the disk
  size_t StoredSectors = 0;  // of those, the ones the image holds
  // The disk type the disk's geometry shows, when the image holds every
  // sector of a geometry that has one; else 0.
  uint8_t ShownType = 0;
};

// Reads the catalogue and the system sector: TooShort when the disk ends
// before the system sector or the image holds no data for it,
// NoSystemSector when it lacks the TR-DOS id (a sector the disk lacks reads
// as zeros; the catalogue is still read, so that CatalogueProvesTrdos can
// judge it). The detail, where given, gets the sentence for people.
TrdosStatus ReadCatalogue(const TrdosVolume& volume, TrdosCatalogue* catalogue,
                          std::string* detail = nullptr);

struct TrdosProblem {
  // Damage the editors cannot work around (files overlapping, past the end
  // or outside the disk, a catalogue sector that cannot be read); otherwise
  // a counter of the system sector that the catalogue proves stale, or
  // (Counter false) a catalogue sector read with a CRC error.
  bool Fatal = false;
  bool Counter = true;
  std::string Text;
};

// What is wrong with a catalogue and system sector that ReadCatalogue read:
// the damage first, then the stale counters. A counter is called stale only
// where the catalogue proves it: the file counts when every catalogue sector
// could be read, the first free and free sectors when, besides, every file
// lies on the disk.
std::vector<TrdosProblem> CheckCatalogue(const TrdosCatalogue& catalogue);

// "the TR-DOS catalogue is damaged: " and the first damage CheckCatalogue
// finds, or "" when it finds none: the one sentence of check and the editors.
std::string CatalogueDamage(const TrdosCatalogue& catalogue);

// The system sector with what the catalogue proves in place of its
// counters: the files and deleted files counted, the first free sector
// after the last file's end (at least track 1 sector 0), the free sectors
// from there to the end of the disk type, the TR-DOS id, and the disk type
// the geometry shows where the system sector's is another or unknown. The
// label and every other byte as they are.
SystemSector ProvenSystemSector(const TrdosCatalogue& catalogue);

// Whether a system sector without the TR-DOS id is one all the same: it
// names a known disk type, and its file count and first free sector agree
// with the catalogue before it. A disk of other data almost never does.
bool CatalogueProvesTrdos(const TrdosCatalogue& catalogue);

// Whether ReadCatalogue's answer and what it read show a TR-DOS disk: the id
// in the system sector, or a system sector without it that the catalogue
// proves. What every command and report takes for "a TR-DOS disk".
bool HoldsTrdos(TrdosStatus read, const TrdosCatalogue& catalogue);

// How many of the entry's sectors, from its first on, the image holds data
// for: what of the file there is before the first sector it lacks (0 for an
// entry off the disk). A read of the file gives zeros past them, which are
// no part of it.
size_t HeldFileSectors(const TrdosVolume& volume, const CatalogueEntry& entry);

// Of a TR-DOS disk's files, those on sectors the disk has but holds no data
// for (a short image's end cuts them off), which a copy of the disk would
// fill with zeros: one sentence for the first ("file NAME (...) is not all
// in the image: ..."), with how many more there are; empty when there are
// none or the disk holds no TR-DOS catalogue.
std::string FilesCutOffByTheImage(const Disk& disk);

// Copies the entry's Sectors * 256 bytes of data to out; FileOutsideDisk
// (and nothing copied) when they do not lie on the volume.
TrdosStatus ReadTrdosFile(const TrdosVolume& volume, const CatalogueEntry& entry, uint8_t* out,
                          std::string* detail = nullptr);

// A blank formatted disk of the geometry: every track's sectors 1-16 with
// IDs naming their own track, all zeros but the system sector.
void FormatTrdos(TrdosGeometry geometry, const uint8_t (&label)[8], Disk* disk);

// Stores the file at the first free sector of a disk as FormatTrdos makes
// it (or as TR-DOS keeps it): its catalogue entry, the system sector's
// counts, and its sectors, which then point into file.Data: that must
// outlive the disk. CatalogueFull or DiskFull, with the disk unchanged,
// when it has no room.
TrdosStatus AddTrdosFile(Disk& disk, const TrdosFile& file, std::string* detail = nullptr);

}  // namespace varnok

namespace varnok {

// Editing a disk as TR-DOS does, through the sectors' data: each change
// puts new blocks owned by the disk in place of the logical sectors it
// writes, so everything else the disk holds (other sectors, IDs, marks,
// tracks) stays as it was. Each first checks the catalogue as
// CheckEditable does and leaves the disk unchanged on any failure.

// Reads the catalogue for an edit: DamagedCatalogue, with the first damage
// CheckCatalogue finds ("the TR-DOS catalogue is damaged: ..."); stale
// counters are no obstacle, since every edit writes the system sector with
// the counters the catalogue proves.
TrdosStatus CheckEditable(const TrdosVolume& volume, TrdosCatalogue* catalogue,
                          std::string* detail = nullptr);

// The index of the file in use (not deleted) of the same name and type, or
// SIZE_MAX.
size_t FindTrdosFile(const TrdosCatalogue& catalogue, const CatalogueEntry& name);

// Deletes the entry at the index: marked deleted (its first byte 0x01) and
// counted, or, when it is the last entry, removed and its sectors freed.
// NoSuchFile for an index past the entries or of a deleted one.
TrdosStatus DeleteTrdosFile(Disk& disk, size_t index, std::string* detail = nullptr);

// Gives the entry at the index the name and type of name. NameInUse when
// another file in use has them.
TrdosStatus RenameTrdosFile(Disk& disk, size_t index, const CatalogueEntry& name,
                            std::string* detail = nullptr);

// Writes the disk label.
TrdosStatus LabelTrdos(Disk& disk, const uint8_t (&label)[8], std::string* detail = nullptr);

// TR-DOS's MOVE: the deleted entries removed, the files in use stored one
// after another from track 1 sector 0 in catalogue order, the catalogue and
// system sector rewritten; the free sectors one run after the last file,
// zeros where files were.
TrdosStatus CompactTrdos(Disk& disk, std::string* detail = nullptr);

// Rewrites in the system sector what the catalogue proves
// (ProvenSystemSector): free sectors, first free track and sector, file and
// deleted-file counts, the TR-DOS id, the disk type the geometry shows; one
// line per field changed ("free sectors: 0 -> 2,390") goes to changes, none
// when all agree. Nothing else changes. DamagedCatalogue (and the disk
// unchanged) for damage beyond the counters, as CheckEditable finds it.
TrdosStatus RepairTrdos(Disk& disk, std::vector<std::string>* changes,
                        std::string* detail = nullptr);

// How a disk stands as TR-DOS, for a check in any container.
struct TrdosVerdict {
  bool Trdos = false;  // it holds a TR-DOS catalogue (the id, or one the catalogue proves)
  std::string Damage;  // CatalogueDamage: the disk is bad as TR-DOS
  std::vector<std::string> Stale;  // counters the catalogue proves wrong
  std::vector<std::string> Doubts;  // catalogue sectors read with a CRC error
};
TrdosVerdict JudgeTrdos(const Disk& disk);

}  // namespace varnok
