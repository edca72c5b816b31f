// The entry points' work, free of any platform: what LoadSpectrum hands over
// and what SaveSpectrum writes. The Windows exports only marshal to these.
#pragma once

#include <atomic>
#include <cstdint>

#include "bytes/byte_stream.h"
#include "host/chunk.h"
#include "preview/preview.h"

namespace varnok {

void FillRegistration(char* mask1, char* mask2, char* description, uint8_t* info);

// The chunk buffer LoadSpectrum hands over: a malloc'd block of exactly
// *size bytes, or null (nothing allocated) when there is none. May throw
// std::bad_alloc.
uint8_t* BuildLoadBuffer(const uint8_t* source, uint32_t source_size, bool preview,
                         ByteView disk_bitmap, uint32_t* size);

// The buffer LoadSpectrum hands over for a preview, composed at the first
// request and kept: it depends on nothing but the "DISK" bitmap, which must
// be the same for every request (the DLL's resource is, for the module's
// life). Safe when several threads ask at once: each that finds none
// composes one and hands it over, and the first of them keeps a copy.
class PreviewBuffer {
 public:
  constexpr PreviewBuffer() = default;
  PreviewBuffer(const PreviewBuffer&) = delete;
  PreviewBuffer& operator=(const PreviewBuffer&) = delete;

  // A malloc'd copy of BuildLoadBuffer's preview buffer for disk_bitmap(),
  // of exactly *size bytes, or null when out of memory. disk_bitmap is
  // called only while none is kept. May throw std::bad_alloc.
  uint8_t* Copy(ByteView (*disk_bitmap)(), uint32_t* size);

 private:
  static constexpr size_t kSize = kChunkHeaderSize + kPreviewFileSize;
  enum State : int { kEmpty, kFilling, kKept };

  std::atomic<int> state_{kEmpty};
  // Held here, not in the C run-time's heap: a block kept there for good
  // moves the blocks the host allocates after it, and the copies handed
  // over then land where the heap gives freed pages back and fetches them
  // again (under Wine, 35 instead of 10 us a preview after a load and save).
  // Aligned to a cache line, so that the copy reads whole lines and aligned
  // words on any processor.
  alignas(64) uint8_t kept_[kSize] = {};
};

}  // namespace varnok
