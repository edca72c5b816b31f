// The body of a "DISK" chunk: DiskHeader, SectorRecords, end marker 255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/byte_stream.h"

namespace varnok {

constexpr size_t kDiskHeaderSize = 4;
constexpr size_t kSectorRecordFixedSize = 10;
constexpr uint8_t kEndMarker = 255;

struct DiskHeader {
  uint8_t Bytes[kDiskHeaderSize];
};

struct SectorRecord {
  uint8_t PhysCylinder;
  uint8_t PhysHead;
  uint8_t IdCylinder;
  uint8_t IdHead;
  uint8_t IdSector;
  uint8_t IdSizeCode;
  uint16_t Checksum;
  uint16_t DataLength;
};

// Appends 0x41, 0, write-protected (1 or 0), 0.
void WriteDiskHeader(MemoryStream& output, bool write_protected);

// 16-bit sum of the bytes, carries beyond 16 bits dropped.
uint16_t SectorChecksum(const uint8_t* data, size_t size);

}  // namespace varnok
