// FDI images: a 14-byte header, an optional extra header, one track header
// per cylinder and head (cylinder by cylinder, heads ascending), each with
// its sector headers, an optional description text, and the sector data
// that the headers point at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/fdi_format.h"

namespace varnok {

// Why a read failed.
enum class FdiReadStatus {
  Ok,
  NotFdi,                 // shorter than 4 bytes or no "FDI" signature
  TruncatedHeader,        // fewer than 14 bytes
  TooManyTracks,          // more cylinders or heads than the reader may place
  TruncatedTrackHeader,
  ReservedNotZero,
  TruncatedSectorHeader,
  DataOutOfBounds,        // sector data not wholly inside the image
  OutputTooLarge,         // the result would not fit in memory or a 32-bit size
};

const char* FdiReadStatusText(FdiReadStatus status);

struct FdiSignature {
  bool IsFdi = false;
  bool WriteProtected = false;
};

// Tests the first four bytes and leaves the input at position 4.
FdiSignature CheckFdiSignature(ByteView& input);

struct FdiReadOptions {
  // Bytes of data for each size code; a sector whose code is at or past
  // SizeCount has no size and is left out.
  const uint32_t* Sizes = kSectorSizes;
  size_t SizeCount = sizeof kSectorSizes / sizeof kSectorSizes[0];
  // Most cylinders and heads the header may give (more: TooManyTracks).
  uint32_t MaxCylinders = 65535;
  uint32_t MaxHeads = 65535;
  // Read on past the first problem as far as the headers go: sectors whose
  // data lies outside the image and sectors of no size are kept without
  // data, a reserved field is noted; the status still names the first
  // problem. Otherwise the read stops there.
  bool KeepGoing = false;
  // Fill the per-track and per-sector lists of the report.
  bool Layout = false;
};

// What a read found besides the disk.
struct FdiReadReport {
  FdiHeader Header{};
  size_t Position = 0;            // just past the last header read
  size_t SkippedSectors = 0;      // sectors of no size left out (or kept without data)
  uint64_t DataEnd = 0;           // end of the furthest sector data inside the image
  const uint8_t* Text = nullptr;  // the description, without its zero
  size_t TextLength = 0;
  bool TextTerminated = false;
  // The sector header whose data lies outside the image, and its track.
  const uint8_t* FailedSector = nullptr;
  uint16_t FailedCylinder = 0;
  uint16_t FailedHead = 0;
  // With FdiReadOptions::Layout: per track read and per sector of the disk.
  std::vector<uint32_t> TrackOffsets;
  std::vector<uint16_t> TrackReserved;
  std::vector<uint64_t> DataPositions;  // file offset of each sector's data
};

// Reads the image into the disk (which it clears first). The t-th track
// header is cylinder t / Heads, head t % Heads; each sector keeps its
// header's C, H, R, N and flags, its data a view into the image. On failure
// the disk holds what was read before it.
FdiReadStatus ReadFdi(const uint8_t* image, size_t size, const FdiReadOptions& options,
                      Disk* disk, FdiReadReport* report = nullptr);

// Why a disk cannot be written as FDI.
enum class FdiWriteStatus {
  Ok,
  TooManySectors,   // a track with more than 255 sectors
  TrackTooLarge,    // a SectorOffset above 65,535
  HeadersTooLarge,  // a DataOffset above 65,535
  TooLarge,         // more tracks or data than FDI's fields can hold
};

const char* FdiWriteStatusText(FdiWriteStatus status);

// The flags byte for a sector: the "CRC good" bit of its size code unless it
// has a CRC error, and the deleted and no-data marks.
inline uint8_t FdiFlagsFor(const Sector& sector) {
  uint8_t flags = 0;
  if ((sector.Marks & kMarkCrcError) == 0) {
    flags = static_cast<uint8_t>(FdiCrcGoodBit(sector.SizeCode));
  }
  if ((sector.Marks & kMarkDeleted) != 0) flags |= kFdiFlagDeleted;
  if ((sector.Marks & kMarkNoData) != 0) flags |= kFdiFlagNoData;
  return flags;
}

// The marks a flags byte gives a sector of the size code: a CRC error when
// neither the "CRC good" bit of its size nor that of its code's two low bits
// is set (readers test one or the other), deleted and no-data from bits 7
// and 6.
uint8_t FdiMarksOf(uint8_t flags, uint8_t size_code);

// Where an FDI image of the disk puts things: its geometry, the sizes of
// its headers and data, and the disk's tracks in file order.
struct FdiLayout {
  uint32_t Cylinders = 0;
  uint32_t Heads = 0;
  // The file header, every track and sector header and the description
  // text after them (with its closing zero), up to the data.
  uint64_t HeaderSize = 0;
  size_t TextSize = 0;  // of those, the text's; 0 without one, or when it would not fit
  uint64_t DataSize = 0;
  std::vector<size_t> Order;  // indexes into disk.Tracks
};

// Lays the disk out and encodes every header into headers (HeaderSize
// bytes), checking each limit of the format; the data then follows, the
// sectors of Order's tracks one after another. On failure headers holds
// part of them.
FdiWriteStatus LayOutFdi(const Disk& disk, FdiLayout* layout);
FdiWriteStatus EncodeFdiHeaders(const Disk& disk, const FdiLayout& layout, uint8_t* headers);

// Appends the disk as an FDI image, cylinder by cylinder, of disk.Cylinders
// x disk.Heads tracks or more where a track lies beyond them: each track
// holds the sectors of the disk's tracks at its place in their order, with
// their IDs and Size bytes of data (zeros where a sector has none); the
// disk's description text between the headers and the data, unless the
// data offset would not hold it; no extra header. On failure nothing is
// appended.
FdiWriteStatus WriteFdi(const Disk& disk, MemoryStream& output);

// Puts the text (n bytes, without a closing zero) into an FDI image written
// without one, between its headers and its data. False, with the image as
// it was, when the image has a text or an extra header already, or when its
// data offset would not hold the text.
bool InsertFdiText(const uint8_t* text, size_t n, MemoryStream& fdi);

}  // namespace varnok
