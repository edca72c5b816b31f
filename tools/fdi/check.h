// Validation of many images: which files to look at, and the files read
// and judged (report/check.h gives the verdict).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/format.h"
#include "report/check.h"
#include "tools/fdi/threads.h"

namespace varnok::fdi {
using namespace ::varnok::report;

// Buffers one worker reuses from image to image.
struct CheckBuffers {
  MemoryStream File;
  Disk Scratch;
};

// Bytes of files that the workers may hold in memory at once: a worker
// takes a file's size before it reads the file and gives it back after.
// A file as large as the whole budget waits until it has the budget to
// itself, so that a folder of large files is checked a few at a time.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t bytes) : free_(bytes), total_(bytes) {}
  // Waits for the bytes (at most the whole budget) and returns how many were taken.
  uint64_t Take(uint64_t bytes);
  void Give(uint64_t bytes);

 private:
  Lock mutex_;
  Wakeup freed_;
  uint64_t free_;
  const uint64_t total_;
};

struct CheckSettings {
  bool Warnings = false;           // fill CheckResult::Warnings
  bool Digests = false;            // fill CheckResult::Digests
  MemoryBudget* Budget = nullptr;  // none: no limit beyond kMaxImageBytes
};

// Reads the file and judges it with CheckBytes. Never throws: a file that
// does not fit in memory is unreadable, with the reason.
CheckResult CheckImage(const std::string& path, CheckBuffers& buffers,
                       const CheckSettings& settings = CheckSettings());

// A path named, or met in a folder, that cannot be checked.
struct PathProblem {
  std::string Path;
  std::string Reason;
};

// For tests: called after a folder's names are listed, before they are looked at.
struct WalkHooks {
  std::function<void(const std::string& folder)> Listed;
};

// The files under the paths: a named file as it is, a folder walked
// recursively for the files whose extension names a format (by name, a
// folder's files and subfolders in name order). Links are followed, each
// folder walked once (no loop through a link to a folder above), each file
// taken once however often it is named or met. Whatever cannot be looked at
// (a missing path, a folder that may not be read, a dangling link, a name
// that vanished during the walk) goes to problems with the reason.
void CollectImages(const std::vector<std::string>& paths, std::vector<std::string>* files,
                   std::vector<PathProblem>* problems, const WalkHooks* hooks = nullptr);

// The progress line: "[####    ] 12/300", no wider than columns - 1 (so
// that a terminal never wraps it); only the counts when the bar has no room.
std::string ProgressLine(size_t done, size_t total, int columns);

}  // namespace varnok::fdi
