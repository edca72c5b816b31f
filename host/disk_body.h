// The body of a "DISK" chunk, the host's picture of a disk: DiskHeader, one
// SectorRecord per sector (its track, its ID, checksum, data), end marker 255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/byte_stream.h"
#include "bytes/checksum.h"
#include "bytes/endian.h"
#include "disk/disk.h"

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

inline SectorRecord DecodeSectorRecord(const uint8_t* p) {
  return SectorRecord{p[0], p[1], p[2], p[3], p[4], p[5], LoadU16(p + 6), LoadU16(p + 8)};
}

inline void EncodeSectorRecord(const SectorRecord& r, uint8_t* p) {
  p[0] = r.PhysCylinder;
  p[1] = r.PhysHead;
  p[2] = r.IdCylinder;
  p[3] = r.IdHead;
  p[4] = r.IdSector;
  p[5] = r.IdSizeCode;
  StoreU16(p + 6, r.Checksum);
  StoreU16(p + 8, r.DataLength);
}

// Appends 0x41, 0, write-protected (1 or 0), 0: the byte the host's loader
// sets.
void WriteDiskHeader(MemoryStream& output, bool write_protected);

// The write protection a body gives a save: bit 0 of DiskHeader byte 1.
inline bool BodyWriteProtected(const uint8_t* body, size_t size) {
  return size > 1 && (body[1] & 1) != 0;
}

// The host's sizes of the FDI size codes: code 4 is 4096 bytes, not 2048,
// and codes 5-255 have no size; such sectors are left out of a load.
constexpr uint32_t SectorSizeTable[5] = {kSectorSizes[0], kSectorSizes[1], kSectorSizes[2],
                                         kSectorSizes[3], kSectorSizes[5]};

// Bytes of data for a size code, or 0 when the code has none.
inline uint32_t SectorSize(uint8_t size_code) {
  return size_code < 5 ? SectorSizeTable[size_code] : 0;
}

}  // namespace varnok
