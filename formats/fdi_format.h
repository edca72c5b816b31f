// The FDI image format: fixed-size headers, decoded from and encoded to bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/endian.h"

namespace varnok {

constexpr size_t kFdiHeaderSize = 14;
constexpr size_t kFdiTrackHeaderSize = 7;
constexpr size_t kFdiSectorHeaderSize = 7;
constexpr size_t kMaxSectorSize = 4096;

struct FdiHeader {
  uint8_t Signature[3];  // "FDI"
  uint8_t WriteProtect;  // non-zero: write-protected
  uint16_t Cylinders;
  uint16_t Heads;
  uint16_t TextOffset;
  uint16_t DataOffset;
  uint16_t ExtraLength;  // bytes of extra header after offset 14
};

struct FdiTrackHeader {
  uint32_t TrackOffset;  // from DataOffset
  uint16_t Reserved;     // must be 0
  uint8_t SectorCount;
};

struct FdiSectorHeader {
  uint8_t Cylinder;
  uint8_t Head;
  uint8_t Sector;
  uint8_t SizeCode;
  uint8_t Flags;
  uint16_t SectorOffset;  // from the track's data
};

// Flags byte: bits 0-5 say "data CRC good" for the sector size 128 << bit;
// bit 6 an ID without data, bit 7 a deleted-data mark.
constexpr uint8_t kFdiFlagNoData = 0x40;
constexpr uint8_t kFdiFlagDeleted = 0x80;
constexpr uint8_t kFdiFlagCrcBits = 0x3F;

// The "CRC good" bit of a size code's sectors; larger ones than 4096 take
// bit 5.
constexpr unsigned FdiCrcGoodBit(unsigned size_code) {
  return 1u << (size_code < 5 ? size_code : 5);
}

inline FdiHeader DecodeFdiHeader(const uint8_t* p) {
  return FdiHeader{{p[0], p[1], p[2]}, p[3], LoadU16(p + 4), LoadU16(p + 6),
                   LoadU16(p + 8),     LoadU16(p + 10), LoadU16(p + 12)};
}

inline void EncodeFdiHeader(const FdiHeader& h, uint8_t* p) {
  p[0] = h.Signature[0];
  p[1] = h.Signature[1];
  p[2] = h.Signature[2];
  p[3] = h.WriteProtect;
  StoreU16(p + 4, h.Cylinders);
  StoreU16(p + 6, h.Heads);
  StoreU16(p + 8, h.TextOffset);
  StoreU16(p + 10, h.DataOffset);
  StoreU16(p + 12, h.ExtraLength);
}

inline FdiTrackHeader DecodeFdiTrackHeader(const uint8_t* p) {
  return FdiTrackHeader{LoadU32(p), LoadU16(p + 4), p[6]};
}

inline void EncodeFdiTrackHeader(const FdiTrackHeader& h, uint8_t* p) {
  StoreU32(p, h.TrackOffset);
  StoreU16(p + 4, h.Reserved);
  p[6] = h.SectorCount;
}

inline FdiSectorHeader DecodeFdiSectorHeader(const uint8_t* p) {
  return FdiSectorHeader{p[0], p[1], p[2], p[3], p[4], LoadU16(p + 5)};
}

inline void EncodeFdiSectorHeader(const FdiSectorHeader& h, uint8_t* p) {
  p[0] = h.Cylinder;
  p[1] = h.Head;
  p[2] = h.Sector;
  p[3] = h.SizeCode;
  p[4] = h.Flags;
  StoreU16(p + 5, h.SectorOffset);
}

}  // namespace varnok
