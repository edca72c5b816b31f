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
  ReadDenied,    // no right to read the file
  NotRegular,    // a device, pipe or socket, not a file
  TooLarge,      // larger than the caller's limit; nothing was read
  OutOfMemory,   // the bytes do not fit in memory
  DanglingLink,  // a symbolic link to nothing: not written through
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
    case FileStatus::ReadDenied:
      return "permission denied";
    case FileStatus::NotRegular:
      return "not a regular file (a device, pipe or socket)";
    case FileStatus::TooLarge:
      return "the file is larger than the limit";
    case FileStatus::OutOfMemory:
      return "not enough memory to read the file";
    case FileStatus::DanglingLink:
      return "a symbolic link to something that does not exist; not written through it";
  }
  return "unknown error";
}

// How a narrow path is spelled. On Windows, Utf8 is UTF-8 and Ansi the
// system's ANSI code page, as a Windows program hands narrow names to
// another; elsewhere both are the bytes as they stand.
enum class PathCode { Utf8, Ansi };

// Reads the whole of a regular file of at most limit bytes; on Ok the output
// holds exactly its bytes, otherwise nothing. A larger file is refused before anything is read
// (TooLarge), and *file_size, when given, says its size whenever it is known.
FileStatus ReadWholeFile(const char* path, MemoryStream& output, uint64_t limit = UINT64_MAX,
                         uint64_t* file_size = nullptr);

// Replaces the file's content with the bytes (path in UTF-8): afterwards the file holds
// exactly them, or, on any failure, is left as it was and no temporary file
// remains. A directory, a missing folder, a read-only file or (on Windows) a
// file another handle holds open without sharing write is refused before
// anything is written, and so is a symbolic link to nothing (DanglingLink):
// as cp does, the file it names is not made. The bytes go to a new file in
// the same folder, which is flushed and then renamed over the target.
FileStatus ReplaceFileContents(const char* path, const uint8_t* data, size_t size);

// Failures a test injects into ReplaceFileContents, standing for a full
// volume or an I/O error at one step.
struct FileFaults {
  size_t WriteLimit = SIZE_MAX;  // bytes the new file takes before writes fail
  bool FailFlush = false;
  bool FailRename = false;
};

FileStatus ReplaceFileContents(const char* path, const uint8_t* data, size_t size,
                               const FileFaults& faults, PathCode code = PathCode::Utf8);

// The same replacement with the content a source gives, each piece written as
// it comes, so that no block of the whole content is needed. The source is
// asked for its first piece once the target has passed the checks.
FileStatus ReplaceFileContents(const char* path, ByteSource& source,
                               const FileFaults& faults = FileFaults(),
                               PathCode code = PathCode::Utf8);

}  // namespace varnok
