#include "formats/udi.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "bytes/endian.h"

namespace varnok {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kTrackHeaderSize = 3;
constexpr size_t kPackedHeaderSize = 6;  // 0xF0, packed length less 1, inner type, length
constexpr uint8_t kTypeMfm = 0;
constexpr uint8_t kTypeMixed = 2;
constexpr uint8_t kTypeWeak = 0x80;   // added to types 0-2: a weak bitmap follows
constexpr uint8_t kTypeReads = 0x83;  // further reads of the track before
constexpr uint8_t kTypePacked = 0xF0;
constexpr uint8_t kSyncA1 = 0xA1;
constexpr uint8_t kSyncC2 = 0xC2;
constexpr uint8_t kIdMark = 0xFE;
constexpr uint8_t kIndexMark = 0xFC;
constexpr uint8_t kDataMark = 0xFB;
constexpr uint8_t kDeletedMark = 0xF8;
constexpr size_t kIdLength = 7;         // mark, C, H, R, N, CRC (2)
constexpr size_t kDataMarkWindow = 43;  // bytes after an ID in which a WD1793 looks for data

size_t BitmapLength(size_t track_length) { return (track_length + 7) / 8; }

struct Crc16Table {
  uint16_t Entry[256];
};

// CRC-16-CCITT, polynomial 0x1021, high bit first, as floppy controllers
// compute it over the sync bytes, the mark and the field.
constexpr Crc16Table MakeCrc16Table() {
  Crc16Table table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    table.Entry[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

constexpr Crc16Table kCrc16 = MakeCrc16Table();

constexpr uint16_t Crc16(const uint8_t* p, size_t n, uint16_t crc) {
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc16.Entry[((crc >> 8) ^ p[i]) & 0xFF]);
  }
  return crc;
}

// The register after the preset 0xFFFF and three A1 sync bytes, where every
// address mark's CRC starts.
constexpr uint8_t kThreeA1[3] = {kSyncA1, kSyncA1, kSyncA1};
constexpr uint16_t kCrcAfterSync = Crc16(kThreeA1, 3, 0xFFFF);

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

bool Marked(const uint8_t* bitmap, size_t i) { return ((bitmap[i >> 3] >> (i & 7)) & 1) != 0; }

// Types 0-2 and the same with weak bits, 0x80-0x82.
bool IsTrackType(uint8_t type) { return (type & 0x7F) <= kTypeMixed; }

// The bitmaps after a track's bytes: clock, FM (mixed tracks), weak.
size_t BitmapCount(uint8_t type) {
  return 1 + ((type & 0x7F) == kTypeMixed ? 1 : 0) + ((type & kTypeWeak) != 0 ? 1 : 0);
}

size_t TrackBodySize(uint8_t type, size_t length) {
  return length + BitmapCount(type) * BitmapLength(length);
}

size_t CountMarked(const uint8_t* bitmap, size_t length) {
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) n += Marked(bitmap, i) ? 1 : 0;
  return n;
}

// One track's bytes and bitmaps, views into the image or into an unpacked
// block; Fm and Weak null where the type has none.
struct TrackParts {
  uint8_t Type = 0;
  size_t Length = 0;
  const uint8_t* Raw = nullptr;
  const uint8_t* Clock = nullptr;
  const uint8_t* Fm = nullptr;
  const uint8_t* Weak = nullptr;
};

TrackParts SplitTrack(uint8_t type, size_t length, const uint8_t* body) {
  TrackParts parts;
  parts.Type = type;
  parts.Length = length;
  parts.Raw = body;
  const uint8_t* p = body + length;
  parts.Clock = p;
  p += BitmapLength(length);
  if ((type & 0x7F) == kTypeMixed) {
    parts.Fm = p;
    p += BitmapLength(length);
  }
  if ((type & kTypeWeak) != 0) parts.Weak = p;
  return parts;
}

