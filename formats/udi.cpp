#include "formats/udi.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "bytes/endian.h"
#include "bytes/text.h"
#include "formats/conversion.h"
#include "formats/rows.h"
#include "track/track.h"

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
  return length + BitmapCount(type) * MarkBitmapLength(length);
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
  p += MarkBitmapLength(length);
  if ((type & 0x7F) == kTypeMixed) {
    parts.Fm = p;
    p += MarkBitmapLength(length);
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
// The records lie before limit, where the size field puts the checksum (or
// the image's end): a record that would pass a checksum inside the image is
// none, but the comment or the checksum that happen to begin with 0x83.
UdiReadStatus ReadFurtherReads(const uint8_t* image, size_t size, size_t limit, size_t* pos,
                               const TrackParts& parts, std::vector<uint8_t>& weak,
                               UdiTrackReport& t) {
  while (*pos < limit && image[*pos] == kTypeReads) {
    const UdiReadStatus cut = limit < size ? UdiReadStatus::Ok : UdiReadStatus::TruncatedTrack;
    if (kTrackHeaderSize > limit - *pos) return cut;
    const uint16_t field = LoadU16(image + *pos + 1);
    const size_t count = field & 7u;
    const size_t each = field & 0xFFF8u;
    if (count == 0) return UdiReadStatus::Ok;  // no reads: not a record, but other bytes
    if (each * count > limit - *pos - kTrackHeaderSize) return cut;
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

// The encoding of a track type's marks.
TrackEncoding EncodingOf(uint8_t type) {
  switch (type & 0x7F) {
    case kTypeMfm:
      return TrackEncoding::Mfm;
    case kTypeMixed:
      return TrackEncoding::Mixed;
    default:
      return TrackEncoding::Fm;
  }
}

// Marks the runs of weak bytes in [from, from + n) of the track as weak
// ranges of the last sector's data.
void AddWeakRuns(const uint8_t* weak, size_t from, size_t n, Disk* disk) {
  for (size_t i = 0; i < n;) {
    if (!Marked(weak, from + i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && Marked(weak, from + j)) ++j;
    AddWeakRange(*disk, static_cast<uint32_t>(i), static_cast<uint32_t>(j - i));
    i = j;
  }
}

// Finds the sectors of one track, by the marks of its encoding (MFM's after
// their sync bytes, FM's marked themselves, either on a mixed track): those
// with their data a view into the track, or a zero-padded copy when the
// track's end cuts it, and the runs of weak bytes in it as the sector's weak
// ranges. Those whose ID's CRC is wrong keep kMarkIdCrcError.
UdiReadStatus ReadTrack(const TrackParts& parts, const UdiReadOptions& options, size_t* owned,
                        Disk* disk, UdiTrackReport& t) {
  const uint8_t* raw = parts.Raw;
  const TrackBytes track{raw, parts.Clock, parts.Length};
  FindOptions find;
  find.ControllerSizes = options.ControllerSizes;
  find.Encoding = EncodingOf(parts.Type);
  TrackScan scan;
  FoundSector f;
  while (FindNextSector(track, find, &scan, &f)) {
    // An ID the track's end cuts holds nothing to keep.
    if (f.IdCut) continue;
    Sector s;
    s.Cylinder = f.Cylinder;
    s.Head = f.Head;
    s.Number = f.Number;
    s.SizeCode = f.SizeCode;
    s.Size = f.Size;
    s.Marks = f.Marks;
    CountFound(f, &t);
    if ((f.Marks & kMarkNoData) == 0) {
      if (!f.DataCut) {
        s.Data = raw + f.DataAt;
      } else {
        if (f.Size > options.MaxOwnedBytes - *owned) return UdiReadStatus::OutputTooLarge;
        *owned += f.Size;
        uint8_t* copy = OwnBlock(*disk, f.Size);
        std::memcpy(copy, raw + f.DataAt, f.Present);
        s.Data = copy;
      }
    }
    AddSector(*disk, s);
    if (s.Data != nullptr && parts.Weak != nullptr) {
      AddWeakRuns(parts.Weak, f.DataAt, f.Present, disk);
      if ((disk->Sectors.back().Marks & kMarkWeak) != 0) ++t.WeakSectors;
    }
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
        weak.assign(MarkBitmapLength(parts.Length), 0);
        if (parts.Weak != nullptr && !weak.empty()) std::memcpy(weak.data(), parts.Weak, weak.size());
        st = ReadFurtherReads(image, size, r.SizeField <= size ? r.SizeField : size, &end, parts,
                              weak, t);
      }
      if (st != UdiReadStatus::Ok) return st;
      parts.Weak = weak.data();
      t.WeakBytes = static_cast<uint16_t>(CountMarked(weak.data(), parts.Length));
      if ((parts.Type & 0x7F) == kTypeMixed) {
        t.FmBytes = static_cast<uint16_t>(CountMarked(parts.Fm, parts.Length));
      } else if ((parts.Type & 0x7F) != kTypeMfm) {
        t.FmBytes = t.Length;
      }
      // A mixed track without an FM byte holds MFM fields only.
      AddTrack(*disk, c, h).Encoding =
          (parts.Type & 0x7F) == kTypeMixed && t.FmBytes == 0 ? TrackEncoding::Mfm
                                                              : EncodingOf(parts.Type);
      st = ReadTrack(parts, options, &owned, disk, t);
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
  // The comment is the disk's description, without its closing zero byte.
  const size_t text = r.Comment.size() - (!r.Comment.empty() && r.Comment.back() == '\0' ? 1 : 0);
  disk->Description.assign(r.Comment.begin(), r.Comment.begin() + static_cast<long>(text));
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
  if (!options.Comment.empty()) std::memcpy(p, options.Comment.data(), options.Comment.size());
  p += options.Comment.size();
  StoreU32(p, UdiChecksum(file, static_cast<size_t>(total - 4)));
  return UdiWriteStatus::Ok;
}

}  // namespace varnok

// --- The table's row ----------------------------------------------------------

namespace varnok {
namespace {

FormatStatus StatusOf(UdiReadStatus status) {
  switch (status) {
    case UdiReadStatus::Ok:
      return FormatStatus::Ok;
    case UdiReadStatus::NotUdi:
      return FormatStatus::NotThisFormat;
    case UdiReadStatus::TruncatedHeader:
    case UdiReadStatus::TruncatedTrack:
      return FormatStatus::Truncated;
    case UdiReadStatus::OutputTooLarge:
      return FormatStatus::TooLarge;
    case UdiReadStatus::Packed:
    case UdiReadStatus::BadSides:
    case UdiReadStatus::UnknownTrackType:
    case UdiReadStatus::BadPackedTrack:
    case UdiReadStatus::StrayWeakRecord:
      return FormatStatus::Damaged;
  }
  return FormatStatus::Damaged;
}

const char* CrcName(UdiCrcState state) {
  switch (state) {
    case UdiCrcState::Good:
      return "good";
    case UdiCrcState::Standard:
      return "standard";
    case UdiCrcState::Bad:
      return "bad";
    case UdiCrcState::Missing:
      return "missing";
  }
  return "unknown";
}

std::string ChecksumText(const UdiReadReport& r) {
  switch (r.Crc) {
    case UdiCrcState::Good:
      return "good (" + Hex32(r.StoredCrc) + ")";
    case UdiCrcState::Standard:
      return "good as a standard CRC-32 (" + Hex32(r.StoredCrc) + "), not the format's own";
    case UdiCrcState::Bad:
      return "WRONG: stored " + Hex32(r.StoredCrc) + ", computed " + Hex32(r.ComputedCrc);
    case UdiCrcState::Missing:
      return "missing: the image ends before it";
  }
  return "unknown";
}

std::string VersionText(uint8_t v) {
  return v == 0 ? "0 (1.0)" : v == 1 ? "1 (2)" : std::to_string(v) + " (unknown)";
}

// How a track is recorded when it is not plain MFM: "FM, packed, 12 weak bytes".
std::string RecordingText(const UdiTrackReport& t) {
  std::vector<std::string> parts;
  if ((t.Type & 0x7F) == 1) parts.push_back("FM");
  if ((t.Type & 0x7F) == 2) parts.push_back("mixed, " + Counted(t.FmBytes, "byte", "bytes") + " FM");
  if (t.Packed) parts.push_back("packed");
  if (t.WeakBytes != 0) parts.push_back(Counted(t.WeakBytes, "weak byte", "weak bytes"));
  if (t.Reads != 0) parts.push_back(Counted(t.Reads, "further read", "further reads"));
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
}

// "6,250 bytes, 16 IDs, every CRC good".
std::string TrackText(const UdiTrackReport& t) {
  const std::string recording = RecordingText(t);
  std::string text = WithThousands(t.Length) + " bytes" +
                     (recording.empty() ? "" : " (" + recording + ")") + ", ";
  return text + TallyText(t);
}

// The header, comment, closing checksum and each track's CRCs, as lines and
// as facts.
FormatReport UdiFormatReport(const UdiReadReport& r) {
  FormatReport report;
  report.Name = "udi";
  const auto line = [&report](std::string label, std::string text, bool disk_text = false) {
    report.Lines.push_back(ReportLine{std::move(label), std::move(text), disk_text});
  };
  const std::string extended = r.ExtendedLength == 0
                                   ? "no extended header"
                                   : WithThousands(r.ExtendedLength) + " bytes of extended header";
  const std::string flags =
      r.Flags != 0 ? ", header byte 11 set to " + std::to_string(r.Flags) : std::string();
  line("udi", "version " + VersionText(r.Version) + ", " + std::to_string(r.Cylinders) +
                  " cylinders, " + std::to_string(r.Sides) + " sides, " + extended + flags);
  if (!r.Comment.empty()) {
    const std::string text = UdiCommentText(r.Comment);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string one = text.substr(start, end - start);
      if (!one.empty() && one.back() == '\r') one.pop_back();
      lines.push_back(one);
      start = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) line(i == 0 ? "comment" : "", lines[i], true);
  }
  line("file checksum", ChecksumText(r));
  size_t bad = 0;
  for (const UdiTrackReport& t : r.Tracks) {
    bad += t.BadIds != 0 || t.BadData != 0 || t.CutData != 0 ? 1 : 0;
  }
  line("track CRCs", bad == 0 ? "every ID and data field good on " +
                                    Counted(r.Tracks.size(), "track", "tracks")
                              : Counted(bad, "track", "tracks") + " of " +
                                    WithThousands(r.Tracks.size()) +
                                    " with bad CRCs (udi tracks, below)");
  std::vector<TrackLine> tracks;
  for (const UdiTrackReport& t : r.Tracks) tracks.push_back({t.Cylinder, t.Head, TrackText(t)});
  report.Tracks = TrackRuns(tracks);

  Fact& j = report.Json;
  j.AddNumber("version", r.Version);
  j.AddNumber("cylinders", r.Cylinders);
  j.AddNumber("sides", r.Sides);
  j.AddNumber("extended_header", r.ExtendedLength);
  Fact& sum = j.AddObject("file_checksum");
  sum.AddString("state", CrcName(r.Crc));
  if (r.Crc != UdiCrcState::Missing) {
    sum.AddNumber("stored", r.StoredCrc);
    sum.AddNumber("computed", r.ComputedCrc);
  }
  j.AddNumber("flags", r.Flags);
  if (r.Comment.empty()) {
    j.AddNull("comment");
  } else {
    j.AddDiskText("comment", UdiCommentText(r.Comment));
  }
  Fact& warnings = j.AddArray("warnings");
  for (uint32_t bit = 1; bit <= kUdiBadId; bit <<= 1) {
    if ((r.Warnings & bit) != 0) warnings.AddString("", UdiWarningText(static_cast<UdiWarning>(bit)));
  }
  Fact& list = j.AddArray("tracks");
  for (const UdiTrackReport& t : r.Tracks) {
    Fact& o = list.AddObject();
    o.AddNumber("cylinder", t.Cylinder);
    o.AddNumber("head", t.Head);
    o.AddNumber("length", t.Length);
    o.AddNumber("ids", t.Sectors);
    o.AddBool("crc_ok", t.BadIds == 0 && t.BadData == 0 && t.CutData == 0);
    o.AddNumber("bad_ids", t.BadIds);
    o.AddNumber("bad_data", t.BadData);
    o.AddNumber("cut_data", t.CutData);
    o.AddNumber("no_data", t.NoData);
    o.AddNumber("deleted", t.Deleted);
    o.AddNumber("type", t.Type);
    o.AddBool("packed", t.Packed);
    o.AddNumber("fm_bytes", t.FmBytes);
    o.AddNumber("weak_bytes", t.WeakBytes);
  }
  return report;
}

// The warnings as notes, and what the disk does not keep of the image.
void DescribeUdi(const UdiReadReport& r, ReadDetails* details) {
  const auto note = [details](const char* kind, std::string text) {
    details->Notes.push_back({kind, std::move(text)});
  };
  if ((r.Warnings & kUdiFileCrc) != 0) {
    note("file-checksum", std::string(UdiWarningText(kUdiFileCrc)) + ": stored " +
                              Hex32(r.StoredCrc) + ", computed " + Hex32(r.ComputedCrc));
    details->Losses.push_back("its closing checksum does not match, so the data may be damaged");
  }
  if ((r.Warnings & kUdiNoCrc) != 0) {
    note("no-checksum", UdiWarningText(kUdiNoCrc));
    details->Losses.push_back("it ends before its closing checksum, so it may be cut short");
  }
  if ((r.Warnings & kUdiStandardCrc) != 0) {
    note("standard-checksum", UdiWarningText(kUdiStandardCrc));
  }
  if ((r.Warnings & kUdiSizeField) != 0) {
    note("size-field", "the header gives the file size " + WithThousands(r.SizeField + 4ull) +
                           ", the tracks end at " + WithThousands(r.Position) +
                           ", and the checksum is taken right after them");
  }

  if ((r.Warnings & kUdiTrailingBytes) != 0) {
    note("trailing-bytes", UdiWarningText(kUdiTrailingBytes));
  }
  if ((r.Warnings & kUdiVersion) != 0) {
    note("version", std::string(UdiWarningText(kUdiVersion)) + " " + std::to_string(r.Version));
  }
  size_t bad_ids = 0;
  for (const UdiTrackReport& t : r.Tracks) bad_ids += t.BadIds;
  if (bad_ids != 0) {
    note("bad-id", Counted(bad_ids, "ID field whose CRC does", "ID fields whose CRC do") +
                       " not match, kept as marked sectors");
  }
  size_t fm = 0, mixed = 0, weak = 0;
  for (const UdiTrackReport& t : r.Tracks) {
    fm += (t.Type & 0x7F) == 1 ? 1 : 0;
    mixed += (t.Type & 0x7F) == 2 && t.FmBytes != 0 ? 1 : 0;
    weak += t.WeakSectors;
  }
  AddDensityAndWeakNotes(fm, mixed, weak, details);
}

}  // namespace

int IdentifyUdiRow(const uint8_t* image, size_t size) {
  return ScoreOfSureness(IdentifyUdi(image, size));
}

FormatStatus ReadUdiRow(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                        ReadDetails* details) {
  *details = ReadDetails();
  if (size == 0) {
    details->Problem = "empty file";
    return FormatStatus::NotThisFormat;
  }
  UdiReadReport r;
  const UdiReadStatus status = ReadUdi(image, size, UdiReadOptions(), disk, &r);
  // Without a header it can read the report says nothing of the image.
  const bool header = status != UdiReadStatus::NotUdi && status != UdiReadStatus::Packed;
  if (header) {
    DescribeUdi(r, details);
    details->Report = UdiFormatReport(r);
  }
  const auto fail = [details, header](FormatStatus failure, std::string problem) {
    details->Problem = std::move(problem);
    details->Partial = header;
    return failure;
  };
  if (status != UdiReadStatus::Ok) return fail(StatusOf(status), UdiReadStatusText(status));
  // The closing checksum stands for the whole file, as an SCL's sum does.
  if (options.Strict && r.Crc == UdiCrcState::Bad) {
    return fail(FormatStatus::Damaged, UdiWarningText(kUdiFileCrc));
  }
  if (options.Strict && r.Crc == UdiCrcState::Missing) {
    return fail(FormatStatus::Truncated, UdiWarningText(kUdiNoCrc));
  }
  return FormatStatus::Ok;
}

// Standard MFM tracks of a 300 rpm double-density drive; what they cannot
// hold are the losses.
FormatStatus WriteUdiRow(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  if (!HasSectors(disk, details)) return FormatStatus::DoesNotFit;
  const SizeSurvey sizes = SurveySizes(disk);
  Disk sized;
  if (sizes.Differ) sized = WithCodeSizes(disk);
  UdiWriteReport report;
  UdiWriteOptions options;
  // The description as the comment after the tracks, closed by a zero byte
  // as the format's reference converter closes its own.
  if (!disk.Description.empty()) {
    options.Comment.assign(disk.Description.begin(), disk.Description.end());
    options.Comment += '\0';
  }
  const UdiWriteStatus status =
      WriteUdi(sizes.Differ ? sized : disk, output, options, &report);
  if (status != UdiWriteStatus::Ok) {
    details->Problem = UdiWriteStatusText(status);
    return FormatStatus::TooLarge;
  }
  if (report.IdOnlySectors != 0) {
    details->Losses.push_back(Counted(report.IdOnlySectors, "sector", "sectors") +
                              " of size code 8 or above would be written without a data field");
  }
  if (sizes.Resized != 0) details->Losses.push_back(ResizedLoss(sizes.Resized));
  AddModelLosses(disk, kUdiHolds, &details->Losses);
  return FormatStatus::Ok;
}

}  // namespace varnok
