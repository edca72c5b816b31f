// Which of the three image formats a file is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok::fdi {

enum class ImageFormat { Unknown, Fdi, Trd, Scl };

// "FDI", "TRD", "SCL" or "unknown".
const char* FormatName(ImageFormat format);

// The format a name such as "trd" (case ignored) stands for.
ImageFormat FormatFromWord(const std::string& word);

// The format of a path's extension (.fdi, .trd, .scl, case ignored).
ImageFormat FormatFromExtension(const std::string& path);

// The format of a file: a .trd name on a TR-DOS disk, else an FDI or SCL
// signature, else the extension, else a TR-DOS system sector where a TRD
// has it.
ImageFormat DetectFormat(const std::string& path, const uint8_t* data, size_t size);

}  // namespace varnok::fdi
