#include <algorithm>
#include <cstring>
#include <numeric>

#include "bytes/endian.h"
#include "formats/fdi.h"

namespace varnok {
namespace {

constexpr uint32_t kMaxU16 = 65535;
constexpr size_t kMaxTrackSectors = 255;  // SectorCount is one byte

}  // namespace

const char* FdiWriteStatusText(FdiWriteStatus status) {
  switch (status) {
    case FdiWriteStatus::Ok:
      return "ok";
    case FdiWriteStatus::TooManySectors:
      return "a track holds more than 255 sectors, more than FDI can count";
    case FdiWriteStatus::TrackTooLarge:
      return "a track holds more than 64 KiB of data before one of its sectors";
    case FdiWriteStatus::HeadersTooLarge:
      return "the track and sector headers exceed the 64 KiB that FDI can address";
    case FdiWriteStatus::TooLarge:
      return "the disk has more tracks or data than FDI's fields can hold";
  }
  return "unknown error";
}

FdiWriteStatus WriteFdi(const Disk& disk, MemoryStream& output) {
  uint32_t cylinders = disk.Cylinders;
  uint32_t heads = disk.Heads;
  bool in_order = true;  // tracks already cylinder by cylinder, heads ascending
  for (size_t i = 0; i < disk.Tracks.size(); ++i) {
    const Track& t = disk.Tracks[i];
    cylinders = std::max<uint32_t>(cylinders, t.Cylinder + 1u);
    heads = std::max<uint32_t>(heads, t.Head + 1u);
    if (i > 0) {
      const Track& p = disk.Tracks[i - 1];
      in_order = in_order && (p.Cylinder < t.Cylinder ||
                              (p.Cylinder == t.Cylinder && p.Head <= t.Head));
    }
  }
  if (cylinders > kMaxU16 || heads > kMaxU16) return FdiWriteStatus::TooLarge;
  const uint64_t header_size = kFdiHeaderSize + kFdiTrackHeaderSize * uint64_t{cylinders} * heads +
                               kFdiSectorHeaderSize * uint64_t{disk.Sectors.size()};
  if (header_size > kMaxU16) return FdiWriteStatus::HeadersTooLarge;
  uint64_t data_size = 0;
  for (const Sector& s : disk.Sectors) data_size += s.Size;
  // A TrackOffset is 32 bits; below 9,363 sectors this also bounds the file.
  if (data_size > UINT32_MAX || header_size + data_size > SIZE_MAX) {
    return FdiWriteStatus::TooLarge;
  }

  // Tracks in file order; tracks at one place follow each other in disk order.
  std::vector<size_t> order(disk.Tracks.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (!in_order) {
    std::stable_sort(order.begin(), order.end(), [&disk](size_t a, size_t b) {
      const Track& x = disk.Tracks[a];
      const Track& y = disk.Tracks[b];
      return x.Cylinder != y.Cylinder ? x.Cylinder < y.Cylinder : x.Head < y.Head;
    });
  }

  const size_t start = output.Size();
  const auto file_size = static_cast<size_t>(header_size + data_size);
  output.Reserve(start + file_size);
  uint8_t* const file = output.Append(file_size);
  EncodeFdiHeader({{'F', 'D', 'I'},
                   static_cast<uint8_t>(disk.WriteProtected ? 1 : 0),
                   static_cast<uint16_t>(cylinders),
                   static_cast<uint16_t>(heads),
                   0,
                   static_cast<uint16_t>(header_size),
                   0},
                  file);
  uint8_t* headers = file + kFdiHeaderSize;
  uint8_t* const data_start = file + header_size;
  uint8_t* data = data_start;
  size_t next = 0;  // into order
  for (uint32_t c = 0; c < cylinders; ++c) {
    for (uint32_t h = 0; h < heads; ++h) {
      uint8_t* const track_header = headers;
      headers += kFdiTrackHeaderSize;
      const uint8_t* const track_data = data;
      size_t count = 0;
      for (; next < order.size(); ++next) {
        const Track& t = disk.Tracks[order[next]];
        if (t.Cylinder != c || t.Head != h) break;
        for (size_t i = t.First; i < t.First + t.Count; ++i, ++count) {
          const Sector& s = disk.Sectors[i];
          const auto offset = static_cast<size_t>(data - track_data);
          if (count == kMaxTrackSectors || offset > kMaxU16) {
            output.Truncate(start);
            return count == kMaxTrackSectors ? FdiWriteStatus::TooManySectors
                                             : FdiWriteStatus::TrackTooLarge;
          }
          EncodeFdiSectorHeader({s.Cylinder, s.Head, s.Number, s.SizeCode, FdiFlagsFor(s),
                                 static_cast<uint16_t>(offset)},
                                headers);
          headers += kFdiSectorHeaderSize;
          const uint32_t n = s.Size;
          if (s.Data != nullptr && n <= 1024 && n % 64 == 0) {
            // Small sectors are mostly whole 64-byte blocks, which the
            // compiler copies with plain vector moves rather than a call.
            for (size_t b = 0; b < n; b += 64) std::memcpy(data + b, s.Data + b, 64);
          } else if (s.Data != nullptr) {
            std::memcpy(data, s.Data, n);
          } else {
            std::memset(data, 0, n);
          }
          data += s.Size;
        }
      }
      EncodeFdiTrackHeader({static_cast<uint32_t>(track_data - data_start), 0,
                            static_cast<uint8_t>(count)},
                           track_header);
    }
  }
  return FdiWriteStatus::Ok;
}

}  // namespace varnok
