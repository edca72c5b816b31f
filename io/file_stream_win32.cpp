#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

#include "io/file_stream.h"

namespace varnok {
namespace {

FileStatus StatusFromError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE:
      return FileStatus::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileStatus::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileStatus::Locked;
    default:
      return FileStatus::WriteFailed;
  }
}

// The path as Windows' wide functions take it; empty when the bytes are not
// text in the code page.
std::wstring WidePath(const char* path, PathCode code) {
  const UINT page = code == PathCode::Utf8 ? CP_UTF8 : CP_ACP;
  const DWORD flags = code == PathCode::Utf8 ? MB_ERR_INVALID_CHARS : 0;
  const int n = MultiByteToWideChar(page, flags, path, -1, nullptr, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(page, flags, path, -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// The folder part of a path with its trailing separator (or drive colon);
// empty for a bare name.
std::wstring FolderOf(const std::wstring& path) {
  const size_t end = path.find_last_of(L"\\/:");
  return end == std::wstring::npos ? std::wstring() : path.substr(0, end + 1);
}

// Creates a file in the folder under a name that no other file has, or
// returns INVALID_HANDLE_VALUE with the last error set. CREATE_NEW makes the
// name unique even between processes and threads that pick the same one.
HANDLE CreateTemporary(const std::wstring& folder, DWORD attributes, std::wstring* name) {
  LARGE_INTEGER now = {};
  QueryPerformanceCounter(&now);
  const DWORD start = static_cast<DWORD>(now.QuadPart) ^ GetTickCount();
  for (DWORD attempt = 0; attempt < 100; ++attempt) {
    wchar_t leaf[64];
    std::swprintf(leaf, sizeof leaf / sizeof leaf[0], L"~varnok-%lx-%lx.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(start + attempt));
    *name = folder + leaf;
    HANDLE file =
        CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Writes all bytes, failing like a full volume once limit bytes are written.
bool WriteAll(HANDLE file, const uint8_t* data, size_t size, size_t limit) {
  size_t done = 0;
  while (done < size) {
    if (done >= limit) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    size_t chunk = size - done;
    if (chunk > limit - done) chunk = limit - done;
    if (chunk > (size_t{1} << 30)) chunk = size_t{1} << 30;
    DWORD written = 0;
    if (!WriteFile(file, data + done, static_cast<DWORD>(chunk), &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    done += written;
  }
  return true;
}

// Writes the source's pieces in turn, failing like a full volume once limit
// bytes are written.
bool WriteAll(HANDLE file, ByteSource& source, size_t limit) {
  size_t done = 0;  // never above limit: a piece that would pass it fails
  for (ByteView piece = source.Next(); piece.Size() != 0; piece = source.Next()) {
    if (!WriteAll(file, piece.Data(), piece.Size(), limit - done)) return false;
    done += piece.Size();
  }
  return true;
}

// The one piece of a block held in memory.
class BlockSource final : public ByteSource {
 public:
  BlockSource(const uint8_t* data, size_t size) : piece_(data, size) {}
  ByteView Next() override {
    const ByteView piece = piece_;
    piece_ = ByteView();
    return piece;
  }

 private:
  ByteView piece_;
};

}  // namespace

FileStatus ReadWholeFile(const char* path, MemoryStream& output, uint64_t limit,
                         uint64_t* file_size) {
  output.Clear();
  if (path == nullptr || *path == '\0') return FileStatus::NotFound;
  const std::wstring wide = WidePath(path, PathCode::Utf8);
  if (wide.empty()) return FileStatus::NotFound;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileStatus::IsDirectory;
  }
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? FileStatus::ReadDenied : StatusFromError(error);
  }
  FileStatus status = FileStatus::Ok;
  LARGE_INTEGER size = {};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    status = FileStatus::NotRegular;
  } else if (!GetFileSizeEx(file, &size)) {
    status = FileStatus::ReadFailed;
  } else {
    if (file_size != nullptr) *file_size = static_cast<uint64_t>(size.QuadPart);
    if (static_cast<uint64_t>(size.QuadPart) > limit) status = FileStatus::TooLarge;
  }
  output.Clear();
  try {
    if (status == FileStatus::Ok && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) < SIZE_MAX) {
      output.Reserve(static_cast<size_t>(size.QuadPart));
    }
    // Straight into the reserved block; past it (a file that grew, or the
    // read that finds the end) through a small buffer, so that the block is
    // not grown for nothing.
    uint8_t buffer[4096];
    while (status == FileStatus::Ok) {
      const size_t before = output.Size();
      const size_t room = std::min<size_t>(output.Capacity() - before, DWORD{1} << 30);
      uint8_t* into = room != 0 ? output.Append(room) : buffer;
      DWORD got = 0;
      const BOOL ok = ReadFile(file, into, static_cast<DWORD>(room != 0 ? room : sizeof buffer),
                               &got, nullptr);
      output.Truncate(before + (room != 0 && ok ? got : 0));
      if (!ok) {
        status = FileStatus::ReadFailed;
      } else if (got == 0) {
        break;
      } else if (got > limit - before) {
        status = FileStatus::TooLarge;  // it grew past the limit while being read
      } else if (room == 0) {
        output.Write(buffer, got);
      }
    }
  } catch (const std::bad_alloc&) {
    status = FileStatus::OutOfMemory;
  }
  CloseHandle(file);
  if (status != FileStatus::Ok) output.Clear();
  return status;
}

FileStatus ReplaceFileContents(const char* path, const uint8_t* data, size_t size) {
  return ReplaceFileContents(path, data, size, FileFaults());
}

FileStatus ReplaceFileContents(const char* path, const uint8_t* data, size_t size,
                               const FileFaults& faults, PathCode code) {
  BlockSource source(data, size);
  return ReplaceFileContents(path, source, faults, code);
}

FileStatus ReplaceFileContents(const char* path, ByteSource& source, const FileFaults& faults,
                               PathCode code) {
  if (path == nullptr || *path == '\0') return FileStatus::NotFound;
  const std::wstring target = WidePath(path, code);
  if (target.empty()) return FileStatus::NotFound;
  DWORD keep = FILE_ATTRIBUTE_NORMAL;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return StatusFromError(error);
  } else {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileStatus::IsDirectory;
    // Checked by the attribute: Wine as root would let the file be opened for writing.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return FileStatus::AccessDenied;
    // A file another handle holds open is found by the rename at the end,
    // which fails for it: opening it here to find out sooner would cost
    // every save an open and a close, as much as a tenth of the whole.
    const DWORD kept =
        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (kept != 0) keep = kept;
  }

  std::wstring temporary;
  HANDLE file = CreateTemporary(FolderOf(target), keep, &temporary);
  if (file == INVALID_HANDLE_VALUE) return StatusFromError(GetLastError());

  FileStatus status = FileStatus::Ok;
  if (!WriteAll(file, source, faults.WriteLimit)) {
    status =
        GetLastError() == ERROR_ACCESS_DENIED ? FileStatus::AccessDenied : FileStatus::WriteFailed;
  } else if (faults.FailFlush || !FlushFileBuffers(file)) {
    status = FileStatus::WriteFailed;
  }
  if (!CloseHandle(file) && status == FileStatus::Ok) status = FileStatus::WriteFailed;
  if (status == FileStatus::Ok) {
    if (faults.FailRename) {
      status = FileStatus::WriteFailed;
    } else if (!MoveFileExW(temporary.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      // The checks above passed, so a refused rename means the file is in use
      // (held open by another handle).
      const DWORD error = GetLastError();
      status = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                   ? FileStatus::Locked
                   : FileStatus::WriteFailed;
    }
  }
  if (status != FileStatus::Ok) DeleteFileW(temporary.c_str());
  return status;
}

}  // namespace varnok
