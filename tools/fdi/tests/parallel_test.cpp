// Work on many files at once: workers, their numbers and the order of takes.
#include "tools/fdi/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tools/fdi/threads.h"

namespace varnok::fdi {
namespace {

TEST(ParallelWork, WorkerCountIsTheThreadsAskedForWithinOneAndTheItems) {
  const struct {
    size_t Items;
    unsigned Threads;
    unsigned Workers;
  } rows[] = {{0, 4, 1}, {1, 8, 1}, {7, 3, 3}, {3, 7, 3}, {50, 64, 50}, {100, 1, 1}};
  for (const auto& row : rows) {
    EXPECT_EQ(WorkerCount(row.Items, row.Threads), row.Workers)
        << row.Items << " items on " << row.Threads << " threads";
  }
  // 0 threads: one a core, still no more than the items.
  EXPECT_EQ(WorkerCount(100000, 0), CoreCount());
  EXPECT_EQ(WorkerCount(1, 0), 1u);
}

// A worker's slot is the caller's to keep buffers in: no two calls may use it
// at once, and its number must index a slot the caller made.
TEST(ParallelWork, EachWorkerNumberIsInRangeAndBusyWithOneItemAtATime) {
  const struct {
    size_t Items;
    unsigned Threads;
  } rows[] = {{0, 4}, {1, 8}, {40, 3}, {40, 0}, {12, 64}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.Items) + " items on " + std::to_string(row.Threads) +
                 " threads");
    const unsigned workers = WorkerCount(row.Items, row.Threads);
    std::unique_ptr<std::atomic<bool>[]> busy(new std::atomic<bool>[workers]);
    for (unsigned w = 0; w < workers; ++w) busy[w] = false;
    std::unique_ptr<std::atomic<int>[]> worked(new std::atomic<int>[row.Items + 1]);
    for (size_t i = 0; i < row.Items; ++i) worked[i] = 0;
    std::atomic<int> out_of_range{0}, overlaps{0};
    std::vector<size_t> taken;
    bool taken_before_done = false;
    ForEachInParallel(
        row.Items, row.Threads,
        [&](size_t i, unsigned worker) {
          if (worker >= workers) {
            ++out_of_range;
            return;
          }
          if (busy[worker].exchange(true)) ++overlaps;
          // Long enough for the other workers to be under way meanwhile.
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          ++worked[i];
          busy[worker] = false;
        },
        [&](size_t i) {
          if (worked[i] != 1) taken_before_done = true;
          taken.push_back(i);
        },
        nullptr);
    EXPECT_EQ(out_of_range.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(taken_before_done);
    ASSERT_EQ(taken.size(), row.Items);
    for (size_t i = 0; i < row.Items; ++i) {
      EXPECT_EQ(taken[i], i);
      EXPECT_EQ(worked[i].load(), 1) << "item " << i;
    }
  }
}

}  // namespace
}  // namespace varnok::fdi