// Unpacks a zlib stream of at most available bytes into exactly size bytes
// at out; *used: the stream's bytes.
UdiReadStatus Inflate(const uint8_t* in, size_t available, uint8_t* out, size_t size,
                      size_t* used) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return UdiReadStatus::OutputTooLarge;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(std::min<size_t>(available, 0xFFFFFFFFu));
  // One byte of room past the track shows a stream that unpacks to more.
  uint8_t spare = 0;
  z.next_out = size != 0 ? out : &spare;
  z.avail_out = static_cast<uInt>(size != 0 ? size : 1);
  int result = inflate(&z, Z_FINISH);
  if (result == Z_BUF_ERROR && z.avail_out == 0 && size != 0) {
    z.next_out = &spare;
    z.avail_out = 1;
    result = inflate(&z, Z_FINISH);
  }
  const bool ended = result == Z_STREAM_END && z.total_out == size;
  const bool cut = result == Z_BUF_ERROR && z.avail_in == 0 && z.avail_out != 0;
  *used = available - z.avail_in;
  inflateEnd(&z);
  if (ended) return UdiReadStatus::Ok;
  return cut ? UdiReadStatus::TruncatedTrack : UdiReadStatus::BadPackedTrack;
}

// The track record at pos, plain or packed: its parts, and *end just past it.
UdiReadStatus ReadTrackRecord(const uint8_t* image, size_t size, size_t pos,
                              const UdiReadOptions& options, size_t* owned, Disk* disk,
                              TrackParts* parts, UdiTrackReport& t, size_t* end) {
  if (kTrackHeaderSize > size - pos) return UdiReadStatus::TruncatedTrack;
  const uint8_t type = image[pos];
  if (type == kTypeReads) return UdiReadStatus::StrayWeakRecord;
  if (type != kTypePacked) {
    t.Type = type;
    t.Length = LoadU16(image + pos + 1);
    if (!IsTrackType(type)) return UdiReadStatus::UnknownTrackType;
    const size_t body = TrackBodySize(type, t.Length);
    if (body > size - pos - kTrackHeaderSize) return UdiReadStatus::TruncatedTrack;
    *parts = SplitTrack(type, t.Length, image + pos + kTrackHeaderSize);
    *end = pos + kTrackHeaderSize + body;
    return UdiReadStatus::Ok;
  }
  t.Packed = true;
  if (kPackedHeaderSize > size - pos) return UdiReadStatus::TruncatedTrack;
  const size_t packed = size_t{LoadU16(image + pos + 1)} + 1;
  t.Type = image[pos + 3];
  t.Length = LoadU16(image + pos + 4);
  if (!IsTrackType(t.Type)) return UdiReadStatus::UnknownTrackType;
  const size_t body = TrackBodySize(t.Type, t.Length);
  if (body > options.MaxOwnedBytes - *owned) return UdiReadStatus::OutputTooLarge;
  *owned += body;
  uint8_t* out = OwnBlock(*disk, body);
  const size_t stream_at = pos + kPackedHeaderSize;
  size_t used = 0;
  const UdiReadStatus st = Inflate(image + stream_at, size - stream_at, out, body, &used);
  if (st != UdiReadStatus::Ok) return st;
  // The packed length counts the stream, or with some writers the inner
  // type and length too; a longer one holds padding after the stream.
  size_t stream_room = used;
  if (packed != used && packed != used + 3) {
    if (packed < used || packed > size - stream_at) return UdiReadStatus::BadPackedTrack;
    stream_room = packed;
  }
  *parts = SplitTrack(t.Type, t.Length, out);
  *end = stream_at + stream_room;
  return UdiReadStatus::Ok;
}

