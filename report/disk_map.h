// The disk as a map: every track's sectors as cells, each saying what it
// holds (a TR-DOS file, free space, the system track, nothing readable) and
// how it is marked, for a picture of the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "formats/format.h"
#include "trdos/volume.h"

namespace varnok::report {

enum class CellUse : uint8_t {
  Data,        // a sector of a disk that is no TR-DOS disk, or off its volume
  File,        // a sector of a TR-DOS file (File names which)
  Free,        // on the volume, of no file
  System,      // TR-DOS's track 0: the catalogue and the system sector
  Unreadable,  // the image holds no data for it
};

const char* CellUseName(CellUse use);  // "data", "file", "free", "system", "unreadable"

struct MapCell {
  uint8_t Cylinder = 0, Head = 0, Number = 0, SizeCode = 0;  // the ID
  uint8_t Marks = 0;  // SectorMark bits, as the image's reader gave them
  CellUse Use = CellUse::Data;
  long File = -1;  // catalogue index for a File cell
};

struct MapTrack {
  uint16_t Cylinder = 0, Head = 0;
  std::vector<MapCell> Cells;  // in the track's order
};

// The map of the disk, in its tracks' order. With a catalogue, the volume's
// sectors are placed: a file owns its entry's run of logical sectors (a
// deleted file's too), track 0 is the system's, the rest is free.
std::vector<MapTrack> BuildDiskMap(const Disk& disk, const TrdosVolume* volume,
                                   const TrdosCatalogue* catalogue);

// The map as JSON: {"tracks":[{"cylinder":..,"head":..,"cells":[[C,H,R,N,marks,use,file],...]}]}
// with use as CellUseName gives it.
std::string DiskMapJson(const std::vector<MapTrack>& map);

}  // namespace varnok::report
