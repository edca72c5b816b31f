// Plain reference readings of the formats, written straight from their
// descriptions with 64-bit arithmetic and no shared code beyond the byte
// helpers, so that the fuzz targets can compare the core's results with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/disk_chunk.h"

namespace varnok::fuzz {

// One sector: where it lies on the disk, its ID and its data. Data points into
// the input; Available bytes of it are there, the rest up to Length are zeros.
struct ModelSector {
  uint8_t TrackCylinder = 0;  // the track that holds the sector
  uint8_t TrackHead = 0;
  uint8_t Cylinder = 0;  // the sector's ID
  uint8_t Head = 0;
  uint8_t Sector = 0;
  uint8_t SizeCode = 0;
  const uint8_t* Data = nullptr;
  size_t Length = 0;
  size_t Available = 0;
};

struct ModelLoad {
  FdiReadStatus Status = FdiReadStatus::NotFdi;
  bool WriteProtected = false;
  // In the order of the sector headers; on failure those before it.
  std::vector<ModelSector> Sectors;
  // The sector header whose data lies outside the image, on that failure.
  const uint8_t* FailedSector = nullptr;
  uint32_t FailedTrack = 0;  // the index of its track
  uint32_t Heads = 0;        // from the header
};

// What loading the FDI image must give.
ModelLoad ModelReadFdi(const uint8_t* image, size_t size);

// The chunk buffer a successful load hands over: "DISK", the length, the
// DiskHeader, one record per sector, the end marker.
std::vector<uint8_t> ExpectedLoadBuffer(const ModelLoad& load);

// What ConvertFdiTracks appends, also when it fails: the complete records,
// then the end marker, or the six leading bytes of a sector whose data lies
// outside the image.
std::vector<uint8_t> ExpectedConversion(const ModelLoad& load);

struct ModelSave {
  // The statuses the writer may give: Ok alone when the body fits the format,
  // otherwise each limit it breaks (the writer reports one of them).
  std::vector<FdiWriteStatus> Allowed;
  std::vector<uint8_t> Image;  // the exact file when Ok is allowed
  // What loading Image gives, in file order; Data points into Image, so a
  // ModelSave is moved, never copied.
  std::vector<ModelSector> Sectors;
};

// What writing the body (the bytes of a "DISK" chunk's body, cut to the
// buffer) must give.
ModelSave ModelWriteFdi(const uint8_t* body, size_t size);

bool Allows(const ModelSave& save, FdiWriteStatus status);

// The 16-bit sum of the bytes.
uint16_t PlainChecksum(const uint8_t* data, size_t size);

// Fills the bytes with a pseudo-random pattern that depends on seed.
void FillPattern(uint8_t* data, size_t size, uint32_t seed);

}  // namespace varnok::fuzz
