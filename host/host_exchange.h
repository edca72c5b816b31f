// The entry points' work, free of any platform: what LoadSpectrum hands over
// and what SaveSpectrum writes. The Windows exports only marshal to these.
#pragma once

#include <cstdint>

#include "bytes/byte_stream.h"

namespace varnok {

void FillRegistration(char* mask1, char* mask2, char* description, uint8_t* info);

// The chunk buffer LoadSpectrum hands over: a malloc'd block of exactly
// *size bytes, or null (nothing allocated) when there is none. May throw
// std::bad_alloc.
uint8_t* BuildLoadBuffer(const uint8_t* source, uint32_t source_size, bool preview,
                         ByteView disk_bitmap, uint32_t* size);

enum class SaveStatus {
  Ok,
  NoData,        // no buffer or no file name
  NoDiskChunk,
  FormatLimit,   // the disk cannot be described in FDI
  FileError,     // the file could not be replaced; the old one is intact
};

// Writes the first "DISK" chunk of the buffer to the named file as FDI.
// Only Ok creates or changes a file. May throw std::bad_alloc.
SaveStatus SaveChunkBuffer(const char* file_name, const uint8_t* data, uint32_t size);

}  // namespace varnok
