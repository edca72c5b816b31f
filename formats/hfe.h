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

}  // namespace varnok
