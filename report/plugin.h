// What the plug-in makes of an FDI image, through the host adapter and its
// rules: its load, and its load then save (normalize).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/byte_stream.h"
#include "formats/fdi.h"

namespace varnok::report {

// Loads the image as the plug-in does; on Ok, sectors gets the number of
// sectors it hands to the host.
FdiReadStatus PluginLoad(const uint8_t* fdi, size_t size, size_t* sectors);

struct PluginSave {
  FdiReadStatus Read = FdiReadStatus::Ok;
  FdiWriteStatus Written = FdiWriteStatus::Ok;
  // NormalizeFdi: the image's description text, which its data offset
  // could not hold after the headers.
  bool TextLeftOut = false;
};

// The FDI the plug-in writes after loading the image, appended to output
// when both steps succeed.
PluginSave PluginLoadAndSave(const uint8_t* fdi, size_t size, MemoryStream& output);

// normalize: PluginLoadAndSave, with the image's description text put back
// between the headers and the data (the plug-in's save writes none).
PluginSave NormalizeFdi(const uint8_t* fdi, size_t size, MemoryStream& output);

}  // namespace varnok::report
