// TRD images: a plain dump of 16 sectors of 256 bytes per track, tracks in the
// order cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ... (one head
// only for a one-sided disk type). Any whole number of sectors is a TRD: a
// short file (commonly cut at the first free sector) stands for the whole
// disk its disk type names, the rest of it zeros; the whole tracks of a
// longer one are further cylinders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fdi/disk_model.h"
#include "tools/fdi/trdos.h"

namespace varnok::fdi {

// Why bytes of this size are no TRD image, as a sentence; empty when they are.
std::string TrdSizeProblem(size_t size);

// The geometry the image's system sector names by its disk type; 80 x 2 when
// it names none.
TrdosGeometry TrdGeometry(const uint8_t* trd, size_t size);

// The logical sectors of the disk a TRD file stands for: its geometry's, or
// every track the file reaches into when it is longer.
size_t TrdDiskSectors(const uint8_t* trd, size_t size);

// The whole disk a TRD file stands for, TrdDiskSectors sectors: the file's
// own, zeros for the rest. False with the reason when the size is no TRD's.
bool WholeTrd(const uint8_t* trd, size_t size, std::vector<uint8_t>* disk, std::string* why);

// The sectors of a TRD image (numbered 1-16 on each track, IDs naming their
// own track) pointing into it; a final partial track keeps only its whole
// sectors, and the tracks past cylinder 254 are left out.
void DiskFromTrd(const uint8_t* trd, size_t size, Disk* disk);

// Lays the disk out as a TRD image, taking each sector by its track and
// number whatever its ID's cylinder and head say. Each entry of losses says,
// as a sentence, what the TRD does not keep as it was (sectors of other sizes
// or numbers, missing sectors written as zeros, duplicates, tracks it has no
// place for, IDs naming another cylinder).
void TrdFromDisk(const Disk& disk, std::vector<uint8_t>* trd, std::vector<std::string>* losses);

// Reads the catalogue of a TRD file as the disk it stands for: TotalSectors
// is TrdDiskSectors, StoredSectors what the file holds.
bool ReadTrdCatalogue(const uint8_t* trd, size_t size, TrdosDisk* disk, std::string* why);

// Whether a TRD image is a readable TR-DOS disk; otherwise the reason.
bool CheckTrd(const uint8_t* trd, size_t size, std::string* reason);

}  // namespace varnok::fdi
