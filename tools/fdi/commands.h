// The tool's commands. Each writes its results to Out and its errors to Err
// and returns the process exit status: 0 done, 1 a bad image or a refused
// conversion, 2 a usage or I/O error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace varnok::fdi {

constexpr int kExitOk = 0;
constexpr int kExitBad = 1;
constexpr int kExitUsage = 2;

struct Console {
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
  // When set, what Complain says goes here ("subject: text") instead of Err:
  // a worker's words, printed later in the order of the files.
  std::vector<std::string>* Said = nullptr;
};

// Prints "fdi: <subject>: <text>" on Err, the subject (a file name) made
// safe for a terminal.
void Complain(const Console& console, const std::string& subject, const std::string& text);

struct InfoOptions {
  std::string Path;
  bool Json = false;
  bool Verbose = false;  // every anomaly on a line of its own, none summarised
};
int RunInfo(const Console& console, const InfoOptions& options);

struct CheckOptions {
  std::vector<std::string> Paths;
  bool Json = false;
  bool Warnings = false;  // also what is off in a good image
  unsigned Threads = 0;   // 0: one per core
};
int RunCheck(const Console& console, const CheckOptions& options);

struct DupesOptions {
  std::vector<std::string> Paths;
  bool Json = false;
  unsigned Threads = 0;  // 0: one per core
};

int RunDupes(const Console& console, const DupesOptions& options);

struct ConvertOptions {
  std::string In;
  std::string Out;
  // Many at once: every image under the paths, into OutDir with the
  // folders' layout kept.
  std::vector<std::string> Paths;
  std::string OutDir;
  bool Json = false;
  unsigned Threads = 0;  // 0: one per core
  std::string To;     // "fdi", "trd", "scl", or empty for OUT's extension
  std::string Label;  // for a disk built from an SCL archive
  bool Force = false;      // replace an existing output
  bool NoClobber = false;  // leave an existing output and go on
  bool Lossy = false;      // write despite losses and damage
};
int RunConvert(const Console& console, const ConvertOptions& options);

// -f, --force and -n, --no-clobber of a command that writes.
struct Overwrite {
  bool Force = false;
  bool NoClobber = false;
};

int RunNormalize(const Console& console, const std::string& in, const std::string& out,
                 const Overwrite& overwrite);

struct PreviewOptions {
  std::string Image;
  std::string Out;     // empty: the image's stem with .png, beside it
  std::string Plugin;  // the plug-in's own bitmap into this BMP file instead
  bool Force = false;
  bool NoClobber = false;
  bool Warnings = false;  // every problem of the catalogue, not one line that counts them
};
int RunPreview(const Console& console, const PreviewOptions& options);

struct NewOptions {
  std::string Out;
  std::string To;
  unsigned Cylinders = 80;
  unsigned Sides = 2;
  std::string Label;
  bool Force = false;  // replace an existing output
  bool NoClobber = false;
};
int RunNew(const Console& console, const NewOptions& options);

// Parses the command line and runs the command.
int RunCli(int argc, const char* const* argv, const Console& console);

}  // namespace varnok::fdi
