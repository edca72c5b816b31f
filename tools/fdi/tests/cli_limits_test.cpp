// No input makes a command hang or take memory without end: reports stay
// short and linear, files that are no images or too large are refused
// before they are read, and a failed allocation is an error naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <sstream>
#include <thread>

#include "fixtures/fdi_builder.h"
#include "tools/fdi/check.h"
#include "tools/fdi/output.h"
#include "tools/fdi/tests/json_check.h"
#include "tools/fdi/tests/tool_test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

// Allocations above the limit fail as they would on a machine out of
// memory; the limit is lifted except while a test sets it.
namespace {
std::atomic<size_t> g_allocation_limit{SIZE_MAX};
}  // namespace

// Every form that the library's own would pair with another is replaced,
// so that each block is freed as it was taken.
void* operator new(size_t size) {
  if (size > g_allocation_limit.load(std::memory_order_relaxed)) throw std::bad_alloc();
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace varnok::fdi {
namespace {

using test::Bytes;
using test::Contains;
using test::CliRun;
using test::Join;
using test::RunFdi;
using test::TempFolder;
using test::WriteBytes;

size_t LongestLine(const std::string& text) {
  size_t longest = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest;
}

size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// An FDI of many tracks of 255 sectors whose headers share one data block
// (so that the file stays small), each sector's ID naming another cylinder
// and its flags a CRC error: two anomalies, of texts all different, per
// sector. Track 1 holds sectors of every size in a shuffled order.
Bytes ManyAnomalies(unsigned tracks) {
  varnok::test::FdiImageDesc desc;
  desc.Cylinders = static_cast<uint16_t>(tracks / 2);
  desc.Heads = 2;
  desc.DataOffset = 14;
  for (unsigned t = 0; t < tracks; ++t) {
    varnok::test::FdiTrackDesc track;
    track.TrackOffset = 0;
    for (unsigned s = 0; s < 255; ++s) {
      varnok::test::FdiSectorDesc sector;
      sector.Cylinder = static_cast<uint8_t>(t / 2 + 1);
      sector.Head = static_cast<uint8_t>(t % 2);
      sector.Sector = static_cast<uint8_t>(t == 1 ? (s * 7) % 255 + 1 : s + 1);
      sector.SizeCode = static_cast<uint8_t>(t == 1 ? s % 4 : 1);
      sector.Flags = 0;
      sector.SectorOffset = 0;
      track.Sectors.push_back(sector);
    }
    desc.Tracks.push_back(std::move(track));
  }
  return varnok::test::BuildFdi(desc);
}

TEST(CliLimits, InfoOnHundredsOfThousandsOfAnomaliesIsQuickAndShort) {
  const std::string path = Join(TempFolder(), "many.fdi");
  WriteBytes(path, ManyAnomalies(400));  // 102,000 sectors
  const auto start = std::chrono::steady_clock::now();
  const CliRun run = RunFdi({"info", path});
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Grouping each anomaly against every earlier one took minutes here.
  EXPECT_LT(seconds, 20.0);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_LT(LongestLine(run.Out), 300u) << run.Out;
  EXPECT_LT(Lines(run.Out), 100u) << run.Out;
  // Two per sector, and track 1's sizes other than 256.
  EXPECT_TRUE(Contains(run.Out, "anomalies (204,001)\n")) << run.Out;
  EXPECT_TRUE(Contains(run.Out,
                       "id-mismatch        102,000 in all, on 400 tracks from 0:0 to "
                       "199:1; the first:\n"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out,
                       "id-mismatch        0:0: sector 1 says cylinder 1 head 0, the "
                       "track is cylinder 0 head 0\n"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "id-mismatch        ... and 101,995 more (--verbose lists all)\n"))
      << run.Out;
  // Track 1's list of sizes and numbers is cut short.
  EXPECT_TRUE(Contains(run.Out, "0:1             255 sectors of 128/256/512/1,024/128/"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "... (239 more)")) << run.Out;
}

TEST(CliLimits, VerboseAndJsonListEveryAnomaly) {
  const std::string path = Join(TempFolder(), "many.fdi");
  WriteBytes(path, ManyAnomalies(40));  // 10,200 sectors
  CliRun run = RunFdi({"info", "--verbose", path});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "anomalies (20,401)\n")) << run.Out.substr(0, 2000);
  // The lines under the heading, up to the next heading.
  size_t listed = 0;
  for (size_t at = run.Out.find('\n', run.Out.find("anomalies (")) + 1;
       at < run.Out.size() && run.Out.compare(at, 2, "  ") == 0; at = run.Out.find('\n', at) + 1) {
    ++listed;
  }
  EXPECT_EQ(listed, 20401u);
  EXPECT_TRUE(Contains(run.Out, "id-mismatch        19:1: sector 255 says cylinder 20 head 1"));
  EXPECT_FALSE(Contains(run.Out, "more (--verbose lists all)"));
  EXPECT_LT(LongestLine(run.Out), 300u);

  run = RunFdi({"info", "--json", path});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(test::JsonProblem(run.Out), "");
  size_t kinds = 0;
  for (size_t at = 0; (at = run.Out.find("{\"kind\":", at)) != std::string::npos; ++at) ++kinds;
  EXPECT_EQ(kinds, 20401u);
}

TEST(CliLimits, LikeAnomaliesOnManyTracksShareOneShortLine) {
  // The same anomaly on every other track: one line, its tracks as a few
  // runs and a count of the rest.
  varnok::test::FdiImageDesc desc = varnok::test::RegularDisk(100, 2, 4, 1);
  for (size_t t = 0; t < desc.Tracks.size(); t += 2) desc.Tracks[t].Sectors[0].Flags = 0x42;
  const std::string path = Join(TempFolder(), "nodata.fdi");
  WriteBytes(path, varnok::test::BuildFdi(desc));
  const CliRun run = RunFdi({"info", path});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out,
                       "no-data            0:0, 1:0, 2:0, 3:0, 4:0, 5:0 and 94 more "
                       "tracks: sector 1, flags 0x42: probably an ID without a data "
                       "field\n"))
      << run.Out;
  EXPECT_LT(LongestLine(run.Out), 200u) << run.Out;
}

