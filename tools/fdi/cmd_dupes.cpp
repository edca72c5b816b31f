// dupes: groups the images under the given paths that hold the same disk.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "io/file_stream.h"
#include "tools/fdi/check.h"
#include "tools/fdi/commands.h"
#include "report/dupes.h"
#include "tools/fdi/output.h"
#include "tools/fdi/parallel.h"
#include "tools/fdi/platform.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

struct Scanned {
  DupeKeys Keys;
  bool Read = false;
  std::string Problem;
  uint64_t Bytes = 0;
};

int Dupes(const Console& console, const DupesOptions& options) {
  std::vector<std::string> files;
  std::vector<PathProblem> problems;
  CollectImages(options.Paths, &files, &problems);
  // What cannot be read is a line of its own in --json, as in check's.
  const auto unread = [&](const std::string& path, const std::string& reason) {
    if (options.Json) {
      WriteText(console.Out, CheckJsonLine(path, nullptr, reason));
    } else {
      Complain(console, path, reason);
    }
  };
  for (const PathProblem& p : problems) unread(p.Path, p.Reason);

  std::vector<Scanned> scanned(files.size());
  MemoryBudget budget(kMaxImageBytes);
  ProgressBar bar(console.Err, console.Out);
  size_t unreadable = problems.size();
  uint64_t bytes = 0;
  // Each worker keeps its buffers from file to file: a fresh block per file
  // costs page faults, and freeing it stalls the other workers.
  struct WorkerBuffers {
    MemoryStream File;
    Disk Scratch;
  };
  std::vector<WorkerBuffers> buffers(WorkerCount(files.size(), options.Threads));
  ForEachInParallel(
      files.size(), options.Threads,
      [&](size_t i, unsigned worker) {
        Scanned& s = scanned[i];
        MemoryStream& file = buffers[worker].File;
        try {
          uint64_t size = 0;
          std::error_code ec;
          const uint64_t listed = std::filesystem::file_size(PathOf(files[i]), ec);
          // However many workers there are, only so many bytes of files are in memory at once.
          const uint64_t taken = budget.Take(ec ? 0 : std::min(listed, kMaxImageBytes));
          const FileStatus status = ReadWholeFile(files[i].c_str(), file, kMaxImageBytes, &size);
          if (status != FileStatus::Ok) {
            s.Problem = ReadProblem(status, size);
          } else {
            s.Keys = KeysOf(files[i], file.Data(), file.Size(), &buffers[worker].Scratch);
            s.Bytes = file.Size();
            s.Read = true;
          }
          budget.Give(taken);
          if (file.Capacity() > (size_t{4} << 20)) file = MemoryStream();
        } catch (const std::exception&) {
          s.Problem = "not enough memory to read it";
        }
      },
      [&](size_t i) {
        if (!scanned[i].Read) {
          unread(files[i], scanned[i].Problem);
          ++unreadable;
        }
        bytes += scanned[i].Bytes;
      },
      &bar);
  // The comparisons below read the few files they need on their own.
  buffers.clear();

  std::vector<DupeKeys> keys(files.size());
  std::vector<bool> usable(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    keys[i] = scanned[i].Keys;
    usable[i] = scanned[i].Read;
  }
  // Only images whose hashes agree are read again, to compare their forms.
  const std::vector<DupeGroup> groups =
      GroupDuplicates(keys, usable, [&](DupeLevel level, size_t i) {
        MemoryStream file;
        if (ReadWholeFile(files[i].c_str(), file, kMaxImageBytes) != FileStatus::Ok) {
          return std::vector<uint8_t>();
        }
        return FormOf(level, files[i], file.Data(), file.Size());
      });

  for (const DupeGroup& g : groups) {
    WriteText(console.Out, options.Json ? DupeGroupJson(g, files) : DupeGroupText(g, files));
  }
  DupeTotals totals;
  totals.Images = files.size();
  totals.Bytes = bytes;
  totals.Unreadable = unreadable;
  WriteText(console.Out, options.Json ? DupesSummaryJson(totals, groups)
                                      : DupesSummaryText(totals, groups));
  return unreadable != 0 ? kExitUsage : kExitOk;
}

}  // namespace

int RunDupes(const Console& console, const DupesOptions& options) {
  try {
    return Dupes(console, options);
  } catch (const std::bad_alloc&) {
    Complain(console, "dupes", "not enough memory");
    return kExitUsage;
  }
}

}  // namespace varnok::fdi
