// SCL archives of TR-DOS files: "SINCLAIR", a file count, 14-byte headers (a
// catalogue entry without its place on the disk), the files' sectors, and a
// 32-bit little-endian sum of every byte before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fdi/trdos.h"

namespace varnok::fdi {

constexpr size_t kSclHeaderSize = 14;

struct SclFile {
  CatalogueEntry Entry;           // FirstSector and FirstTrack unused
  const uint8_t* Data = nullptr;  // Entry.Sectors * 256 bytes
};

struct SclArchive {
  std::vector<SclFile> Files;
  uint32_t StoredSum = 0;
  uint32_t ComputedSum = 0;
  size_t TrailingBytes = 0;  // after the sum
};

// Whether the bytes start with the SCL signature.
bool HasSclSignature(const uint8_t* data, size_t size);

// Parses an archive, its file data pointing into the bytes. False with the
// reason when the signature is missing or the file is shorter than its
// headers say; a wrong sum is left for the caller to judge.
bool ReadScl(const uint8_t* data, size_t size, SclArchive* archive, std::string* why);

// The whole archive, sum included.
std::vector<uint8_t> WriteScl(const std::vector<SclFile>& files);

// A TR-DOS disk in TRD layout holding the files, in order, on a blank disk of
// the geometry. False with the reason when they do not fit.
bool TrdFromScl(const std::vector<SclFile>& files, TrdosGeometry geometry,
                const uint8_t (&label)[8], std::vector<uint8_t>* trd, std::string* why);

// The files of a TR-DOS disk in catalogue order, pointing into the image;
// deleted entries are left out and counted. False with the reason when the
// image is not a TR-DOS disk or a file lies outside it.
bool SclFilesFromTrd(const uint8_t* trd, size_t size, std::vector<SclFile>* files, size_t* deleted,
                     std::string* why);

}  // namespace varnok::fdi
