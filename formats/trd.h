// TRD images: a plain dump of 16 sectors of 256 bytes per track, tracks in
// the order cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ... (one
// head only for a one-sided disk type). Any whole number of sectors is a
// TRD: a short file (commonly cut at the first free sector) stands for the
// whole disk its disk type names, the rest of it without data; the whole
// tracks of a longer one are further cylinders, up to cylinder 254.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/format.h"

namespace varnok {

// A plain dump of data (TRD) or of files (SCL): none of the model's marks.
constexpr uint32_t kTrdHolds = 0;

// The kind of the read's note that the file is longer than the geometry its
// disk type names, and which geometry it is read in: the type's sides, with
// as many cylinders as hold the data.
inline constexpr char kTrdGeometryNote[] = "long-image";

// kScoreLayout for a whole number of sectors with a TR-DOS system sector
// where a TRD has it, else kScoreNone.
int IdentifyTrd(const uint8_t* trd, size_t size);

// The disk a TRD stands for: the geometry its system sector names (80 x 2
// when it names none) or, when the file is longer than that, every track
// the file reaches into (noted as kTrdGeometryNote), sectors 1-16 on
// each with IDs naming their own track, pointing into the file; sectors past
// its end have no data. NotThisFormat for an empty file or one that is no
// whole number of sectors. Tracks past cylinder 254 are left out, as a loss;
// Strict refuses them, and a disk without a sound TR-DOS catalogue.
FormatStatus ReadTrd(const uint8_t* trd, size_t size, const ReadOptions& options, Disk* disk,
                     ReadDetails* details);

// The disk's TR-DOS logical sectors one after another (see TrdosVolume), zeros
// where the disk has none; the volume's losses are the write's.
FormatStatus WriteTrd(const Disk& disk, MemoryStream& output, WriteDetails* details);

}  // namespace varnok
