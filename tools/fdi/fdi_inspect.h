// The tool's own reading of an FDI file: every header, the flags byte and the
// description text that the plug-in ignores, with every read bounds-checked,
// and what looks wrong or unusual in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/fdi_format.h"
#include "host/disk_body.h"
#include "tools/fdi/disk_model.h"

namespace varnok::fdi {

struct FdiInspection {
  FdiHeader Header{};
  size_t FileSize = 0;
  // Tracks in file order, each placed by its position (index / Heads,
  // index % Heads); sectors carry that track, their ID fields and flags, and
  // Data is nullptr when the data does not lie wholly inside the file.
  Disk Layout;
  std::vector<uint32_t> TrackOffsets;   // per track
  std::vector<uint16_t> TrackReserved;  // per track
  std::vector<uint64_t> DataPositions;  // per sector, file offset of its data
  const uint8_t* Text = nullptr;        // description text, without its zero
  size_t TextLength = 0;
  bool TextTerminated = false;
  // Why the walk of the headers stopped early; empty when all were read.
  std::string Stopped;
};

// Reads the headers of an FDI file. False when the bytes are not FDI (no
// signature or shorter than the 14-byte header).
bool InspectFdi(const uint8_t* data, size_t size, FdiInspection* inspection);

struct Anomaly {
  std::string Kind;  // a short fixed name, for scripts
  long Track = -1;   // file-order track index, or -1
  long Sector = -1;  // index into Layout.Sectors, or -1
  std::string Text;  // what it is, for people
};

// What looks wrong or unusual: IDs that disagree with the track, duplicate or
// missing sector numbers, sizes other than 256, size codes 4 and up, the
// flags byte's marks, data outside the file, reserved fields, the text.
std::vector<Anomaly> FdiAnomalies(const FdiInspection& inspection);

// What the flags byte probably says, as other programs read it: bits 0-5 "CRC
// good" for the size 128 << bit, bit 7 a deleted-data mark, bit 6 no data.
struct FlagMarks {
  bool CrcError = false;
  bool Deleted = false;
  bool NoData = false;
};

FlagMarks ReadFlags(uint8_t flags, uint8_t size_code);

}  // namespace varnok::fdi
