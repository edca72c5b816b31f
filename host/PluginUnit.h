// Declarations shared with the host: its state record and the registration
// values. The host owns HostState; the plug-in touches only Data and
// DataSize, four bytes each at fixed odd offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnok {

constexpr size_t kHostStateDataOffset = 0x28045;
constexpr size_t kHostStateDataSizeOffset = 0x28049;

// Byte arrays only, so the record has no alignment and no padding.
struct HostState {
  uint8_t HostOwned[kHostStateDataOffset];
  uint8_t Data[4];      // 32-bit address of a chunk buffer, null when none
  uint8_t DataSize[4];  // its length in bytes
};
static_assert(offsetof(HostState, Data) == kHostStateDataOffset, "Data offset");
static_assert(offsetof(HostState, DataSize) == kHostStateDataSizeOffset, "DataSize offset");
static_assert(alignof(HostState) == 1, "HostState must not be aligned");

inline uint32_t HostStateDataAddress(const HostState* state) {
  uint32_t v;
  std::memcpy(&v, state->Data, 4);
  return v;
}

inline uint32_t HostStateDataSize(const HostState* state) {
  uint32_t v;
  std::memcpy(&v, state->DataSize, 4);
  return v;
}

inline void SetHostStateData(HostState* state, uint32_t address, uint32_t size) {
  std::memcpy(state->Data, &address, 4);
  std::memcpy(state->DataSize, &size, 4);
}

// What RegisterLoadSpectrum hands the host, terminating zeros included.
constexpr char kRegisterMask[] = "*.FDI";
constexpr char kRegisterDescription[] = "TRDOS disk image;TRDOS disk image;TRDOS disk image";
constexpr uint8_t kRegisterInfo = 2;
static_assert(sizeof kRegisterMask == 6, "mask is 6 bytes");
static_assert(sizeof kRegisterDescription == 51, "description is 51 bytes");

}  // namespace varnok
