// Teledisk images (.td0), read only: a 12-byte header, then, packed as one
// stream when the signature is "td" (see td0_lzss.h), an optional comment
// block, one record per track with its sector records and their data, and an
// end record whose sector count is 255. Checksums are CRC-16 with the
// polynomial 0xA097 and preset 0; a mismatch is a warning, not a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk.h"

namespace varnok {

// Why a read failed.
enum class Td0ReadStatus {
  Ok,
  NotTd0,                 // no "TD" or "td" signature
  TruncatedHeader,        // the signature, but fewer than 12 bytes
  OldCompression,         // "td" from Teledisk before 2.0 that does not decode as 2.x packs
  DecodedTooLarge,        // the unpacked image or its sector data would pass the size limit
  TruncatedComment,       // the image ends inside the comment block
  TruncatedTrackHeader,   // the image ends inside a track record
  TruncatedSectorHeader,  // the image ends inside a sector record
  TruncatedSectorData,    // the image ends inside a sector's data block
  BadEncoding,            // a sector data encoding other than 0, 1 and 2
  BadSectorData,          // encoded data that does not fill its sector exactly
};

const char* Td0ReadStatusText(Td0ReadStatus status);

// Things a read noticed that do not stop it (bits of Td0ReadReport::Warnings).
enum Td0Warning : uint32_t {
  kTd0HeaderCrc = 1,       // the header's checksum does not match
  kTd0CommentCrc = 2,      // the comment block's checksum does not match
  kTd0TrackCrc = 4,        // a track record's checksum does not match
  kTd0SectorCrc = 8,       // a sector's data does not match its checksum
  kTd0NoEndRecord = 16,    // the image ends after a track without the end record
  kTd0TrailingBytes = 32,  // bytes follow the end record
  kTd0LongBlock = 64,      // a data block holds more bytes than its sector needed
};

// The text of one warning bit.
const char* Td0WarningText(Td0Warning warning);

// Sector flag bits as Teledisk records them (Sector::SourceFlags).
// The track holds the sector's ID more than once. Each occurrence is a
// record of its own, with its own header and data block, and is kept as a
// sector of its own on the track, not as another read of one sector; the
// bit is a note only (images with repeated IDs often lack it).
constexpr uint8_t kTd0FlagDuplicate = 0x01;
constexpr uint8_t kTd0FlagCrcError = 0x02;
constexpr uint8_t kTd0FlagDeleted = 0x04;
constexpr uint8_t kTd0FlagSkipped = 0x10;  // not read: unallocated in the DOS's map
constexpr uint8_t kTd0FlagNoData = 0x20;   // an ID field without a data field
constexpr uint8_t kTd0FlagNoId = 0x40;     // data found without an ID field

struct Td0Header {
  bool Packed = false;  // "td": advanced compression
  uint8_t Sequence = 0;
  uint8_t CheckSequence = 0;
  uint8_t Version = 0;   // high nibble major, low minor: 0x21 is 2.1
  uint8_t DataRate = 0;  // low bits 0: 250 kbps, 1: 300, 2: 500; bit 7: single density
  uint8_t DriveType = 0;
  uint8_t Stepping = 0;       // low bits 0: single, 1: double, 2: even-only; bit 7: comment
  uint8_t DosAllocation = 0;  // non-zero: unallocated sectors were skipped
  uint8_t Sides = 0;          // 1: one side; anything else two
  uint16_t Crc = 0;
};

// When the image was made, as the comment block gives it.
struct Td0Date {
  uint16_t Year = 0;  // e.g. 1998
  uint8_t Month = 0;  // 1-12
  uint8_t Day = 0;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Second = 0;
};

struct Td0TrackReport {
  uint8_t Cylinder = 0;
  uint8_t Head = 0;  // the record's byte: side in bit 0, bit 7 single density
  uint8_t SectorCount = 0;
  bool CrcOk = true;
  uint16_t BadSectorCrcs = 0;  // sectors whose data does not match its checksum
};

struct Td0ReadOptions {
  // Most bytes the packed stream may unpack to, and most bytes of sector
  // data in all; real images hold about 1 MiB.
  size_t MaxDecodedSize = size_t{32} << 20;
};

// What a read found besides the disk.
struct Td0ReadReport {
  Td0Header Header;
  uint32_t Warnings = 0;  // Td0Warning bits
  bool HasComment = false;
  Td0Date Date;
  std::string Comment;        // the comment's lines, each ended by '\n'
  size_t DecodedSize = 0;     // bytes after the header (unpacked for "td")
  size_t Position = 0;        // in those bytes: where the read stopped
  size_t SkippedSectors = 0;  // sectors whose data was not read (kTd0FlagSkipped)
  // Sectors whose size code has any of bits 3-7 set: the image holds no data
  // block for them, and they are kept as IDs without data (kMarkNoData).
  size_t OddSizeSectors = 0;
  size_t BadTrackCrcs = 0;
  size_t BadSectorCrcs = 0;
  size_t TrailingBytes = 0;
  std::vector<Td0TrackReport> Tracks;  // one per track record, in image order
};

// 0 for bytes that are no Teledisk image; otherwise how sure: 100 when the
// header's checksum matches, 60 when only its fields are plausible, 20 for
// the signature alone.
int IdentifyTd0(const uint8_t* bytes, size_t size);

// Reads the image into the disk (which it clears first): one track per track
// record at its cylinder and side, its encoding (FM where the header or the
// record says single density) and the header's data rate, each sector with
// its ID, size code, Teledisk flags (SourceFlags) and marks (CRC error,
// deleted, no data, no ID; the CRC error of a sector without a data field
// its ID's), and
// its data decoded into blocks the disk owns; sectors without data have
// Size bytes (0 for size codes 8 and up) and no Data. Cylinders and Heads cover every track and the
// header's side count. The comment, its lines joined by '\n', is the disk's
// Description. On failure the disk holds what was read before it.
Td0ReadStatus ReadTd0(const uint8_t* image, size_t size, const Td0ReadOptions& options, Disk* disk,
                      Td0ReadReport* report = nullptr);

inline Td0ReadStatus ReadTd0(const uint8_t* image, size_t size, Disk* disk,
                             Td0ReadReport* report = nullptr) {
  return ReadTd0(image, size, Td0ReadOptions(), disk, report);
}

}  // namespace varnok
