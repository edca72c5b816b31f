#include "disk/fdi_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "disk/disk_body.h"
#include "disk/fdi_format.h"
#include "stream/endian.h"

namespace varnok {
namespace {

constexpr uint32_t kMaxU16 = 65535;
constexpr size_t kMaxTrackSectors = 255;  // SectorCount is one byte

// Size code that a record's data length gets; the file holds
// SectorSizeTable[code] bytes for the sector.
uint8_t SizeCodeFor(uint16_t data_length) {
  if (data_length <= 128) return 0;
  if (data_length <= 256) return 1;
  if (data_length <= 512) return 2;
  if (data_length <= 1024) return 3;
  return 4;
}

// One record of the body as the file orders it: track (cylinder, head), then
// sector number, then body position, so that records of one track with the
// same number keep their body order. Sorting these keys is a stable sort of
// the records.
inline uint64_t OrderKey(uint8_t cylinder, uint8_t head, uint8_t sector, uint32_t pos) {
  return uint64_t{cylinder} << 48 | uint64_t{head} << 40 | uint64_t{sector} << 32 | pos;
}
inline uint32_t KeyTrack(uint64_t key) { return static_cast<uint32_t>(key >> 40); }
inline uint8_t KeySector(uint64_t key) { return static_cast<uint8_t>(key >> 32); }
inline uint32_t KeyPosition(uint64_t key) { return static_cast<uint32_t>(key); }

// What the scan finds: the records in file order and the file's shape.
struct BodyScan {
  bool WriteProtected = false;
  uint8_t LastCylinder = 39;
  uint8_t HighestHead = 0;
  std::unique_ptr<uint64_t[]> Records;  // OrderKey of every complete record, in file order
  size_t RecordCount = 0;
  uint64_t DataBytes = 0;         // sector data the file holds
};

// Reads the DiskHeader and the fixed fields of every record. The running
// values stay in locals: stores through byte-sized fields could alias
// anything and make the compiler reload them.
void ScanBody(const uint8_t* body, size_t body_size, BodyScan& scan) {
  scan.WriteProtected = body_size > 1 && (body[1] & 1) != 0;
  // Every record needs at least its 10 fixed bytes.
  const size_t max_records =
      body_size > kDiskHeaderSize ? (body_size - kDiskHeaderSize) / kSectorRecordFixedSize : 0;
  // Left uninitialised: only the part the records use is touched.
  if (max_records != 0) scan.Records.reset(new uint64_t[max_records]);
  uint64_t* const keys = scan.Records.get();
  size_t count = 0;
  bool sorted = true;
  uint64_t previous = 0;
  uint64_t data_bytes = 0;
  uint8_t last_cylinder = scan.LastCylinder;
  uint8_t highest_head = scan.HighestHead;

  size_t pos = kDiskHeaderSize;
  while (pos < body_size) {
    const uint8_t* record = body + pos;
    if (record[0] == kEndMarker) break;
    // A record whose fixed fields the body cuts short counts for nothing.
    if (body_size - pos < kSectorRecordFixedSize) break;
    const uint8_t cylinder = record[0];
    const uint8_t head = record[1];
    const uint16_t data_length = LoadU16(record + 8);
    highest_head = std::max({highest_head, head, record[3]});
    if (cylinder > 39) last_cylinder = std::max({last_cylinder, cylinder, uint8_t{79}});
    data_bytes += SectorSizeTable[SizeCodeFor(data_length)];
    const uint64_t key = OrderKey(cylinder, head, record[4], static_cast<uint32_t>(pos));
    sorted = sorted && key > previous;
    previous = key;
    keys[count++] = key;
    const size_t advance = kSectorRecordFixedSize + size_t{data_length};
    pos = advance > body_size - pos ? body_size : pos + advance;
  }
  scan.RecordCount = count;
  // Bodies mostly come in file order already; others need the sort.
  if (!sorted) std::sort(keys, keys + count);
  scan.DataBytes = data_bytes;
  scan.LastCylinder = last_cylinder;
  scan.HighestHead = highest_head;
}

// Writes the sector headers of the records [*next, end) that lie on the track
// at *headers and their data at *data, and moves all three past what it used.
// Fails when the track exceeds what its headers can describe.
FdiWriteStatus EmitTrack(uint32_t track, ByteView& body, const uint64_t** next,
                         const uint64_t* end, uint8_t** headers, uint8_t** data) {
  const uint64_t* r = *next;
  uint8_t* h = *headers;
  uint8_t* d = *data;
  const uint8_t* const track_start = d;
  for (; r != end && KeyTrack(*r) == track; ++r) {
    if (r - *next >= static_cast<ptrdiff_t>(kMaxTrackSectors)) {
      return FdiWriteStatus::TooManySectors;
    }
    const size_t offset = static_cast<size_t>(d - track_start);
    if (offset > kMaxU16) return FdiWriteStatus::TrackTooLarge;
    const uint32_t record = KeyPosition(*r);
    const uint8_t* fields = body.Data() + record;  // the scan saw all ten
    const uint16_t data_length = LoadU16(fields + 8);
    const uint8_t code = SizeCodeFor(data_length);
    const uint32_t size = SectorSizeTable[code];
    EncodeFdiSectorHeader({fields[2], fields[3], KeySector(*r), code,
                           static_cast<uint8_t>(1u << code), static_cast<uint16_t>(offset)},
                          h);
    h += kFdiSectorHeaderSize;
    const size_t from = size_t{record} + kSectorRecordFixedSize;  // within the body
    if (data_length == size && size <= body.Size() - from) {
      // A whole sector of a standard size, the common case: 64-byte blocks,
      // which the compiler copies with plain vector moves, not a call.
      for (size_t i = 0; i < size; i += 64) std::memcpy(d + i, body.Data() + from + i, 64);
    } else {
      // What the body cuts short, and the padding, are zeros.
      body.Seek(from);
      const size_t copied = body.Read(d, std::min<size_t>(data_length, size));
      if (copied < size) std::memset(d + copied, 0, size - copied);
    }
    d += size;
  }
  *next = r;
  *headers = h;
  *data = d;
  return FdiWriteStatus::Ok;
}

// Every size in SectorSizeTable is a whole number of 64-byte blocks.
constexpr bool SizesAreBlocks() {
  for (uint32_t size : SectorSizeTable) {
    if (size % 64 != 0) return false;
  }
  return true;
}
static_assert(SizesAreBlocks(), "EmitTrack copies 64-byte blocks");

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
  }
  return "unknown error";
}

