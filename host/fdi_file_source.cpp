#include "host/fdi_file_source.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace varnok {
namespace {

constexpr uint32_t kMaxU16 = 65535;
constexpr size_t kMaxTrackSectors = 255;  // SectorCount is one byte

}  // namespace

FdiFileSource::FdiFileSource(const Disk& disk, size_t piece_size)
    : disk_(disk), piece_size_(piece_size != 0 ? piece_size : 1) {}

FdiWriteStatus FdiFileSource::Start() {
  const FdiWriteStatus status = Layout();
  if (status != FdiWriteStatus::Ok) {
    // Nothing to hand: a refused disk gives an empty piece at once.
    order_.clear();
    header_size_ = 0;
    size_ = 0;
  }
  first_ = true;
  track_ = sector_ = offset_ = 0;
  return status;
}

// The layout and the checks are WriteFdi's, in the same order, so that both
// refuse the same disks with the same status and write the same bytes.
FdiWriteStatus FdiFileSource::Layout() {
  const Disk& disk = disk_;
  uint32_t cylinders = disk.Cylinders;
  uint32_t heads = disk.Heads;
  bool in_order = true;  // tracks already cylinder by cylinder, heads ascending
  for (size_t i = 0; i < disk.Tracks.size(); ++i) {
    const Track& t = disk.Tracks[i];
    cylinders = std::max<uint32_t>(cylinders, t.Cylinder + 1u);
    heads = std::max<uint32_t>(heads, t.Head + 1u);
    if (i > 0) {
      const Track& p = disk.Tracks[i - 1];
      in_order =
          in_order && (p.Cylinder < t.Cylinder || (p.Cylinder == t.Cylinder && p.Head <= t.Head));
    }
  }
  if (cylinders > kMaxU16 || heads > kMaxU16) return FdiWriteStatus::TooLarge;
  const uint64_t header_size = kFdiHeaderSize + kFdiTrackHeaderSize * uint64_t{cylinders} * heads +
                               kFdiSectorHeaderSize * uint64_t{disk.Sectors.size()};
  if (header_size > kMaxU16) return FdiWriteStatus::HeadersTooLarge;
  uint64_t data_size = 0;
  for (const Sector& s : disk.Sectors) data_size += s.Size;
  if (data_size > UINT32_MAX || header_size + data_size > SIZE_MAX) {
    return FdiWriteStatus::TooLarge;
  }

  // Tracks in file order; tracks at one place follow each other in disk order.
  order_.resize(disk.Tracks.size());
  std::iota(order_.begin(), order_.end(), size_t{0});
  if (!in_order) {
    std::stable_sort(order_.begin(), order_.end(), [&disk](size_t a, size_t b) {
      const Track& x = disk.Tracks[a];
      const Track& y = disk.Tracks[b];
      return x.Cylinder != y.Cylinder ? x.Cylinder < y.Cylinder : x.Head < y.Head;
    });
  }

  header_size_ = static_cast<size_t>(header_size);
  buffer_size_ = std::max(piece_size_, header_size_);
  buffer_.reset(new uint8_t[buffer_size_]);
  uint8_t* const file = buffer_.get();
  EncodeFdiHeader({{'F', 'D', 'I'},
                   static_cast<uint8_t>(disk.WriteProtected ? 1 : 0),
                   static_cast<uint16_t>(cylinders),
                   static_cast<uint16_t>(heads),
                   0,
                   static_cast<uint16_t>(header_size),
                   0},
                  file);
  uint8_t* headers = file + kFdiHeaderSize;
  uint64_t track_start = 0;  // of the track's data, from the data's start
  size_t next = 0;           // into order_
  for (uint32_t c = 0; c < cylinders; ++c) {
    for (uint32_t h = 0; h < heads; ++h) {
      uint8_t* const track_header = headers;
      headers += kFdiTrackHeaderSize;
      size_t offset = 0;  // into the track's data
      size_t count = 0;
      for (; next < order_.size(); ++next) {
        const Track& t = disk.Tracks[order_[next]];
        if (t.Cylinder != c || t.Head != h) break;
        for (size_t i = t.First; i < t.First + t.Count; ++i, ++count) {
          const Sector& s = disk.Sectors[i];
          if (count == kMaxTrackSectors || offset > kMaxU16) {
            return count == kMaxTrackSectors ? FdiWriteStatus::TooManySectors
                                             : FdiWriteStatus::TrackTooLarge;
          }
          EncodeFdiSectorHeader({s.Cylinder, s.Head, s.Number, s.SizeCode, FdiFlagsFor(s),
                                 static_cast<uint16_t>(offset)},
                                headers);
          headers += kFdiSectorHeaderSize;
          offset += s.Size;
        }
      }
      EncodeFdiTrackHeader({static_cast<uint32_t>(track_start), 0, static_cast<uint8_t>(count)},
                           track_header);
      track_start += offset;
    }
  }
  size_ = header_size + data_size;
  return FdiWriteStatus::Ok;
}

ByteView FdiFileSource::Next() {
  uint8_t* const out = buffer_.get();
  size_t used = first_ ? header_size_ : 0;
  const size_t end = first_ ? buffer_size_ : piece_size_;
  first_ = false;
  while (used < end && track_ < order_.size()) {
    const Track& t = disk_.Tracks[order_[track_]];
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
