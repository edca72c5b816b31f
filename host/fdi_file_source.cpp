#include "host/fdi_file_source.h"

#include <algorithm>
#include <cstring>

#include "bytes/copy.h"
#include "bytes/sse2.h"

namespace varnok {

FdiFileSource::FdiFileSource(const Disk& disk, size_t piece_size)
    : disk_(disk), piece_size_(piece_size != 0 ? piece_size : 1) {}

FdiWriteStatus FdiFileSource::Start() {
  const FdiWriteStatus status = Layout();
  if (status != FdiWriteStatus::Ok) {
    // Nothing to hand: a refused disk gives an empty piece at once.
    layout_.Order.clear();
    header_size_ = 0;
    size_ = 0;
  }
  first_ = true;
  at_ = Cursor();
  return status;
}

// The layout and the checks are WriteFdi's, so that both refuse the same
// disks with the same status and write the same bytes.
FdiWriteStatus FdiFileSource::Layout() {
  FdiWriteStatus status = LayOutFdi(disk_, &layout_);
  if (status != FdiWriteStatus::Ok) return status;
  header_size_ = static_cast<size_t>(layout_.HeaderSize);
  buffer_size_ = std::max(piece_size_, header_size_);
  buffer_.reset(new uint8_t[buffer_size_]);
  status = EncodeFdiHeaders(disk_, layout_, buffer_.get());
  if (status != FdiWriteStatus::Ok) return status;
  size_ = layout_.HeaderSize + layout_.DataSize;
  return FdiWriteStatus::Ok;
}

namespace {

// Fills out[used, end) with the disk's data from the cursor on (moving it
// past them) and returns where the data stops; copy (a CopySectorBytes)
// copies whole sectors.
template <void (*copy)(uint8_t*, const uint8_t*, size_t)>
size_t FillPiece(const Disk& disk, const std::vector<size_t>& order, FdiFileSource::Cursor& at,
                 uint8_t* out, size_t used, size_t end) {
  // The cursor in locals: the byte stores could alias it.
  size_t t = at.Track;
  size_t i = at.Sector;
  size_t from = at.Offset;
  const Track* const tracks = disk.Tracks.data();
  const Sector* const sectors = disk.Sectors.data();
  while (used < end && t < order.size()) {
    const Track& tr = tracks[order[t]];
    if (i == tr.Count) {
      ++t;
      i = 0;
      continue;
    }
    const Sector& s = sectors[tr.First + i];
    const size_t n = std::min(size_t{s.Size} - from, end - used);
    if (s.Data == nullptr) {
      std::memset(out + used, 0, n);
    } else if (from == 0 && n == s.Size) {
      copy(out + used, s.Data, n);  // a whole sector, the common case
    } else {
      std::memcpy(out + used, s.Data + from, n);
    }
    used += n;
    from += n;
    if (from == s.Size) {
      from = 0;
      ++i;
    }
  }
  at.Track = t;
  at.Sector = i;
  at.Offset = from;
  return used;
}

#if defined(VARNOK_SSE2_AT_RUN_TIME)
// The same, compiled for SSE2 with the copies inlined, for processors that
// have it in a build that may not assume it.
__attribute__((flatten)) VARNOK_SSE2_FUNCTION size_t FillPieceSse2(const Disk& disk,
                                                                   const std::vector<size_t>& order,
                                                                   FdiFileSource::Cursor& at,
                                                                   uint8_t* out, size_t used,
                                                                   size_t end) {
  return FillPiece<CopySectorBytes>(disk, order, at, out, used, end);
}
#endif

#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
// The same with AVX2's copies, for processors that have it.
__attribute__((flatten)) VARNOK_AVX2_FUNCTION size_t FillPieceAvx2(const Disk& disk,
                                                                   const std::vector<size_t>& order,
                                                                   FdiFileSource::Cursor& at,
                                                                   uint8_t* out, size_t used,
                                                                   size_t end) {
  return FillPiece<Avx2CopySectorBytes>(disk, order, at, out, used, end);
}
#endif

}  // namespace

ByteView FdiFileSource::Next() {
  uint8_t* const out = buffer_.get();
  const size_t used = first_ ? header_size_ : 0;
  const size_t end = first_ ? buffer_size_ : piece_size_;
  first_ = false;
#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
  if (ProcessorHasAvx2()) {
    return ByteView(out, FillPieceAvx2(disk_, layout_.Order, at_, out, used, end));
  }
#endif
#if defined(VARNOK_SSE2_AT_RUN_TIME)
  if (ProcessorHasSse2()) {
    return ByteView(out, FillPieceSse2(disk_, layout_.Order, at_, out, used, end));
  }
#endif
  return ByteView(out, FillPiece<CopySectorBytes>(disk_, layout_.Order, at_, out, used, end));
}

}  // namespace varnok
