#include "formats/udi.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "bytes/endian.h"
#include "track/track.h"

namespace varnok {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kTrackHeaderSize = 3;
constexpr uint8_t kTypeMfm = 0;

struct Crc32Table {
  uint32_t Entry[256];
};

// One step of the format's CRC-32: a right shift that keeps the top bit.
constexpr uint32_t ShiftKeepingTop(uint32_t v, unsigned bits) {
  for (unsigned i = 0; i < bits; ++i) v = (v >> 1) | (v & 0x80000000u);
  return v;
}

// Eight steps are linear in the register: the shifted register, and for its
// low byte a table entry that holds the polynomial's contributions.
constexpr Crc32Table MakeCrc32Table() {
  Crc32Table table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) {
      const bool low = (crc & 1) != 0;
      crc = ShiftKeepingTop(crc, 1);
      if (low) crc ^= 0xEDB88320u;
    }
    table.Entry[i] = crc;
  }
  return table;
}

constexpr Crc32Table kCrc32 = MakeCrc32Table();

uint32_t StandardCrc32(const uint8_t* p, size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    const auto chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc = crc32(crc, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

// Finds the sectors of one MFM track: those whose ID's CRC matches, with
// their data a view into the track, or a zero-padded copy when the track's
// end cuts it.
UdiReadStatus ReadTrack(const uint8_t* raw, const uint8_t* bitmap, size_t length,
                        const UdiReadOptions& options, size_t* owned, Disk* disk,
                        UdiTrackReport& t) {
  const TrackBytes track{raw, bitmap, length};
  FindOptions find;
  find.ControllerSizes = options.ControllerSizes;
  TrackScan scan;
  FoundSector f;
  while (FindNextSector(track, find, &scan, &f)) {
    if ((f.Marks & kMarkIdCrcError) != 0) {
      ++t.BadIds;
      continue;
    }
    Sector s;
    s.Cylinder = f.Cylinder;
    s.Head = f.Head;
    s.Number = f.Number;
    s.SizeCode = f.SizeCode;
    s.Size = f.Size;
    s.Marks = f.Marks;
    ++t.Sectors;
    if ((f.Marks & kMarkNoData) != 0) {
      ++t.NoData;
    } else {
      if ((f.Marks & kMarkDeleted) != 0) ++t.Deleted;
      if (!f.DataCut) {
        s.Data = raw + f.DataAt;
        if ((f.Marks & kMarkCrcError) != 0) ++t.BadData;
      } else {
        if (f.Size > options.MaxOwnedBytes - *owned) return UdiReadStatus::OutputTooLarge;
        *owned += f.Size;
        uint8_t* copy = OwnBlock(*disk, f.Size);
        std::memcpy(copy, raw + f.DataAt, f.Present);
        s.Data = copy;
        ++t.CutData;
      }
    }
    AddSector(*disk, s);
  }
  return UdiReadStatus::Ok;
}

}  // namespace

const char* UdiReadStatusText(UdiReadStatus status) {
  switch (status) {
    case UdiReadStatus::Ok:
      return "ok";
    case UdiReadStatus::NotUdi:
      return "not a UDI image (no \"UDI!\" signature)";
    case UdiReadStatus::Packed:
      return "a packed UDI image (\"udi!\"), whose packing is not defined";
    case UdiReadStatus::BadSides:
      return "the header gives more than two sides";
    case UdiReadStatus::TruncatedHeader:
      return "the image ends inside its header or extended header";
    case UdiReadStatus::TruncatedTrack:
      return "the image ends inside a track record";
    case UdiReadStatus::UnknownTrackType:
      return "a track is of a type other than MFM";
    case UdiReadStatus::OutputTooLarge:
      return "the image's cut data fields pass the size limit";
  }
  return "unknown failure";
}

const char* UdiWarningText(UdiWarning warning) {
  switch (warning) {
    case kUdiFileCrc:
      return "the closing checksum does not match";
    case kUdiNoCrc:
      return "the image ends before its closing checksum";
    case kUdiStandardCrc:
      return "the closing checksum is a standard CRC-32, not the format's own";
    case kUdiSizeField:
      return "the header's file size is not where the tracks end";
    case kUdiTrailingBytes:
      return "bytes follow the closing checksum";
    case kUdiVersion:
      return "an unknown format version";
    case kUdiBadId:
      return "ID fields whose CRC does not match";
  }
  return "unknown warning";
}

const char* UdiWriteStatusText(UdiWriteStatus status) {
  switch (status) {
    case UdiWriteStatus::Ok:
      return "ok";
    case UdiWriteStatus::TooManyCylinders:
      return "the disk has more than 256 cylinders, more than UDI can hold";
    case UdiWriteStatus::TooManyHeads:
      return "the disk has more than two sides, more than UDI can hold";
    case UdiWriteStatus::TrackTooLarge:
      return "a track's sectors need more than the 65,535 bytes of a UDI track";
  }
  return "unknown error";
}

uint32_t UdiChecksum(const uint8_t* bytes, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = crc ^ bytes[i];
    crc = ShiftKeepingTop(x, 8) ^ kCrc32.Entry[x & 0xFF];
  }
  return ~crc;
}

