// Writes the SCL archive of the bundled demo disk (see samples/make-demo.sh).
//   fdi-demo-files OUT.scl
#include <cstdio>

#include "io/file_stream.h"
#include "tools/fdi/demo_disk.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fdi-demo-files OUT.scl\n");
    return 2;
  }
  const std::vector<uint8_t> scl = varnok::fdi::DemoScl();
  const varnok::FileStatus status = varnok::ReplaceFileContents(argv[1], scl.data(), scl.size());
  if (status != varnok::FileStatus::Ok) {
    std::fprintf(stderr, "fdi-demo-files: %s: %s\n", argv[1], varnok::FileStatusText(status));
    return 2;
  }
  return 0;
}
