// The one sector-level picture of a floppy disk that every image format reads
// into and writes from: tracks at physical places (cylinder, head), each with
// its encoding and data rate and holding sectors in the order the source
// gives them. A sector carries its ID field (C, H, R, N), which may name
// another place than its track, the marks its source records (the same
// whichever format read them), and its data: a view into the source's bytes
// or into memory the disk owns. Where a source keeps them, a sector also has
// further reads of its data and ranges that read differently each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace varnok {

// Marks a sector carries as its source states them.
enum SectorMark : uint8_t {
  kMarkCrcError = 1,    // the data field's CRC did not match when it was read
  kMarkDeleted = 2,     // deleted-data address mark
  kMarkNoData = 4,      // an ID field without a data field
  kMarkIdCrcError = 8,  // the ID field's CRC did not match
  kMarkNoId = 16,       // data found without an ID field before it; the ID is the source's guess
  kMarkWeak = 32,       // parts of the data read differently each time (the disk's Weak ranges)
};
constexpr uint8_t kAllMarks =
    kMarkCrcError | kMarkDeleted | kMarkNoData | kMarkIdCrcError | kMarkNoId | kMarkWeak;

// How a track's bits were recorded.
enum class TrackEncoding : uint8_t {
  Mfm,    // double density, the default of sources that do not say
  Fm,     // single density
  Mixed,  // FM and MFM fields on one track
};

struct Sector {
  uint8_t Cylinder = 0;  // the ID field: C, H, R, N
  uint8_t Head = 0;
  uint8_t Number = 0;
  uint8_t SizeCode = 0;
  uint8_t Marks = 0;              // SectorMark bits
  uint8_t SourceFlags = 0;        // the format's own flags byte, for reports only
  uint32_t Size = 0;              // bytes of data
  const uint8_t* Data = nullptr;  // Size bytes; null when the source holds none
};

// Sectors [First, First + Count) of Disk::Sectors lie on this track.
struct Track {
  uint16_t Cylinder = 0;
  uint16_t Head = 0;
  size_t First = 0;
  size_t Count = 0;
  TrackEncoding Encoding = TrackEncoding::Mfm;
  uint16_t DataRate = 0;  // kbit/s (250, 300, 500); 0 when the source does not say
};

// Bytes [Offset, Offset + Length) of a sector's data read differently each
// time (weak or fuzzy bits).
struct WeakRange {
  size_t Sector = 0;  // index in Disk::Sectors
  uint32_t Offset = 0;
  uint32_t Length = 0;
};

// Another read of a sector's data, of its Size bytes, that differs from the
// first (a source that read the sector more than once).
struct DataCopy {
  size_t Sector = 0;  // index in Disk::Sectors
  const uint8_t* Data = nullptr;
};

struct Disk {
  uint16_t Cylinders = 0;  // the geometry the source states
  uint16_t Heads = 0;
  bool WriteProtected = false;
  // The description text an image carries about the disk (an FDI's text, a
  // UDI's or Teledisk image's comment), its bytes as the image holds them
  // (without the closing zero); empty when it has none.
  std::vector<uint8_t> Description;
  std::vector<Track> Tracks;  // in the source's order
  std::vector<Sector> Sectors;
  std::vector<WeakRange> Weak;    // by sector, in the order of Sectors
  std::vector<DataCopy> Copies;   // by sector, in the order of Sectors
  // Blocks the disk owns, for data that is no view into the source.
  std::vector<std::unique_ptr<uint8_t[]>> Storage;
};

// Starts a track at the end of the disk; sectors added next lie on it.
Track& AddTrack(Disk& disk, uint16_t cylinder, uint16_t head);

// Adds a sector to the last track; false, adding nothing, when the disk has
// no track.
bool AddSector(Disk& disk, const Sector& sector);

// Marks bytes [offset, offset + length) of the last sector's data as weak
// (and the sector kMarkWeak); false, marking nothing, without a sector or
// for an empty range or one past its Size.
bool AddWeakRange(Disk& disk, uint32_t offset, uint32_t length);

// Adds another read of the last sector's data, Size bytes at data, which
// must live as long as the disk; false, adding nothing, without a sector
// with data or for null data.
bool AddDataCopy(Disk& disk, const uint8_t* data);

// A run of records of one sector.
template <typename T>
struct RecordRun {
  const T* First = nullptr;
  size_t Count = 0;
  const T* begin() const { return First; }
  const T* end() const { return First + Count; }
  bool empty() const { return Count == 0; }
};

// The weak ranges and further copies of sector index (of Disk::Sectors).
RecordRun<WeakRange> WeakRangesOf(const Disk& disk, size_t index);
RecordRun<DataCopy> CopiesOf(const Disk& disk, size_t index);

// What is wrong with a disk built by hand, or nothing (Ok).
enum class DiskCheck {
  Ok,
  TrackOutOfOrder,   // a track's sectors do not follow the previous track's
  SectorsUncovered,  // sectors lie on no track, or a track runs past the last sector
  OutOfOrder,        // weak ranges or copies not in sector order, or naming no sector
  OutOfData,         // a weak range past its sector's Size or of a sector not kMarkWeak, a null copy
};

// Checks the invariants the model's functions keep: tracks in a row over
// the sectors, weak ranges and copies in sector order and within the data.
DiskCheck CheckDisk(const Disk& disk);

const char* DiskCheckText(DiskCheck check);

// A zero-filled block of size bytes that lives as long as the disk.
uint8_t* OwnBlock(Disk& disk, size_t size);

// The first track at the place, or null.
const Track* FindTrack(const Disk& disk, uint16_t cylinder, uint16_t head);

// The first sector numbered number on the track at the place whose ID's
// CRC matches; else the first whose does not; else null.
const Sector* FindSector(const Disk& disk, uint16_t cylinder, uint16_t head, uint8_t number);

// The one table of sector sizes: 128 << N bytes for the size codes 0-7 of an
// ID field. Readers that take the codes their own way index it (controllers
// take the code modulo 4 or 8; the host has 4096 bytes for code 4).
inline constexpr uint32_t kSectorSizes[8] = {128, 256, 512, 1024, 2048, 4096, 8192, 16384};

// The table's size for a code; 0 above 7.
constexpr uint32_t StandardSectorSize(uint8_t size_code) {
  return size_code < 8 ? kSectorSizes[size_code] : 0;
}

// The size a WD1793 reads for a code: 128 << (N & 3).
constexpr uint32_t ControllerSectorSize(uint8_t size_code) { return kSectorSizes[size_code & 3]; }

}  // namespace varnok
