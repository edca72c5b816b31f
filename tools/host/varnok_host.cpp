// A stand-in for the emulator: loads Varnok.dll and drives its four exports
// the way a host does, to run the plug-in on real files and to time it.
//
//   varnok-host [--dll PATH] roundtrip IN.fdi OUT.fdi [PREVIEW.bmp]
//   varnok-host [--dll PATH] bench IN.fdi [ROUNDS [CALLS]]
//   varnok-host parts IN.fdi [ROUNDS [CALLS]]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bytes/endian.h"
#include "disk/disk.h"
#include "host/PluginUnit.h"
#include "host/chunk.h"
#include "host/disk_chunk.h"
#include "host/exports.h"
#include "host/fdi_file_source.h"
#include "io/file_stream.h"

namespace {

struct Plugin {
  varnok::RegisterLoadSpectrumFn Register = nullptr;
  varnok::LoadSpectrumFn Load = nullptr;
  varnok::SaveSpectrumFn Save = nullptr;
  varnok::ReleaseDataFn Release = nullptr;
};

// Unix paths (as given on a Linux command line under Wine) become Z: paths.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool LoadPlugin(const std::string& dll, Plugin& p) {
  HMODULE module = LoadLibraryA(dll.c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "varnok-host: cannot load %s (error %lu)\n", dll.c_str(), GetLastError());
    return false;
  }
  p.Register = reinterpret_cast<varnok::RegisterLoadSpectrumFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "RegisterLoadSpectrum")));
  p.Load = reinterpret_cast<varnok::LoadSpectrumFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "LoadSpectrum")));
  p.Save = reinterpret_cast<varnok::SaveSpectrumFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "SaveSpectrum")));
  p.Release = reinterpret_cast<varnok::ReleaseDataFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "ReleaseData")));
  if (!p.Register || !p.Load || !p.Save || !p.Release) {
    std::fprintf(stderr, "varnok-host: %s lacks an export\n", dll.c_str());
    return false;
  }
  return true;
}

const uint8_t* Received(const varnok::HostState* state) {
  return reinterpret_cast<const uint8_t*>(
      static_cast<uintptr_t>(varnok::HostStateDataAddress(state)));
}

int RoundTrip(const Plugin& p, const std::string& in, const std::string& out,
              const std::string& preview) {
  char mask1[8], mask2[8], description[64];
  uint8_t info = 0;
  p.Register(mask1, mask2, description, &info);
  std::printf("plug-in: %s (%s), info %u\n", description, mask1, info);

  std::vector<uint8_t> image;
  if (!ReadFile(in, image)) {
    std::fprintf(stderr, "varnok-host: %s: cannot read\n", in.c_str());
    return 1;
  }
  std::vector<uint8_t> state_bytes(sizeof(varnok::HostState));
  auto* state = reinterpret_cast<varnok::HostState*>(state_bytes.data());
  if (!p.Load(image.data(), static_cast<uint32_t>(image.size()), 0, state, 0)) {
    std::fprintf(stderr, "varnok-host: %s: LoadSpectrum refused it\n", in.c_str());
    return 1;
  }
  const uint8_t* chunk = Received(state);
  const uint32_t size = varnok::HostStateDataSize(state);
  std::printf("loaded %s: %zu bytes -> chunk \"%.4s\" of %u bytes (body %u)\n", in.c_str(),
              image.size(), reinterpret_cast<const char*>(chunk), size, varnok::LoadU32(chunk + 4));
  const bool saved = p.Save(out.c_str(), state);
  p.Release(const_cast<uint8_t*>(chunk));
  if (!saved) {
    std::fprintf(stderr, "varnok-host: %s: SaveSpectrum failed\n", out.c_str());
    return 1;
  }
  std::printf("saved %s\n", out.c_str());

  if (!preview.empty()) {
    if (!p.Load(nullptr, 0, 0, state, 1)) {
      std::fprintf(stderr, "varnok-host: the preview was refused\n");
      return 1;
    }
    const uint8_t* picture = Received(state);
    const uint32_t picture_size = varnok::HostStateDataSize(state);
    const bool written = picture_size > 8 && WriteFile(preview, picture + 8, picture_size - 8);
    p.Release(const_cast<uint8_t*>(picture));
    if (!written) {
      std::fprintf(stderr, "varnok-host: %s: cannot write the preview\n", preview.c_str());
      return 1;
    }
    std::printf("preview %s: %u bytes\n", preview.c_str(), picture_size - 8);
  }
  return 0;
}

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

