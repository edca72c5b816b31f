#include <algorithm>
#include <cstring>
#include <numeric>

#include "bytes/avx2.h"
#include "bytes/copy.h"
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

FdiWriteStatus LayOutFdi(const Disk& disk, FdiLayout* layout) {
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
  uint64_t header_size = kFdiHeaderSize + kFdiTrackHeaderSize * uint64_t{cylinders} * heads +
                               kFdiSectorHeaderSize * uint64_t{disk.Sectors.size()};
  if (header_size > kMaxU16) return FdiWriteStatus::HeadersTooLarge;
  // The description follows the headers while the data offset holds it.
  const size_t text_size = disk.Description.empty() ? 0 : disk.Description.size() + 1;
  layout->TextSize = header_size + text_size <= kMaxU16 ? text_size : 0;
  header_size += layout->TextSize;
  // The sum stops once past what a TrackOffset holds; as a loop with an
  // exit it also stays a plain add per sector, where a vectorised sum of the
  // spaced-out sizes would pack them through the stack.
  uint64_t data_size = 0;
  for (const Sector& s : disk.Sectors) {
    data_size += s.Size;
    if (data_size > UINT32_MAX) break;
  }
  // A TrackOffset is 32 bits; below 9,363 sectors this also bounds the file.
  if (data_size > UINT32_MAX || header_size + data_size > SIZE_MAX) {
    return FdiWriteStatus::TooLarge;
  }
  layout->Cylinders = cylinders;
  layout->Heads = heads;
  layout->HeaderSize = header_size;
  layout->DataSize = data_size;
  // Tracks in file order; tracks at one place follow each other in disk order.
  std::vector<size_t>& order = layout->Order;
  order.resize(disk.Tracks.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (!in_order) {
    std::stable_sort(order.begin(), order.end(), [&disk](size_t a, size_t b) {
      const Track& x = disk.Tracks[a];
      const Track& y = disk.Tracks[b];
      return x.Cylinder != y.Cylinder ? x.Cylinder < y.Cylinder : x.Head < y.Head;
    });
  }
  return FdiWriteStatus::Ok;
}

namespace {

// The headers of EncodeFdiHeaders at file; with a copy function (a
// CopySectorBytes) also each sector's data at data, zeros for a sector
// without data, in the same walk over the sectors (the data lies in the
// order of their headers), so that each sector is read once.
template <void (*copy)(uint8_t*, const uint8_t*, size_t)>
inline FdiWriteStatus EncodeFdi(const Disk& disk, const FdiLayout& layout, uint8_t* file,
                                uint8_t* data) {
  EncodeFdiHeader({{'F', 'D', 'I'},
                   static_cast<uint8_t>(disk.WriteProtected ? 1 : 0),
                   static_cast<uint16_t>(layout.Cylinders),
                   static_cast<uint16_t>(layout.Heads),
                   static_cast<uint16_t>(layout.TextSize != 0 ? layout.HeaderSize - layout.TextSize : 0),
                   static_cast<uint16_t>(layout.HeaderSize),
                   0},
                  file);
  if (layout.TextSize != 0) {
    uint8_t* text = file + (layout.HeaderSize - layout.TextSize);
    std::memcpy(text, disk.Description.data(), layout.TextSize - 1);
    text[layout.TextSize - 1] = 0;
  }
  uint8_t* headers = file + kFdiHeaderSize;
  const Sector* const sectors = disk.Sectors.data();
  uint64_t track_start = 0;  // of the track's data, from the data's start
  size_t next = 0;           // into layout.Order
  for (uint32_t c = 0; c < layout.Cylinders; ++c) {
    for (uint32_t h = 0; h < layout.Heads; ++h) {
      uint8_t* const track_header = headers;
      headers += kFdiTrackHeaderSize;
      size_t offset = 0;  // into the track's data
      size_t count = 0;
      for (; next < layout.Order.size(); ++next) {
        const Track& t = disk.Tracks[layout.Order[next]];
        if (t.Cylinder != c || t.Head != h) break;
        // Through local pointers: the header's byte stores could alias the
        // lists' fields and make the compiler reload them for each sector.
        const Sector* const end = sectors + t.First + t.Count;
        for (const Sector* p = sectors + t.First; p != end; ++p, ++count) {
          const Sector& s = *p;
          if (count == kMaxTrackSectors || offset > kMaxU16) {
            return count == kMaxTrackSectors ? FdiWriteStatus::TooManySectors
                                             : FdiWriteStatus::TrackTooLarge;
          }
          EncodeFdiSectorHeader({s.Cylinder, s.Head, s.Number, s.SizeCode, FdiFlagsFor(s),
                                 static_cast<uint16_t>(offset)},
                                headers);
          headers += kFdiSectorHeaderSize;
          if constexpr (copy != nullptr) {
            if (s.Data != nullptr) {
              copy(data, s.Data, s.Size);
            } else {
              std::memset(data, 0, s.Size);
            }
            data += s.Size;
          }
          offset += s.Size;
        }
      }
      EncodeFdiTrackHeader({static_cast<uint32_t>(track_start), 0, static_cast<uint8_t>(count)},
                           track_header);
      track_start += offset;
    }
  }
  return FdiWriteStatus::Ok;
}

#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
// The headers and data with AVX2's copies, for processors that have it.
__attribute__((flatten)) VARNOK_AVX2_FUNCTION FdiWriteStatus EncodeFdiAvx2(const Disk& disk,
                                                                          const FdiLayout& layout,
                                                                          uint8_t* file) {
  return EncodeFdi<Avx2CopySectorBytes>(disk, layout, file, file + layout.HeaderSize);
}
#endif

// The headers and the data at file, with the copies the processor has.
FdiWriteStatus EncodeFdiWithData(const Disk& disk, const FdiLayout& layout, uint8_t* file) {
#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
  if (ProcessorHasAvx2()) return EncodeFdiAvx2(disk, layout, file);
#endif
  return EncodeFdi<CopySectorBytes>(disk, layout, file, file + layout.HeaderSize);
}

}  // namespace

FdiWriteStatus EncodeFdiHeaders(const Disk& disk, const FdiLayout& layout, uint8_t* file) {
  return EncodeFdi<nullptr>(disk, layout, file, nullptr);
}

FdiWriteStatus WriteFdi(const Disk& disk, MemoryStream& output) {
  FdiLayout layout;
  FdiWriteStatus status = LayOutFdi(disk, &layout);
  if (status != FdiWriteStatus::Ok) return status;
  const size_t start = output.Size();
  const auto file_size = static_cast<size_t>(layout.HeaderSize + layout.DataSize);
  output.Reserve(start + file_size);
  uint8_t* const file = output.Append(file_size);
  status = EncodeFdiWithData(disk, layout, file);
  if (status != FdiWriteStatus::Ok) output.Truncate(start);
  return status;
}

bool InsertFdiText(const uint8_t* text, size_t n, MemoryStream& fdi) {
  if (fdi.Size() < kFdiHeaderSize) return false;
  const FdiHeader h = DecodeFdiHeader(fdi.Data());
  const size_t data = h.DataOffset;
  if (h.TextOffset != 0 || h.ExtraLength != 0 || data > fdi.Size() || n + 1 > kMaxU16 - data) {
    return false;
  }
  MemoryStream out;
  out.Reserve(fdi.Size() + n + 1);
  std::memcpy(out.Append(data), fdi.Data(), data);
  if (n != 0) std::memcpy(out.Append(n), text, n);
  *out.Append(1) = 0;
  std::memcpy(out.Append(fdi.Size() - data), fdi.Data() + data, fdi.Size() - data);
  FdiHeader changed = h;
  changed.TextOffset = static_cast<uint16_t>(data);
  changed.DataOffset = static_cast<uint16_t>(data + n + 1);
  EncodeFdiHeader(changed, out.Data());
  fdi = std::move(out);
  return true;
}

}  // namespace varnok
