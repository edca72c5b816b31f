// Validation of many images: which files to look at, and the verdict on one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes/byte_stream.h"
#include "tools/fdi/disk_model.h"
#include "tools/fdi/image_format.h"

namespace varnok::fdi {

enum class CheckVerdict { Good, Bad, Unreadable };

struct CheckResult {
  CheckVerdict Verdict = CheckVerdict::Good;
  ImageFormat Format = ImageFormat::Unknown;
  std::string Reason;  // why it is bad or unreadable
  uint64_t Bytes = 0;
};

// Buffers one worker reuses from image to image.
struct CheckBuffers {
  MemoryStream File;
  CoreImage Core;
};

// The one verdict on an image that both check and info give: an FDI image
// must load through the core (which is left holding it); a TRD or SCL image
// must pass the tool's structural checks. False with the reason when bad.
bool JudgeImage(ImageFormat format, const uint8_t* data, size_t size, CoreImage& core,
                std::string* why);

// Reads the file and judges it with JudgeImage.
CheckResult CheckImage(const std::string& path, CheckBuffers& buffers);

// The files under the paths: a named file as it is, a folder walked
// recursively for .fdi, .trd and .scl files (in name order). A path that
// cannot be read goes to errors with the reason.
void CollectImages(const std::vector<std::string>& paths, std::vector<std::string>* files,
                   std::vector<std::string>* errors);

}  // namespace varnok::fdi
