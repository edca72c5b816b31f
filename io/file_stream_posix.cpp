#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>

#include "io/file_stream.h"

namespace varnok {
namespace {

FileStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return FileStatus::NotFound;
    case EISDIR:
      return FileStatus::IsDirectory;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileStatus::AccessDenied;
    case EBUSY:
    case ETXTBSY:
      return FileStatus::Locked;
    default:
      return FileStatus::WriteFailed;
  }
}

// The folder part of a path with its trailing slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a file in the folder under a name that no other file has and
// returns its descriptor, or -1 with errno set. O_EXCL makes the name unique
// even between processes and threads that pick the same one.
int CreateTemporary(const std::string& folder, mode_t mode, std::string* name) {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const unsigned long start =
      static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(now.tv_sec) << 24);
  for (unsigned long attempt = 0; attempt < 100; ++attempt) {
    char leaf[64];
    snprintf(leaf, sizeof leaf, ".varnok-%ld-%lx.tmp", static_cast<long>(getpid()),
             start + attempt);
    *name = folder + leaf;
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes all bytes, failing like a full volume once limit bytes are written.
bool WriteAll(int fd, const uint8_t* data, size_t size, size_t limit) {
  size_t done = 0;
  while (done < size) {
    if (done >= limit) {
      errno = ENOSPC;
      return false;
    }
    size_t chunk = size - done;
    if (chunk > limit - done) chunk = limit - done;
    if (chunk > (size_t{1} << 30)) chunk = size_t{1} << 30;
    const ssize_t n = write(fd, data + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Makes the rename itself durable; not every file system can, so failure is
// not an error.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes the source's pieces in turn, failing like a full volume once limit
// bytes are written.
bool WriteAll(int fd, ByteSource& source, size_t limit) {
  size_t done = 0;  // never above limit: a piece that would pass it fails
  for (ByteView piece = source.Next(); piece.Size() != 0; piece = source.Next()) {
    if (!WriteAll(fd, piece.Data(), piece.Size(), limit - done)) return false;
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
  // Non-blocking, so that opening a pipe with no writer does not wait; it is
  // refused below like any file that is not regular.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    return error == EACCES || error == EPERM ? FileStatus::ReadDenied : StatusFromErrno(error);
  }
  struct stat st = {};
  FileStatus status = FileStatus::Ok;
  if (fstat(fd, &st) != 0) {
    status = FileStatus::ReadFailed;
  } else if (S_ISDIR(st.st_mode)) {
    status = FileStatus::IsDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    status = FileStatus::NotRegular;
  } else {
    if (file_size != nullptr) *file_size = static_cast<uint64_t>(st.st_size);
    if (static_cast<uint64_t>(st.st_size) > limit) status = FileStatus::TooLarge;
  }
  output.Clear();
  try {
    if (status == FileStatus::Ok && st.st_size > 0) {
      output.Reserve(static_cast<size_t>(st.st_size));
    }
    // Straight into the reserved block; past it (a file that grew, or the
    // read that finds the end) through a small buffer, so that the block is
    // not grown for nothing.
    uint8_t buffer[4096];
    while (status == FileStatus::Ok) {
      const size_t before = output.Size();
      const size_t room = output.Capacity() - before;
      uint8_t* into = room != 0 ? output.Append(room) : buffer;
      const ssize_t n = read(fd, into, room != 0 ? room : sizeof buffer);
      output.Truncate(before + (room != 0 && n > 0 ? static_cast<size_t>(n) : 0));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = errno == EISDIR ? FileStatus::IsDirectory : FileStatus::ReadFailed;
      } else if (n == 0) {
        break;
      } else if (static_cast<uint64_t>(n) > limit - before) {
        status = FileStatus::TooLarge;  // it grew past the limit while being read
      } else if (room == 0) {
        output.Write(buffer, static_cast<size_t>(n));
      }
    }
  } catch (const std::bad_alloc&) {
    status = FileStatus::OutOfMemory;
  }
  close(fd);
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
                               PathCode) {
  if (path == nullptr || *path == '\0') return FileStatus::NotFound;
  std::string target = path;
  struct stat st = {};
  bool exists = false;
  if (lstat(path, &st) == 0) {
    exists = true;
    if (S_ISLNK(st.st_mode)) {
      // Replace the file the link leads to, so that the link stays; a link
      // to nothing makes no file where it points.
      if (stat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return FileStatus::DanglingLink;
      }
      char* resolved = realpath(path, nullptr);
      if (resolved == nullptr) return StatusFromErrno(errno);
      target = resolved;
      free(resolved);
      if (stat(target.c_str(), &st) != 0) return StatusFromErrno(errno);
    }
  } else if (errno != ENOENT) {
    return StatusFromErrno(errno);
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) return FileStatus::IsDirectory;
    // A rename would put a plain file in place of a device or pipe.
    if (!S_ISREG(st.st_mode)) return FileStatus::AccessDenied;
    // Checked by the bits: root may write a read-only file, but must not here.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return FileStatus::AccessDenied;
    if (access(target.c_str(), W_OK) != 0) return StatusFromErrno(errno);
  }

  const std::string folder = FolderOf(target);
  const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  std::string temporary;
  const int fd = CreateTemporary(folder, mode, &temporary);
  if (fd < 0) return StatusFromErrno(errno);
  if (exists) fchmod(fd, mode);  // the umask may have narrowed it

  FileStatus status = FileStatus::Ok;
  if (!WriteAll(fd, source, faults.WriteLimit)) {
    status = errno == EACCES || errno == EPERM ? FileStatus::AccessDenied : FileStatus::WriteFailed;
  } else if (faults.FailFlush || fsync(fd) != 0) {
    status = FileStatus::WriteFailed;
  }
  if (close(fd) != 0 && status == FileStatus::Ok) status = FileStatus::WriteFailed;
  if (status == FileStatus::Ok) {
    if (faults.FailRename) {
      status = FileStatus::WriteFailed;
    } else if (rename(temporary.c_str(), target.c_str()) != 0) {
      status = StatusFromErrno(errno);
    }
  }
  if (status != FileStatus::Ok) {
    unlink(temporary.c_str());
    return status;
  }
  SyncFolder(folder);
  return FileStatus::Ok;
}

}  // namespace varnok
