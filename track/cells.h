// Bit cells: a track as the drive's head records it, two cells a data bit
// (a clock cell, then the data cell), as bit-level images such as HFE store
// them. MFM writes a clock only between two zero data bits; FM writes every
// clock. Mark bytes (track.h) are recorded with clocks left out: in MFM the
// sync A1 as cells 0x4489 and C2 as 0x5224; in FM the mark byte with the
// clock byte C7 (D7 for the index mark FC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/disk.h"
#include "track/track.h"

namespace varnok {

// How cells are packed into bytes: the first cell in the high bit, or in
// the low bit (HFE).
enum class CellOrder { MsbFirst, LsbFirst };

// The 16 cells of one byte, the first cell in the high bit: its clocks
// follow the last data bit before it (prev_bit), and a mark byte leaves its
// clocks out as above. Encoding Fm or Mfm.
uint16_t ByteCells(uint8_t value, bool mark, bool prev_bit, TrackEncoding encoding);

// Cells a track of length bytes takes: 16 a byte.
constexpr size_t CellCount(size_t length) { return length * 16; }

// Records the track's bytes as cells: CellCount(track.Length) cells, so
// 2 * track.Length bytes, at cells.
void EncodeCells(const TrackBytes& track, TrackEncoding encoding, CellOrder order, uint8_t* cells);

// A track decoded from cells: its bytes and mark bitmap, as TrackBytes.
struct DecodedTrack {
  std::vector<uint8_t> Bytes;
  std::vector<uint8_t> Marks;
  TrackBytes View() const { return TrackBytes{Bytes.data(), Marks.data(), Bytes.size()}; }
};

// Decodes count cells (from the packed bytes at cells) into bytes, as a
// data separator does: every sync pattern of the encoding (MFM A1 0x4489;
// FM's marks) starts a byte there, marked; otherwise each 16 cells after
// the last byte make the next (a C2 sync met on that boundary is marked).
// Cells before the first sync are read from the first cell on.
// With ends, also where each byte's 16 cells end: byte k is cells
// [(*ends)[k] - 16, (*ends)[k]).
void DecodeCells(const uint8_t* cells, size_t count, TrackEncoding encoding, CellOrder order,
                 DecodedTrack* track, std::vector<size_t>* ends = nullptr);

}  // namespace varnok
