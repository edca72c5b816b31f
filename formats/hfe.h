// HFE images, the bit-cell tracks that USB floppy emulators put on a real
// machine's drive cable. Revision 1 ("HXCPICFE"): a 512-byte header (below),
// a track list at a 512-byte block the header names, of one entry per
// cylinder (its first block, and its length in bytes for both sides), and
// the cylinders' cell streams in 512-byte blocks, the first 256 bytes of
// each block side 0 and the next 256 side 1, each byte's cells sent least
// significant bit first. Revision 3 ("HXCHFEV3") is laid out alike, its
// streams holding opcodes too (0xF0-0xF4 as the bits are sent): no
// operation, the index, a new bit rate, bits to skip, a random (weak) byte.
// Little-endian fields; the header's unused bytes are 0xFF.
//
// Header: signature (8), revision (0), cylinders, sides, track encoding
// (0 IBM MFM, 1 Amiga MFM, 2 IBM FM, 3 emulator FM), bit rate in kbit/s
// (2), RPM (2), interface mode (7: a generic Shugart drive, as the Beta
// Disk interface has), a spare byte, the track list's block (2), write
// allowed (0xFF) or not (0), single (0xFF) or double step, and two pairs of
// another encoding for track 0 (0x00: use it; 0xFF: none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/track_tally.h"

