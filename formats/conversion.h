// What the table's rows share: their score from a reader's sureness, and
// what a writer of fixed-size sectors makes of the disk's sizes.
#pragma once

#include <cstddef>
#include <string>

#include "disk/disk.h"
#include "formats/format.h"

namespace varnok {

// The table's score from a reader's sureness (0, 20, 60 or 100): a
// two-letter signature alone, or one whose header says otherwise, is no
// surer than a TR-DOS layout, which comes first in the table.
int ScoreOfSureness(int sureness);

// A copy of the disk whose sectors of size codes 0-7 hold exactly the
// 128 << N bytes that readers of FDI and UDI take: data cut or padded with
// zeros, none where the sector had none.
Disk WithCodeSizes(const Disk& disk);

// Refuses a disk with no sector at all, saying so in the details: its image
// would hold nothing of it.
bool HasSectors(const Disk& disk, WriteDetails* details);

// "N sectors whose data is not the size its size code gives would be cut or
// padded with zeros".
std::string ResizedLoss(size_t n);

// The sectors of a disk by what their sizes let FDI and UDI hold.
struct SizeSurvey {
  size_t NoSize = 0;    // size codes 8 and up
  size_t Resized = 0;   // data of another length than the size code's
  bool Differ = false;  // some sector, with data or without, is not of its code's size
};

SizeSurvey SurveySizes(const Disk& disk);

// The notes on tracks in single density (fm) or in both densities (mixed),
// and on sectors with weak bits (weak), nothing for counts of 0. What a
// writer cannot hold of them it names itself (AddModelLosses).
void AddDensityAndWeakNotes(size_t fm, size_t mixed, size_t weak, ReadDetails* details);

}  // namespace varnok
