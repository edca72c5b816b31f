// What makes two images the same disk, at three levels: the same bytes; the
// same sectors (each formatted track's sectors with their IDs and data,
// whatever the container); the same TR-DOS files (names, types, starts and
// contents, in any order or place on the disk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "report/digest.h"
#include "trdos/volume.h"

namespace varnok::report {

enum class DupeLevel { Bytes, Sectors, Files };

const char* DupeLevelName(DupeLevel level);  // "bytes", "sectors", "files"

// The canonical form of a level, fed to a sink (a Hasher, or a byte list
// for the comparison that confirms a hash). Sectors: the tracks that hold
// any, by cylinder and head, each one's sectors in the order of their IDs
// and data (the IDs and lengths first, then the data). Files: the catalogue's undeleted files in the order of their
// name, type, start, length and contents (a BASIC program's contents take
// the autostart line stored after it). False when the disk has nothing of
// the level (no formatted track; not a TR-DOS disk as HoldsTrdos judges it,
// or no files).
class DupeSink {
 public:
  virtual ~DupeSink() = default;
  virtual void Add(const void* data, size_t size) = 0;
};
bool SectorForm(const Disk& disk, DupeSink& sink);
bool FileForm(const Disk& disk, DupeSink& sink);
// The same of a disk whose volume and catalogue are read already; holds is
// HoldsTrdos's judgement of them.
bool FileForm(const TrdosVolume& volume, const TrdosCatalogue& catalogue, bool holds,
              DupeSink& sink);

// An image's keys: a hash of each level's form.
struct DupeKeys {
  Hash128 Bytes;
  bool HasSectors = false;
  Hash128 Sectors;
  bool HasFiles = false;
  Hash128 Files;
};

// The keys of an image file's bytes; the disk is read in the format its
// content shows (an image no format reads has bytes only).
// scratch holds the disk while it is looked at (a worker's, reused).
DupeKeys KeysOf(const std::string& path, const uint8_t* data, size_t size, Disk* scratch);
// The same of bytes whose disk has been read already, as the format their
// content shows reads them (check's read of a good image is that read).
DupeKeys KeysOfDisk(const uint8_t* data, size_t size, const Disk& disk);
// And with the disk's volume and catalogue read too (holds: as FileForm).
DupeKeys KeysOfDisk(const uint8_t* data, size_t size, const Disk& disk, const TrdosVolume& volume,
                    const TrdosCatalogue& catalogue, bool holds);

// The level's form of the image, for comparing images whose hashes agree.
std::vector<uint8_t> FormOf(DupeLevel level, const std::string& path, const uint8_t* data,
                            size_t size);

// Groups of the same disk among images with their keys: for each level, the
// images whose forms are equal (the hash joins, the forms confirm; forms
// come from form(level, i)). A group of a level is kept only when the level
// below does not already hold all its images in one group.
struct DupeGroup {
  DupeLevel Level;
  std::vector<size_t> Images;  // indexes, ascending
};
std::vector<DupeGroup> GroupDuplicates(
    const std::vector<DupeKeys>& keys, const std::vector<bool>& usable,
    const std::function<std::vector<uint8_t>(DupeLevel, size_t)>& form);

// dupes' lines for a group: "N images with the same bytes:" and a line per
// image, or its JSON line; names[i] is image i's path.
std::string DupeGroupText(const DupeGroup& group, const std::vector<std::string>& names);
std::string DupeGroupJson(const DupeGroup& group, const std::vector<std::string>& names);

struct DupeTotals {
  uint64_t Images = 0, Bytes = 0, Unreadable = 0;
};

// dupes' closing line, and its JSON summary.
std::string DupesSummaryText(const DupeTotals& totals, const std::vector<DupeGroup>& groups);
std::string DupesSummaryJson(const DupeTotals& totals, const std::vector<DupeGroup>& groups);

}  // namespace varnok::report