// The 0x83 records at *pos after a track: each byte where a further read
// differs from the track is weak. weak holds the track's weak bitmap.
UdiReadStatus ReadFurtherReads(const uint8_t* image, size_t size, size_t* pos,
                               const TrackParts& parts, std::vector<uint8_t>& weak,
                               UdiTrackReport& t) {
  while (*pos < size && image[*pos] == kTypeReads) {
    if (kTrackHeaderSize > size - *pos) return UdiReadStatus::TruncatedTrack;
    const uint16_t field = LoadU16(image + *pos + 1);
    const size_t count = field & 7u;
    const size_t each = field & 0xFFF8u;
    if (each * count > size - *pos - kTrackHeaderSize) return UdiReadStatus::TruncatedTrack;
    const uint8_t* read = image + *pos + kTrackHeaderSize;
    const size_t n = std::min(each, parts.Length);
    for (size_t k = 0; k < count; ++k, read += each) {
      for (size_t i = 0; i < n; ++i) {
        if (read[i] != parts.Raw[i]) weak[i >> 3] = static_cast<uint8_t>(weak[i >> 3] | (1u << (i & 7)));
      }
    }
    t.Reads = static_cast<uint8_t>(std::min<size_t>(255, t.Reads + count));
    *pos += kTrackHeaderSize + each * count;
  }
  return UdiReadStatus::Ok;
}

// The last byte of a run of marked A1 sync bytes at i, followed by an
// unmarked mark byte.
bool SyncEndsAt(const uint8_t* raw, const uint8_t* bitmap, size_t length, size_t i) {
  return raw[i] == kSyncA1 && Marked(bitmap, i) && i + 1 < length && !Marked(bitmap, i + 1);
}

bool IsDataMark(uint8_t m) { return m >= 0xF8 && m <= 0xFB; }

// Finds the sectors of one MFM track.
UdiReadStatus ReadTrack(const uint8_t* raw, const uint8_t* bitmap, size_t length,
                        const UdiReadOptions& options, size_t* owned, Disk* disk,
                        UdiTrackReport& t) {
  for (size_t i = 0; i < length; ++i) {
    if (!SyncEndsAt(raw, bitmap, length, i) || raw[i + 1] != kIdMark) continue;
    const uint8_t* id = raw + i + 1;
    if (kIdLength > length - (i + 1)) {
      ++t.BadIds;  // cut by the track's end
      break;
    }
    if (Crc16(id, 5, kCrcAfterSync) != ((id[5] << 8) | id[6])) {
      ++t.BadIds;
      continue;
    }
    Sector s;
    s.Cylinder = id[1];
    s.Head = id[2];
    s.Number = id[3];
    s.SizeCode = id[4];
    ++t.Sectors;
    const size_t id_end = i + 1 + kIdLength;
    uint32_t size = 0;
    if (options.ControllerSizes) {
      size = StandardSectorSize(s.SizeCode & 3);
    } else {
      size = StandardSectorSize(s.SizeCode);
    }
    s.Size = size;
    size_t mark_at = 0;  // of the data mark; 0: none
    const size_t window_end = std::min(length, id_end + kDataMarkWindow);
    for (size_t j = id_end; size != 0 && j < window_end; ++j) {
      if (!SyncEndsAt(raw, bitmap, length, j)) continue;
      if (raw[j + 1] == kIdMark) break;
      if (IsDataMark(raw[j + 1])) {
        mark_at = j + 1;
        break;
      }
    }
    if (mark_at == 0) {
      s.Marks = kMarkNoData;
      ++t.NoData;
      AddSector(*disk, s);
      continue;
    }
    if (raw[mark_at] <= 0xF9) {
      s.Marks |= kMarkDeleted;
      ++t.Deleted;
    }
    const size_t data_at = mark_at + 1;
    const size_t room = length - data_at;
    if (room >= size_t{size} + 2) {
      s.Data = raw + data_at;
      const uint16_t crc = Crc16(raw + data_at, size, Crc16(raw + mark_at, 1, kCrcAfterSync));
      if (crc != ((raw[data_at + size] << 8) | raw[data_at + size + 1])) {
        s.Marks |= kMarkCrcError;
        ++t.BadData;
      }
    } else {
      if (size > options.MaxOwnedBytes - *owned) return UdiReadStatus::OutputTooLarge;
      *owned += size;
      uint8_t* copy = OwnBlock(*disk, size);
      std::memcpy(copy, raw + data_at, std::min<size_t>(room, size));
      s.Data = copy;
      s.Marks |= kMarkCrcError;
      ++t.CutData;
    }
    AddSector(*disk, s);
  }
  return UdiReadStatus::Ok;
}

