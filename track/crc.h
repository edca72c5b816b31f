// The CRC-16s of floppy disks and their images: CRC-CCITT (polynomial
// 0x1021, high bit first), which controllers compute over the sync bytes,
// the address mark and the field; and Teledisk's (polynomial 0xA097, preset
// 0), over its headers and sector data. Both come from one table generator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnok {

namespace detail {

struct Crc16Table {
  uint16_t Entry[256];
};

// The table of a high-bit-first CRC-16 of the polynomial.
constexpr Crc16Table MakeCrc16Table(uint16_t polynomial) {
  Crc16Table table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ polynomial : crc << 1;
    table.Entry[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

inline constexpr Crc16Table kCcittTable = MakeCrc16Table(0x1021);
inline constexpr Crc16Table kTelediskTable = MakeCrc16Table(0xA097);

constexpr uint16_t Crc16(const Crc16Table& table, const uint8_t* p, size_t n, uint16_t crc) {
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ table.Entry[((crc >> 8) ^ p[i]) & 0xFF]);
  }
  return crc;
}

}  // namespace detail

// The register preset of a controller's CRC.
constexpr uint16_t kCrcCcittPreset = 0xFFFF;

// CRC-CCITT of n bytes, continuing from crc (the preset 0xFFFF to start).
constexpr uint16_t CrcCcitt(const uint8_t* p, size_t n, uint16_t crc = kCrcCcittPreset) {
  return detail::Crc16(detail::kCcittTable, p, n, crc);
}

// Teledisk's CRC-16 of n bytes, continuing from crc (0 to start).
constexpr uint16_t CrcTeledisk(const uint8_t* p, size_t n, uint16_t crc = 0) {
  return detail::Crc16(detail::kTelediskTable, p, n, crc);
}

}  // namespace varnok
