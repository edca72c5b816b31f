#include "host/save_file.h"

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "host/chunk.h"
#include "host/disk_chunk.h"
#include "host/fdi_file_source.h"
#include "io/file_stream.h"

namespace varnok {

SaveStatus SaveChunkBuffer(const char* file_name, const uint8_t* data, uint32_t size) {
  if (data == nullptr || file_name == nullptr) return SaveStatus::NoData;
  ByteView view(data, size);
  DiskChunk chunk;
  if (!FindDiskChunk(view, &chunk)) return SaveStatus::NoDiskChunk;
  // The file WriteFdiImage would build, written in pieces as it is laid out.
  Disk disk;
  DiskFromBody(data + chunk.BodyStart, chunk.BodyLength, &disk);
  FdiFileSource file(disk);
  if (file.Start() != FdiWriteStatus::Ok) return SaveStatus::FormatLimit;
  // The host hands its file name in the system's ANSI code page.
  if (ReplaceFileContents(file_name, file, FileFaults(), PathCode::Ansi) != FileStatus::Ok) {
    return SaveStatus::FileError;
  }
  return SaveStatus::Ok;
}

}  // namespace varnok
