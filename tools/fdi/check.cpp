#include "tools/fdi/check.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "io/file_stream.h"
#include "tools/fdi/scl.h"
#include "tools/fdi/text.h"
#include "tools/fdi/trd.h"

namespace varnok::fdi {

namespace fs = std::filesystem;

bool JudgeImage(ImageFormat format, const uint8_t* data, size_t size, CoreImage& core,
                std::string* why) {
  switch (format) {
    case ImageFormat::Fdi: {
      const FdiReadStatus read = LoadThroughCore(data, size, &core);
      if (read == FdiReadStatus::Ok) return true;
      *why = FdiReadStatusText(read);
      return false;
    }
    case ImageFormat::Trd:
      return CheckTrd(data, size, why);
    case ImageFormat::Scl: {
      SclArchive archive;
      if (!ReadScl(data, size, &archive, why)) return false;
      if (archive.StoredSum != archive.ComputedSum) {
        *why = "wrong checksum";
        return false;
      }
      if (archive.TrailingBytes != 0) {
        *why = WithThousands(archive.TrailingBytes) + " bytes after the checksum";
        return false;
      }
      return true;
    }
    case ImageFormat::Unknown:
      break;
  }
  *why = "not an FDI, TRD or SCL image";
  return false;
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
  result.Format = DetectFormat(path, data, size);
  std::string why;
  if (!JudgeImage(result.Format, data, size, buffers.Core, &why)) {
    result.Verdict = CheckVerdict::Bad;
    result.Reason = why;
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
      if (FormatFromExtension(name) != ImageFormat::Unknown) found.push_back(name);
    }
    if (ec) errors->push_back(path + ": " + ec.message());
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
  }
}

}  // namespace varnok::fdi