// The gap layout of one written track.
struct TrackPlan {
  size_t Length = 0;
  bool IndexMark = true;  // the long gap and the index mark before the first sector
  size_t Gap3 = 0;
};

constexpr uint8_t kGapByte = 0x4E;
constexpr size_t kGap4a = 80;       // before the index mark
constexpr size_t kSyncLength = 12;  // zero bytes before each mark's A1 bytes
constexpr size_t kGap1 = 50;        // after the index mark
constexpr size_t kGap2 = 22;        // between an ID and its data field
constexpr size_t kShortGap4a = 16;  // before the first sector when the index mark does not fit
constexpr size_t kMinGap3 = 8;
constexpr size_t kMinGap4b = 16;
constexpr size_t kLongPreamble = kGap4a + kSyncLength + 4 + kGap1;
constexpr size_t kIdBlock = kSyncLength + 3 + kIdLength + kGap2;
constexpr size_t kDataOverhead = kSyncLength + 3 + 1 + 2;
// Gap 3 by size code, as controllers format double-density disks.
constexpr size_t kGap3[4] = {27, 54, 84, 116};

// The data field's length of a written sector; 0: ID only.
uint32_t WrittenSize(const Sector& s) {
  return (s.Marks & kMarkNoData) != 0 ? 0 : StandardSectorSize(s.SizeCode);
}

UdiWriteStatus PlanTrack(const Disk& disk, const std::vector<size_t>& sectors,
                         const UdiWriteOptions& options, TrackPlan* plan) {
  const size_t target = options.TrackLength;
  if (sectors.empty()) {
    plan->Length = target;
    return UdiWriteStatus::Ok;
  }
  uint64_t need = 0;
  uint8_t largest = 0;
  for (size_t i : sectors) {
    const Sector& s = disk.Sectors[i];
    const uint32_t size = WrittenSize(s);
    need += kIdBlock + (size != 0 ? kDataOverhead + size : 0);
    largest = std::max(largest, std::min<uint8_t>(s.SizeCode, 3));
  }
  const uint64_t count = sectors.size();
  const auto gap3_in = [&](uint64_t preamble) -> uint64_t {
    const uint64_t used = preamble + need + kMinGap4b;
    return used >= target ? 0 : std::min<uint64_t>(kGap3[largest], (target - used) / count);
  };
  uint64_t gap3 = gap3_in(kLongPreamble);
  if (gap3 < kMinGap3) {
    plan->IndexMark = false;
    gap3 = gap3_in(kShortGap4a);
  }
  uint64_t length = target;
  if (gap3 < kMinGap3) {
    gap3 = kMinGap3;
    length = std::max<uint64_t>(target, kShortGap4a + need + count * gap3 + kMinGap4b);
  }
  if (length > 0xFFFF) return UdiWriteStatus::TrackTooLarge;
  plan->Length = static_cast<size_t>(length);
  plan->Gap3 = static_cast<size_t>(gap3);
  return UdiWriteStatus::Ok;
}

class TrackWriter {
 public:
  TrackWriter(uint8_t* raw, uint8_t* bitmap) : raw_(raw), bitmap_(bitmap) {}
  void Fill(uint8_t v, size_t n) {
    std::memset(raw_ + pos_, v, n);
    pos_ += n;
  }
  void Sync(uint8_t v) {
    for (int i = 0; i < 3; ++i) {
      bitmap_[pos_ >> 3] = static_cast<uint8_t>(bitmap_[pos_ >> 3] | (1u << (pos_ & 7)));
      raw_[pos_++] = v;
    }
  }
  void Byte(uint8_t v) { raw_[pos_++] = v; }
  void Crc(uint16_t crc) {
    Byte(static_cast<uint8_t>(crc >> 8));
    Byte(static_cast<uint8_t>(crc));
  }
  uint8_t* At() { return raw_ + pos_; }
  void Skip(size_t n) { pos_ += n; }

