#include "disk/fdi_reader.h"

#include <cstring>

#include "disk/disk_body.h"
#include "disk/fdi_format.h"
#include "plugin/chunk.h"
#include "stream/endian.h"

namespace varnok {
namespace {

// The output a walk would write, counted without touching any data.
struct CountSink {
  uint64_t Bytes = 0;
  void Record(const uint8_t*, const uint8_t*, size_t size) {
    Bytes += kSectorRecordFixedSize + size;
  }
  void Partial(const uint8_t*) { Bytes += 6; }
  void End() { Bytes += 1; }
};

// Writes into space reserved from a CountSink's count.
struct FillSink {
  uint8_t* Out;
  void Record(const uint8_t* header, const uint8_t* data, size_t size) {
    Partial(header);
    StoreU16(Out, SectorChecksum(data, size));
    StoreU16(Out + 2, static_cast<uint16_t>(size));
    std::memcpy(Out + 4, data, size);
    Out += 4 + size;
  }
  // Cylinder, Head, Cylinder, Head, Sector, SizeCode.
  void Partial(const uint8_t* header) {
    Out[0] = header[0];
    Out[1] = header[1];
    Out[2] = header[0];
    Out[3] = header[1];
    Out[4] = header[2];
    Out[5] = header[3];
    Out += 6;
  }
  void End() { *Out++ = kEndMarker; }
};

// Reads the fields after the signature and every track and sector header from
// the input's position, handing each sector (or the point of failure) to the
// sink. Counting and filling share this walk, so both stop at the same place.
template <typename Sink>
FdiReadStatus WalkTracks(ByteView& input, Sink& sink) {
  const uint8_t* image = input.Data();
  const size_t image_size = input.Size();
  const uint8_t* fields = input.Take(kFdiHeaderSize - 4);
  if (fields == nullptr) return FdiReadStatus::TruncatedHeader;
  const uint16_t cylinders = LoadU16(fields);
  const uint16_t heads = LoadU16(fields + 2);
  const uint16_t data_offset = LoadU16(fields + 6);
  input.Skip(LoadU16(fields + 8));                      // the extra header
  const uint32_t tracks = uint32_t{cylinders} * heads;  // at most 65,535 squared
  for (uint32_t t = 0; t < tracks; ++t) {
    const uint8_t* th = input.Take(kFdiTrackHeaderSize);
    if (th == nullptr) return FdiReadStatus::TruncatedTrackHeader;
    const FdiTrackHeader track = DecodeFdiTrackHeader(th);
    if (track.Reserved != 0) return FdiReadStatus::ReservedNotZero;
    // 64 bits: a 32-bit sum could wrap back into the image.
    const uint64_t base = uint64_t{data_offset} + track.TrackOffset;
    for (unsigned s = 0; s < track.SectorCount; ++s) {
      const uint8_t* sh = input.Take(kFdiSectorHeaderSize);
      if (sh == nullptr) return FdiReadStatus::TruncatedSectorHeader;
      const FdiSectorHeader sector = DecodeFdiSectorHeader(sh);
      const size_t size = SectorSize(sector.SizeCode);
      // No size, or a cylinder that would read as the end marker: left out.
      if (size == 0 || sector.Cylinder == kEndMarker) continue;
      const uint64_t at = base + sector.SectorOffset;
      if (at > image_size || size > image_size - at) {
        sink.Partial(sh);
        return FdiReadStatus::DataOutOfBounds;
      }
      sink.Record(sh, image + at, size);
    }
  }
  sink.End();
  return FdiReadStatus::Ok;
}

}  // namespace

const char* FdiReadStatusText(FdiReadStatus status) {
  switch (status) {
    case FdiReadStatus::Ok:
      return "ok";
    case FdiReadStatus::NotFdi:
      return "not an FDI image (no \"FDI\" signature)";
    case FdiReadStatus::TruncatedHeader:
      return "the image ends inside its 14-byte header";
    case FdiReadStatus::TruncatedTrackHeader:
      return "the image ends inside a track header";
    case FdiReadStatus::ReservedNotZero:
      return "a track header's reserved field is not zero";
    case FdiReadStatus::TruncatedSectorHeader:
      return "the image ends inside a sector header";
    case FdiReadStatus::DataOutOfBounds:
      return "a sector's data lies outside the image";
    case FdiReadStatus::OutputTooLarge:
      return "the disk is too large to hand over";
  }
  return "unknown failure";
}

FdiSignature CheckFdiSignature(ByteView& input) {
  FdiSignature result;
  input.Seek(0);
  const uint8_t* p = input.Take(4);
  input.Seek(4);
  if (p == nullptr) return result;  // shorter than four bytes: not FDI
  result.IsFdi = p[0] == 'F' && p[1] == 'D' && p[2] == 'I';
  result.WriteProtected = p[3] != 0;
  return result;
}

FdiReadStatus ConvertFdiTracks(MemoryStream& output, ByteView& input) {
  ByteView probe = input;
  CountSink count;
  const FdiReadStatus status = WalkTracks(probe, count);
  if (count.Bytes > SIZE_MAX - output.Size()) return FdiReadStatus::OutputTooLarge;
  if (count.Bytes == 0) {
    input = probe;
    return status;
  }
  FillSink fill{output.Append(static_cast<size_t>(count.Bytes))};
  WalkTracks(input, fill);
  return status;
}

FdiReadStatus LoadDiskChunk(const uint8_t* source, size_t size, MemoryStream& output) {
  ByteView input(source, size);
  const FdiSignature signature = CheckFdiSignature(input);
  if (!signature.IsFdi) return FdiReadStatus::NotFdi;
  // Validate and size everything before allocating, so that a failure hands
  // over nothing and a success needs exactly one block.
  ByteView probe = input;
  CountSink count;
  const FdiReadStatus status = WalkTracks(probe, count);
  if (status != FdiReadStatus::Ok) return status;
  const uint64_t total = kChunkHeaderSize + kDiskHeaderSize + count.Bytes;
  if (total > UINT32_MAX || total > SIZE_MAX) return FdiReadStatus::OutputTooLarge;
  output.Clear();
  output.Reserve(static_cast<size_t>(total));
  BeginChunk(output, kDiskTag);
  WriteDiskHeader(output, signature.WriteProtected);
  FillSink fill{output.Append(static_cast<size_t>(count.Bytes))};
  WalkTracks(input, fill);
  FinishChunk(output);
  return FdiReadStatus::Ok;
}

}  // namespace varnok
