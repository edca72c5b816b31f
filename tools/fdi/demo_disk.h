// The files of the bundled demo disk, all made here: a BASIC program that
// shows a title and loads a picture, the picture, and a text.
#pragma once

#include <cstdint>
#include <vector>

namespace varnok::fdi {

// The SCL archive of the three files.
std::vector<uint8_t> DemoScl();

}  // namespace varnok::fdi