FdiWriteStatus WriteFdiImage(MemoryStream& output, ByteView& input, uint32_t body_length) {
  // Everything is read through this pointer, or the view over the same
  // bytes, and never beyond body_size.
  const size_t body_size = std::min<size_t>(body_length, input.Remaining());
  const uint8_t* body = body_size != 0 ? input.Data() + input.Position() : nullptr;
  ByteView body_view(body, body_size);

  BodyScan scan;
  ScanBody(body, body_size, scan);

  const unsigned cylinders = scan.LastCylinder + 1u;
  const unsigned heads = scan.HighestHead + 1u;
  const uint64_t header_size = kFdiHeaderSize + kFdiTrackHeaderSize * uint64_t{cylinders} * heads +
                               kFdiSectorHeaderSize * uint64_t{scan.RecordCount};
  if (header_size > kMaxU16) return FdiWriteStatus::HeadersTooLarge;
  // At most 65,535 bytes of headers: below 9,363 records of at most 4,096
  // bytes each, a few tens of MiB.
  const size_t file_size = static_cast<size_t>(header_size + scan.DataBytes);

  const size_t start = output.Size();
  output.Reserve(start + file_size);
  uint8_t* const file = output.Append(file_size);
  EncodeFdiHeader({{'F', 'D', 'I'},
                   static_cast<uint8_t>(scan.WriteProtected ? 1 : 0),
                   static_cast<uint16_t>(cylinders),
                   static_cast<uint16_t>(heads),
                   0,
                   static_cast<uint16_t>(header_size),
                   0},
                  file);
  uint8_t* headers = file + kFdiHeaderSize;
  uint8_t* const data_start = file + header_size;
  uint8_t* data = data_start;
  const uint64_t* next = scan.Records.get();
  const uint64_t* const end = next + scan.RecordCount;
  for (unsigned c = 0; c < cylinders; ++c) {
    for (unsigned h = 0; h < heads; ++h) {
      uint8_t* const track_header = headers;
      headers += kFdiTrackHeaderSize;
      const uint64_t* const first = next;
      const auto track_offset = static_cast<uint32_t>(data - data_start);
      const FdiWriteStatus status = EmitTrack(c << 8 | h, body_view, &next, end, &headers, &data);
      if (status != FdiWriteStatus::Ok) {
        output.Truncate(start);
        return status;
      }
      EncodeFdiTrackHeader({track_offset, 0, static_cast<uint8_t>(next - first)}, track_header);
    }
  }
  return FdiWriteStatus::Ok;
}

}  // namespace varnok
