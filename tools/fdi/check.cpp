#include "tools/fdi/check.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "stream/file_stream.h"
#include "tools/fdi/scl.h"
#include "tools/fdi/text.h"
#include "tools/fdi/trd.h"

namespace varnok::fdi {

namespace fs = std::filesystem;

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
  bool good = false;
  switch (result.Format) {
    case ImageFormat::Fdi: {
      const FdiReadStatus read = LoadThroughCore(data, size, &buffers.Core);
      good = read == FdiReadStatus::Ok;
      if (!good) why = FdiReadStatusText(read);
      break;
    }
    case ImageFormat::Trd:
      good = CheckTrd(data, size, &why);
      break;
    case ImageFormat::Scl: {
      SclArchive archive;
      good = ReadScl(data, size, &archive, &why);
      if (good && archive.StoredSum != archive.ComputedSum) {
        good = false;
        why = "wrong checksum";
      } else if (good && archive.TrailingBytes != 0) {
        good = false;
        why = WithThousands(archive.TrailingBytes) + " bytes after the checksum";
      }
      break;
    }
    case ImageFormat::Unknown:
      why = "not an FDI, TRD or SCL image";
      break;
  }
  if (!good) {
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
