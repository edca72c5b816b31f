// The save's file side: the first "DISK" chunk of a host's buffer written to
// a file as FDI, replacing it all or nothing. The only part of the host
// library that touches files; the plug-in links it, the portable rest does not.
#pragma once

#include <cstdint>

namespace varnok {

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
