// The picture a disk shows while it loads: its loading screen.
#pragma once

#include <cstddef>

#include "trdos/volume.h"

namespace varnok {

// The index in the catalogue of the disk's loading screen: the first
// screen-sized (6,912-byte) file, not BASIC, that the boot program names in
// quotes (LOAD "scr" CODE, LOAD "scr" SCREEN$); else the first screen-sized
// code file. SIZE_MAX when there is none. Deleted files do not count.
size_t FindLoadingScreen(const TrdosVolume& volume, const TrdosCatalogue& catalogue);

}  // namespace varnok