namespace varnok {

constexpr size_t kHfeBlock = 512;
constexpr size_t kHfeHalfBlock = 256;

struct HfeHeader {
  bool Version3 = false;  // "HXCHFEV3"
  uint8_t Revision = 0;
  uint8_t Cylinders = 0;
  uint8_t Sides = 0;
  uint8_t Encoding = 0;
  uint16_t BitRate = 0;  // kbit/s
  uint16_t Rpm = 0;
  uint8_t InterfaceMode = 0;
  uint16_t TrackListBlock = 0;
  uint8_t WriteAllowed = 0;
  uint8_t SingleStep = 0;
  uint8_t Track0Side0AltEncoding = 0;
  uint8_t Track0Side0Encoding = 0;
  uint8_t Track0Side1AltEncoding = 0;
  uint8_t Track0Side1Encoding = 0;
};

constexpr uint8_t kHfeIsoIbmMfm = 0;
constexpr uint8_t kHfeAmigaMfm = 1;
constexpr uint8_t kHfeIsoIbmFm = 2;
constexpr uint8_t kHfeEmuFm = 3;
constexpr uint8_t kHfeGenericShugart = 7;

// One entry of the track list.
struct HfeTrackEntry {
  uint16_t Block = 0;   // the first 512-byte block of the cylinder's streams
  uint16_t Length = 0;  // bytes of both sides together
};

// Decodes the 512-byte header; false for bytes without either signature or
// shorter than a block.
bool DecodeHfeHeader(const uint8_t* image, size_t size, HfeHeader* header);

// The cell bytes of one side of a cylinder: entry.Length / 2 bytes taken from
// its half of each block, as they stand (least significant bit first).
// False when the blocks run past the image.
bool HfeSideBytes(const uint8_t* image, size_t size, const HfeTrackEntry& entry, unsigned side,
                  std::vector<uint8_t>* out);

// Lays out two sides of length bytes each into blocks (ceil(2 * length /
// 512) of them, appended to out): side 0's bytes in the first half of each
// block, side 1's in the second, the halves past a side's end filled with
// its last two bytes over and over (a gap byte's cells, so that an
// emulator that reads on finds more gap).
void InterleaveHfeSides(const uint8_t* side0, const uint8_t* side1, size_t length,
                        std::vector<uint8_t>* out);

enum class HfeReadStatus {
  Ok,
  NotHfe,            // no "HXCPICFE" or "HXCHFEV3" signature
  TruncatedHeader,   // the signature, but less than the 512-byte header
  BadGeometry,       // no cylinders, or sides other than 1 and 2
  TruncatedList,     // the track list runs past the end of the image
  TruncatedTrack,    // a cylinder's blocks run past the end of the image
  OutputTooLarge,    // the sectors' data would pass the limit
};

const char* HfeReadStatusText(HfeReadStatus status);

// What one side of a cylinder holds: its decode's tally, its cells.
struct HfeTrackReport : TrackTally {
  uint16_t Cylinder = 0;
  uint16_t Head = 0;
  TrackEncoding Encoding = TrackEncoding::Mfm;
  size_t Cells = 0;      // bit cells of the side's stream
  // FM whose cells are each two of the stream's (an FM disk kept at the
  // drive's 250 kbit/s, as is usual), not one.
  bool HalfRate = false;
  uint16_t RandomBytes = 0;  // revision 3: random (weak) bytes in the stream
  uint16_t WeakSectors = 0;  // sectors whose data they fall in (kMarkWeak, weak ranges)
  // kbit/s most of its cells are sent at (the track's DataRate), and the
  // lowest and highest: the header's, unless revision 3's opcodes set others.
  uint16_t DataRate = 0;
  uint16_t LowRate = 0;
  uint16_t HighRate = 0;
  // Revision 3: the cell of the stream its first index opcode stands
  // before, from which the track is read; SIZE_MAX without one.
  size_t IndexAt = SIZE_MAX;
};

struct HfeReadOptions {
  // Most bytes of sector data in all; a real disk holds about 1 MiB.
  size_t MaxOwnedBytes = size_t{32} << 20;
};

struct HfeReadReport {
  HfeHeader Header;
  std::vector<HfeTrackReport> Tracks;
};

// 0 for bytes that are no HFE image; otherwise how sure: 100 for a header
// whose geometry is plausible and whose track list lies in the image, 60
// for the signature and a header, 20 for a signature alone.
int IdentifyHfe(const uint8_t* bytes, size_t size);

// Reads the image into the disk (which it clears first): one track per
// cylinder and side, in file order, decoded from its cells as the header's
// encoding says (FM for the IBM and emulator FM encodings, else MFM; track
// 0 as its own encoding when the header gives one), its sectors found by
// their address marks with their CRCs (an ID whose CRC does not match kept
// with kMarkIdCrcError); the data copied into blocks the disk owns. Revision 3's opcodes
// are taken out of the streams first: a track is read from its first index
// opcode on (the cells before it coming last, as the disk turns), its data
// rate is the one most of its cells are sent at (the header's until a
// bit-rate opcode sets another), and the bytes its random bytes fall in are
// weak ranges of the sectors' data (kMarkWeak). On failure the disk holds
// what was read before it.
HfeReadStatus ReadHfe(const uint8_t* image, size_t size, const HfeReadOptions& options, Disk* disk,
                      HfeReadReport* report = nullptr);

enum class HfeWriteStatus {
  Ok,
  TooManyCylinders,  // a track beyond cylinder 254
  TooManyHeads,      // a track beyond head 1
  TrackTooLarge,     // a track's sectors need more cells than a track list entry counts
  ImageTooLarge,     // a cylinder would start past the 65,535th block
};

const char* HfeWriteStatusText(HfeWriteStatus status);

struct HfeWriteOptions {
  uint16_t BitRate = 250;  // kbit/s
  uint16_t Rpm = 300;
  uint8_t InterfaceMode = kHfeGenericShugart;
};

struct HfeWriteReport {
  bool Fm = false;            // the header's encoding is FM
  bool OwnEncodings = false;  // every track in its own encoding: FM tracks in FM
  size_t LongTracks = 0;      // tracks longer than a turn of the disk, to hold their sectors
  size_t ResizedSectors = 0;  // data of another Size than 128 << N: cut or padded with zeros
  size_t IdOnlySectors = 0;   // size codes above 7, written without a data field
};

// Appends the disk as a revision 1 HFE image: max(Cylinders, highest track
// + 1) cylinders, max(Heads, highest head + 1) sides, each track a standard
// MFM track of a turn at the bit rate and RPM (6,250 bytes at 250 kbit/s
// and 300 RPM) planned and written as the track codec does, its cells sent
// least significant bit first; a place without a track, and side 1 of a
// one-sided disk, an unformatted track. A disk all of whose tracks are FM
// is written as IBM FM instead: tracks of half as many bytes (3,125), each
// FM cell two cells of the stream, the first without a transition, so that
// the stream keeps the bit rate. A side of cylinder 0 in the other encoding
// than every track past it (a disk FM on cylinder 0 alone) is written in
// its own, named in the header's track-0 alternate encoding. A disk whose
// tracks fit neither way (mixed tracks, FM and MFM past cylinder 0) goes in
// MFM, and so does one whose FM track needs more than FM's longest track.
// Write allowed unless the disk is write-protected. On failure nothing is
// appended.
HfeWriteStatus WriteHfe(const Disk& disk, MemoryStream& output,
                        const HfeWriteOptions& options = HfeWriteOptions(),
                        HfeWriteReport* report = nullptr);

}  // namespace varnok
