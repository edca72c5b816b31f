#include "tools/fdi/check.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "io/file_stream.h"

namespace varnok::fdi {

namespace fs = std::filesystem;

FormatStatus JudgeImage(const ImageFormat* format, const uint8_t* data, size_t size, Disk* scratch,
                        std::string* problem) {
  if (format == nullptr) {
    *problem = "not " + ImageNoun(FormatNames(" or "));
    return FormatStatus::NotThisFormat;
  }
  ReadOptions options;
  options.Strict = true;
  ReadDetails details;
  const FormatStatus status = format->Read(data, size, options, scratch, &details);
  if (status != FormatStatus::Ok) *problem = details.Problem;
  return status;
}

CheckResult CheckImage(const std::string& path, CheckBuffers& buffers) {
  CheckResult result;
  buffers.File.Clear();
  const FileStatus status = ReadWholeFile(path.c_str(), buffers.File);
  if (status != FileStatus::Ok) {
    result.Verdict = CheckVerdict::Unreadable;
    result.Reason = FileStatusText(status);
    return result;
  }
  const uint8_t* data = buffers.File.Data();
  const size_t size = buffers.File.Size();
  result.Bytes = size;
  result.Image = IdentifyImage(path, data, size);
  if (JudgeImage(result.Image.Format, data, size, &buffers.Scratch, &result.Reason) !=
      FormatStatus::Ok) {
    result.Verdict = CheckVerdict::Bad;
  }
  return result;
}

void CollectImages(const std::vector<std::string>& paths, std::vector<std::string>* files,
                   std::vector<std::string>* errors) {
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
      errors->push_back(path + ": " + (ec ? ec.message() : "no such file or folder"));
      continue;
    }
    if (!fs::is_directory(st)) {
      files->push_back(path);
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      if (!it->is_regular_file(type_ec)) continue;
      std::string name;
      try {
        name = it->path().string();
      } catch (const std::exception&) {
        // Windows: a name the narrow code page cannot spell.
        errors->push_back(path + ": a file name that cannot be shown here was skipped");
        continue;
      }
      if (FormatOfName(name) != nullptr) found.push_back(name);
    }
    if (ec) errors->push_back(path + ": " + ec.message());
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
  }
}

}  // namespace varnok::fdi
