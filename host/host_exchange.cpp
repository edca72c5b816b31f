/*
 * Fills in the plug-in's registration and builds the chunk buffers handed to the host, from source
 * bytes or as a preview. PreviewBuffer composes through BuildLoadBuffer until one result is kept,
 * then copies that. Its state_ only moves forward, from kEmpty through kFilling to kKept.
 */
#include "host/host_exchange.h"

#include <cstdlib>
#include <cstring>

#include "bytes/copy.h"
#include "host/disk_chunk.h"
#include "host/PluginUnit.h"
#include "host/chunk.h"
#include "preview/preview.h"

namespace varnok {

void FillRegistration(char* mask1, char* mask2, char* description, uint8_t* info) {
  std::memcpy(mask1, kRegisterMask, sizeof kRegisterMask);
  std::memcpy(mask2, kRegisterMask, sizeof kRegisterMask);
  std::memcpy(description, kRegisterDescription, sizeof kRegisterDescription);
  *info = kRegisterInfo;
}

uint8_t* BuildLoadBuffer(const uint8_t* source, uint32_t source_size, bool preview,
                         ByteView disk_bitmap, uint32_t* size) {
  MemoryStream output;
  if (preview) {
    output.Reserve(kChunkHeaderSize + kPreviewFileSize);
    BeginChunk(output, kPreviewTag);
    WritePreviewPicture(output, disk_bitmap);
    FinishChunk(output);
  } else {
    // A null source passes only with size 0, and LoadDiskChunk then decides what empty input
    // gives.
    if (source == nullptr && source_size != 0) return nullptr;
    if (LoadDiskChunk(source, source_size, output) != FdiReadStatus::Ok) return nullptr;
  }
  if (output.Size() > UINT32_MAX) return nullptr;
  *size = static_cast<uint32_t>(output.Size());
  return output.Release();
}

uint8_t* PreviewBuffer::Copy(ByteView (*disk_bitmap)(), uint32_t* size) {
  if (state_.load(std::memory_order_acquire) != kKept) {
    uint8_t* const composed = BuildLoadBuffer(nullptr, 0, true, disk_bitmap(), size);
    int empty = kEmpty;
    // One thread at most wins this exchange, so kept_ has a single writer; the others return their
    // own block without waiting.
    if (composed != nullptr && state_.compare_exchange_strong(empty, kFilling)) {
      std::memcpy(kept_, composed, kSize);
      // Pairs with the acquire load above: a thread that sees kKept also sees the finished bytes
      // of kept_.
      state_.store(kKept, std::memory_order_release);
    }
    return composed;
  }
  auto* copy = static_cast<uint8_t*>(std::malloc(kSize));
  if (copy == nullptr) return nullptr;
  CopyBlock(copy, kept_, kSize);
  *size = static_cast<uint32_t>(kSize);
  return copy;
}


}  // namespace varnok
