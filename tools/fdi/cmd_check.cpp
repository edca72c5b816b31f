// check: validates every image under the given paths on all cores.
#include <vector>

#include "tools/fdi/check.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/output.h"
#include "tools/fdi/parallel.h"
#include "tools/fdi/platform.h"

namespace varnok::fdi {
namespace {

void PrintResult(const Console& c, bool json, const std::string& path, const CheckResult& r) {
  if (json) {
    WriteText(c.Out, CheckJsonLine(path, &r, std::string()));
    return;
  }
  // An unreadable file's reason is a complaint; the rest are check's lines.
  if (r.Verdict == CheckVerdict::Unreadable) Complain(c, path, r.Reason);
  WriteText(c.Out, CheckText(path, r));
}

}  // namespace

int RunCheck(const Console& console, const CheckOptions& options) {
  std::vector<std::string> files;
  std::vector<PathProblem> problems;
  CollectImages(options.Paths, &files, &problems);
  for (const PathProblem& p : problems) {
    if (options.Json) {
      WriteText(console.Out, CheckJsonLine(p.Path, nullptr, p.Reason));
    } else {
      Complain(console, p.Path, p.Reason);
    }
  }

  // However many workers there are, only so many bytes of files are in memory at once.
  MemoryBudget budget(kMaxImageBytes);
  CheckSettings settings;
  settings.Warnings = options.Warnings;
  settings.Digests = options.Json;
  settings.Budget = &budget;
  std::vector<CheckResult> results(files.size());
  // Each worker's buffers, kept from file to file.
  std::vector<CheckBuffers> buffers(WorkerCount(files.size(), options.Threads));
  ProgressBar bar(console.Err, console.Out);
  CheckTotals totals;
  ForEachInParallel(
      files.size(), options.Threads,
      [&](size_t i, unsigned worker) {
        // CheckImage throws nothing: a file that does not fit in memory is unreadable.
        results[i] = CheckImage(files[i], buffers[worker], settings);
      },
      [&](size_t i) {
        const CheckResult& r = results[i];
        PrintResult(console, options.Json, files[i], r);
        totals.Add(r);
        // Its memory is no longer needed once it is printed.
        results[i] = CheckResult();
      },
      &bar);

  totals.Unreadable += problems.size();
  WriteText(console.Out, options.Json ? CheckSummaryJson(totals, options.Warnings)
                                      : CheckSummaryText(totals, options.Warnings));
  if (totals.Unreadable != 0) return kExitUsage;
  return totals.Bad != 0 ? kExitBad : kExitOk;
}

}  // namespace varnok::fdi