 private:
  uint8_t* raw_;
  uint8_t* bitmap_;
  size_t pos_ = 0;
};

void WriteTrack(const Disk& disk, const std::vector<size_t>& sectors, const TrackPlan& plan,
                uint8_t* raw, uint8_t* bitmap, UdiWriteReport& report) {
  std::memset(raw, kGapByte, plan.Length);
  std::memset(bitmap, 0, BitmapLength(plan.Length));
  if (sectors.empty()) return;
  TrackWriter w(raw, bitmap);
  if (plan.IndexMark) {
    w.Fill(kGapByte, kGap4a);
    w.Fill(0, kSyncLength);
    w.Sync(kSyncC2);
    w.Byte(kIndexMark);
    w.Fill(kGapByte, kGap1);
  } else {
    w.Fill(kGapByte, kShortGap4a);
  }
  for (size_t i : sectors) {
    const Sector& s = disk.Sectors[i];
    w.Fill(0, kSyncLength);
    w.Sync(kSyncA1);
    const uint8_t id[5] = {kIdMark, s.Cylinder, s.Head, s.Number, s.SizeCode};
    for (uint8_t b : id) w.Byte(b);
    w.Crc(Crc16(id, 5, kCrcAfterSync));
    w.Fill(kGapByte, kGap2);
    if ((s.Marks & kMarkNoData) == 0) {
      const uint32_t size = WrittenSize(s);
      if (size == 0) {
        ++report.IdOnlySectors;
      } else {
        const uint8_t mark = (s.Marks & kMarkDeleted) != 0 ? kDeletedMark : kDataMark;
        w.Fill(0, kSyncLength);
        w.Sync(kSyncA1);
        w.Byte(mark);
        uint8_t* data = w.At();
        std::memset(data, 0, size);
        if (s.Data != nullptr) std::memcpy(data, s.Data, std::min(size, s.Size));
        if (s.Size != size) ++report.ResizedSectors;
        w.Skip(size);
        uint16_t crc = Crc16(data, size, Crc16(&mark, 1, kCrcAfterSync));
        // A wrong CRC that cannot come out right by chance.
        if ((s.Marks & kMarkCrcError) != 0) crc ^= 0xFFFF;
        w.Crc(crc);
      }
    }
    w.Fill(kGapByte, plan.Gap3);
  }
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
      return "a track is of a type other than MFM, FM, mixed, weak or packed";
    case UdiReadStatus::OutputTooLarge:
      return "the image's cut data fields or packed tracks pass the size limit";
    case UdiReadStatus::BadPackedTrack:
      return "a packed track does not unpack to the track it announces";
    case UdiReadStatus::StrayWeakRecord:
      return "a record of further reads comes before any track";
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
      return "the header's file size is not where the checksum lies";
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

std::string UdiCommentText(const std::string& comment) {
  size_t n = comment.size();
  while (n > 0 && (comment[n - 1] == '\0' || comment[n - 1] == '\r' || comment[n - 1] == '\n')) {
    --n;
  }
  return comment.substr(0, n);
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
  r.Flags = image[11];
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
  std::vector<uint8_t> weak;
  for (uint16_t c = 0; c < r.Cylinders; ++c) {
    for (uint16_t h = 0; h < r.Sides; ++h) {
      UdiTrackReport t;
      t.Cylinder = c;
      t.Head = h;
      TrackParts parts;
      size_t end = pos;
      UdiReadStatus st =
          ReadTrackRecord(image, size, pos, options, &owned, disk, &parts, t, &end);
      if (st == UdiReadStatus::Ok) {
        weak.assign(BitmapLength(parts.Length), 0);
        if (parts.Weak != nullptr) std::memcpy(weak.data(), parts.Weak, weak.size());
        st = ReadFurtherReads(image, size, &end, parts, weak, t);
      }
      if (st != UdiReadStatus::Ok) return st;
      parts.Weak = weak.data();
      t.WeakBytes = static_cast<uint16_t>(CountMarked(weak.data(), parts.Length));
      if ((parts.Type & 0x7F) == kTypeMixed) {
        t.FmBytes = static_cast<uint16_t>(CountMarked(parts.Fm, parts.Length));
      } else if ((parts.Type & 0x7F) != kTypeMfm) {
        t.FmBytes = t.Length;
      }
      AddTrack(*disk, c, h);
      st = ReadTrack(parts.Raw, parts.Clock, parts.Length, options, &owned, disk, t);
      r.Tracks.push_back(t);
      if (st != UdiReadStatus::Ok) return st;
      bad_ids += t.BadIds;
      pos = end;
      r.Position = pos;
    }
  }
  if (bad_ids != 0) r.Warnings |= kUdiBadId;

  // The checksum lies where the size field says, after the comment; a field
  // before the tracks' end or past the file points nowhere, and the
  // checksum is taken just after the tracks.
  const size_t field = r.SizeField;
  size_t crc_at = pos;
  if (field >= pos && field <= size) {
    crc_at = field;
    r.Comment.assign(reinterpret_cast<const char*>(image + pos), field - pos);
  } else {
    r.Warnings |= kUdiSizeField;
  }
  const auto judge = [&](size_t at) {
    r.StoredCrc = LoadU32(image + at);
    r.ComputedCrc = UdiChecksum(image, at);
    if (r.StoredCrc == r.ComputedCrc) return UdiCrcState::Good;
    if (r.StoredCrc == StandardCrc32(image, at)) return UdiCrcState::Standard;
    return UdiCrcState::Bad;
  };
  r.Crc = size - crc_at >= 4 ? judge(crc_at) : UdiCrcState::Missing;
  // A size field that counts something else (the checksum too, say), with
  // the checksum right after the tracks as the first writers put it.
  if (r.Crc != UdiCrcState::Good && r.Crc != UdiCrcState::Standard && crc_at != pos &&
      size - pos >= 4) {
    const uint32_t stored = r.StoredCrc, computed = r.ComputedCrc;
    const UdiCrcState at_tracks = judge(pos);
    if (at_tracks != UdiCrcState::Bad) {
      r.Crc = at_tracks;
      crc_at = pos;
      r.Comment.clear();
      r.Warnings |= kUdiSizeField;
    } else {
      r.StoredCrc = stored;
      r.ComputedCrc = computed;
    }
  }
  if (r.Crc == UdiCrcState::Missing) {
    r.StoredCrc = r.ComputedCrc = 0;
    r.Warnings |= kUdiNoCrc;
    return UdiReadStatus::Ok;
  }
  if (r.Crc == UdiCrcState::Standard) r.Warnings |= kUdiStandardCrc;
  if (r.Crc == UdiCrcState::Bad) r.Warnings |= kUdiFileCrc;
  if (size - crc_at > 4) r.Warnings |= kUdiTrailingBytes;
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
  uint64_t total = kHeaderSize + 4;
  for (size_t p = 0; p < places.size(); ++p) {
    const UdiWriteStatus st = PlanTrack(disk, places[p], options, &plans[p]);
    if (st != UdiWriteStatus::Ok) return st;
    if (plans[p].Length > options.TrackLength) ++rep.LongTracks;
    total += kTrackHeaderSize + plans[p].Length + BitmapLength(plans[p].Length);
  }
  total += options.Comment.size();
  // At most 512 tracks of 72 KiB and a comment of a few bytes: the sum fits in 32 bits.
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
    p[0] = kTypeMfm;
    StoreU16(p + 1, static_cast<uint16_t>(plan.Length));
    uint8_t* raw = p + kTrackHeaderSize;
    WriteTrack(disk, places[i], plan, raw, raw + plan.Length, rep);
    p = raw + plan.Length + BitmapLength(plan.Length);
  }
  if (!options.Comment.empty()) std::memcpy(p, options.Comment.data(), options.Comment.size());
  p += options.Comment.size();
  StoreU32(p, UdiChecksum(file, static_cast<size_t>(total - 4)));
  return UdiWriteStatus::Ok;
}

}  // namespace varnok
