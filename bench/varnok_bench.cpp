// Times each conversion beside a memcpy of the bytes it produces and prints
// the ratio of the two against its goal.
//
// The baseline: every iteration runs the conversion once and then one memcpy
// of the same number of bytes, each timed on its own. The benchmark's time is
// the conversion's (manual time); the counter "ratio" is the summed
// conversion time over the summed copy time. Both halves thus run in the same
// process under the same conditions (clock speed, neighbours, cache state),
// interleaved, and a slow moment of the machine hits both.
//
// Where the bytes go: in the "load", "build" and "preview" cases the
// conversion writes into an output stream kept from one iteration to the
// next, and the memcpy copies between two blocks of the output's size that
// stay allocated, so neither side pays for page faults or the allocator: the
// ratio is the conversion's own work against one pass over its output. The
// "*_handover" cases time what the host sees: the plug-in allocates the
// buffer it hands over (and the save path the image it builds) on every call
// and frees it afterwards, so their baseline is malloc, memcpy and free of
// the same size. Each side runs once before timing, so that blocks are
// grown and the allocator has settled: glibc then reuses the freed block and
// neither side takes page faults in the timed iterations (an allocator that
// maps fresh memory on every call, as Wine's heap does for large blocks,
// charges both sides alike).
//
// Numbers are steadier with the process on one core, e.g. under taskset.
// With --benchmark_repetitions=N the summary takes the median of the N runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/disk_chunk.h"
#include "fixtures/fdi_builder.h"
#include "host/chunk.h"
#include "host/host_exchange.h"
#include "preview/preview.h"
#include "bytes/byte_stream.h"
#include "bytes/endian.h"

