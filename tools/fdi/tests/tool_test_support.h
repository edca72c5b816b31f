// Helpers for the tool's tests: temporary folders, files, the real samples,
// and running the command line in-process with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tools/fdi/commands.h"

namespace varnok::fdi::test {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A fresh, empty folder of the running test's own: ctest runs tests in
// parallel, and other builds' runs of the same test may run beside them.
inline std::string TempFolder(const std::string& tag = "") {
  static const std::string run =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007) +
      "-" + std::to_string(std::random_device()());
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      std::string("fdi_tool_") + run + "_" + info->test_suite_name() + "_" + info->name() + tag;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const fs::path dir = fs::temp_directory_path() / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  // Removed when the test program ends.
  static struct Folders {
    std::vector<fs::path> Made;
    ~Folders() {
      std::error_code ignored;
      for (const fs::path& made : Made) fs::remove_all(made, ignored);
    }
  } folders;
  folders.Made.push_back(dir);
  return dir.u8string();
}

// Paths in the tests are UTF-8, as the tool takes them (on Windows too).
inline fs::path U8(const std::string& path) { return fs::u8path(path); }

// Whether the text holds the part anywhere.
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline std::string Join(const std::string& dir, const std::string& name) {
  return (U8(dir) / U8(name)).u8string();
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(U8(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(U8(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Path of a real sample image beside the checkout, or "" when it is missing.
inline std::string Sample(const char* name) {
  const std::string path = std::string(VARNOK_SAMPLES_DIR) + "/" + name;
  return fs::exists(U8(path)) ? path : std::string();
}

#define FDI_SAMPLE_OR_SKIP(var, name)                        \
  const std::string var = ::varnok::fdi::test::Sample(name); \
  if (var.empty()) GTEST_SKIP() << "sample " << name << " missing"

struct CliRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline std::string SlurpAndClose(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) != 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// A fresh file for capturing a stream, open for writing and reading back.
inline std::FILE* CaptureFile(const char* suffix) {
  static int serial = 0;
  static const std::string dir = TempFolder("_capture");
  return std::fopen(Join(dir, std::to_string(serial++) + suffix).c_str(), "w+b");
}

// Runs "fdi ARGS..." in this process with stdout and stderr captured in
// files, or sent to the streams given.
inline CliRun RunFdi(const std::vector<std::string>& args, std::FILE* out = nullptr,
                     std::FILE* err = nullptr) {
  const bool own_out = out == nullptr, own_err = err == nullptr;
  if (own_out) out = CaptureFile(".out");
  if (own_err) err = CaptureFile(".err");
  std::vector<const char*> argv = {"fdi"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  CliRun run;
  run.Status = RunCli(static_cast<int>(argv.size()), argv.data(), Console{out, err});
  if (own_out) run.Out = SlurpAndClose(out);
  if (own_err) run.Err = SlurpAndClose(err);
  return run;
}

}  // namespace varnok::fdi::test
