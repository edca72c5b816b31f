#include "tools/fdi/parallel.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/fdi/check.h"
#include "tools/fdi/platform.h"
#include "tools/fdi/threads.h"

namespace varnok::fdi {
namespace {

// Columns assumed for the progress bar when the terminal does not say.
constexpr int kDefaultColumns = 80;

struct Shared {
  size_t N = 0;
  const std::function<void(size_t, unsigned)>* Work = nullptr;
  std::unique_ptr<std::atomic<bool>[]> Done;
  std::atomic<size_t> Next{0};
  std::atomic<size_t> Finished{0};
  Lock Mutex;
  Wakeup Changed;
};

void Worker(Shared* s, unsigned worker) {
  for (size_t i = s->Next++; i < s->N; i = s->Next++) {
    (*s->Work)(i, worker);
    s->Done[i].store(true, std::memory_order_release);
    s->Finished.fetch_add(1, std::memory_order_release);
    // Taking the lock before notifying keeps a wake-up from being lost.
    std::lock_guard<Lock> lock(s->Mutex);
    s->Changed.WakeAll();
  }
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* err, std::FILE* out)
    : err_(err), out_(out), shown_(IsTerminal(err)) {
  const int width = TerminalWidth(err);
  columns_ = width > 0 ? width : kDefaultColumns;
}

void ProgressBar::Draw(size_t done, size_t total) {
  if (!shown_) return;
  if (out_ != nullptr) std::fflush(out_);
  const std::string line = ProgressLine(done, total, columns_);
  WriteText(err_, "\r" + line + std::string(drawn_ > line.size() ? drawn_ - line.size() : 0, ' ') +
                      "\r" + line);
  drawn_ = line.size();
  std::fflush(err_);
}

void ProgressBar::Clear() {
  if (!shown_ || drawn_ == 0) return;
  WriteText(err_, "\r" + std::string(drawn_, ' ') + "\r");
  std::fflush(err_);
  drawn_ = 0;
}

unsigned WorkerCount(size_t n, unsigned threads) {
  if (threads == 0) threads = CoreCount();
  return static_cast<unsigned>(std::clamp<size_t>(threads, 1, std::max<size_t>(n, 1)));
}

void ForEachInParallel(size_t n, unsigned threads,
                       const std::function<void(size_t, unsigned)>& work,
                       const std::function<void(size_t)>& take, ProgressBar* bar) {
  Shared s;
  s.N = n;
  s.Work = &work;
  s.Done.reset(new std::atomic<bool>[n]);
  for (size_t i = 0; i < n; ++i) s.Done[i].store(false);
  // Each thread started takes the next worker number; when none could be
  // started, this thread is worker 0.
  std::atomic<unsigned> numbers{0};
  ThreadGroup pool;
  if (pool.Start(WorkerCount(n, threads), [&s, &numbers] { Worker(&s, numbers++); }) == 0) {
    Worker(&s, 0);
  }
  auto last_draw = std::chrono::steady_clock::now();
  for (size_t taken = 0; taken < n;) {
    {
      std::lock_guard<Lock> lock(s.Mutex);
      if (!s.Done[taken].load(std::memory_order_acquire)) s.Changed.Wait(s.Mutex, 100);
    }
    bool took = false;
    while (taken < n && s.Done[taken].load(std::memory_order_acquire)) {
      if (bar != nullptr) bar->Clear();
      take(taken++);
      took = true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (bar != nullptr && bar->Shown() &&
        (took || now - last_draw >= std::chrono::milliseconds(50))) {
      bar->Draw(s.Finished.load(std::memory_order_acquire), n);
      last_draw = now;
    }
  }
  pool.Join();
  if (bar != nullptr) bar->Clear();
}

}  // namespace varnok::fdi
