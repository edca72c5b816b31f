// The rows of the FDI, TD0, UDI and HFE formats over their readers and writers,
// each defined in its format's file, for the table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/format.h"

namespace varnok {

// What each of these formats holds of the model (ModelFeature bits).
constexpr uint32_t kFdiHolds = kHoldsDataCrcErrors | kHoldsDeleted | kHoldsNoData;
constexpr uint32_t kTd0Holds = kHoldsDataCrcErrors | kHoldsDeleted | kHoldsNoData |
                               kHoldsIdCrcErrors | kHoldsNoId | kHoldsFm | kHoldsDataRate;
// The writers write MFM tracks of one data rate, without weak bits; an ID
// marked with a bad CRC gets a wrong one.
constexpr uint32_t kUdiHolds =
    kHoldsDataCrcErrors | kHoldsDeleted | kHoldsNoData | kHoldsIdCrcErrors;
constexpr uint32_t kHfeHolds =
    kHoldsDataCrcErrors | kHoldsDeleted | kHoldsNoData | kHoldsIdCrcErrors;

int IdentifyFdiRow(const uint8_t* image, size_t size);
FormatStatus ReadFdiRow(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                        ReadDetails* details);
FormatStatus WriteFdiRow(const Disk& disk, MemoryStream& output, WriteDetails* details);

int IdentifyTd0Row(const uint8_t* image, size_t size);
FormatStatus ReadTd0Row(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                        ReadDetails* details);

int IdentifyUdiRow(const uint8_t* image, size_t size);
FormatStatus ReadUdiRow(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                        ReadDetails* details);
FormatStatus WriteUdiRow(const Disk& disk, MemoryStream& output, WriteDetails* details);

int IdentifyHfeRow(const uint8_t* image, size_t size);
FormatStatus ReadHfeRow(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                        ReadDetails* details);
FormatStatus WriteHfeRow(const Disk& disk, MemoryStream& output, WriteDetails* details);

}  // namespace varnok
