#include "tools/fdi/output.h"

#include <cstdarg>
#include <filesystem>
#include <system_error>
#include <vector>

#include "io/file_stream.h"
#include "report/image_format.h"
#include "tools/fdi/platform.h"
#include "report/text.h"

namespace varnok::fdi {
using namespace ::varnok::report;

void Print(std::FILE* stream, const char* format, ...) {
  std::string text;
  std::va_list args;
  va_start(args, format);
  AppendV(&text, format, args);
  va_end(args);
  WriteText(stream, text);
}

void Complain(const Console& console, const std::string& subject, const std::string& text) {
  if (console.Said != nullptr) {
    console.Said->push_back(ShowPath(subject) + ": " + text);
    return;
  }
  Print(console.Err, "fdi: %s: %s\n", ShowPath(subject).c_str(), text.c_str());
}

void Misused(const Console& console, const std::string& command, const std::string& what,
             const std::string& text) {
  Complain(console, what.empty() ? command : command + ": " + what,
           text + " (fdi help " + command + " lists its options)");
}

std::string ReadProblem(FileStatus status, uint64_t size) {
  if (status != FileStatus::TooLarge) return FileStatusText(status);
  return TooLargeText(size);
}

std::string ReadProblem(const std::string& path, FileStatus status, uint64_t size) {
  std::string target;
  if (status == FileStatus::NotFound && DanglingLink(path, &target)) {
    return "is " + DanglingLinkText(target);
  }
  return ReadProblem(status, size);
}

bool ReadInput(const Console& console, const std::string& path, MemoryStream& bytes) {
  bytes.Clear();
  uint64_t size = 0;
  const FileStatus status = ReadWholeFile(path.c_str(), bytes, kMaxImageBytes, &size);
  if (status == FileStatus::Ok) return true;
  Complain(console, path, ReadProblem(path, status, size));
  return false;
}

bool OutputIsNotInput(const Console& console, const std::string& in, const std::string& out) {
  if (!SameFile(in, out)) return true;
  Complain(console, out, "is the input file; the output must go to another file");
  return false;
}

std::string ExistsText() {
  return "already exists; not replaced (-f or --force replaces it, -n or --no-clobber skips it)";
}

std::string SkippedText() { return "already exists; skipped (--no-clobber)"; }

std::string DanglingLinkText(const std::string& target) {
  return "a symbolic link to " + ShowPath(target) + ", which does not exist";
}

bool MakeFolder(const Console& console, const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(PathOf(dir), ec);
  if (!ec) return true;
  std::string target;
  Complain(console, dir,
           "cannot make the folder: " +
               (DanglingLink(dir, &target) ? "it is " + DanglingLinkText(target) : ec.message()));
  return false;
}

OutputPlan PlanOutput(const Console& console, const std::string& out, bool force,
                      bool no_clobber) {
  if (!NameTaken(out)) return OutputPlan::Write;
  std::error_code ec;
  if (std::filesystem::is_directory(PathOf(out), ec)) {
    Complain(console, out, "is a directory; an output is a file, and not written over a directory");
    return OutputPlan::Refused;
  }
  // As cp does: neither replaced (the link would become a file) nor written
  // through (a file would appear where the link points), -f or -n.
  std::string target;
  if (DanglingLink(out, &target)) {
    Complain(console, out, "is " + DanglingLinkText(target) + "; not written through it");
    return OutputPlan::Refused;
  }
  if (no_clobber) return OutputPlan::Skip;
  if (force) return OutputPlan::Write;
  Complain(console, out, ExistsText());
  return OutputPlan::Refused;
}

bool MayReplace(const Console& console, const std::string& out, bool force) {
  return PlanOutput(console, out, force, false) == OutputPlan::Write;
}

bool NameFitsFormat(const Console& console, const std::string& out, const ImageFormat& format) {
  const ImageFormat* named = FormatOfName(out);
  if (named == nullptr || named == &format) return true;
  Complain(console, out,
           std::string("the name says ") + named->Name + ", but the output would be " +
               ImageNoun(format.Name) + "; not written (give it the extension ." +
               format.Extensions[0] + ", or one of no format)");
  return false;
}

void Warn(const Console& console, const std::string& subject, const std::string& text) {
  const std::string line = "warning: " + ShowPath(subject) + ": " + text;
  if (console.Said != nullptr) {
    console.Said->push_back(line);
    return;
  }
  Print(console.Err, "%s\n", line.c_str());
}

std::string SaidLine(const std::string& said) {
  return said.rfind("warning: ", 0) == 0 ? said : "fdi: " + said;
}

int WriteOutput(const Console& console, const std::string& out, const char* what,
                const uint8_t* data, size_t size) {
  const FileStatus status = ReplaceFileContents(out.c_str(), data, size);
  if (status != FileStatus::Ok) {
    Complain(console, out, std::string("cannot write: ") + FileStatusText(status));
    return kExitUsage;
  }
  Print(console.Out, "%s: %s, %s\n", ShowPath(out).c_str(), what,
        Counted(size, "byte", "bytes").c_str());
  return kExitOk;
}

}  // namespace varnok::fdi