int IdentifyUdi(const uint8_t* bytes, size_t size) {
  if (size < 4 || (std::memcmp(bytes, "UDI!", 4) != 0 && std::memcmp(bytes, "udi!", 4) != 0)) {
    return 0;
  }
  if (size < kHeaderSize) return 20;
  if (bytes[10] > 1 || bytes[8] > 1) return 20;
  return uint64_t{LoadU32(bytes + 4)} + 4 == size ? 100 : 60;
}

UdiReadStatus ReadUdi(const uint8_t* image, size_t size, const UdiReadOptions& options, Disk* disk,
                      UdiReadReport* report) {
  *disk = Disk();
  UdiReadReport scratch;
  UdiReadReport& r = report != nullptr ? *report : scratch;
  r = UdiReadReport();
  if (size >= 4 && std::memcmp(image, "udi!", 4) == 0) return UdiReadStatus::Packed;
  if (size < kHeaderSize || std::memcmp(image, "UDI!", 4) != 0) return UdiReadStatus::NotUdi;
  r.SizeField = LoadU32(image + 4);
  r.Version = image[8];
  r.Cylinders = static_cast<uint16_t>(image[9] + 1);
  r.Sides = static_cast<uint16_t>(image[10] + 1);
  r.ExtendedLength = LoadU32(image + 12);
  if (r.Version > 1) r.Warnings |= kUdiVersion;
  if (r.Sides > 2) return UdiReadStatus::BadSides;
  disk->Cylinders = r.Cylinders;
  disk->Heads = r.Sides;
  r.Position = kHeaderSize;
  if (r.ExtendedLength > size - kHeaderSize) return UdiReadStatus::TruncatedHeader;
  size_t pos = kHeaderSize + r.ExtendedLength;
  r.Position = pos;

  size_t owned = 0;
  uint32_t bad_ids = 0;
  for (uint16_t c = 0; c < r.Cylinders; ++c) {
    for (uint16_t h = 0; h < r.Sides; ++h) {
      if (kTrackHeaderSize > size - pos) return UdiReadStatus::TruncatedTrack;
      UdiTrackReport t;
      t.Cylinder = c;
      t.Head = h;
      t.Type = image[pos];
      t.Length = LoadU16(image + pos + 1);
      if (t.Type != kTypeMfm) return UdiReadStatus::UnknownTrackType;
      const size_t record = t.Length + MarkBitmapLength(t.Length);
      if (record > size - pos - kTrackHeaderSize) return UdiReadStatus::TruncatedTrack;
      const uint8_t* raw = image + pos + kTrackHeaderSize;
      AddTrack(*disk, c, h);
      const UdiReadStatus st = ReadTrack(raw, raw + t.Length, t.Length, options, &owned, disk, t);
      r.Tracks.push_back(t);
      if (st != UdiReadStatus::Ok) return st;
      bad_ids += t.BadIds;
      pos += kTrackHeaderSize + record;
      r.Position = pos;
    }
  }
  if (bad_ids != 0) r.Warnings |= kUdiBadId;
  if (r.SizeField != pos) r.Warnings |= kUdiSizeField;
  if (size - pos < 4) {
    r.Crc = UdiCrcState::Missing;
    r.Warnings |= kUdiNoCrc;
    return UdiReadStatus::Ok;
  }
  r.StoredCrc = LoadU32(image + pos);
  r.ComputedCrc = UdiChecksum(image, pos);
  if (r.StoredCrc == r.ComputedCrc) {
    r.Crc = UdiCrcState::Good;
  } else if (r.StoredCrc == StandardCrc32(image, pos)) {
    r.Crc = UdiCrcState::Standard;
    r.Warnings |= kUdiStandardCrc;
  } else {
    r.Crc = UdiCrcState::Bad;
    r.Warnings |= kUdiFileCrc;
  }
  if (size - pos > 4) r.Warnings |= kUdiTrailingBytes;
  return UdiReadStatus::Ok;
}

