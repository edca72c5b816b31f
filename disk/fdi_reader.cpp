#include "disk/fdi_reader.h"

#include <algorithm>
#include <cstring>

#include "disk/disk_body.h"
#include "disk/fdi_format.h"
#include "plugin/chunk.h"
#include "stream/endian.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VARNOK_READER_SSE2 1
#endif

namespace varnok {
namespace {

// Every size in SectorSizeTable is a whole number of 64-byte blocks.
constexpr bool SizesAreBlocks() {
  for (uint32_t size : SectorSizeTable) {
    if (size % 64 != 0) return false;
  }
  return true;
}
static_assert(SizesAreBlocks(), "CopySectorData copies 64-byte blocks");

// Copies a sector's data (a size from SectorSizeTable) and returns its
// SectorChecksum. Inline, so that the fill loop keeps its registers across it.
inline uint16_t CopySectorData(uint8_t* dst, const uint8_t* src, size_t size) {
#if defined(VARNOK_READER_SSE2)
  // One pass: every 16 bytes are loaded once, stored and summed by psadbw,
  // whose sums wrap in 32-bit lanes and so stay right modulo 65,536.
  const __m128i zero = _mm_setzero_si128();
  __m128i a0 = zero;
  __m128i a1 = zero;
  for (const uint8_t* const end = src + size; src != end; src += 64, dst += 64) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), v1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), v2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), v3);
    a0 = _mm_add_epi32(a0, _mm_add_epi32(_mm_sad_epu8(v0, zero), _mm_sad_epu8(v2, zero)));
    a1 = _mm_add_epi32(a1, _mm_add_epi32(_mm_sad_epu8(v1, zero), _mm_sad_epu8(v3, zero)));
  }
  const __m128i sums = _mm_add_epi32(a0, a1);
  return static_cast<uint16_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
                               static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8))));
#else
  std::memcpy(dst, src, size);
  return SectorChecksum(dst, size);  // the bytes just written, from the nearest cache
#endif
}

// The start of a record: the track's cylinder and head, then the sector's ID
// (C, H, R, N) as the first four bytes of its sector header give it.
inline void PutRecordStart(uint8_t* out, uint32_t track_ch, uint32_t chrn) {
  StoreU32(out, track_ch | chrn << 16);
  StoreU32(out + 2, chrn);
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
  const uint32_t cylinders = LoadU16(fields);
  const uint32_t heads = LoadU16(fields + 2);
  // A record places its track in one byte each; cylinder 255 is the end marker.
  if (cylinders > kMaxCylinders || heads > kMaxHeads) return FdiReadStatus::TooManyTracks;
  const uint16_t data_offset = LoadU16(fields + 6);
  view.Skip(LoadU16(fields + 8));  // the extra header
  const uint32_t tracks = cylinders * heads;
  for (uint32_t t = 0; t < tracks && status == FdiReadStatus::Ok; ++t) {
    // Tracks come cylinder by cylinder, heads ascending within each.
    const uint32_t track_ch = t / heads | (t % heads) << 8;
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
    // The sector headers that the image holds of those the track announces,
    // taken at once; a track cut short fails after its whole headers.
    const size_t whole =
        std::min<size_t>(track.SectorCount, view.Remaining() / kFdiSectorHeaderSize);
    const uint8_t* sh = whole != 0 ? view.Take(whole * kFdiSectorHeaderSize) : nullptr;
    for (size_t s = 0; s < whole; ++s, sh += kFdiSectorHeaderSize) {
      const FdiSectorHeader sector = DecodeFdiSectorHeader(sh);
      const uint32_t chrn = LoadU32(sh);
      const size_t size = SectorSize(sector.SizeCode);
      if (size == 0) continue;  // a size code without a size: left out
      const uint64_t at = base + sector.SectorOffset;
      if (at > image_size || size > image_size - at) {
        if (kFill) PutRecordStart(o, track_ch, chrn);
        n += 6;
        status = FdiReadStatus::DataOutOfBounds;
        view.Seek(view.Position() - (whole - s - 1) * kFdiSectorHeaderSize);  // past this one
        break;
      }
      n += kSectorRecordFixedSize + size;
      if (kFill) {
        PutRecordStart(o, track_ch, chrn);
        const uint32_t checksum = CopySectorData(o + 10, image + at, size);
        StoreU32(o + 6, checksum | static_cast<uint32_t>(size) << 16);  // Checksum, DataLength
        o += kSectorRecordFixedSize + size;
      }
    }
    if (status == FdiReadStatus::Ok && whole < track.SectorCount) {
      status = FdiReadStatus::TruncatedSectorHeader;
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
    case FdiReadStatus::TooManyTracks:
      return "the header gives more than 255 cylinders or 256 heads";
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