namespace varnok {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLoadGoal = 1.5;
constexpr double kBuildGoal = 1.5;
constexpr double kPreviewGoal = 2.0;
constexpr double kFlatGoal = 0.20;  // cost per byte within this of the smallest disk's

struct Geometry {
  uint16_t Cylinders;
  uint16_t Heads;
  unsigned Sectors;
  uint8_t SizeCode;  // 4 is 4096 bytes
};

// The common 0.68 MB disk, then disks of 4096-byte sectors from 0.74 MB up to
// the largest FDI can describe, 31.4 MB: the cost per byte is compared along
// that second series, whose sectors all have the same size.
constexpr Geometry kDisks[] = {
    {80, 2, 16, 1},   // 680,973 bytes loaded
    {6, 2, 15, 4},    // 0.74 MB
    {20, 2, 15, 4},   // 2.5 MB
    {80, 2, 15, 4},   // 9.9 MB
    {255, 2, 15, 4},  // 31.4 MB
};
constexpr char kSeriesSuffix[] = "x4096";

std::string GeometryName(const Geometry& g) {
  return std::to_string(g.Cylinders) + "x" + std::to_string(g.Heads) + "x" +
         std::to_string(g.Sectors) + "x" + std::to_string(test::SizeForCode(g.SizeCode));
}

// An FDI image of the geometry and the "DISK" chunk it loads to.
struct Disk {
  test::Bytes Image;
  MemoryStream Chunk;
  ByteView Body() const { return ByteView(Chunk.Data() + kChunkHeaderSize, BodyLength()); }
  uint32_t BodyLength() const { return LoadU32(Chunk.Data() + 4); }
};

// Built once per geometry, on first use; null when the load fails.
const Disk* DiskFor(const Geometry& g) {
  static std::map<std::string, std::unique_ptr<Disk>> disks;
  std::unique_ptr<Disk>& disk = disks[GeometryName(g)];
  if (!disk) {
    disk = std::make_unique<Disk>();
    disk->Image = test::BuildFdi(test::RegularDisk(g.Cylinders, g.Heads, g.Sectors, g.SizeCode));
    if (LoadDiskChunk(disk->Image.data(), disk->Image.size(), disk->Chunk) != FdiReadStatus::Ok) {
      disk.reset();
    }
  }
  return disk.get();
}

// Two blocks of n bytes, allocated and written once, for the warm baseline.
struct CopyBlocks {
  explicit CopyBlocks(size_t n) : From(n, 0x5A), To(n, 0) {}
  void Copy() {
    std::memcpy(To.data(), From.data(), From.size());
    benchmark::DoNotOptimize(To.data());
    benchmark::ClobberMemory();
  }
  std::vector<uint8_t> From;
  std::vector<uint8_t> To;
};

// The baseline of the handover cases: a fresh block each time, as the
// plug-in's own buffer is.
struct AllocatingCopy {
  explicit AllocatingCopy(size_t n) : From(n, 0x5A) {}
  void Copy() {
    void* to = std::malloc(From.size());
    std::memcpy(to, From.data(), From.size());
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
    std::free(to);
  }
  std::vector<uint8_t> From;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs the iterations as described at the top and sets the counters.
template <typename Convert, typename Baseline>
void TimeAgainstCopy(benchmark::State& state, size_t bytes, double goal, Convert convert,
                     Baseline& baseline) {
  convert();
  baseline.Copy();
  double convert_seconds = 0;
  double copy_seconds = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    convert();
    const Clock::time_point t1 = Clock::now();
    baseline.Copy();
    const Clock::time_point t2 = Clock::now();
    const double s = Seconds(t1 - t0);
    state.SetIterationTime(s);
    convert_seconds += s;
    copy_seconds += Seconds(t2 - t1);
  }
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["memcpy_us"] = 1e6 * copy_seconds / n;
  state.counters["ns_per_byte"] = 1e9 * convert_seconds / n / static_cast<double>(bytes);
  state.counters["ratio"] = copy_seconds > 0 ? convert_seconds / copy_seconds : 0;
  state.counters["goal"] = goal;
}

void Load(benchmark::State& state, Geometry g) {
  const Disk* disk = DiskFor(g);
  if (disk == nullptr) return state.SkipWithError("the generated image does not load");
  MemoryStream output;
  CopyBlocks baseline(disk->Chunk.Size());
  auto convert = [&] {
    if (LoadDiskChunk(disk->Image.data(), disk->Image.size(), output) != FdiReadStatus::Ok) {
      state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(output.Data());
  };
  TimeAgainstCopy(state, disk->Chunk.Size(), kLoadGoal, convert, baseline);
}

void LoadHandover(benchmark::State& state, Geometry g) {
  const Disk* disk = DiskFor(g);
  if (disk == nullptr) return state.SkipWithError("the generated image does not load");
  AllocatingCopy baseline(disk->Chunk.Size());
  auto convert = [&] {
    uint32_t size = 0;
    uint8_t* buffer = BuildLoadBuffer(disk->Image.data(), static_cast<uint32_t>(disk->Image.size()),
                                      false, ByteView(), &size);
    if (buffer == nullptr) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
  };
  TimeAgainstCopy(state, disk->Chunk.Size(), kLoadGoal, convert, baseline);
}

// The image that WriteFdiImage builds from the disk's body.
size_t ImageSize(const Disk& disk) {
  MemoryStream image;
  ByteView body = disk.Body();
  if (WriteFdiImage(image, body, disk.BodyLength()) != FdiWriteStatus::Ok) return 0;
  return image.Size();
}

void Build(benchmark::State& state, Geometry g) {
  const Disk* disk = DiskFor(g);
  if (disk == nullptr) return state.SkipWithError("the generated image does not load");
  const size_t file_size = ImageSize(*disk);
  if (file_size == 0) return state.SkipWithError("the disk does not save");
  MemoryStream output;
  CopyBlocks baseline(file_size);
  auto convert = [&] {
    output.Clear();
    ByteView body = disk->Body();
    WriteFdiImage(output, body, disk->BodyLength());
    benchmark::DoNotOptimize(output.Data());
  };
  TimeAgainstCopy(state, file_size, kBuildGoal, convert, baseline);
}

void BuildHandover(benchmark::State& state, Geometry g) {
  const Disk* disk = DiskFor(g);
  if (disk == nullptr) return state.SkipWithError("the generated image does not load");
  const size_t file_size = ImageSize(*disk);
  if (file_size == 0) return state.SkipWithError("the disk does not save");
  AllocatingCopy baseline(file_size);
  auto convert = [&] {
    MemoryStream output;  // as the save path has it: a new image every call
    ByteView body = disk->Body();
    WriteFdiImage(output, body, disk->BodyLength());
    benchmark::DoNotOptimize(output.Data());
  };
  TimeAgainstCopy(state, file_size, kBuildGoal, convert, baseline);
}

void Preview(benchmark::State& state) {
  MemoryStream output;
  CopyBlocks baseline(kPreviewFileSize);
  auto convert = [&] {
    output.Clear();
    WritePreviewPicture(output, EmbeddedDiskBitmap());
    benchmark::DoNotOptimize(output.Data());
  };
  TimeAgainstCopy(state, kPreviewFileSize, kPreviewGoal, convert, baseline);
}

void PreviewHandover(benchmark::State& state) {
  const size_t buffer_size = kChunkHeaderSize + kPreviewFileSize;
  AllocatingCopy baseline(buffer_size);
  auto convert = [&] {
    uint32_t size = 0;
    uint8_t* buffer = BuildLoadBuffer(nullptr, 0, true, EmbeddedDiskBitmap(), &size);
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
  };
  TimeAgainstCopy(state, buffer_size, kPreviewGoal, convert, baseline);
}

void RegisterCases() {
  auto add = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMicrosecond);
  };
  for (const Geometry& g : kDisks) add("load/" + GeometryName(g), [g](auto& s) { Load(s, g); });
  for (const Geometry& g : kDisks) add("build/" + GeometryName(g), [g](auto& s) { Build(s, g); });
  add("preview", Preview);
  for (const Geometry& g : kDisks) {
    add("load_handover/" + GeometryName(g), [g](auto& s) { LoadHandover(s, g); });
  }
  for (const Geometry& g : kDisks) {
    add("build_handover/" + GeometryName(g), [g](auto& s) { BuildHandover(s, g); });
  }
  add("preview_handover", PreviewHandover);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 != 0 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The console report, then a table of every ratio beside its goal and of the
// cost per byte across disk sizes.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (cases_.find(name) == cases_.end()) order_.push_back(name);
      Case& c = cases_[name];
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      for (const auto& counter : run.counters) {
        if (run.run_type == Run::RT_Aggregate) {
          c.Median[counter.first] = counter.second.value;
        } else {
          c.Values[counter.first].push_back(counter.second.value);
        }
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (order_.empty()) return;
    std::printf("\n%-30s %12s %11s %10s %7s %6s\n", "case", "bytes", "ns/byte", "memcpy ns/B",
                "ratio", "goal");
    for (const std::string& name : order_) {
      const double ratio = Value(name, "ratio");
      const double goal = Value(name, "goal");
      std::printf("%-30s %12.0f %11.4f %10.4f %7.2f %6s %s\n", name.c_str(), Value(name, "bytes"),
                  Value(name, "ns_per_byte"), MemcpyPerByte(name), ratio,
                  ("<=" + Format(goal)).c_str(), ratio <= goal ? "met" : "MISSED");
    }
    std::printf(
        "\ncost per byte along the 4096-byte series, against its smallest disk"
        " (goal: within +-%.0f%%)\n",
        100 * kFlatGoal);
    for (const char* family : {"load", "build", "load_handover", "build_handover"}) {
      PrintFlatness(family);
    }
  }

