// Reads an FDI image into the body of a "DISK" chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/byte_stream.h"

namespace varnok {

// Why a load failed; the plug-in only reports Ok or not.
enum class FdiReadStatus {
  Ok,
  NotFdi,                 // shorter than 4 bytes or no "FDI" signature
  TruncatedHeader,        // fewer than 14 bytes
  TooManyTracks,          // more than 255 cylinders or 256 heads
  TruncatedTrackHeader,
  ReservedNotZero,
  TruncatedSectorHeader,
  DataOutOfBounds,        // sector data not wholly inside the image
  OutputTooLarge,         // the records would not fit a chunk or memory
};

const char* FdiReadStatusText(FdiReadStatus status);

struct FdiSignature {
  bool IsFdi = false;
  bool WriteProtected = false;
};

// Tests the first four bytes and leaves the input at position 4.
FdiSignature CheckFdiSignature(ByteView& input);

// Most cylinders and heads an image may have: a record holds its track's
// cylinder (255 is the end marker) and head in one byte each.
constexpr uint32_t kMaxCylinders = 255;
constexpr uint32_t kMaxHeads = 256;

// Appends one SectorRecord per sector and the end marker. Expects the input
// at position 4 and the output just past the DiskHeader. Each record lies on
// the track whose header lists the sector (the t-th track is cylinder
// t / Heads, head t % Heads) and carries the sector header's C, H, R, N as
// its ID. On failure the output keeps what was written so far and has no
// end marker. Sectors whose size code is above 4 are left out. Ok only when
// the end marker was written; the input ends past the last header read.
FdiReadStatus ConvertFdiTracks(MemoryStream& output, ByteView& input);

// The whole load: a buffer holding exactly one "DISK" chunk, sized exactly.
// The output is left empty unless the result is Ok.
FdiReadStatus LoadDiskChunk(const uint8_t* source, size_t size, MemoryStream& output);

}  // namespace varnok
