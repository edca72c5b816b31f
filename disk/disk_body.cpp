#include "disk/disk_body.h"

namespace varnok {

void WriteDiskHeader(MemoryStream& output, bool write_protected) {
  const uint8_t header[kDiskHeaderSize] = {0x41, 0, write_protected ? uint8_t{1} : uint8_t{0}, 0};
  output.Write(header, sizeof header);
}

uint16_t SectorChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

}  // namespace varnok