TEST(CliLimits, FileLargerThanTheLimitIsRefusedBeforeItIsRead) {
  const std::string dir = TempFolder();
  const std::string huge = Join(dir, "huge.trd");
  {
    WriteBytes(huge, Bytes());
    test::fs::resize_file(test::U8(huge), kMaxImageBytes + 256);  // sparse where it can be
  }
  const std::string says =
      "huge.trd: 67,109,120 bytes, more than the 67,108,864 (64 MiB) that "
      "an image may have";
  const struct {
    const char* name;
    std::vector<std::string> args;
  } rows[] = {
      {"info", {"info", huge}},
      {"info --json", {"info", "--json", huge}},
      {"check", {"check", huge}},
      {"convert", {"convert", huge, Join(dir, "out.fdi")}},
      {"normalize", {"normalize", huge, Join(dir, "out2.fdi")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CliRun run = RunFdi(row.args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, says)) << run.Err;
  }
  EXPECT_FALSE(test::fs::exists(test::U8(Join(dir, "out.fdi"))));
  // A file of exactly the limit is read (and is no image).
  test::fs::resize_file(test::U8(huge), kMaxImageBytes);
  const CliRun run = RunFdi({"check", huge});
  EXPECT_EQ(run.Status, 1) << run.Err;
}

#ifndef _WIN32
TEST(CliLimits, DevicesAndPipesAreRefused) {
  const std::string dir = TempFolder();
  const std::string fifo = Join(dir, "pipe.fdi");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    for (const char* command : {"info", "check"}) {
      SCOPED_TRACE(path + " " + command);
      const CliRun run = RunFdi({command, path});
      EXPECT_EQ(run.Status, 2);
      EXPECT_TRUE(Contains(run.Err, path + ": not a regular file")) << run.Err;
    }
  }
  // Met in a folder, a pipe with an image's name is refused the same way.
  const CliRun run = RunFdi({"check", dir});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Err, "pipe.fdi: not a regular file")) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "1 image, 0 bytes: 0 good, 0 bad, 1 unreadable")) << run.Out;
}
#endif