 private:
  struct Case {
    std::map<std::string, std::vector<double>> Values;  // per repetition
    std::map<std::string, double> Median;               // from the median aggregate
  };

  static std::string Format(double v) {
    char s[16];
    std::snprintf(s, sizeof s, "%.1f", v);
    return s;
  }

  double Value(const std::string& name, const std::string& counter) const {
    const Case& c = cases_.at(name);
    const auto median = c.Median.find(counter);
    if (median != c.Median.end()) return median->second;
    const auto values = c.Values.find(counter);
    return values != c.Values.end() ? Median(values->second) : 0;
  }

  double MemcpyPerByte(const std::string& name) const {
    const double bytes = Value(name, "bytes");
    return bytes > 0 ? 1e3 * Value(name, "memcpy_us") / bytes : 0;
  }

  // The cost per byte along the series against its smallest disk's, taken
  // as it stands and relative to memcpy of the same size: the caches make
  // memcpy itself far from flat between 0.7 MB and 31 MB, and the ratio
  // takes that out, leaving what the conversion adds per byte.
  void PrintFlatness(const std::string& family) const {
    const std::string suffix = kSeriesSuffix;
    std::vector<std::string> sizes;
    for (const std::string& name : order_) {
      if (name.compare(0, family.size() + 1, family + "/") == 0 && name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        sizes.push_back(name);
      }
    }
    if (sizes.size() < 2) return;
    const double base = Value(sizes.front(), "ns_per_byte");
    const double copy_base = MemcpyPerByte(sizes.front());
    const double ratio_base = Value(sizes.front(), "ratio");
    double worst = 0;
    double copy_worst = 0;
    double ratio_worst = 0;
    std::printf("  %s:\n", family.c_str());
    for (const std::string& name : sizes) {
      const double d = Value(name, "ns_per_byte") / base - 1;
      const double copy_d = MemcpyPerByte(name) / copy_base - 1;
      const double ratio_d = Value(name, "ratio") / ratio_base - 1;
      if (std::abs(d) > std::abs(worst)) worst = d;
      if (std::abs(copy_d) > std::abs(copy_worst)) copy_worst = copy_d;
      if (std::abs(ratio_d) > std::abs(ratio_worst)) ratio_worst = ratio_d;
      std::printf("    %5.1f MB  ns/byte %+5.0f%%  memcpy ns/byte %+5.0f%%  ratio %.2f %+4.0f%%\n",
                  Value(name, "bytes") / 1e6, 100 * d, 100 * copy_d, Value(name, "ratio"),
                  100 * ratio_d);
    }
    std::printf("    worst: ns/byte %+.0f%% %s; relative to memcpy %+.0f%% %s\n", 100 * worst,
                std::abs(worst) <= kFlatGoal ? "met" : "MISSED", 100 * ratio_worst,
                std::abs(ratio_worst) <= kFlatGoal ? "met" : "MISSED");
  }

  std::vector<std::string> order_;
  std::map<std::string, Case> cases_;
};

}  // namespace
}  // namespace varnok

int main(int argc, char** argv) {
  varnok::RegisterCases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  varnok::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
