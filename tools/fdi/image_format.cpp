#include "tools/fdi/image_format.h"

#include "tools/fdi/scl.h"
#include "tools/fdi/text.h"
#include "tools/fdi/trdos.h"

namespace varnok::fdi {

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Fdi:
      return "FDI";
    case ImageFormat::Trd:
      return "TRD";
    case ImageFormat::Scl:
      return "SCL";
    case ImageFormat::Unknown:
      break;
  }
  return "unknown";
}

ImageFormat FormatFromWord(const std::string& word) {
  const std::string w = ToLower(word);
  if (w == "fdi") return ImageFormat::Fdi;
  if (w == "trd") return ImageFormat::Trd;
  if (w == "scl") return ImageFormat::Scl;
  return ImageFormat::Unknown;
}

ImageFormat FormatFromExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return ImageFormat::Unknown;
  }
  return FormatFromWord(path.substr(dot + 1));
}

ImageFormat DetectFormat(const std::string& path, const uint8_t* data, size_t size) {
  const bool trdos = size % kTrdosSectorSize == 0 &&
                     size >= kSystemSectorOffset + kTrdosSectorSize &&
                     data[kSystemSectorOffset + 0xE7] == kTrdosId;
  const ImageFormat by_name = FormatFromExtension(path);
  // A TR-DOS disk whose first file is named "FDI..." still is a TRD.
  if (by_name == ImageFormat::Trd && trdos) return ImageFormat::Trd;
  if (size >= 3 && data[0] == 'F' && data[1] == 'D' && data[2] == 'I') return ImageFormat::Fdi;
  if (HasSclSignature(data, size)) return ImageFormat::Scl;
  if (by_name != ImageFormat::Unknown) return by_name;
  return trdos ? ImageFormat::Trd : ImageFormat::Unknown;
}

}  // namespace varnok::fdi
