#include "host/disk_body.h"

namespace varnok {

void WriteDiskHeader(MemoryStream& output, bool write_protected) {
  const uint8_t header[kDiskHeaderSize] = {0x41, 0, write_protected ? uint8_t{1} : uint8_t{0}, 0};
  output.Write(header, sizeof header);
}

}  // namespace varnok