volatile uint8_t g_sink;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 != 0 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double Quartile(std::vector<double> v, int q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) * static_cast<size_t>(q) / 4];
}

// What handing over a fresh block of size bytes costs at the least: malloc,
// one memcpy into it from the bytes and free.
bool CopyBaseline(const uint8_t* bytes, uint32_t size, int i) {
  void* block = std::malloc(size);
  if (block == nullptr) return false;
  std::memcpy(block, bytes, size);
  g_sink = static_cast<uint8_t*>(block)[static_cast<uint32_t>(i) % size];  // keeps the copy
  std::free(block);
  return true;
}

// The durable replacement of a file done with its bytes at hand: a
// temporary file beside it, one write, a flush, MoveFileEx over it.
bool ReplaceBaseline(const std::string& target, const std::vector<uint8_t>& bytes) {
  const std::string temporary = target + ".baseline.tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const auto size = static_cast<DWORD>(bytes.size());
  const bool ok = ::WriteFile(file, bytes.data(), size, &written, nullptr) && written == size &&
                  FlushFileBuffers(file);
  CloseHandle(file);
  if (ok && MoveFileExA(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileA(temporary.c_str());  // left behind, it would refuse every later run
  return false;
}

// Per-call times of one path and of its baseline, one value a round.
struct Series {
  std::vector<double> Call;
  std::vector<double> Base;
};

// calls runs of f back to back, timed as a whole; the mean per run, or a
// negative time when a run failed.
template <class F>
double Batch(int calls, F& f) {
  const double start = Now();
  for (int i = 0; i < calls; ++i) {
    if (!f(i)) return -1;
  }
  return (Now() - start) / calls;
}

// One warm-up round, then rounds of a batch of calls and a batch of
// baselines, which take turns at going first: whichever runs first pays for
// the state the other leaves (freed pages given back to the system, writes
// still pending), which is no part of either.
template <class Call, class Base>
bool Rounds(int rounds, int calls, Call call, Base base, Series* out) {
  for (int r = -1; r < rounds; ++r) {
    const bool base_first = (r & 1) != 0;
    const double b1 = base_first ? Batch(calls, base) : 0;
    const double c = Batch(calls, call);
    const double b2 = base_first ? 0 : Batch(calls, base);
    const double b = base_first ? b1 : b2;
    if (c < 0 || b < 0) return false;
    if (r >= 0) {
      out->Call.push_back(c);
      out->Base.push_back(b);
    }
  }
  return true;
}

void Report(const char* call, const char* baseline, const Series& s) {
  const double t = Median(s.Call);
  const double b = Median(s.Base);
  std::vector<double> ratios;
  for (size_t i = 0; i < s.Call.size(); ++i) {
    if (s.Base[i] > 0) ratios.push_back(s.Call[i] / s.Base[i]);
  }
  std::printf(
      "%s: %.1f us per call\n  %s: %.1f us\n  ratio %.3f (the rounds' from %.3f to %.3f, "
      "first to third quartile)\n",
      call, 1e6 * t, baseline, 1e6 * b, b > 0 ? t / b : 0, Quartile(ratios, 1),
      Quartile(ratios, 3));
}

// Times each path through the exports against the least any implementation
// must do for it, as an outside host sees them: LoadSpectrum + ReleaseData
// against malloc, memcpy and free of the chunk; SaveSpectrum against the same
// durable replacement done with the file's bytes at hand; the preview
// against malloc, memcpy and free of its size. Prints the medians of the
// rounds and their ratio.
int Bench(const Plugin& p, const std::string& in, int rounds, int calls) {
  std::vector<uint8_t> image;
  if (!ReadFile(in, image)) {
    std::fprintf(stderr, "varnok-host: %s: cannot read\n", in.c_str());
    return 1;
  }
  const auto image_size = static_cast<uint32_t>(image.size());
  std::vector<uint8_t> state_bytes(sizeof(varnok::HostState));
  auto* state = reinterpret_cast<varnok::HostState*>(state_bytes.data());
  char temp_dir[MAX_PATH];
  GetTempPathA(MAX_PATH, temp_dir);
  const std::string out = std::string(temp_dir) + "varnok-host-bench.fdi";
  const std::string base_out = std::string(temp_dir) + "varnok-host-bench-baseline.fdi";

  // A chunk and a preview as the host holds them, and the file the save
  // writes: the baselines' bytes.
  if (!p.Load(image.data(), image_size, 0, state, 1)) {
    std::fprintf(stderr, "varnok-host: the preview was refused\n");
    return 1;
  }
  const uint8_t* received = Received(state);
  const std::vector<uint8_t> picture(received, received + varnok::HostStateDataSize(state));
  p.Release(const_cast<uint8_t*>(received));
  if (!p.Load(image.data(), image_size, 0, state, 0)) {
    std::fprintf(stderr, "varnok-host: %s: LoadSpectrum refused it\n", in.c_str());
    return 1;
  }
  const uint8_t* held = Received(state);
  const std::vector<uint8_t> chunk(held, held + varnok::HostStateDataSize(state));
  std::vector<uint8_t> saved_image;
  if (!p.Save(out.c_str(), state) || !ReadFile(out, saved_image)) {
    std::fprintf(stderr, "varnok-host: %s: SaveSpectrum failed\n", out.c_str());
    p.Release(const_cast<uint8_t*>(held));
    DeleteFileA(out.c_str());
    return 1;
  }
  std::vector<uint8_t> load_state_bytes(sizeof(varnok::HostState));
  auto* load_state = reinterpret_cast<varnok::HostState*>(load_state_bytes.data());

  Series load, save, preview;
  const auto chunk_size = static_cast<uint32_t>(chunk.size());
  const auto picture_size = static_cast<uint32_t>(picture.size());
  bool ok = Rounds(
      rounds, calls,
      [&](int) {
        if (!p.Load(image.data(), image_size, 0, load_state, 0)) return false;
        p.Release(const_cast<uint8_t*>(Received(load_state)));
        return true;
      },
      [&](int i) { return CopyBaseline(chunk.data(), chunk_size, i); }, &load);
  ok = ok && Rounds(
                 rounds, calls, [&](int) { return p.Save(out.c_str(), state); },
                 [&](int) { return ReplaceBaseline(base_out, saved_image); }, &save);
  ok = ok && Rounds(
                 rounds, calls,
                 [&](int) {
                   if (!p.Load(nullptr, 0, 0, load_state, 1)) return false;
                   p.Release(const_cast<uint8_t*>(Received(load_state)));
                   return true;
                 },
                 [&](int i) { return CopyBaseline(picture.data(), picture_size, i); }, &preview);
  p.Release(const_cast<uint8_t*>(held));
  DeleteFileA(out.c_str());
  DeleteFileA(base_out.c_str());
  if (!ok) {
    std::fprintf(stderr, "varnok-host: a call or a baseline failed while timed\n");
    return 1;
  }
  std::printf("%d rounds of %d calls\n", rounds, calls);
  char baseline[96];
  std::snprintf(baseline, sizeof baseline, "malloc, memcpy and free of %u bytes", chunk_size);
  Report("LoadSpectrum + ReleaseData", baseline, load);
  Report("SaveSpectrum", "temporary file, write, flush, MoveFileEx of the same image", save);
  std::snprintf(baseline, sizeof baseline, "malloc, memcpy and free of %u bytes", picture_size);
  Report("preview LoadSpectrum + ReleaseData", baseline, preview);
  return 0;
}

// One step of a call, timed on its own as Bench times the calls.
struct Part {
  const char* Name;
  std::function<bool()> Run;
};

// Times the steps the exports take, each on its own through the libraries
// the DLL is built from (in this process, not the DLL's), beside the steps
// of the baselines, so that the difference between a call and its baseline
// can be put down to its parts. Prints the median time of each.
int Parts(const std::string& in, int rounds, int calls) {
  std::vector<uint8_t> image;
  if (!ReadFile(in, image)) {
    std::fprintf(stderr, "varnok-host: %s: cannot read\n", in.c_str());
    return 1;
  }
  varnok::MemoryStream loaded;
  if (varnok::LoadDiskChunk(image.data(), image.size(), loaded) != varnok::FdiReadStatus::Ok) {
    std::fprintf(stderr, "varnok-host: %s: does not load\n", in.c_str());
    return 1;
  }
  const std::vector<uint8_t> chunk(loaded.Data(), loaded.Data() + loaded.Size());
  varnok::ByteView view(chunk.data(), chunk.size());
  varnok::DiskChunk found;
  if (!varnok::FindDiskChunk(view, &found)) {
    std::fprintf(stderr, "varnok-host: %s: its load holds no DISK chunk\n", in.c_str());
    return 1;
  }
  const uint8_t* body = chunk.data() + found.BodyStart;
  const size_t body_size = found.BodyLength;
  varnok::Disk disk;
  varnok::DiskFromBody(body, body_size, &disk);
  std::vector<uint8_t> file;
  {
    varnok::FdiFileSource source(disk);
    if (source.Start() != varnok::FdiWriteStatus::Ok) {
      std::fprintf(stderr, "varnok-host: %s: its disk does not save as FDI\n", in.c_str());
      return 1;
    }
    for (varnok::ByteView piece = source.Next(); piece.Size() != 0; piece = source.Next()) {
      file.insert(file.end(), piece.Data(), piece.Data() + piece.Size());
    }
  }
  char temp_dir[MAX_PATH];
  GetTempPathA(MAX_PATH, temp_dir);
  const std::string out = std::string(temp_dir) + "varnok-host-parts.fdi";
  const std::string base_out = std::string(temp_dir) + "varnok-host-parts-baseline.fdi";
  std::vector<uint8_t> warm(chunk.size());
  varnok::MemoryStream output;
  const size_t preview_size = 8 + 98358;
  std::vector<uint8_t> picture(preview_size, 0x5A);

  const std::vector<Part> parts = {
      {"load: malloc, first touch and free of the chunk's size (its fresh pages)",
       [&] {
         void* block = std::malloc(chunk.size());
         if (block == nullptr) return false;
         std::memset(block, 0, chunk.size());
         g_sink = static_cast<uint8_t*>(block)[chunk.size() - 1];
         std::free(block);
         return true;
       }},
      {"load: memcpy of the chunk into a warm block (the baseline's copy)",
       [&] {
         std::memcpy(warm.data(), chunk.data(), chunk.size());
         g_sink = warm[chunk.size() - 1];
         return true;
       }},
      {"load: LoadDiskChunk into a warm block (sizing and filling walks)",
       [&] {
         return varnok::LoadDiskChunk(image.data(), image.size(), output) ==
                varnok::FdiReadStatus::Ok;
       }},
      {"save: DiskFromBody (indexing the records)",
       [&] {
         varnok::Disk d;
         varnok::DiskFromBody(body, body_size, &d);
         return !d.Sectors.empty();
       }},
      {"save: FdiFileSource::Start (layout, headers, piece buffer)",
       [&] {
         varnok::FdiFileSource source(disk);
         return source.Start() == varnok::FdiWriteStatus::Ok;
       }},
      {"save: Start and every piece (the file's bytes, without writing)",
       [&] {
         varnok::FdiFileSource source(disk);
         if (source.Start() != varnok::FdiWriteStatus::Ok) return false;
         size_t total = 0;
         for (varnok::ByteView piece = source.Next(); piece.Size() != 0; piece = source.Next()) {
           total += piece.Size();
         }
         return total == file.size();
       }},
      {"save: ReplaceFileContents of the finished file in one write",
       [&] {
         return varnok::ReplaceFileContents(out.c_str(), file.data(), file.size(),
                                            varnok::FileFaults(),
                                            varnok::PathCode::Ansi) == varnok::FileStatus::Ok;
       }},
      {"save: ReplaceFileContents in pieces (the save less DiskFromBody)",
       [&] {
         varnok::FdiFileSource source(disk);
         return source.Start() == varnok::FdiWriteStatus::Ok &&
                varnok::ReplaceFileContents(out.c_str(), source, varnok::FileFaults(),
                                            varnok::PathCode::Ansi) == varnok::FileStatus::Ok;
       }},
      {"save: the baseline (temporary file, write, flush, MoveFileEx)",
       [&] { return ReplaceBaseline(base_out, file); }},
      {"preview: malloc and free of its size",
       [&] {
         void* block = std::malloc(preview_size);
         g_sink = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(block));
         std::free(block);
         return block != nullptr;
       }},
      {"preview: memcpy of its size into a warm block",
       [&] {
         std::memcpy(warm.data(), picture.data(), preview_size);
         g_sink = warm[preview_size - 1];
         return true;
       }},
  };
  std::vector<std::vector<double>> times(parts.size());
  for (int r = -1; r < rounds; ++r) {
    // Each round starts at another part, so that none always follows the same.
    for (size_t k = 0; k < parts.size(); ++k) {
      const size_t i = (k + static_cast<size_t>(r + 1)) % parts.size();
      auto run = [&](int) { return parts[i].Run(); };
      const double t = Batch(calls, run);
      if (t < 0) {
        std::fprintf(stderr, "varnok-host: %s failed\n", parts[i].Name);
        DeleteFileA(out.c_str());
        DeleteFileA(base_out.c_str());
        return 1;
      }
      if (r >= 0) times[i].push_back(t);
    }
  }
  DeleteFileA(out.c_str());
  DeleteFileA(base_out.c_str());
  std::printf("%d rounds of %d runs, medians\n", rounds, calls);
  for (size_t i = 0; i < parts.size(); ++i) {
    std::printf("%9.1f us  %s\n", 1e6 * Median(times[i]), parts[i].Name);
  }
  return 0;
}

std::string DefaultDll() {
  char exe[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe, n);
  dir = dir.substr(0, dir.find_last_of('\\') + 1);
  return dir + "Varnok.dll";
}

int Usage() {
  std::fprintf(stderr,
               "usage: varnok-host [--dll PATH] roundtrip IN.fdi OUT.fdi [PREVIEW.bmp]\n"
               "       varnok-host [--dll PATH] bench IN.fdi [ROUNDS [CALLS]]\n"
               "       varnok-host parts IN.fdi [ROUNDS [CALLS]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dll = DefaultDll();
  if (args.size() >= 2 && args[0] == "--dll") {
    dll = WindowsPath(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  Plugin plugin;
  if (args[0] == "roundtrip" && (args.size() == 3 || args.size() == 4)) {
    if (!LoadPlugin(dll, plugin)) return 1;
    return RoundTrip(plugin, WindowsPath(args[1]), WindowsPath(args[2]),
                     args.size() == 4 ? WindowsPath(args[3]) : std::string());
  }
  if (args[0] == "bench" && args.size() >= 2 && args.size() <= 4) {
    if (!LoadPlugin(dll, plugin)) return 1;
    const int rounds = args.size() >= 3 ? std::atoi(args[2].c_str()) : 64;
    const int calls = args.size() == 4 ? std::atoi(args[3].c_str()) : 20;
    return Bench(plugin, WindowsPath(args[1]), rounds > 0 ? rounds : 1, calls > 0 ? calls : 1);
  }
  if (args[0] == "parts" && args.size() >= 2 && args.size() <= 4) {
    const int rounds = args.size() >= 3 ? std::atoi(args[2].c_str()) : 32;
    const int calls = args.size() == 4 ? std::atoi(args[3].c_str()) : 20;
    return Parts(WindowsPath(args[1]), rounds > 0 ? rounds : 1, calls > 0 ? calls : 1);
  }
  return Usage();
}
