// UDI images: a 16-byte header ("UDI!", file size less 4, version,
// cylinders less 1, sides less 1, a flags byte, extended header length), the
// extended header, one record per track (cylinder by cylinder, side 0 then
// side 1), perhaps a comment, and a closing 32-bit checksum over everything
// before it, at the offset the header's size field gives.
//
// A track record is its type, a 16-bit length and the raw track bytes, then
// bitmaps of one bit per byte, low bit first, each (length + 7) / 8 bytes:
// the clock bitmap, set on the bytes written with a missing clock (the A1
// and C2 syncs of MFM, the mark bytes themselves in FM); for type 2 (mixed)
// a bitmap of the bytes recorded in FM; for types 0x80-0x82 (types 0-2 with
// weak bits) a last bitmap of the weak bytes. Type 0 is MFM, 1 FM. Record
// 0x83 follows a track and holds further reads of it: its 16-bit field
// gives a count in its low 3 bits and each read's length in the rest; bytes
// where a read differs from the track are weak. Record 0xF0 is a track
// packed with zlib: 2 bytes of the packed length less one, the inner type
// and the track length (3 bytes), then the zlib stream, which unpacks to
// the track bytes and the bitmaps of the inner type.
//
// The checksum is the format's own: CRC-32 (reflected polynomial 0xEDB88320,
// register preset to 0, result inverted) whose register shifts right keeping
// its top bit, as the first writer's signed arithmetic did. The reader also
// accepts files whose writer used the standard CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/track_tally.h"

