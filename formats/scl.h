// SCL archives of TR-DOS files: "SINCLAIR", a file count, 14-byte headers (a
// catalogue entry without its place on the disk), the files' sectors, and a
// 32-bit little-endian sum of every byte before it. As a disk, an archive is
// a blank 80-cylinder two-sided TR-DOS disk with its files stored one after
// another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/format.h"
#include "trdos/trdos.h"

namespace varnok {

// A plain dump of data (TRD) or of files (SCL): none of the model's marks.
constexpr uint32_t kSclHolds = 0;

constexpr size_t kSclHeaderSize = 14;
constexpr size_t kMaxSclFiles = 255;  // the count is one byte

struct SclArchive {
  std::vector<TrdosFile> Files;  // data pointing into the archive
  uint32_t StoredSum = 0;
  uint32_t ComputedSum = 0;
  size_t TrailingBytes = 0;  // after the sum
  // An archive cut short after its headers: Files has every header's file,
  // those whose data the cut reaches with Data null; HeldBytes is how much
  // of the files' data there is, from DataOffset on.
  bool Cut = false;
  size_t DataOffset = 0;
  size_t HeldBytes = 0;
};

// kScoreSignature when the bytes start with "SINCLAIR", else kScoreNone.
int IdentifyScl(const uint8_t* scl, size_t size);

// Parses an archive: NotThisFormat without the signature, Truncated when
// the file is shorter than its headers say (the problem, where given, says
// where; when the headers are whole, the archive says what is there, Cut).
// A wrong sum is left for the caller to judge.
FormatStatus ReadSclArchive(const uint8_t* scl, size_t size, SclArchive* archive,
                            std::string* problem = nullptr);

// Appends the whole archive of the files, sum included.
void WriteSclArchive(const std::vector<TrdosFile>& files, MemoryStream& output);

// The archive as a disk (see above), labelled options.Label: its sectors
// point into the archive. A wrong sum or bytes after it are losses; Strict
// refuses them. DoesNotFit when the files do not fit on the disk. An archive
// cut short in its files' data is, but for Strict, the disk of all its
// files with no data from the cut on, as a TRD cut short is: a loss, and
// the files the cut reaches cut off.
FormatStatus ReadScl(const uint8_t* scl, size_t size, const ReadOptions& options, Disk* disk,
                     ReadDetails* details);

// The archive of a TR-DOS disk's files in catalogue order: NoCatalogue for a
// disk without a TR-DOS catalogue, Damaged for a file outside the disk.
// Deleted entries and data outside the files are losses, as are those of the
// disk's TrdosVolume.
FormatStatus WriteScl(const Disk& disk, MemoryStream& output, WriteDetails* details);

}  // namespace varnok
