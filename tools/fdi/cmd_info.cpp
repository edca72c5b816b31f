// info: what an image is and holds (gathered and written by report/info.h).
#include <new>

#include "io/file_stream.h"
#include "report/info.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

// Reads the file whole into memory, lets GatherInfo fill the report, then writes it as JSON or
// text.
int Info(const Console& console, const InfoOptions& options) {
  InfoReport d;
  d.Path = options.Path;
  MemoryStream file;
  uint64_t size = 0;
  const FileStatus read = ReadWholeFile(d.Path.c_str(), file, kMaxImageBytes, &size);
  if (read != FileStatus::Ok) {
    d.Error = ReadProblem(d.Path, read, size);
    Complain(console, d.Path, d.Error);
    // Under --json a failure still gives an object on Out; the flag tells a file that was read
    // (true) from one that was not.
    if (options.Json) WriteText(console.Out, InfoErrorJson(d, false));
    return kExitUsage;
  }
  if (!GatherInfo(d.Path, file.Data(), file.Size(), &d)) {
    Complain(console, d.Path, d.Error);
    if (options.Json) WriteText(console.Out, InfoErrorJson(d, true));
    return kExitBad;
  }
  if (options.Json) {
    // The JSON is written part by part through the callback, not gathered in one string.
    InfoJson(d, [&console](const std::string& part) { WriteText(console.Out, part); });
  } else {
    WriteText(console.Out, InfoText(d, options.Verbose));
  }
  // The report of a faulty image is shown in full first; the fault shows in the exit status.
  return d.Good ? kExitOk : kExitBad;
}

}  // namespace

int RunInfo(const Console& console, const InfoOptions& options) {
  try {
    return Info(console, options);
  } catch (const std::bad_alloc&) {
    Complain(console, options.Path, "not enough memory to show it");
    return kExitUsage;
  }
}

}  // namespace varnok::fdi