namespace varnok {

enum class UdiReadStatus {
  Ok,
  NotUdi,            // shorter than 16 bytes or no "UDI!" signature
  Packed,            // "udi!": a packed image, for which no method is fixed
  BadSides,          // the sides field is above 1
  TruncatedHeader,   // the extended header runs past the end of the image
  TruncatedTrack,    // the image ends inside a track record
  UnknownTrackType,  // a track whose type is none of 0-2, 0x80-0x82 and 0xF0
  OutputTooLarge,    // cut data fields or unpacked tracks would need more memory than the limit
  BadPackedTrack,    // a 0xF0 track whose zlib stream does not unpack to its track
  StrayWeakRecord,   // a 0x83 record with no track before it
};

const char* UdiReadStatusText(UdiReadStatus status);

// Things a read noticed that do not stop it (bits of UdiReadReport::Warnings).
enum UdiWarning : uint32_t {
  kUdiFileCrc = 1,         // the closing checksum does not match
  kUdiNoCrc = 2,           // the image ends before the closing checksum
  kUdiStandardCrc = 4,     // the checksum is the standard CRC-32, not the format's own
  kUdiSizeField = 8,       // the header's file size lies before the tracks' end or past the file
  kUdiTrailingBytes = 16,  // bytes follow the checksum
  kUdiVersion = 32,        // a version other than 0 (1.0) and 1 (2)
  kUdiBadId = 64,          // an ID field whose CRC does not match (kept, marked)
};

const char* UdiWarningText(UdiWarning warning);

// The state of the closing checksum.
enum class UdiCrcState { Good, Standard, Bad, Missing };

// One track record and what its bytes hold: its decode's tally and how it
// is recorded.
struct UdiTrackReport : TrackTally {
  uint16_t Cylinder = 0;
  uint16_t Head = 0;
  uint8_t Type = 0;         // of the track's bytes: 0-2, 0x80-0x82 (inside a 0xF0 record)
  bool Packed = false;      // a 0xF0 record
  uint16_t Length = 0;      // raw bytes
  uint16_t FmBytes = 0;     // bytes recorded in FM
  uint16_t WeakBytes = 0;   // bytes the weak bitmap or further reads mark weak
  uint8_t Reads = 0;        // further reads in 0x83 records
  uint16_t WeakSectors = 0; // sectors whose data holds weak bytes (kMarkWeak, weak ranges)
};

struct UdiReadOptions {
  // Data field lengths as a WD1793 reads them, 128 << (N & 3); otherwise
  // 128 << N for N up to 7, and no data field for larger N.
  bool ControllerSizes = false;
  // Most bytes of copies for data fields cut by the track's end.
  size_t MaxOwnedBytes = size_t{32} << 20;
};

struct UdiReadReport {
  uint8_t Version = 0;
  uint16_t Cylinders = 0;  // as the header gives them
  uint16_t Sides = 0;
  uint8_t Flags = 0;       // header byte 11: 0, or 1 from a writer that adds a comment
  uint32_t SizeField = 0;
  uint32_t ExtendedLength = 0;
  // The bytes between the last track and the checksum, as they stand (a
  // writer's "Created by ...", CR LF and a zero byte).
  std::string Comment;
  uint32_t Warnings = 0;  // UdiWarning bits
  UdiCrcState Crc = UdiCrcState::Missing;
  uint32_t StoredCrc = 0;
  uint32_t ComputedCrc = 0;  // the format's own over the bytes before the checksum
  size_t Position = 0;       // just past the last record read
  std::vector<UdiTrackReport> Tracks;
};

// 0 for bytes that are no UDI image; otherwise how sure: 100 when the
// header's file size matches the image, 60 for a plausible header, 20 for
// the signature alone ("udi!" included).
int IdentifyUdi(const uint8_t* bytes, size_t size);

// The format's closing checksum of n bytes.
uint32_t UdiChecksum(const uint8_t* bytes, size_t n);

// The text of a comment for people: without its trailing zero bytes and
// line ends.
std::string UdiCommentText(const std::string& comment);

// Reads the image into the disk (which it clears first): one track per
// record with its encoding (MFM, FM or mixed), its sectors in track order,
// one for every ID address mark (MFM: a marked A1, then FE; FM: a marked
// FE) that the track's end does not cut, kMarkIdCrcError when its CRC does
// not match. The data field is the first data mark (F8-FB, F8
// and F9 deleted, marked as its encoding marks it) within 43 bytes after
// the ID in MFM, 30 in FM, before any other ID; its data is a view into the
// image (or an unpacked track), or a zero-padded copy when the track's end
// cuts it. Weak bytes within a sector's data are its weak ranges
// (kMarkWeak). The comment, without a closing zero byte, is the disk's
// Description. On failure the disk holds what was read before it.
UdiReadStatus ReadUdi(const uint8_t* image, size_t size, const UdiReadOptions& options, Disk* disk,
                      UdiReadReport* report = nullptr);

inline UdiReadStatus ReadUdi(const uint8_t* image, size_t size, Disk* disk,
                             UdiReadReport* report = nullptr) {
  return ReadUdi(image, size, UdiReadOptions(), disk, report);
}

enum class UdiWriteStatus {
  Ok,
  TooManyCylinders,  // a track beyond cylinder 255
  TooManyHeads,      // a track beyond head 1
  TrackTooLarge,     // a track's sectors need more than 65,535 bytes
};

const char* UdiWriteStatusText(UdiWriteStatus status);

struct UdiWriteOptions {
  // Bytes of a track: 6,250 for a double-density drive at 300 rpm.
  uint16_t TrackLength = 6250;
  // Written between the last track and the checksum, as it stands.
  std::string Comment;
};

struct UdiWriteReport {
  size_t LongTracks = 0;      // tracks longer than TrackLength, to hold their sectors
  size_t ResizedSectors = 0;  // sectors whose Size is not 128 << N: cut or padded with zeros
  size_t IdOnlySectors = 0;   // sectors of size code above 7, written without a data field
};

// Appends the disk as a UDI image of max(Cylinders, highest track + 1) x
// max(Heads, highest head + 1) tracks, each a standard MFM track: gap, index
// mark, then per sector sync, ID (C, H, R, N and its CRC), gap, sync, data
// mark (F8 when deleted), 128 << N bytes of data, its CRC (inverted for
// kMarkCrcError), gap. A sector with kMarkNoData or a size code above 7 gets
// no data field, and so reads back with kMarkNoData alone. Sectors keep the
// order of the disk's tracks at the place. Gaps shrink to fit TrackLength; a
// track is made longer only when its sectors need it. A place without a
// track is an unformatted track. On failure nothing is appended.
UdiWriteStatus WriteUdi(const Disk& disk, MemoryStream& output,
                        const UdiWriteOptions& options = UdiWriteOptions(),
                        UdiWriteReport* report = nullptr);

}  // namespace varnok
