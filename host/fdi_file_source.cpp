#include "host/fdi_file_source.h"

#include <algorithm>
#include <cstring>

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
  track_ = sector_ = offset_ = 0;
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

ByteView FdiFileSource::Next() {
  uint8_t* const out = buffer_.get();
  size_t used = first_ ? header_size_ : 0;
  const size_t end = first_ ? buffer_size_ : piece_size_;
  first_ = false;
  while (used < end && track_ < layout_.Order.size()) {
    const Track& t = disk_.Tracks[layout_.Order[track_]];
    if (sector_ == t.Count) {
      ++track_;
      sector_ = 0;
      continue;
    }
    const Sector& s = disk_.Sectors[t.First + sector_];
    const size_t n = std::min(size_t{s.Size} - offset_, end - used);
    if (s.Data != nullptr) {
      std::memcpy(out + used, s.Data + offset_, n);
    } else {
      std::memset(out + used, 0, n);
    }
    used += n;
    offset_ += n;
    if (offset_ == s.Size) {
      offset_ = 0;
      ++sector_;
    }
  }
  return ByteView(out, used);
}

}  // namespace varnok
