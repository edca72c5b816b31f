#include "tools/fdi/check.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

#include "io/file_stream.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"
#include "report/text.h"

namespace varnok::fdi {
using namespace ::varnok::report;

namespace fs = std::filesystem;

namespace {

// A worker's buffers larger than this are let go after the file, so that
// one large file does not keep its memory for the rest of the run.
constexpr size_t kKeptBufferBytes = size_t{4} << 20;
constexpr size_t kKeptSectors = size_t{1} << 16;

// The progress bar's width where the terminal has room.
constexpr int kBarWidth = 30;

std::string ErrorText(const std::error_code& ec) {
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
    return "permission denied";
  }
  if (ec == std::errc::no_such_file_or_directory) return "no such file or folder";
  return ec.message();
}

bool NotFound(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

class Walker {
 public:
  Walker(std::vector<std::string>* files, std::vector<PathProblem>* problems,
         const WalkHooks* hooks)
      : files_(files), problems_(problems), hooks_(hooks) {}

  void Named(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(PathOf(path), ec);
    if (ec || !fs::exists(st)) {
      std::string target;
      if (DanglingLink(path, &target)) {
        Problem(path, DanglingLinkText(target));
      } else {
        Problem(path, ec && !NotFound(ec) ? ErrorText(ec) : "no such file or folder");
      }
      return;
    }
    if (fs::is_directory(st)) {
      Folder(path);
    } else {
      File(path);
    }
  }

 private:
  void Problem(const std::string& path, std::string reason) {
    problems_->push_back({path, std::move(reason)});
  }

  void File(const std::string& path) {
    FileKey key;
    const bool new_file =
        KeyOf(path, &key) ? seen_.insert(key).second : spellings_.insert(path).second;
    if (new_file) files_->push_back(path);
  }

  void Folder(const std::string& path) {
    FileKey key;
    // A folder met again (through a link, or named twice) is not walked again.
    if (KeyOf(path, &key) && !folders_.insert(key).second) return;
    struct Entry {
      std::string Path;
      bool Relevant;  // a folder, a link or an image's name: worth a word when it vanishes
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(PathOf(path), ec);
    if (ec) {
      Problem(path, "cannot read the folder: " + ErrorText(ec));
      return;
    }
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name;
      try {
        name = Utf8Of(it->path());
      } catch (const std::exception&) {
        Problem(path, "holds a name that is no text (it was passed over)");
        continue;
      }
      std::error_code type_ec;
      const bool relevant = it->is_directory(type_ec) || it->is_symlink(type_ec) || type_ec ||
                            FormatOfName(name) != nullptr;
      entries.push_back({std::move(name), relevant});
    }
    if (ec) Problem(path, "reading the folder failed: " + ErrorText(ec));
    if (hooks_ != nullptr && hooks_->Listed) hooks_->Listed(path);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Path < b.Path; });
    for (const Entry& e : entries) Met(e.Path, e.Relevant);
  }

  void Met(const std::string& path, bool relevant) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(PathOf(path), ec);
    if (ec || !fs::exists(link)) {
      if (relevant) {
        Problem(path, ec && !NotFound(ec) ? ErrorText(ec) : "vanished during the walk");
      }
      return;
    }
    fs::file_status st = link;
    if (fs::is_symlink(link)) {
      st = fs::status(PathOf(path), ec);
      if (ec || !fs::exists(st)) {
        std::string target;
        Problem(path, ec && !NotFound(ec)      ? ErrorText(ec)
                      : DanglingLink(path, &target) ? DanglingLinkText(target)
                                                    : "vanished during the walk");
        return;
      }
    }
    if (fs::is_directory(st)) {
      Folder(path);
    } else if (FormatOfName(path) != nullptr) {
      File(path);
    }
  }

  std::vector<std::string>* files_;
  std::vector<PathProblem>* problems_;
  const WalkHooks* hooks_;
  std::set<FileKey> seen_, folders_;
  std::set<std::string> spellings_;
};

}  // namespace

uint64_t MemoryBudget::Take(uint64_t bytes) {
  bytes = std::min(bytes, total_);
  std::lock_guard<Lock> lock(mutex_);
  // A wake-up missed costs at most the wait's time limit.
  while (free_ < bytes) freed_.Wait(mutex_, 10);
  free_ -= bytes;
  return bytes;
}

void MemoryBudget::Give(uint64_t bytes) {
  std::lock_guard<Lock> lock(mutex_);
  free_ += bytes;
  freed_.WakeAll();
}

CheckResult CheckImage(const std::string& path, CheckBuffers& buffers,
                       const CheckSettings& settings) {
  CheckResult result;
  uint64_t taken = 0;
  try {
    if (settings.Budget != nullptr) {
      std::error_code ec;
      const uint64_t size = fs::file_size(PathOf(path), ec);
      // A file past the limit is refused before it is read, and needs no memory.
      if (!ec && size <= kMaxImageBytes) taken = settings.Budget->Take(size);
    }
    buffers.File.Clear();
    uint64_t size = 0;
    const FileStatus status = ReadWholeFile(path.c_str(), buffers.File, kMaxImageBytes, &size);
    if (status != FileStatus::Ok) {
      result.Verdict = CheckVerdict::Unreadable;
      result.Reason = ReadProblem(status, size);
    } else {
      result = CheckBytes(path, buffers.File.Data(), buffers.File.Size(), settings.Warnings,
                          settings.Digests, &buffers.Scratch);
    }
  } catch (const std::bad_alloc&) {
    result = CheckResult();
    result.Verdict = CheckVerdict::Unreadable;
    result.Reason = "not enough memory to check it";
  } catch (const std::exception& e) {
    result = CheckResult();
    result.Verdict = CheckVerdict::Unreadable;
    result.Reason = std::string("cannot be checked: ") + e.what();
  }
  if (buffers.File.Capacity() > kKeptBufferBytes) buffers.File = MemoryStream();
  if (buffers.Scratch.Sectors.capacity() > kKeptSectors) buffers.Scratch = Disk();
  buffers.File.Clear();
  if (settings.Budget != nullptr) settings.Budget->Give(taken);
  return result;
}

void CollectImages(const std::vector<std::string>& paths, std::vector<std::string>* files,
                   std::vector<PathProblem>* problems, const WalkHooks* hooks) {
  Walker walker(files, problems, hooks);
  for (const std::string& path : paths) walker.Named(path);
}

std::string ProgressLine(size_t done, size_t total, int columns) {
  const std::string counts = WithThousands(done) + "/" + WithThousands(total);
  const int room = columns - 1;  // the last column would wrap on some terminals
  const int bar = std::min(kBarWidth, room - static_cast<int>(counts.size()) - 3);  // "[", "] "
  if (bar < 5) {
    return static_cast<int>(counts.size()) <= room ? counts : std::string();
  }
  const int filled = total == 0 ? bar : static_cast<int>(static_cast<uint64_t>(done) * bar / total);
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(bar - filled), ' ') + "] " + counts;
}

}  // namespace varnok::fdi
