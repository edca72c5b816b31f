#include "host/disk_chunk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes/endian.h"
#include "host/chunk.h"
#include "formats/fdi_walk.h"
#include "host/disk_body.h"

namespace varnok {
namespace {

FdiReadOptions HostReadOptions() {
  FdiReadOptions options;
  options.Sizes = SectorSizeTable;
  options.SizeCount = sizeof SectorSizeTable / sizeof SectorSizeTable[0];
  options.MaxCylinders = kMaxCylinders;
  options.MaxHeads = kMaxHeads;
  return options;
}

// Sizes the records of the sectors a walk visits.
struct CountVisit {
  uint64_t Bytes = 0;
  void OnReserved(const FdiTrackHeader&) {}
  void OnTrack(uint16_t, uint16_t, const FdiTrackHeader&) {}
  void OnSector(const uint8_t*, const uint8_t*, size_t length, uint64_t) {
    Bytes += kSectorRecordFixedSize + length;
  }
  void OnEndTrack() {}
};

// Writes one record per sector a walk visits, at Out: the track's place, the
// sector header's C, H, R, N, the checksum and the data, which copy (a
// CopyWithChecksum) copies and sums.
template <uint16_t (*copy)(uint8_t*, const uint8_t*, size_t)>
struct FillVisit {
  uint8_t* Out;
  uint32_t Place = 0;  // the track's cylinder and head as the record's first two bytes
  void OnReserved(const FdiTrackHeader&) {}
  void OnTrack(uint16_t cylinder, uint16_t head, const FdiTrackHeader&) {
    Place = uint32_t{cylinder} | uint32_t{head} << 8;  // a host read allows no more than fit
  }
  void OnSector(const uint8_t* sh, const uint8_t* data, size_t length, uint64_t) {
    uint8_t* const out = Out;
    // The record's fields in whole words (EncodeSectorRecord's layout):
    // PhysCylinder, PhysHead, then C, H, R, N as the header has them, then
    // Checksum and DataLength.
    const uint32_t chrn = LoadU32(sh);
    StoreU32(out, Place | chrn << 16);
    StoreU32(out + 2, chrn);
    const uint32_t sum = copy(out + kSectorRecordFixedSize, data, length);
    StoreU32(out + 6, sum | static_cast<uint32_t>(length) << 16);
    Out = out + kSectorRecordFixedSize + length;
  }
  void OnEndTrack() {}
};

template <uint16_t (*copy)(uint8_t*, const uint8_t*, size_t)>
uint8_t* FillWith(const uint8_t* image, size_t size, uint8_t* out) {
  FdiReadReport report;
  FillVisit<copy> fill{out};
  fdi_walk::Walk(image, size, HostReadOptions(), report, fill);
  return fill.Out;
}

#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
// The fill with AVX2's copies, for processors that have it.
__attribute__((flatten)) VARNOK_AVX2_FUNCTION uint8_t* FillWithAvx2(const uint8_t* image,
                                                                   size_t size, uint8_t* out) {
  return FillWith<detail::Avx2CopyWithChecksum>(image, size, out);
}
#endif

#if defined(VARNOK_SSE2_AT_RUN_TIME)
// The fill for processors with SSE2 in a build that may not assume it: the
// walk and the copies inlined into one function compiled for SSE2, with no
// call for each sector.
__attribute__((flatten)) VARNOK_SSE2_FUNCTION uint8_t* FillWithSse2(const uint8_t* image,
                                                                   size_t size, uint8_t* out) {
  return FillWith<detail::Sse2CopyWithChecksum>(image, size, out);
}
#endif

// The records' size of an image whose every track and sector a host read
// takes whole (the usual image), from its headers in one tight pass: true,
// the size, and the report's position and data end as the walk gives them;
// false for any other, whose walk says how it reads.
bool SizeWholeImage(const uint8_t* image, size_t size, FdiReadReport& report, uint64_t* bytes) {
  const FdiHeader h = DecodeFdiHeader(image);
  if (h.Cylinders > kMaxCylinders || h.Heads > kMaxHeads) return false;
  const uint32_t tracks = uint32_t{h.Cylinders} * h.Heads;
  size_t pos = kFdiHeaderSize + size_t{h.ExtraLength};
  uint64_t total = 0;
  uint64_t data_end = 0;
  bool whole = true;
  for (uint32_t t = 0; t < tracks; ++t) {
    if (pos > size || size - pos < kFdiTrackHeaderSize) return false;
    const FdiTrackHeader th = DecodeFdiTrackHeader(image + pos);
    pos += kFdiTrackHeaderSize;
    if (th.Reserved != 0 || th.SectorCount > (size - pos) / kFdiSectorHeaderSize) return false;
    const uint64_t base = uint64_t{h.DataOffset} + th.TrackOffset;
    const uint8_t* sh = image + pos;
    // Without a branch for each sector: a size code the host has no size
    // for, or data past the image's end, only clears whole.
    for (size_t i = 0; i < th.SectorCount; ++i, sh += kFdiSectorHeaderSize) {
      const uint8_t code = sh[3];
      const uint32_t length = SectorSizeTable[code < 5 ? code : 0];
      const uint64_t end = base + LoadU16(sh + 5) + length;
      whole &= code < 5 && end <= size;
      data_end = std::max(data_end, end);
      total += kSectorRecordFixedSize + length;
    }
    pos += size_t{th.SectorCount} * kFdiSectorHeaderSize;
  }
  if (!whole) return false;
  report.Position = std::min(pos, size);
  report.DataEnd = data_end;
  *bytes = total;
  return true;
}

// Walks the image twice, sizing then filling, as the host's rules read it.
// The size is the records' alone.
FdiReadStatus SizeRecords(const uint8_t* image, size_t size, FdiReadReport& report,
                          uint64_t* bytes) {
  if (SizeWholeImage(image, size, report, bytes)) return FdiReadStatus::Ok;
  CountVisit count;
  const FdiReadStatus status = fdi_walk::Walk(image, size, HostReadOptions(), report, count);
  *bytes = count.Bytes;
  return status;
}

uint8_t* FillRecords(const uint8_t* image, size_t size, uint8_t* out) {
#if defined(VARNOK_AVX2) || defined(VARNOK_AVX2_AT_RUN_TIME)
  if (ProcessorHasAvx2()) return FillWithAvx2(image, size, out);
#endif
#if defined(VARNOK_SSE2_AT_RUN_TIME)
  if (ProcessorHasSse2()) return FillWithSse2(image, size, out);
#endif
  return FillWith<CopyWithChecksum>(image, size, out);
}

// Size code that a record's data length gets; the file holds
// SectorSizeTable[code] bytes for the sector.
uint8_t SizeCodeFor(uint16_t data_length) {
  if (data_length <= 128) return 0;
  if (data_length <= 256) return 1;
  if (data_length <= 512) return 2;
  if (data_length <= 1024) return 3;
  return 4;
}

// A record's place in the file: track (cylinder, head), then sector number,
// then body position, so that records of one track with the same number keep
// their body order. Sorting these keys is a stable sort of the records.
inline uint32_t SectorPlace(uint8_t cylinder, uint8_t head, uint8_t sector) {
  return uint32_t{cylinder} << 16 | uint32_t{head} << 8 | sector;
}
inline uint64_t OrderKey(uint32_t sector_place, uint32_t pos) {
  return uint64_t{sector_place} << 32 | pos;
}

// Sets out to the sector of a record whose data length is data_length, with
// left bytes of the body from its start: its ID, the size code that length
// gives and that code's size of data, a view into the body where the record
// holds exactly that, else a block of the disk's with what the body holds
// and zeros after. Stored field by field: a sector put together on the stack
// and copied would be read back in wider pieces than it was written, which
// the processor cannot forward.
inline void SetSectorOfRecord(const uint8_t* record, size_t left, uint16_t data_length, Disk* disk,
                              Sector* out) {
  const uint8_t code = SizeCodeFor(data_length);
  const uint32_t size = SectorSizeTable[code];
  const uint8_t* data = record + kSectorRecordFixedSize;
  const size_t held = left - kSectorRecordFixedSize;  // of the data
  if (data_length != size || size > held) {
    // What the body cuts short, and the padding, are zeros.
    uint8_t* own = OwnBlock(*disk, size);
    const size_t have = std::min({size_t{data_length}, size_t{size}, held});
    if (have != 0) std::memcpy(own, data, have);
    data = own;
  }
  out->Cylinder = record[2];
  out->Head = record[3];
  out->Number = record[4];
  out->SizeCode = code;
  out->Marks = 0;
  out->SourceFlags = 0;
  out->Size = size;
  out->Data = data;
}

// The place of the body where the walk over its records stops, and what
// the records it passed have at most.
struct BodyWalk {
  uint8_t HighestCylinder = 0;
  uint8_t HighestHead = 0;  // of PhysHead and IdHead
};

// For a body whose records already lie in file order (places that never
// fall, the usual case), the disk's sectors and tracks straight from one
// walk over the records, without the sort keys. False at the first record
// out of that order, with the disk half built.
bool SectorsInBodyOrder(const uint8_t* body, size_t body_size, Disk* disk, BodyWalk* walk) {
  std::vector<Sector>& sectors = disk->Sectors;
  // Room for records of 256 bytes of data, the usual size, reserved; bodies
  // of smaller ones grow it. The sectors are made a run at a time, so that
  // a body of larger records does not write, and fault in, the pages of
  // room it will not use.
  constexpr size_t kRun = 256;
  sectors.reserve(body_size / (kSectorRecordFixedSize + 256) + 1);
  sectors.resize(std::min(sectors.capacity(), kRun));
  disk->Tracks.reserve(160);  // the tracks of an 80-cylinder two-sided disk
  // As few running values as the walk needs, all in locals, so that they
  // stay in registers: stores through the sectors' byte fields could alias
  // the lists' fields, which the compiler would then reload (see
  // DiskFromBody). The current track is the last record's place; as places
  // never fall, the last track has the highest cylinder.
  Sector* first = sectors.data();
  Sector* out = first;
  Sector* room_end = first + sectors.size();
  Sector* track_first = first;
  uint32_t previous = 0;      // the last record's place
  unsigned highest_head = 0;  // of the tracks' PhysHead and the records' IdHead
  const auto add_track = [disk, &first, &track_first](uint32_t place, const Sector* end) {
    disk->Tracks.push_back(
        Track{static_cast<uint16_t>(place >> 16), static_cast<uint16_t>(place >> 8 & 0xFF),
              static_cast<size_t>(track_first - first), static_cast<size_t>(end - track_first)});
  };
  size_t pos = kDiskHeaderSize;
  while (pos < body_size) {
    const uint8_t* const record = body + pos;
    if (record[0] == kEndMarker) break;
    const size_t left = body_size - pos;
    if (left < kSectorRecordFixedSize) break;
    const uint16_t data_length = LoadU16(record + 8);
    const size_t advance = kSectorRecordFixedSize + size_t{data_length};
    // The record eight ahead, if the records keep this size, asked for now:
    // each record's place waits on the one before, so without this the walk
    // stalls on every record the caches do not hold.
    __builtin_prefetch(record + std::min(8 * advance, left - 1));
    const uint32_t place = SectorPlace(record[0], record[1], record[4]);
    if (place < previous) return false;
    if (place >> 8 != previous >> 8) {
      if (out != track_first) add_track(previous, out);
      track_first = out;
      highest_head = std::max<unsigned>(highest_head, record[1]);
    }
    previous = place;
    highest_head = std::max<unsigned>(highest_head, record[3]);
    if (out == room_end) {
      const size_t room = sectors.size();
      const size_t track_index = static_cast<size_t>(track_first - first);
      sectors.resize(room < sectors.capacity() ? std::min(sectors.capacity(), room + kRun)
                                               : room * 2);
      first = sectors.data();
      out = first + room;
      room_end = first + sectors.size();
      track_first = first + track_index;
    }
    SetSectorOfRecord(record, left, data_length, disk, out++);
    if (advance > left) break;  // data cut short: the last record
    pos += advance;
  }
  if (out != track_first) add_track(previous, out);
  sectors.resize(static_cast<size_t>(out - first));
  walk->HighestCylinder = static_cast<uint8_t>(previous >> 16);
  walk->HighestHead = static_cast<uint8_t>(highest_head);
  return true;
}

// The disk's geometry from what its records have at most: 40 cylinders, or
// 80 and more once a track lies beyond the 40th; heads to the highest.
void SetGeometry(const BodyWalk& walk, Disk* disk) {
  const uint8_t last_cylinder =
      walk.HighestCylinder > 39 ? std::max(walk.HighestCylinder, uint8_t{79}) : uint8_t{39};
  disk->Cylinders = static_cast<uint16_t>(last_cylinder + 1u);
  disk->Heads = static_cast<uint16_t>(walk.HighestHead + 1u);
}

}  // namespace

FdiReadStatus ConvertFdiTracks(MemoryStream& output, ByteView& input) {
  const uint8_t* image = input.Data();
  const size_t size = input.Size();
  if (size < kFdiHeaderSize) return FdiReadStatus::TruncatedHeader;
  FdiReadReport report;
  uint64_t records = 0;
  const FdiReadStatus status = SizeRecords(image, size, report, &records);
  // What follows the records: the end marker, or the start of the record of
  // the sector whose data is missing.
  const size_t tail = status == FdiReadStatus::Ok ? 1 : report.FailedSector != nullptr ? 6 : 0;
  const uint64_t bytes = records + tail;
  if (bytes > SIZE_MAX - output.Size()) return FdiReadStatus::OutputTooLarge;
  uint8_t* const end = FillRecords(image, size, output.Append(static_cast<size_t>(bytes)));
  if (tail == 1) {
    *end = kEndMarker;
  } else if (tail == 6) {
    const uint8_t* h = report.FailedSector;
    const uint8_t start[6] = {static_cast<uint8_t>(report.FailedCylinder),
                              static_cast<uint8_t>(report.FailedHead),
                              h[0],
                              h[1],
                              h[2],
                              h[3]};
    std::memcpy(end, start, sizeof start);
  }
  input.Seek(report.Position);
  return status;
}

FdiReadStatus LoadDiskChunk(const uint8_t* source, size_t size, MemoryStream& output) {
  ByteView input(source, size);
  const FdiSignature signature = CheckFdiSignature(input);
  if (!signature.IsFdi) return FdiReadStatus::NotFdi;
  if (size < kFdiHeaderSize) return FdiReadStatus::TruncatedHeader;
  // Read and size everything before allocating, so that a failure hands
  // over nothing and a success needs exactly one block.
  FdiReadReport report;
  uint64_t records = 0;
  const FdiReadStatus status = SizeRecords(source, size, report, &records);
  if (status != FdiReadStatus::Ok) return status;
  const uint64_t total = kChunkHeaderSize + kDiskHeaderSize + records + 1;
  if (total > UINT32_MAX || total > SIZE_MAX) return FdiReadStatus::OutputTooLarge;
  output.Clear();
  output.Reserve(static_cast<size_t>(total));
  BeginChunk(output, kDiskTag);
  WriteDiskHeader(output, signature.WriteProtected);
  uint8_t* const out = output.Append(static_cast<size_t>(records) + 1);
  *FillRecords(source, size, out) = kEndMarker;
  FinishChunk(output);
  return FdiReadStatus::Ok;
}

void DiskFromBody(const uint8_t* body, size_t body_size, Disk* disk) {
  const bool write_protected = BodyWriteProtected(body, body_size);
  *disk = Disk();
  disk->WriteProtected = write_protected;
  BodyWalk walk;
  if (SectorsInBodyOrder(body, body_size, disk, &walk)) {
    SetGeometry(walk, disk);
    return;
  }
  // Records out of file order: each record's sort key (its place and its
  // position), sorted, then the sectors in that order.
  *disk = Disk();
  disk->WriteProtected = write_protected;
  // Room for records of 256 bytes of data, the usual size; bodies of smaller
  // ones grow the list. Reserving for the most records a body could hold (10
  // bytes each) would take a block nearly the body's size, whose fresh pages
  // cost more than the keys.
  std::vector<uint64_t> keys;
  keys.reserve(body_size / (kSectorRecordFixedSize + 256) + 1);
  // The running values stay in locals (stores through byte-sized fields
  // could alias anything and make the compiler reload them), as few and as
  // narrow as they can be, so that a 32-bit build too keeps them in registers.
  uint8_t highest_cylinder = 0;
  uint8_t highest_head = 0;
  size_t pos = kDiskHeaderSize;
  while (pos < body_size) {
    if (body[pos] == kEndMarker) break;
    // A record whose fixed fields the body cuts short counts for nothing.
    const size_t left = body_size - pos;
    if (left < kSectorRecordFixedSize) break;
    const SectorRecord r = DecodeSectorRecord(body + pos);
    // The next record's place first: the walk waits on it, load after load.
    const size_t advance = kSectorRecordFixedSize + size_t{r.DataLength};
    const size_t next = advance > left ? body_size : pos + advance;
    highest_cylinder = std::max(highest_cylinder, r.PhysCylinder);
    highest_head = std::max({highest_head, r.PhysHead, r.IdHead});
    const uint32_t place = SectorPlace(r.PhysCylinder, r.PhysHead, r.IdSector);
    keys.push_back(OrderKey(place, static_cast<uint32_t>(pos)));
    pos = next;
  }
  walk.HighestCylinder = highest_cylinder;
  walk.HighestHead = highest_head;
  SetGeometry(walk, disk);
  std::sort(keys.begin(), keys.end());
  const size_t count = keys.size();
  // Room for one track at each place of the geometry, as most disks have,
  // and never more tracks than there are records.
  disk->Tracks.reserve(std::min(size_t{disk->Cylinders} * disk->Heads, count));
  // Filled through local pointers, so that the byte stores do not make the
  // compiler reload the lists' fields.
  disk->Sectors.resize(count);
  Sector* const first = disk->Sectors.data();
  Sector* out = first;
  Sector* track_first = first;
  uint32_t track = UINT32_MAX;
  uint16_t cylinder = 0;
  uint16_t head = 0;
  for (size_t i = 0; i < count; ++i, ++out) {
    const auto at = static_cast<size_t>(keys[i] & UINT32_MAX);
    const uint8_t* record = body + at;
    const auto place = static_cast<uint32_t>(keys[i] >> 40);
    if (place != track) {
      if (out != track_first) {
        disk->Tracks.push_back(Track{cylinder, head, static_cast<size_t>(track_first - first),
                                     static_cast<size_t>(out - track_first)});
      }
      track = place;
      cylinder = record[0];
      head = record[1];
      track_first = out;
    }
    SetSectorOfRecord(record, body_size - at, LoadU16(record + 8), disk, out);
  }
  if (out != track_first) {
    disk->Tracks.push_back(Track{cylinder, head, static_cast<size_t>(track_first - first),
                                 static_cast<size_t>(out - track_first)});
  }
}

FdiWriteStatus WriteFdiImage(MemoryStream& output, ByteView& input, uint32_t body_length) {
  // Everything is read through this pointer and never beyond body_size.
  const size_t body_size = std::min<size_t>(body_length, input.Remaining());
  const uint8_t* body = body_size != 0 ? input.Data() + input.Position() : nullptr;
  Disk disk;
  DiskFromBody(body, body_size, &disk);
  return WriteFdi(disk, output);
}

}  // namespace varnok
