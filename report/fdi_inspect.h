// What looks wrong or unusual in an FDI image, from the disk and the report
// that ReadFdi gives with KeepGoing and Layout: the flags byte and the
// description text that the plug-in ignores, and what the plug-in does
// differently from other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "formats/fdi.h"

namespace varnok::report {

struct Anomaly {
  std::string Kind;  // a short fixed name, for scripts
  long Track = -1;   // file-order track index, or -1
  long Sector = -1;  // index into the disk's Sectors, or -1
  std::string Text;  // what it is, for people
};

// Why the walk of the headers stopped before the last one; empty when all
// were read. The image is the one read.
std::string FdiTruncation(const Disk& disk, const FdiReadReport& report, const uint8_t* image,
                          size_t size);

// What looks wrong or unusual: IDs that disagree with the track, duplicate or
// missing sector numbers, sizes other than 256, size codes 4 and up, the
// flags byte's marks, data outside the file, reserved fields, the text, a
// file cut inside its headers, bytes after the last data. Handed to the sink
// one by one, in track order, so that a caller need not hold them all.
void FdiAnomalies(const Disk& disk, const FdiReadReport& report, const uint8_t* image, size_t size,
                  const std::function<void(Anomaly&&)>& sink);

// The same, as a list.
std::vector<Anomaly> FdiAnomalies(const Disk& disk, const FdiReadReport& report,
                                  const uint8_t* image, size_t size);

// The bytes after the last thing the image's headers point at (the last
// header, the furthest sector data, the description text and its zero).
uint64_t FdiTrailingBytes(const FdiReadReport& report, size_t size);

}  // namespace varnok::report
