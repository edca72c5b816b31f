// Reading the input and writing the output of the commands, with their errors
// reported the same way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bytes/byte_stream.h"
#include "tools/fdi/commands.h"

namespace varnok::fdi {

// Reads the whole file into bytes; on failure complains and returns false.
bool ReadInput(const Console& console, const std::string& path, MemoryStream& bytes);

// Complains and returns false when out is the same file as in.
bool OutputIsNotInput(const Console& console, const std::string& in, const std::string& out);

// Replaces out's contents atomically and reports what was written; the exit status.
int WriteOutput(const Console& console, const std::string& out, const char* what,
                const uint8_t* data, size_t size);

}  // namespace varnok::fdi
