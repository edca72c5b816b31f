#include "tools/fdi/output.h"

#include "io/file_stream.h"
#include "tools/fdi/platform.h"
#include "tools/fdi/text.h"

namespace varnok::fdi {

void Complain(const Console& console, const std::string& subject, const std::string& text) {
  std::fprintf(console.Err, "fdi: %s: %s\n", subject.c_str(), text.c_str());
}

bool ReadInput(const Console& console, const std::string& path, MemoryStream& bytes) {
  bytes.Clear();
  const FileStatus status = ReadWholeFile(path.c_str(), bytes);
  if (status == FileStatus::Ok) return true;
  Complain(console, path, FileStatusText(status));
  return false;
}

bool OutputIsNotInput(const Console& console, const std::string& in, const std::string& out) {
  if (!SameFile(in, out)) return true;
  Complain(console, out, "is the input file; the output must go to another file");
  return false;
}

int WriteOutput(const Console& console, const std::string& out, const char* what,
                const uint8_t* data, size_t size) {
  const FileStatus status = ReplaceFileContents(out.c_str(), data, size);
  if (status != FileStatus::Ok) {
    Complain(console, out, std::string("cannot write: ") + FileStatusText(status));
    return kExitUsage;
  }
  std::fprintf(console.Out, "%s: %s, %s bytes\n", out.c_str(), what, WithThousands(size).c_str());
  return kExitOk;
}

}  // namespace varnok::fdi
