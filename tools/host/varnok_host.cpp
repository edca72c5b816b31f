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

// Times LoadSpectrum and SaveSpectrum through the exports, median per call.
// Beside the load stands what handing over a fresh block of the chunk's size
// costs at the least: malloc, one memcpy into it and free, timed in the same
// iterations.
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

  std::vector<double> load, save, copy;
  uint32_t chunk_size = 0;
  for (int i = 0; i < iterations; ++i) {
    LARGE_INTEGER t0, t1, t2, t3;
    QueryPerformanceCounter(&t0);
    if (!p.Load(image.data(), static_cast<uint32_t>(image.size()), 0, state, 0)) {
      std::fprintf(stderr, "varnok-host: %s: LoadSpectrum refused it\n", in.c_str());
      return 1;
    }
    QueryPerformanceCounter(&t1);
    const bool saved = p.Save(out.c_str(), state);
    QueryPerformanceCounter(&t2);
    const uint8_t* chunk = Received(state);
    chunk_size = varnok::HostStateDataSize(state);
    void* block = std::malloc(chunk_size);
    if (block != nullptr) {
      std::memcpy(block, chunk, chunk_size);
      g_sink = static_cast<uint8_t*>(block)[i % chunk_size];  // keeps the copy
      std::free(block);
    }
    QueryPerformanceCounter(&t3);
    p.Release(const_cast<uint8_t*>(chunk));
    if (!saved) {
      std::fprintf(stderr, "varnok-host: %s: SaveSpectrum failed\n", out.c_str());
      return 1;
    }
    load.push_back(Seconds(t0, t1));
    save.push_back(Seconds(t1, t2));
    copy.push_back(Seconds(t2, t3));
  }
  DeleteFileA(out.c_str());
  const double load_s = Median(load);
  const double copy_s = Median(copy);
  std::printf("LoadSpectrum: %.1f us per call, %.0f MB/s of chunk output (%u bytes)\n",
              1e6 * load_s, chunk_size / 1e6 / load_s, chunk_size);
  std::printf("  malloc, memcpy and free of %u bytes: %.1f us; load / that = %.2f\n", chunk_size,
              1e6 * copy_s, copy_s > 0 ? load_s / copy_s : 0);
  std::printf("SaveSpectrum: %.1f us per call (build and file replacement)\n", 1e6 * Median(save));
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
