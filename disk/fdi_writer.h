// Writes the body of a "DISK" chunk as a regular FDI image.
#pragma once

#include <cstdint>

#include "stream/byte_stream.h"

namespace varnok {

// Why a body cannot be written as FDI; the plug-in only reports Ok or not.
enum class FdiWriteStatus {
  Ok,
  TooManySectors,      // a track with more than 255 sectors
  TrackTooLarge,       // a SectorOffset above 65,535
  HeadersTooLarge,     // a DataOffset above 65,535
};

const char* FdiWriteStatusText(FdiWriteStatus status);

// Builds the complete FDI image from the body of length body_length that
// starts at the input's position, appending it to the output in one block
// of exactly its size. Every record is written on the track its
// PhysCylinder and PhysHead name, with its IdCylinder, IdHead and IdSector
// in the sector header; within a track records are sorted by IdSector,
// records with the same number kept in body order. Reads nothing outside
// the body. Returns Ok, or the limit of the format that the body exceeds;
// then the output is left as it was.
FdiWriteStatus WriteFdiImage(MemoryStream& output, ByteView& input, uint32_t body_length);

}  // namespace varnok