// Sets the allocation limit for the scope.
struct AllocationLimit {
  explicit AllocationLimit(size_t bytes) { g_allocation_limit = bytes; }
  ~AllocationLimit() { g_allocation_limit = SIZE_MAX; }
};

TEST(CliLimits, OutOfMemoryIsAnErrorThatNamesTheFile) {
  // About 900 KB of headers: reading them into the disk model takes a
  // block of some 3 MB, more than the limit below.
  const std::string dir = TempFolder();
  const std::string big = Join(dir, "headers.fdi"), good = Join(dir, "good.fdi");
  WriteBytes(big, ManyAnomalies(500));
  ASSERT_EQ(RunFdi({"new", good, "--cylinders", "40"}).Status, 0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {"info", {"info", big}, "headers.fdi: not enough memory"},
      {"info --json", {"info", "--json", big}, "headers.fdi: not enough memory"},
      {"check", {"check", good, big}, "headers.fdi: not enough memory to check it"},
      {"check --threads 1",
       {"check", "--threads", "1", big, good},
       "headers.fdi: not enough memory to check it"},
      {"convert", {"convert", big, Join(dir, "out.trd")}, "headers.fdi: not enough memory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CliRun run;
    {
      const AllocationLimit limit(size_t{1} << 20);
      run = RunFdi(row.args);
    }
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, row.says)) << run.Err;
    if (row.args[0] == "check") {
      // The other file is checked all the same, and counted.
      EXPECT_TRUE(Contains(run.Out, "2 images, 337,214 bytes: 1 good, 0 bad, 1 unreadable"))
          << run.Out;
    }
  }
}

TEST(CheckMemory, BudgetHoldsWorkersBackUntilMemoryIsGivenBack) {
  MemoryBudget budget(100);
  EXPECT_EQ(budget.Take(60), 60u);
  std::atomic<bool> second_has_it{false};
  std::thread second([&] {
    budget.Take(60);
    second_has_it = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(second_has_it.load()) << "60 + 60 bytes of a budget of 100 at once";
  budget.Give(60);
  second.join();
  EXPECT_TRUE(second_has_it.load());
  // A file larger than the whole budget takes all of it, and waits for all of it.
  budget.Give(60);
  EXPECT_EQ(budget.Take(1000), 100u);
  budget.Give(100);
}

TEST(CheckMemory, WorkersShareOneBudget) {
  // With the budget of one image, as many workers as files still check
  // every file, one whole budget at a time.
  const std::string dir = TempFolder();
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    paths.push_back(Join(dir, "d" + std::to_string(i) + ".trd"));
    ASSERT_EQ(RunFdi({"new", paths.back()}).Status, 0);
  }
  MemoryBudget budget(655360);
  CheckSettings settings;
  settings.Budget = &budget;
  std::vector<CheckResult> results(paths.size());
  std::vector<std::thread> workers;
  for (size_t i = 0; i < paths.size(); ++i) {
    workers.emplace_back([&, i] {
      CheckBuffers buffers;
      results[i] = CheckImage(paths[i], buffers, settings);
    });
  }
  for (std::thread& w : workers) w.join();
  for (const CheckResult& r : results) EXPECT_EQ(r.Verdict, CheckVerdict::Good) << r.Reason;
  EXPECT_EQ(budget.Take(655360), 655360u);  // all of it given back
}

}  // namespace
}  // namespace varnok::fdi
