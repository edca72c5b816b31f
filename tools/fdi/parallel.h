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

// Runs work(i) for every i below n on the given number of threads (0: one
// per core), and take(i) on the calling thread for each i in order as soon
// as work(i) and every earlier one are done, with the bar drawn between.
// work must not throw. take may print: the bar is cleared before each take.
void ForEachInParallel(size_t n, unsigned threads, const std::function<void(size_t)>& work,
                       const std::function<void(size_t)>& take, ProgressBar* bar);

}  // namespace varnok::fdi
