// Work on many files at once, with the results taken in file order, and the
// progress bar that a terminal shows meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace varnok::fdi {

// A progress line on err, kept up to date while work goes on, when err is a
// terminal; nothing otherwise. What was printed on out is flushed before the
// line is drawn, so that the two never mix.
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* err, std::FILE* out = nullptr);
  bool Shown() const { return shown_; }
  void Draw(size_t done, size_t total);
  void Clear();

 private:
  std::FILE* err_;
  std::FILE* out_;
  bool shown_;
  int columns_;
  size_t drawn_ = 0;
};

// How many workers ForEachInParallel runs for n items on the given number of
// threads (0: one per core): at least 1, at most n.
unsigned WorkerCount(size_t n, unsigned threads);

// Runs work(i, worker) for every i below n on WorkerCount(n, threads)
// workers, and take(i) on the calling thread for each i in order as soon as
// work(i) and every earlier one are done, with the bar drawn between.
// worker is below WorkerCount(n, threads), and one worker's calls come one at
// a time: what a worker keeps from item to item lives in the caller's slot of
// that index, freed when the caller is done. (Not in thread_local objects: a
// Windows build on emulated TLS may free their storage at the thread's end
// before it destroys them.)
// work must not throw. take may print: the bar is cleared before each take.
void ForEachInParallel(size_t n, unsigned threads,
                       const std::function<void(size_t, unsigned)>& work,
                       const std::function<void(size_t)>& take, ProgressBar* bar);

}  // namespace varnok::fdi
