// Validation of many images: which files to look at, and the verdict on one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/format.h"
#include "tools/fdi/image_format.h"

namespace varnok::fdi {

enum class CheckVerdict { Good, Bad, Unreadable };

struct CheckResult {
  CheckVerdict Verdict = CheckVerdict::Good;
  IdentifiedImage Image;
  std::string Reason;  // why it is bad or unreadable
  uint64_t Bytes = 0;
};

// Buffers one worker reuses from image to image.
struct CheckBuffers {
  MemoryStream File;
  Disk Scratch;
};

// The one verdict on an image that both check and info give: the format's
// strict read. NotThisFormat when no format is known; the problem says why
// it is bad.
FormatStatus JudgeImage(const ImageFormat* format, const uint8_t* data, size_t size, Disk* scratch,
                        std::string* problem);

// Reads the file and judges it with JudgeImage.
CheckResult CheckImage(const std::string& path, CheckBuffers& buffers);

// The files under the paths: a named file as it is, a folder walked
// recursively for the files whose extension names a format (in name
// order). A path that cannot be read goes to errors with the reason.
void CollectImages(const std::vector<std::string>& paths, std::vector<std::string>* files,
                   std::vector<std::string>* errors);

}  // namespace varnok::fdi
