// The tool's picture of a disk: sectors in image order, grouped in tracks,
// their data pointing into a buffer that the caller keeps alive. Each sector
// sits on a physical track and carries an ID (C, H, R, N) that may name
// another one. FDI images pass through the core (LoadDiskChunk,
// WriteFdiImage) as "DISK" bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/disk_chunk.h"
#include "bytes/byte_stream.h"

namespace varnok::fdi {

struct Sector {
  uint16_t Cylinder = 0;  // the track that holds the sector
  uint16_t Head = 0;
  uint8_t IdCylinder = 0;  // the sector's ID: C, H, R (Number), N (SizeCode)
  uint8_t IdHead = 0;
  uint8_t Number = 0;
  uint8_t SizeCode = 0;
  uint8_t Flags = 0;              // the FDI flags byte; meaningful only when Disk::HasFlags
  uint32_t Size = 0;              // bytes of data
  const uint8_t* Data = nullptr;  // Size bytes, or nullptr when the image lacks them
};

// Sectors [First, First + Count) of Disk::Sectors.
struct Track {
  uint16_t Cylinder = 0;
  uint16_t Head = 0;
  size_t First = 0;
  size_t Count = 0;
};

struct Disk {
  uint16_t Cylinders = 0;
  uint16_t Heads = 0;
  bool WriteProtected = false;
  bool HasFlags = false;
  std::vector<Track> Tracks;
  std::vector<Sector> Sectors;
};

// Fills the disk from a "DISK" body: a record's PhysCylinder and PhysHead are
// its sector's track, its IdCylinder, IdHead, IdSector and IdSizeCode the ID;
// a track is a run of records on one cylinder and head. Returns false when
// the body ends inside a record (the complete records are kept).
bool DiskFromBody(const uint8_t* body, size_t length, Disk* disk);

// The highest cylinder and head a record can place a sector on (cylinder 255
// would read as the end marker).
constexpr uint16_t kMaxBodyCylinder = 254;
constexpr uint16_t kMaxBodyHead = 255;

// Appends the body of a "DISK" chunk: DiskHeader (write protection in both
// the byte the reader sets and the bit the writer reads), one record per
// sector with its track, its ID and its checksum, the end marker. False,
// with nothing appended, when a sector lies on a track no record can place.
bool AppendDiskBody(const Disk& disk, MemoryStream& body);

// An FDI image loaded through the core: the chunk buffer and its body.
struct CoreImage {
  MemoryStream Chunk;
  const uint8_t* Body = nullptr;
  size_t BodyLength = 0;
};

// Loads the FDI bytes with LoadDiskChunk; on Ok the image holds the chunk.
FdiReadStatus LoadThroughCore(const uint8_t* fdi, size_t size, CoreImage* image);

// Writes the body as the plug-in saves it (WriteFdiImage) into the empty output.
FdiWriteStatus SaveThroughCore(const uint8_t* body, size_t length, MemoryStream& fdi);

}  // namespace varnok::fdi
