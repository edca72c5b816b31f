#include "disk/fdi_reader.h"

#include "disk/disk_body.h"
#include "disk/fdi_format.h"
#include "plugin/chunk.h"
#include "stream/endian.h"

namespace varnok {
namespace {

// Cylinder, Head, Cylinder, Head, Sector, SizeCode: the start of a record.
inline void PutRecordStart(uint8_t* out, const uint8_t* sector_header) {
  out[0] = sector_header[0];
  out[1] = sector_header[1];
  out[2] = sector_header[0];
  out[3] = sector_header[1];
  out[4] = sector_header[2];
  out[5] = sector_header[3];
}

// Reads the fields after the signature and every track and sector header from
// the input's position and stores in *bytes what the records take. With
// kFill it also writes them at out; counting and filling thus stop at the
// same place. The view and the output pointer are kept in locals so that the
// compiler need not reload them after every byte stored.
template <bool kFill>
FdiReadStatus WalkTracks(ByteView& input, uint8_t* const out, uint64_t* bytes) {
  ByteView view = input;
  uint8_t* o = out;
  uint64_t n = 0;
  FdiReadStatus status = FdiReadStatus::Ok;
  const uint8_t* const image = view.Data();
  const size_t image_size = view.Size();
  const uint8_t* fields = view.Take(kFdiHeaderSize - 4);
  if (fields == nullptr) return FdiReadStatus::TruncatedHeader;
  const uint16_t data_offset = LoadU16(fields + 6);
  view.Skip(LoadU16(fields + 8));                                           // the extra header
  const uint32_t tracks = uint32_t{LoadU16(fields)} * LoadU16(fields + 2);  // below 2^32
  for (uint32_t t = 0; t < tracks && status == FdiReadStatus::Ok; ++t) {
    const uint8_t* th = view.Take(kFdiTrackHeaderSize);
    if (th == nullptr) {
      status = FdiReadStatus::TruncatedTrackHeader;
      break;
    }
    const FdiTrackHeader track = DecodeFdiTrackHeader(th);
    if (track.Reserved != 0) {
      status = FdiReadStatus::ReservedNotZero;
      break;
    }
    // 64 bits: a 32-bit sum could wrap back into the image.
    const uint64_t base = uint64_t{data_offset} + track.TrackOffset;
    for (unsigned s = 0; s < track.SectorCount; ++s) {
      const uint8_t* sh = view.Take(kFdiSectorHeaderSize);
      if (sh == nullptr) {
        status = FdiReadStatus::TruncatedSectorHeader;
        break;
      }
      const FdiSectorHeader sector = DecodeFdiSectorHeader(sh);
      const size_t size = SectorSize(sector.SizeCode);
      // No size, or a cylinder that would read as the end marker: left out.
      if (size == 0 || sector.Cylinder == kEndMarker) continue;
      const uint64_t at = base + sector.SectorOffset;
      if (at > image_size || size > image_size - at) {
        if (kFill) PutRecordStart(o, sh);
        n += 6;
        status = FdiReadStatus::DataOutOfBounds;
        break;
      }
      n += kSectorRecordFixedSize + size;
      if (kFill) {
        PutRecordStart(o, sh);
        StoreU16(o + 6, CopyWithChecksum(o + 10, image + at, size));
        StoreU16(o + 8, static_cast<uint16_t>(size));
        o += kSectorRecordFixedSize + size;
      }
    }
  }
  if (status == FdiReadStatus::Ok) {
    if (kFill) *o = kEndMarker;
    n += 1;
  }
  input = view;
  *bytes = n;
  return status;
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
  uint64_t bytes = 0;
  const FdiReadStatus status = WalkTracks<false>(probe, nullptr, &bytes);
  if (bytes > SIZE_MAX - output.Size()) return FdiReadStatus::OutputTooLarge;
  if (bytes != 0) WalkTracks<true>(input, output.Append(static_cast<size_t>(bytes)), &bytes);
  return status;  // the fill stops where the count did
}

FdiReadStatus LoadDiskChunk(const uint8_t* source, size_t size, MemoryStream& output) {
  ByteView input(source, size);
  const FdiSignature signature = CheckFdiSignature(input);
  if (!signature.IsFdi) return FdiReadStatus::NotFdi;
  // Validate and size everything before allocating, so that a failure hands
  // over nothing and a success needs exactly one block.
  ByteView probe = input;
  uint64_t bytes = 0;
  const FdiReadStatus status = WalkTracks<false>(probe, nullptr, &bytes);
  if (status != FdiReadStatus::Ok) return status;
  const uint64_t total = kChunkHeaderSize + kDiskHeaderSize + bytes;
  if (total > UINT32_MAX || total > SIZE_MAX) return FdiReadStatus::OutputTooLarge;
  output.Clear();
  output.Reserve(static_cast<size_t>(total));
  BeginChunk(output, kDiskTag);
  WriteDiskHeader(output, signature.WriteProtected);
  WalkTracks<true>(input, output.Append(static_cast<size_t>(bytes)), &bytes);
  FinishChunk(output);
  return FdiReadStatus::Ok;
}

}  // namespace varnok
