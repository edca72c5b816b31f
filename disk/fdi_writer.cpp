#include "disk/fdi_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "disk/disk_body.h"
#include "disk/fdi_format.h"
#include "stream/endian.h"

namespace varnok {
namespace {

constexpr unsigned kIndexedCylinders = 255;  // cylinder 255 is the end marker
constexpr unsigned kIndexedHeads = 2;
constexpr unsigned kSectorNumbers = 256;
constexpr uint32_t kMaxU16 = 65535;

// Every size in SectorSizeTable is a whole number of 64-byte blocks.
constexpr bool SizesAreBlocks() {
  for (uint32_t size : SectorSizeTable) {
    if (size % 64 != 0) return false;
  }
  return true;
}
static_assert(SizesAreBlocks(), "EmitTrack copies 64-byte blocks");

// The sectors of one track that the scan found, by sector number.
struct TrackSlot {
  uint32_t DataBytes;  // bytes the track's sectors take in the file
  uint16_t Count;
  uint8_t HighestSector;
  uint32_t Present[kSectorNumbers / 32];  // bit r % 32 of word r / 32: sector r is indexed
  uint32_t Record[kSectorNumbers];        // body offset of the record indexed under r
};

// Size code that a record's data length gets; the file holds
// SectorSizeTable[code] bytes for the sector.
uint8_t SizeCodeFor(uint16_t data_length) {
  if (data_length <= 128) return 0;
  if (data_length <= 256) return 1;
  if (data_length <= 512) return 2;
  if (data_length <= 1024) return 3;
  return 4;
}

uint16_t DataLengthAt(const uint8_t* body, uint32_t record) { return LoadU16(body + record + 8); }

uint32_t FileSizeOf(const uint8_t* body, uint32_t record) {
  return SectorSizeTable[SizeCodeFor(DataLengthAt(body, record))];
}

// Where the scan found each sector. Only tracks that hold a sector get a
// slot, so a call costs what the body holds, not a full 255 x 2 x 256 table.
struct SectorIndex {
  bool WriteProtected = false;
  uint8_t LastCylinder = 39;
  uint8_t HighestHead = 0;
  uint16_t SlotOf[kIndexedCylinders][kIndexedHeads] = {};  // slot number + 1, 0 for none
  std::unique_ptr<TrackSlot[]> Slots;
  size_t SlotCount = 0;
};

// Reads the DiskHeader and the fixed fields of every record into the index.
// The running values stay in locals: stores through the byte-sized fields
// could alias anything, and would make the compiler reload the index.
void ScanBody(const uint8_t* body, size_t body_size, SectorIndex& index) {
  index.WriteProtected = body_size > 1 && (body[1] & 1) != 0;
  // Every slot needs a complete record of at least 10 bytes.
  const size_t max_records =
      body_size > kDiskHeaderSize ? (body_size - kDiskHeaderSize) / kSectorRecordFixedSize : 0;
  const size_t capacity = std::min<size_t>(kIndexedCylinders * kIndexedHeads, max_records);
  if (capacity != 0) index.Slots.reset(new TrackSlot[capacity]);
  TrackSlot* const slots = index.Slots.get();
  size_t slot_count = 0;
  uint8_t last_cylinder = index.LastCylinder;
  uint8_t highest_head = index.HighestHead;

  size_t pos = kDiskHeaderSize;
  while (pos < body_size) {
    const uint8_t* record = body + pos;
    if (record[0] == kEndMarker) break;
    // A record whose fixed fields the body cuts short counts for nothing.
    if (body_size - pos < kSectorRecordFixedSize) break;
    const uint8_t cylinder = record[0];
    const uint8_t phys_head = record[1];
    const uint8_t id_head = record[3];
    const uint8_t sector = record[4];
    const uint16_t data_length = LoadU16(record + 8);
    const size_t advance = kSectorRecordFixedSize + size_t{data_length};
    // Each record's position hangs on the one before; fetch where the record
    // eight ahead starts if the records have this one's length, as they
    // mostly have.
    if (8 * advance < body_size - pos) __builtin_prefetch(record + 8 * advance);

    highest_head = std::max(highest_head, id_head);
    if (cylinder > 39) last_cylinder = std::max({last_cylinder, cylinder, uint8_t{79}});
    if (phys_head < kIndexedHeads) {
      highest_head = std::max(highest_head, phys_head);
      uint16_t& slot_number = index.SlotOf[cylinder][phys_head];
      if (slot_number == 0) {
        TrackSlot& fresh = slots[slot_count];
        std::memset(fresh.Present, 0, sizeof fresh.Present);
        fresh.DataBytes = 0;
        fresh.Count = 0;
        fresh.HighestSector = 0;
        slot_number = static_cast<uint16_t>(++slot_count);
      }
      TrackSlot& track = slots[slot_number - 1u];
      uint32_t& word = track.Present[sector / 32];
      const uint32_t bit = uint32_t{1} << (sector % 32);
      if ((word & bit) != 0) {
        // A later record for the same sector replaces the earlier one.
        track.DataBytes -= FileSizeOf(body, track.Record[sector]);
      } else {
        word |= bit;
        ++track.Count;
        track.HighestSector = std::max(track.HighestSector, sector);
      }
      track.DataBytes += SectorSizeTable[SizeCodeFor(data_length)];
      track.Record[sector] = static_cast<uint32_t>(pos);
    }
    pos = advance > body_size - pos ? body_size : pos + advance;
  }
  index.SlotCount = slot_count;
  index.LastCylinder = last_cylinder;
  index.HighestHead = highest_head;
}

// Writes the sector headers of one track at *headers and its data at *data,
// in ascending sector number, and moves both past what it wrote.
void EmitTrack(const TrackSlot& track, unsigned cylinder, unsigned head, ByteView& body,
               uint8_t** headers, uint8_t** data) {
  uint8_t* h = *headers;
  uint8_t* d = *data;
  const uint8_t* const track_start = d;
  for (unsigned w = 0; w < kSectorNumbers / 32; ++w) {
    for (uint32_t bits = track.Present[w]; bits != 0; bits &= bits - 1) {
      const unsigned r = w * 32 + static_cast<unsigned>(__builtin_ctz(bits));
      const uint32_t record = track.Record[r];
      const uint16_t data_length = DataLengthAt(body.Data(), record);
      const uint8_t code = SizeCodeFor(data_length);
      const uint32_t size = SectorSizeTable[code];
      EncodeFdiSectorHeader(
          {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head), static_cast<uint8_t>(r),
           code, static_cast<uint8_t>(1u << code), static_cast<uint16_t>(d - track_start)},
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
  }
  *headers = h;
  *data = d;
}

}  // namespace

const char* FdiWriteStatusText(FdiWriteStatus status) {
  switch (status) {
    case FdiWriteStatus::Ok:
      return "ok";
    case FdiWriteStatus::TooManySectors:
      return "a track holds all 256 sector numbers, more than FDI can count";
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

  SectorIndex index;
  ScanBody(body, body_size, index);

  const unsigned cylinders = index.LastCylinder + 1u;
  const unsigned heads = index.HighestHead + 1u;
  uint64_t sector_count = 0;
  uint64_t data_size = 0;
  for (size_t i = 0; i < index.SlotCount; ++i) {
    const TrackSlot& track = index.Slots[i];
    if (track.Count >= kSectorNumbers) return FdiWriteStatus::TooManySectors;
    // The highest sector stands last in the track, after all the others' data.
    const uint32_t last_offset =
        track.DataBytes - FileSizeOf(body, track.Record[track.HighestSector]);
    if (last_offset > kMaxU16) return FdiWriteStatus::TrackTooLarge;
    sector_count += track.Count;
    data_size += track.DataBytes;
  }
  const uint64_t header_size = kFdiHeaderSize + kFdiTrackHeaderSize * uint64_t{cylinders} * heads +
                               kFdiSectorHeaderSize * sector_count;
  if (header_size > kMaxU16) return FdiWriteStatus::HeadersTooLarge;

  // The limits above bound the file to a few tens of MiB.
  const size_t file_size = static_cast<size_t>(header_size + data_size);
  output.Reserve(output.Size() + file_size);
  uint8_t* const file = output.Append(file_size);
  EncodeFdiHeader({{'F', 'D', 'I'},
                   static_cast<uint8_t>(index.WriteProtected ? 1 : 0),
                   static_cast<uint16_t>(cylinders),
                   static_cast<uint16_t>(heads),
                   0,
                   static_cast<uint16_t>(header_size),
                   0},
                  file);
  uint8_t* headers = file + kFdiHeaderSize;
  uint8_t* const data_start = file + header_size;
  uint8_t* data = data_start;
  for (unsigned c = 0; c < cylinders; ++c) {
    for (unsigned h = 0; h < heads; ++h) {
      const unsigned slot_number = h < kIndexedHeads ? index.SlotOf[c][h] : 0;
      const TrackSlot* track = slot_number != 0 ? &index.Slots[slot_number - 1] : nullptr;
      EncodeFdiTrackHeader({static_cast<uint32_t>(data - data_start), 0,
                            static_cast<uint8_t>(track != nullptr ? track->Count : 0)},
                           headers);
      headers += kFdiTrackHeaderSize;
      if (track != nullptr) EmitTrack(*track, c, h, body_view, &headers, &data);
    }
  }
  return FdiWriteStatus::Ok;
}

}  // namespace varnok
