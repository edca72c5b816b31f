// check: validates every image under the given paths on all cores.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/fdi/check.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"
#include "tools/fdi/text.h"

namespace varnok::fdi {
namespace {

// Columns assumed for the progress bar when the terminal does not say.
constexpr int kDefaultColumns = 80;

struct Job {
  const std::vector<std::string>* Files = nullptr;
  CheckSettings Settings;
  std::vector<CheckResult> Results;
  std::unique_ptr<std::atomic<bool>[]> Done;
  std::atomic<size_t> Next{0};
  std::atomic<size_t> Finished{0};
  std::mutex Mutex;
  std::condition_variable Changed;
};

void Work(Job* job) {
  CheckBuffers buffers;
  const size_t n = job->Files->size();
  for (size_t i = job->Next++; i < n; i = job->Next++) {
    // CheckImage throws nothing: a file that does not fit in memory is unreadable.
    job->Results[i] = CheckImage((*job->Files)[i], buffers, job->Settings);
    job->Done[i].store(true, std::memory_order_release);
    job->Finished.fetch_add(1, std::memory_order_release);
    // Taking the lock before notifying keeps a wake-up from being lost.
    { std::lock_guard<std::mutex> lock(job->Mutex); }
    job->Changed.notify_one();
  }
}

class Bar {
 public:
  explicit Bar(std::FILE* err) : err_(err), shown_(IsTerminal(err)) {
    const int width = TerminalWidth(err);
    columns_ = width > 0 ? width : kDefaultColumns;
  }
  bool Shown() const { return shown_; }
  void Draw(size_t done, size_t total) {
    if (!shown_) return;
    const std::string line = ProgressLine(done, total, columns_);
    WriteText(err_, "\r" + line +
                        std::string(drawn_ > line.size() ? drawn_ - line.size() : 0, ' ') + "\r" +
                        line);
    drawn_ = line.size();
    std::fflush(err_);
  }
  void Clear() {
    if (!shown_ || drawn_ == 0) return;
    WriteText(err_, "\r" + std::string(drawn_, ' ') + "\r");
    std::fflush(err_);
    drawn_ = 0;
  }

 private:
  std::FILE* err_;
  bool shown_;
  int columns_ = kDefaultColumns;
  size_t drawn_ = 0;
};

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
  Job job;
  job.Files = &files;
  job.Settings.Warnings = options.Warnings;
  job.Settings.Digests = options.Json;
  job.Settings.Budget = &budget;
  job.Results.resize(files.size());
  job.Done.reset(new std::atomic<bool>[files.size()]);
  for (size_t i = 0; i < files.size(); ++i) job.Done[i].store(false);

  unsigned threads = options.Threads != 0 ? options.Threads : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  if (threads > files.size()) threads = static_cast<unsigned>(std::max<size_t>(files.size(), 1));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    try {
      pool.emplace_back(Work, &job);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those started do the work
    }
  }
  if (pool.empty()) Work(&job);

  // Results are printed in file order as soon as every earlier one is known.
  Bar bar(console.Err);
  auto last_draw = std::chrono::steady_clock::now();
  size_t printed = 0, good = 0, warned = 0, bad = 0, unreadable = 0;
  uint64_t bytes = 0;
  while (printed < files.size()) {
    {
      std::unique_lock<std::mutex> lock(job.Mutex);
      job.Changed.wait_for(lock, std::chrono::milliseconds(100),
                           [&] { return job.Done[printed].load(std::memory_order_acquire); });
    }
    bool cleared = false;
    while (printed < files.size() && job.Done[printed].load(std::memory_order_acquire)) {
      const CheckResult& r = job.Results[printed];
      if (!cleared && (options.Json || r.Verdict != CheckVerdict::Good || !r.Warnings.empty() ||
                       r.Image.Disagree())) {
        bar.Clear();
        cleared = true;
      }
      PrintResult(console, options.Json, files[printed], r);
      bytes += r.Bytes;
      if (r.Verdict == CheckVerdict::Good) ++good;
      if (r.Verdict == CheckVerdict::Good && !r.Warnings.empty()) ++warned;
      if (r.Verdict == CheckVerdict::Bad) ++bad;
      if (r.Verdict == CheckVerdict::Unreadable) ++unreadable;
      // Its memory is no longer needed once it is printed.
      job.Results[printed] = CheckResult();
      ++printed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (bar.Shown() && (cleared || now - last_draw >= std::chrono::milliseconds(50))) {
      std::fflush(console.Out);
      bar.Draw(job.Finished.load(std::memory_order_acquire), files.size());
      last_draw = now;
    }
  }
  for (std::thread& t : pool) t.join();
  bar.Clear();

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
