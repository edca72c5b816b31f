#include "host/chunk.h"

#include <cstring>

#include "bytes/endian.h"

namespace varnok {

void BeginChunk(MemoryStream& output, const char (&tag)[4]) {
  uint8_t header[kChunkHeaderSize] = {};
  std::memcpy(header, tag, 4);
  output.Write(header, sizeof header);
}

void FinishChunk(MemoryStream& output) {
  StoreU32(output.Data() + 4, static_cast<uint32_t>(output.Size() - kChunkHeaderSize));
}

bool FindDiskChunk(ByteView& view, DiskChunk* found) {
  const size_t size = view.Size();
  const uint8_t* data = view.Data();
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < kChunkHeaderSize) return false;
    const uint8_t* header = data + pos;
    const uint32_t length = LoadU32(header + 4);
    const size_t body = pos + kChunkHeaderSize;
    if (std::memcmp(header, kDiskTag, 4) == 0) {
      if (body >= size) return false;  // a header with no body byte after it
      const size_t available = size - body;
      found->BodyStart = body;
      found->BodyLength = length < available ? length : static_cast<uint32_t>(
          available > UINT32_MAX ? UINT32_MAX : available);
      view.Seek(body);
      return true;
    }
    if (length > size - body) return false;  // runs past the end
    pos = body + length;
  }
  return false;
}

}  // namespace varnok
