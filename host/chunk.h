// Tagged chunk buffers exchanged with the host: a 4-byte tag, a 32-bit
// little-endian body length, the body; chunks lie end to end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/byte_stream.h"

namespace varnok {

constexpr size_t kChunkHeaderSize = 8;
constexpr char kDiskTag[4] = {'D', 'I', 'S', 'K'};
constexpr char kPreviewTag[4] = {'P', 'R', 'V', 'W'};

// Writes the tag and a zero placeholder for the length on the empty output.
void BeginChunk(MemoryStream& output, const char (&tag)[4]);

// Stores the output's size less the header as the length of the one chunk
// the output holds from offset 0.
void FinishChunk(MemoryStream& output);

struct DiskChunk {
  size_t BodyStart = 0;     // offset of the first body byte in the buffer
  uint32_t BodyLength = 0;  // cut to the buffer's end
};

// Scans the chunks of the whole view from offset 0 for the first "DISK"
// chunk that has at least one body byte. On success the view stands at the
// body's first byte.
bool FindDiskChunk(ByteView& view, DiskChunk* found);

}  // namespace varnok
