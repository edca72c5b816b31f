// A TR-DOS image as the file commands and the page read it, show its files,
// edit it and write it back: one place for what both say and decide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/format.h"
#include "listings/basic.h"
#include "trdos/volume.h"

namespace varnok::report {

struct TrdosDisk {
  const ImageFormat* Format = nullptr;
  Disk Layout;                      // its sectors point into the image's bytes
  std::vector<std::string> Losses;  // what the read did not keep
  // An FDI's bytes after its last data: no part of the disk, so an edit
  // puts them back after the image it writes, as they were.
  size_t Trailing = 0;
  TrdosVolume Volume;
  TrdosCatalogue Catalogue;
  std::string NotTrdos;  // why the disk is no TR-DOS disk, when it is none
};

// Reads the image's bytes (name guides the format's guess) and its
// catalogue into *disk, whose sectors then point into data: empty, or why
// not ("not FDI, ...", the read's failure, "not a TR-DOS disk: ...").
std::string ReadTrdosDisk(const std::string& name, const uint8_t* data, size_t size,
                          TrdosDisk* disk);

// Why no edit may be made on the disk ("cannot be edited: ...", "not
// edited: ..."), or empty when one may; *stale gets the counters an edit
// sets from the catalogue, "; "-joined (empty when none is stale).
std::string EditRefusal(const TrdosDisk& disk, std::string* stale);

// Why no label can be set on the disk ("not edited: an SCL archive keeps no
// disk label"), or empty when one can.
std::string LabelRefusal(const TrdosDisk& disk);

// The edited disk in its format into *out (an SCL compacted first), the
// trailing bytes of the image it was read from (original, size bytes) put
// back after it: empty, or the refusal when the format cannot write it
// whole.
std::string WriteEditedDisk(TrdosDisk& disk, const uint8_t* original, size_t size,
                            MemoryStream* out);

// The file's data as far as the image holds it: its sectors up to the first
// the image lacks, since the zeros a read gives past it are no part of the
// file. False, with why, when its sectors do not lie on the disk.
bool ReadHeldFile(const TrdosVolume& volume, const CatalogueEntry& entry,
                  std::vector<uint8_t>* data, std::string* why);

// A program as basic lists it. Listed: Listing holds it, as far as it goes;
// Problem: why it is not listed, or (when listed) the damage it stops at.
struct BasicView {
  bool Listed = false;
  BasicListing Listing;
  std::string Problem;
};
BasicView ViewBasic(const TrdosVolume& volume, const CatalogueEntry& entry);

// A screen file as screen shows it: Rgb (256 x 192 at the scale, 3 bytes a
// pixel) in the FLASH phase asked for, or the Problem why not.
struct ScreenView {
  std::vector<uint8_t> Rgb;
  std::string Problem;
};
ScreenView ViewScreen(const TrdosVolume& volume, const CatalogueEntry& entry, unsigned scale,
                      bool flashed = false);

}  // namespace varnok::report
