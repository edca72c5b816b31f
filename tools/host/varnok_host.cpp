// A stand-in for the emulator: loads Varnok.dll and drives its four exports
// the way a host does, to run the plug-in on real files and to time it.
//
//   varnok-host [--dll PATH] roundtrip IN.fdi OUT.fdi [PREVIEW.bmp]
//   varnok-host [--dll PATH] bench IN.fdi [ITERATIONS]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/PluginUnit.h"
#include "host/exports.h"
#include "bytes/endian.h"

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

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

volatile uint8_t g_sink;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// What handing over a fresh block of size bytes costs at the least: malloc,
// one memcpy into it from the bytes and free.
void CopyBaseline(const uint8_t* bytes, uint32_t size, int i) {
  void* block = std::malloc(size);
  if (block == nullptr) return;
  std::memcpy(block, bytes, size);
  g_sink = static_cast<uint8_t*>(block)[static_cast<uint32_t>(i) % size];  // keeps the copy
  std::free(block);
}

// The durable replacement of a file done with its bytes at hand: a
// temporary file beside it, one write, a flush, MoveFileEx over it.
bool ReplaceBaseline(const std::string& target, const uint8_t* bytes, uint32_t size) {
  const std::string temporary = target + ".baseline.tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes, size, &written, nullptr) && written == size &&
                  FlushFileBuffers(file);
  CloseHandle(file);
  return ok && MoveFileExA(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void Report(const char* call, const std::vector<double>& timed, const char* baseline,
            const std::vector<double>& base) {
  const double t = Median(timed);
  const double b = Median(base);
  std::printf("%s: %.1f us per call\n  %s: %.1f us; ratio %.2f\n", call, 1e6 * t, baseline,
              1e6 * b, b > 0 ? t / b : 0);
}

// Times each path through the exports beside the least any implementation
// must do for it, in the same iterations, and prints the medians and their
// ratio: LoadSpectrum + ReleaseData beside malloc, memcpy and free of the
// chunk's size; SaveSpectrum beside the same durable replacement done with
// the file's bytes at hand; the preview beside malloc, memcpy and free of
// its size.
int Bench(const Plugin& p, const std::string& in, int iterations) {
  std::vector<uint8_t> image;
  if (!ReadFile(in, image)) {
    std::fprintf(stderr, "varnok-host: %s: cannot read\n", in.c_str());
    return 1;
  }
  std::vector<uint8_t> state_bytes(sizeof(varnok::HostState));
  auto* state = reinterpret_cast<varnok::HostState*>(state_bytes.data());
  char temp_dir[MAX_PATH];
  GetTempPathA(MAX_PATH, temp_dir);
  const std::string out = std::string(temp_dir) + "varnok-host-bench.fdi";
  const std::string base_out = std::string(temp_dir) + "varnok-host-bench-baseline.fdi";

  std::vector<double> load, load_base, save, save_base, preview, preview_base;
  std::vector<uint8_t> saved_image;
  uint32_t chunk_size = 0;
  uint32_t preview_size = 0;
  for (int i = 0; i < iterations; ++i) {
    // The save and the preview take turns with their baselines at going
    // first: whichever runs first after the steps before it pays for the
    // state they leave (freed heap pages given back to the system, writes
    // still pending), which is no part of either.
    const bool baseline_first = (i & 1) != 0;
    LARGE_INTEGER t0, t1, t2, t3;
    QueryPerformanceCounter(&t0);
    if (!p.Load(image.data(), static_cast<uint32_t>(image.size()), 0, state, 0)) {
      std::fprintf(stderr, "varnok-host: %s: LoadSpectrum refused it\n", in.c_str());
      return 1;
    }
    const uint8_t* chunk = Received(state);
    chunk_size = varnok::HostStateDataSize(state);
    QueryPerformanceCounter(&t1);
    // The baseline writes the file the first save wrote.
    bool replaced = true;
    auto replace_baseline = [&] {
      QueryPerformanceCounter(&t2);
      replaced =
          ReplaceBaseline(base_out, saved_image.data(), static_cast<uint32_t>(saved_image.size()));
      QueryPerformanceCounter(&t3);
      save_base.push_back(Seconds(t2, t3));
    };
    if (baseline_first && !saved_image.empty()) replace_baseline();
    QueryPerformanceCounter(&t2);
    const bool saved = p.Save(out.c_str(), state);
    QueryPerformanceCounter(&t3);
    save.push_back(Seconds(t2, t3));
    QueryPerformanceCounter(&t2);
    CopyBaseline(chunk, chunk_size, i);
    QueryPerformanceCounter(&t3);
    load_base.push_back(Seconds(t2, t3));
    if (saved_image.empty()) ReadFile(out, saved_image);
    if (!baseline_first) replace_baseline();
    QueryPerformanceCounter(&t2);
    p.Release(const_cast<uint8_t*>(chunk));
    QueryPerformanceCounter(&t3);
    load.push_back(Seconds(t0, t1) + Seconds(t2, t3));
    if (!saved || !replaced) {
      std::fprintf(stderr, "varnok-host: %s: SaveSpectrum failed\n", out.c_str());
      return 1;
    }

    auto copy_baseline = [&] {
      QueryPerformanceCounter(&t2);
      CopyBaseline(image.data(),
                   std::min<uint32_t>(preview_size, static_cast<uint32_t>(image.size())), i);
      QueryPerformanceCounter(&t3);
      preview_base.push_back(Seconds(t2, t3));
    };
    if (baseline_first) copy_baseline();  // preview_size is known from the first round
    QueryPerformanceCounter(&t0);
    if (!p.Load(nullptr, 0, 0, state, 1)) {
      std::fprintf(stderr, "varnok-host: the preview was refused\n");
      return 1;
    }
    const uint8_t* picture = Received(state);
    preview_size = varnok::HostStateDataSize(state);
    p.Release(const_cast<uint8_t*>(picture));
    QueryPerformanceCounter(&t1);
    preview.push_back(Seconds(t0, t1));
    if (!baseline_first) copy_baseline();
  }
  DeleteFileA(out.c_str());
  DeleteFileA(base_out.c_str());
  char baseline[96];
  std::snprintf(baseline, sizeof baseline, "malloc, memcpy and free of %u bytes", chunk_size);
  Report("LoadSpectrum + ReleaseData", load, baseline, load_base);
  Report("SaveSpectrum", save, "temporary file, write, flush, MoveFileEx of the same image",
         save_base);
  std::snprintf(baseline, sizeof baseline, "malloc, memcpy and free of %u bytes", preview_size);
  Report("preview LoadSpectrum + ReleaseData", preview, baseline, preview_base);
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
               "       varnok-host [--dll PATH] bench IN.fdi [ITERATIONS]\n");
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
  if (args[0] == "bench" && (args.size() == 2 || args.size() == 3)) {
    if (!LoadPlugin(dll, plugin)) return 1;
    const int iterations = args.size() == 3 ? std::atoi(args[2].c_str()) : 200;
    return Bench(plugin, WindowsPath(args[1]), iterations > 0 ? iterations : 1);
  }
  return Usage();
}
