// The picture of a TR-DOS disk, as fdi preview writes it: its loading
// screen, else the diskette drawing the plug-in shows with the disk's label
// written under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trdos/volume.h"

namespace varnok::report {

struct DiskPicture {
  std::vector<uint8_t> Rgb;  // 256 x 192 pixels, 3 bytes each, rows from the top
  // What it shows, for people: "the loading screen title.C", "the diskette
  // with the label "GAMES   " (no loading screen)".
  std::string What;
};

DiskPicture PictureOfDisk(const TrdosVolume& volume, const TrdosCatalogue& catalogue);

// The diskette drawing of the plug-in's preview with the label (code page
// 866; control bytes as spaces, trailing spaces left off) written under it.
std::vector<uint8_t> DiskettePicture(const uint8_t label[8]);

}  // namespace varnok::report
