/*
 * Takes an FDI image through the host's load and save in memory and reports how each step went.
 * Load turns the image into a chunk and finds the disk body in it; PluginLoad counts the body's
 * sectors, PluginLoadAndSave writes it out as an FDI again, and NormalizeFdi adds the description
 * to that.
 */
#include "report/plugin.h"

#include <cstring>

#include "disk/disk.h"
#include "host/chunk.h"
#include "host/disk_chunk.h"

namespace varnok::report {
namespace {

// The chunk the plug-in's load gives, the view standing at its body.
FdiReadStatus Load(const uint8_t* fdi, size_t size, MemoryStream& chunk, ByteView* view,
                   DiskChunk* body) {
  const FdiReadStatus status = LoadDiskChunk(fdi, size, chunk);
  if (status != FdiReadStatus::Ok) return status;
  *view = ByteView(chunk.Data(), chunk.Size());
  // A chunk that loads but has no disk body in it is reported as NotFdi too.
  return FindDiskChunk(*view, body) ? FdiReadStatus::Ok : FdiReadStatus::NotFdi;
}

}  // namespace

FdiReadStatus PluginLoad(const uint8_t* fdi, size_t size, size_t* sectors) {
  MemoryStream chunk;
  ByteView view;
  DiskChunk body;
  const FdiReadStatus status = Load(fdi, size, chunk, &view, &body);
  if (status != FdiReadStatus::Ok) return status;
  Disk disk;
  // BodyStart is an offset into the chunk, so the chunk must live until the disk is built.
  DiskFromBody(chunk.Data() + body.BodyStart, body.BodyLength, &disk);
  *sectors = disk.Sectors.size();
  return status;
}

PluginSave PluginLoadAndSave(const uint8_t* fdi, size_t size, MemoryStream& output) {
  PluginSave result;
  MemoryStream chunk;
  ByteView view;
  DiskChunk body;
  result.Read = Load(fdi, size, chunk, &view, &body);
  if (result.Read == FdiReadStatus::Ok)
    result.Written = WriteFdiImage(output, view, body.BodyLength);
  return result;
}

PluginSave NormalizeFdi(const uint8_t* fdi, size_t size, MemoryStream& output) {
  // The text goes into the middle of the saved image, so that image is finished here before being
  // appended to output, which gets nothing if a step fails.
  MemoryStream saved;
  PluginSave result = PluginLoadAndSave(fdi, size, saved);
  if (result.Read != FdiReadStatus::Ok || result.Written != FdiWriteStatus::Ok) return result;
  Disk disk;
  FdiReadOptions options;
  options.KeepGoing = true;
  ReadFdi(fdi, size, options, &disk);
  if (!disk.Description.empty()) {
    result.TextLeftOut = !InsertFdiText(disk.Description.data(), disk.Description.size(), saved);
  }
  std::memcpy(output.Append(saved.Size()), saved.Data(), saved.Size());
  return result;
}

}  // namespace varnok::report
