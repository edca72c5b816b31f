// TRD images: a plain dump of 16 sectors of 256 bytes per track, tracks in the
// order cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ... (one head
// only for a one-sided disk type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fdi/disk_model.h"

namespace varnok::fdi {

// 1 when the image's system sector names a one-sided TR-DOS disk type, else 2.
uint16_t TrdSides(const uint8_t* trd, size_t size);

// The sectors of a TRD image (numbered 1-16 on each track) pointing into it;
// a final partial track keeps only its whole sectors.
void DiskFromTrd(const uint8_t* trd, size_t size, Disk* disk);

// Lays the disk out as a TRD image. Each entry of losses says, as a sentence,
// what the TRD does not keep as it was (sectors of other sizes or numbers,
// missing sectors written as zeros, duplicates, heads it has no place for).
void TrdFromDisk(const Disk& disk, std::vector<uint8_t>* trd, std::vector<std::string>* losses);

// Whether a TRD image is a readable TR-DOS disk; otherwise the reason.
bool CheckTrd(const uint8_t* trd, size_t size, std::string* reason);

}  // namespace varnok::fdi
