// check: validates every image under the given paths on all cores.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/fdi/check.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/json.h"
#include "tools/fdi/platform.h"
#include "tools/fdi/text.h"

namespace varnok::fdi {
namespace {

constexpr int kBarWidth = 30;

struct Job {
  const std::vector<std::string>* Files = nullptr;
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
    job->Results[i] = CheckImage((*job->Files)[i], buffers);
    job->Done[i].store(true, std::memory_order_release);
    job->Finished.fetch_add(1, std::memory_order_release);
    // Taking the lock before notifying keeps a wake-up from being lost.
    { std::lock_guard<std::mutex> lock(job->Mutex); }
    job->Changed.notify_one();
  }
}

void ClearBar(std::FILE* err) { std::fprintf(err, "\r%*s\r", kBarWidth + 40, ""); }

void DrawBar(std::FILE* err, size_t done, size_t total) {
  const int filled = total == 0 ? kBarWidth : static_cast<int>(done * kBarWidth / total);
  std::fprintf(err, "\r[%.*s%*s] %zu/%zu", filled, "##############################",
               kBarWidth - filled, "", done, total);
  std::fflush(err);
}

void PrintResult(const Console& c, bool json, const std::string& path, const CheckResult& r) {
  const char* format = NameOf(r.Image.Format);
  if (json) {
    std::string s;
    JsonWriter j(&s);
    j.BeginObject();
    j.Key("path").String(path);
    j.Key("format").String(format);
    if (r.Image.Disagree()) j.Key("named_as").String(r.Image.Named->Name);
    j.Key("status").String(r.Verdict == CheckVerdict::Good  ? "good"
                           : r.Verdict == CheckVerdict::Bad ? "bad"
                                                            : "unreadable");
    if (r.Verdict != CheckVerdict::Good) j.Key("reason").String(r.Reason);
    j.Key("bytes").Number(r.Bytes);
    j.EndObject();
    s += '\n';
    std::fputs(s.c_str(), c.Out);
    return;
  }
  // A name that says another format than the content is worth a line even
  // for a good image.
  const std::string note = r.Image.Disagree() ? " (" + NameNote(r.Image) + ")" : "";
  if (r.Verdict == CheckVerdict::Bad) {
    std::fprintf(c.Out, "%s: bad %s image%s: %s\n", path.c_str(), format, note.c_str(),
                 r.Reason.c_str());
  } else if (r.Verdict == CheckVerdict::Unreadable) {
    std::fprintf(c.Err, "fdi: %s: %s\n", path.c_str(), r.Reason.c_str());
  } else if (!note.empty()) {
    std::fprintf(c.Out, "%s: %s image%s\n", path.c_str(), format, note.c_str());
  }
}

}  // namespace

int RunCheck(const Console& console, const CheckOptions& options) {
  std::vector<std::string> files;
  std::vector<std::string> errors;
  CollectImages(options.Paths, &files, &errors);
  for (const std::string& e : errors) std::fprintf(console.Err, "fdi: %s\n", e.c_str());

  Job job;
  job.Files = &files;
  job.Results.resize(files.size());
  job.Done.reset(new std::atomic<bool>[files.size()]);
  for (size_t i = 0; i < files.size(); ++i) job.Done[i].store(false);

  unsigned threads = options.Threads != 0 ? options.Threads : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  if (threads > files.size()) threads = static_cast<unsigned>(std::max<size_t>(files.size(), 1));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(Work, &job);

  // Results are printed in file order as soon as every earlier one is known.
  const bool bar = IsTerminal(console.Err);
  auto last_draw = std::chrono::steady_clock::now();
  bool drawn = false;
  size_t printed = 0, good = 0, bad = 0, unreadable = 0;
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
      if (drawn && !cleared && (options.Json || r.Verdict != CheckVerdict::Good)) {
        ClearBar(console.Err);
        cleared = true;
      }
      PrintResult(console, options.Json, files[printed], r);
      bytes += r.Bytes;
      if (r.Verdict == CheckVerdict::Good) ++good;
      if (r.Verdict == CheckVerdict::Bad) ++bad;
      if (r.Verdict == CheckVerdict::Unreadable) ++unreadable;
      ++printed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (bar && (cleared || now - last_draw >= std::chrono::milliseconds(50))) {
      std::fflush(console.Out);
      DrawBar(console.Err, job.Finished.load(std::memory_order_acquire), files.size());
      last_draw = now;
      drawn = true;
    }
  }
  for (std::thread& t : pool) t.join();
  if (drawn) ClearBar(console.Err);

  const bool usage_error = !errors.empty() || unreadable != 0;
  if (options.Json) {
    std::string s;
    JsonWriter j(&s);
    j.BeginObject();
    j.Key("summary").BeginObject();
    j.Key("images").Number(files.size());
    j.Key("good").Number(good);
    j.Key("bad").Number(bad);
    j.Key("unreadable").Number(unreadable + errors.size());
    j.Key("bytes").Number(bytes);
    j.EndObject();
    j.EndObject();
    s += '\n';
    std::fputs(s.c_str(), console.Out);
  } else {
    std::fprintf(console.Out, "%zu image%s, %s bytes: %zu good, %zu bad", files.size(),
                 files.size() == 1 ? "" : "s", WithThousands(bytes).c_str(), good, bad);
    if (unreadable + errors.size() != 0) {
      std::fprintf(console.Out, ", %zu unreadable", unreadable + errors.size());
    }
    std::fprintf(console.Out, "\n");
  }
  if (usage_error) return kExitUsage;
  return bad != 0 ? kExitBad : kExitOk;
}

}  // namespace varnok::fdi
