#include "stream/file_stream.h"

namespace varnok {

const char* FileStatusText(FileStatus) { return "not implemented"; }

FileStatus ReadWholeFile(const char*, MemoryStream&) { return FileStatus::NotFound; }

FileStatus ReplaceFileContents(const char*, const uint8_t*, size_t) { return FileStatus::WriteFailed; }

}  // namespace varnok
