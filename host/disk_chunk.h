// The host's disk: FDI images turned into the body of a "DISK" chunk and
// back, with every rule of the host's: its sizes of the size codes
// (SectorSizeTable), sectors sorted by number on save, cylinders written as
// 40 or 80 at least, and the DiskHeader byte each side uses for write
// protection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/fdi.h"

namespace varnok {

// Most cylinders and heads a load may give: a record holds its track's
// cylinder (255 is the end marker) and head in one byte each.
constexpr uint32_t kMaxCylinders = 255;
constexpr uint32_t kMaxHeads = 256;

// Appends one SectorRecord per sector and the end marker. Expects the input
// at position 4 and the output just past the DiskHeader. Each record lies on
// the track whose header lists the sector (the t-th track is cylinder
// t / Heads, head t % Heads) and carries the sector header's C, H, R, N as
// its ID. On failure the output keeps what was written so far and has no
// end marker. Sectors whose size code is above 4 are left out. Ok only when
// the end marker was written; the input ends past the last header read.
FdiReadStatus ConvertFdiTracks(MemoryStream& output, ByteView& input);

// The whole load: a buffer holding exactly one "DISK" chunk, sized exactly.
// The output is left empty unless the result is Ok.
FdiReadStatus LoadDiskChunk(const uint8_t* source, size_t size, MemoryStream& output);

// The disk a save writes for a body: every complete record on the track its
// PhysCylinder and PhysHead name, records of a track sorted by IdSector
// (those of one number in body order), each with its IdCylinder, IdHead and
// IdSector, the size code its DataLength gives and that code's size of data
// (cut, or padded with zeros); 40 cylinders, or 80 and more when a record
// lies above cylinder 39; heads to the highest IdHead or PhysHead. Data is a
// view into the body where it can be. Reads nothing outside the body.
void DiskFromBody(const uint8_t* body, size_t body_size, Disk* disk);

// Builds the complete FDI image from the body of length body_length that
// starts at the input's position (DiskFromBody, then WriteFdi), appending
// it to the output in one block of exactly its size. Returns Ok, or the
// limit of the format that the body exceeds; then the output is left as it
// was.
FdiWriteStatus WriteFdiImage(MemoryStream& output, ByteView& input, uint32_t body_length);

}  // namespace varnok
