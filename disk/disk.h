// The one sector-level picture of a floppy disk that every image format reads
// into and writes from: tracks at physical places (cylinder, head), each
// holding sectors in the order the source gives them. A sector carries its ID
// field (C, H, R, N), which may name another place than its track, the marks
// its source records, and its data: a view into the source's bytes or into
// memory the disk owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace varnok {

// Marks a sector carries as its source states them.
enum SectorMark : uint8_t {
  kMarkCrcError = 1,  // the data field's CRC did not match when it was read
  kMarkDeleted = 2,   // deleted-data address mark
  kMarkNoData = 4,    // an ID field without a data field
};

struct Sector {
  uint8_t Cylinder = 0;  // the ID field: C, H, R, N
  uint8_t Head = 0;
  uint8_t Number = 0;
  uint8_t SizeCode = 0;
  uint8_t Marks = 0;              // SectorMark bits
  uint8_t SourceFlags = 0;        // the format's own flags byte, where it has one
  uint32_t Size = 0;              // bytes of data
  const uint8_t* Data = nullptr;  // Size bytes; null when the source holds none
};

// Sectors [First, First + Count) of Disk::Sectors lie on this track.
struct Track {
  uint16_t Cylinder = 0;
  uint16_t Head = 0;
  size_t First = 0;
  size_t Count = 0;
};

struct Disk {
  uint16_t Cylinders = 0;  // the geometry the source states
  uint16_t Heads = 0;
  bool WriteProtected = false;
  // The description text an FDI image carries about the disk, its bytes as
  // the image holds them (without the closing zero); empty when it has none.
  std::vector<uint8_t> Description;
  std::vector<Track> Tracks;  // in the source's order
  std::vector<Sector> Sectors;
  // Blocks the disk owns, for data that is no view into the source.
  std::vector<std::unique_ptr<uint8_t[]>> Storage;
};

// Starts a track at the end of the disk; sectors added next lie on it.
Track& AddTrack(Disk& disk, uint16_t cylinder, uint16_t head);

// Adds a sector to the last track, which must exist.
void AddSector(Disk& disk, const Sector& sector);

// A zero-filled block of size bytes that lives as long as the disk.
uint8_t* OwnBlock(Disk& disk, size_t size);

// The first track at the place, or null.
const Track* FindTrack(const Disk& disk, uint16_t cylinder, uint16_t head);

// The first sector numbered number on the track at the place, or null.
const Sector* FindSector(const Disk& disk, uint16_t cylinder, uint16_t head, uint8_t number);

// 128 << code bytes for the size codes a sector's ID can carry (0-7 here;
// controllers take the code modulo 4 or 8); 0 above.
inline uint32_t StandardSectorSize(uint8_t size_code) {
  return size_code < 8 ? uint32_t{128} << size_code : 0;
}

}  // namespace varnok
