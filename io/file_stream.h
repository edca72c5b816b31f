// Whole-file reads and all-or-nothing file replacement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/byte_stream.h"

namespace varnok {

enum class FileStatus {
  Ok,
  NotFound,  // the file or its folder does not exist
  IsDirectory,
  AccessDenied,  // read-only, or no right to write there
  Locked,        // another process holds it open without sharing
  WriteFailed,   // a write, flush or rename failed (disk full, I/O error)
  ReadFailed,    // a read failed (I/O error)
};

inline const char* FileStatusText(FileStatus status) {
  switch (status) {
    case FileStatus::Ok:
      return "ok";
    case FileStatus::NotFound:
      return "the file or its folder does not exist";
    case FileStatus::IsDirectory:
      return "the name is a folder";
    case FileStatus::AccessDenied:
      return "the file is read-only or may not be written";
    case FileStatus::Locked:
      return "another program holds the file open";
    case FileStatus::WriteFailed:
      return "writing failed (disk full or I/O error)";
    case FileStatus::ReadFailed:
      return "reading failed (I/O error)";
  }
  return "unknown error";
}

// Reads the whole file; on Ok the output holds exactly its bytes.
FileStatus ReadWholeFile(const char* path, MemoryStream& output);

// Replaces the file's content with the bytes: afterwards the file holds
// exactly them, or, on any failure, is left as it was and no temporary file
// remains. A directory, a missing folder, a read-only file or (on Windows) a
// file another handle holds open without sharing write is refused before
// anything is written. The bytes go to a new file in the same folder, which
// is flushed and then renamed over the target.
FileStatus ReplaceFileContents(const char* path, const uint8_t* data, size_t size);

// Failures a test injects into ReplaceFileContents, standing for a full
// volume or an I/O error at one step.
struct FileFaults {
  size_t WriteLimit = SIZE_MAX;  // bytes the new file takes before writes fail
  bool FailFlush = false;
  bool FailRename = false;
};

FileStatus ReplaceFileContents(const char* path, const uint8_t* data, size_t size,
                               const FileFaults& faults);

}  // namespace varnok
