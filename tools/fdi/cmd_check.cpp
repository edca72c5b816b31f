// check: validates every image under the given paths on all cores.
#include <vector>

#include "tools/fdi/check.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/parallel.h"
#include "tools/fdi/platform.h"
#include "tools/fdi/text.h"

namespace varnok::fdi {
namespace {

const char* StatusWord(CheckVerdict v) {
  return v == CheckVerdict::Good ? "good" : v == CheckVerdict::Bad ? "bad" : "unreadable";
}

void PrintJsonLine(const Console& c, const std::string& path, const CheckResult* r,
                   const std::string& problem) {
  std::string s;
  JsonWriter j(&s);
  j.BeginObject();
  j.Path("path", path);
  if (r == nullptr) {
    j.Key("status").String("unreadable");
    j.Key("reason").String(problem);
  } else {
    j.Key("format").String(NameOf(r->Image.Format));
    if (r->Image.Disagree()) j.Key("named_as").String(r->Image.Named->Name);
    j.Key("status").String(StatusWord(r->Verdict));
    if (r->Verdict != CheckVerdict::Good) j.Key("reason").String(r->Reason);
    j.Key("bytes").Number(r->Bytes);
    if (r->Digests) {
      j.Key("crc32").String(Crc32Text(r->Digests->Crc32));
      j.Key("md5").String(HexText(r->Digests->Md5));
      j.Key("sha1").String(HexText(r->Digests->Sha1));
    }
    if (!r->Warnings.empty()) {
      j.Key("warnings").BeginArray();
      for (const std::string& w : r->Warnings) j.String(w);
      j.EndArray();
    }
  }
  j.EndObject();
  s += '\n';
  WriteText(c.Out, s);
}

void PrintResult(const Console& c, bool json, const std::string& path, const CheckResult& r) {
  if (json) {
    PrintJsonLine(c, path, &r, std::string());
    return;
  }
  const std::string shown = ShowPath(path);
  const char* format = NameOf(r.Image.Format);
  // A name that says another format than the content is worth a line even
  // for a good image.
  const std::string note = r.Image.Disagree() ? " (" + NameNote(r.Image) + ")" : "";
  if (r.Verdict == CheckVerdict::Bad) {
    Print(c.Out, "%s: bad %s image%s: %s\n", shown.c_str(), format, note.c_str(), r.Reason.c_str());
  } else if (r.Verdict == CheckVerdict::Unreadable) {
    Complain(c, path, r.Reason);
  } else if (!note.empty()) {
    Print(c.Out, "%s: %s image%s\n", shown.c_str(), format, note.c_str());
  }
  for (const std::string& w : r.Warnings) {
    Print(c.Out, "%s: warning: %s\n", shown.c_str(), w.c_str());
  }
}

}  // namespace

int RunCheck(const Console& console, const CheckOptions& options) {
  std::vector<std::string> files;
  std::vector<PathProblem> problems;
  CollectImages(options.Paths, &files, &problems);
  for (const PathProblem& p : problems) {
    if (options.Json) {
      PrintJsonLine(console, p.Path, nullptr, p.Reason);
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
  ProgressBar bar(console.Err, console.Out);
  size_t good = 0, warned = 0, bad = 0, unreadable = 0;
  uint64_t bytes = 0;
  ForEachInParallel(
      files.size(), options.Threads,
      [&](size_t i) {
        // A worker's buffers, kept from file to file.
        thread_local CheckBuffers buffers;
        // CheckImage throws nothing: a file that does not fit in memory is unreadable.
        results[i] = CheckImage(files[i], buffers, settings);
      },
      [&](size_t i) {
        const CheckResult& r = results[i];
        PrintResult(console, options.Json, files[i], r);
        bytes += r.Bytes;
        if (r.Verdict == CheckVerdict::Good) ++good;
        if (r.Verdict == CheckVerdict::Good && !r.Warnings.empty()) ++warned;
        if (r.Verdict == CheckVerdict::Bad) ++bad;
        if (r.Verdict == CheckVerdict::Unreadable) ++unreadable;
        // Its memory is no longer needed once it is printed.
        results[i] = CheckResult();
      },
      &bar);

  unreadable += problems.size();
  if (options.Json) {
    std::string s;
    JsonWriter j(&s);
    j.BeginObject();
    j.Key("summary").BeginObject();
    j.Key("images").Number(files.size());
    j.Key("good").Number(good);
    if (options.Warnings) j.Key("with_warnings").Number(warned);
    j.Key("bad").Number(bad);
    j.Key("unreadable").Number(unreadable);
    j.Key("bytes").Number(bytes);
    j.EndObject();
    j.EndObject();
    s += '\n';
    WriteText(console.Out, s);
  } else {
    std::string line = Counted(files.size(), "image", "images") + ", " +
                       Counted(bytes, "byte", "bytes") + ": " + WithThousands(good) + " good";
    if (options.Warnings) line += " (" + WithThousands(warned) + " with warnings)";
    line += ", " + WithThousands(bad) + " bad";
    if (unreadable != 0) line += ", " + WithThousands(unreadable) + " unreadable";
    Print(console.Out, "%s\n", line.c_str());
  }
  if (unreadable != 0) return kExitUsage;
  return bad != 0 ? kExitBad : kExitOk;
}

}  // namespace varnok::fdi