UdiWriteStatus WriteUdi(const Disk& disk, MemoryStream& output, const UdiWriteOptions& options,
                        UdiWriteReport* report) {
  UdiWriteReport scratch;
  UdiWriteReport& rep = report != nullptr ? *report : scratch;
  rep = UdiWriteReport();
  uint32_t cylinders = std::max<uint32_t>(disk.Cylinders, 1);
  uint32_t heads = std::max<uint32_t>(disk.Heads, 1);
  for (const Track& t : disk.Tracks) {
    cylinders = std::max<uint32_t>(cylinders, t.Cylinder + 1u);
    heads = std::max<uint32_t>(heads, t.Head + 1u);
  }
  if (cylinders > 256) return UdiWriteStatus::TooManyCylinders;
  if (heads > 2) return UdiWriteStatus::TooManyHeads;

  // The sectors of each place, in the order of the disk's tracks there.
  std::vector<std::vector<size_t>> places(size_t{cylinders} * heads);
  for (const Track& t : disk.Tracks) {
    std::vector<size_t>& list = places[size_t{t.Cylinder} * heads + t.Head];
    for (size_t i = t.First; i < t.First + t.Count; ++i) list.push_back(i);
  }
  std::vector<TrackPlan> plans(places.size());
  TrackLayoutOptions layout;
  layout.Length = options.TrackLength;
  uint64_t total = kHeaderSize + 4;
  for (size_t p = 0; p < places.size(); ++p) {
    plans[p] = PlanTrack(disk, places[p].data(), places[p].size(), layout);
    if (plans[p].Length > 0xFFFF) return UdiWriteStatus::TrackTooLarge;
    if (plans[p].Length > options.TrackLength) ++rep.LongTracks;
    const auto length = static_cast<size_t>(plans[p].Length);
    total += kTrackHeaderSize + length + MarkBitmapLength(length);
  }
  // At most 512 tracks of 72 KiB: the sum fits in 32 bits.
  const size_t start = output.Size();
  output.Reserve(start + static_cast<size_t>(total));
  uint8_t* const file = output.Append(static_cast<size_t>(total));
  std::memcpy(file, "UDI!", 4);
  StoreU32(file + 4, static_cast<uint32_t>(total - 4));
  file[8] = 0;
  file[9] = static_cast<uint8_t>(cylinders - 1);
  file[10] = static_cast<uint8_t>(heads - 1);
  file[11] = 0;
  StoreU32(file + 12, 0);
  uint8_t* p = file + kHeaderSize;
  for (size_t i = 0; i < places.size(); ++i) {
    const TrackPlan& plan = plans[i];
    const auto length = static_cast<size_t>(plan.Length);
    p[0] = kTypeMfm;
    StoreU16(p + 1, static_cast<uint16_t>(length));
    uint8_t* raw = p + kTrackHeaderSize;
    TrackWriteReport written;
    WriteTrack(disk, places[i].data(), places[i].size(), plan, raw, raw + length, &written);
    rep.ResizedSectors += written.ResizedSectors;
    rep.IdOnlySectors += written.IdOnlySectors;
    p = raw + length + MarkBitmapLength(length);
  }
  StoreU32(p, UdiChecksum(file, static_cast<size_t>(total - 4)));
  return UdiWriteStatus::Ok;
}

}  // namespace varnok
