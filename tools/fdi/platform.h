// The few things the tool asks of the operating system beyond the core.
#pragma once

#include <cstdio>
#include <string>

namespace varnok::fdi {

// Whether both paths name one existing file (same device and file id, not
// the same spelling).
bool SameFile(const std::string& a, const std::string& b);

// Whether the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace varnok::fdi
