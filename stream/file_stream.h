// Whole-file reads and all-or-nothing file replacement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/byte_stream.h"

namespace varnok {

enum class FileStatus {
  Ok,
  NotFound,      // the file or its folder does not exist
  IsDirectory,
  AccessDenied,  // read-only, or no right to write there
  Locked,        // another process holds it open without sharing
  WriteFailed,   // a write, flush or rename failed (disk full, I/O error)
};

const char* FileStatusText(FileStatus status);

// Reads the whole file into the output.
FileStatus ReadWholeFile(const char* path, MemoryStream& output);

// Replaces the file's content with the bytes: afterwards the file holds
// exactly them, or, on any failure, is left as it was and no temporary file
// remains.
FileStatus ReplaceFileContents(const char* path, const uint8_t* data, size_t size);

}  // namespace varnok
