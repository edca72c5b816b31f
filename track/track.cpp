/*
 * Finds sectors in a track's bytes and lays out sectors as a new track. Reading is a resumable
 * scan: each FindNextSector call goes on from the TrackScan, gives one sector and remembers the
 * data mark its ID claimed, so that the mark is not given again as a sector without an ID. Writing
 * takes two steps: PlanTrack settles the gaps and the length, then WriteTrack needs that plan with
 * the same disk and sector list, and buffers sized by plan.Length. Both steps share one gap table
 * and the same tests for what a sector gets, which keeps the planned and written lengths in step.
 */
#include "track/track.h"

#include <algorithm>
#include <cstring>

#include "track/crc.h"

namespace varnok {
namespace {

constexpr size_t kIdLength = 7;  // mark, C, H, R, N, CRC (2)
// Bytes after an ID in which a WD1793 looks for the data mark.
constexpr size_t kMfmDataWindow = 43;
constexpr size_t kFmDataWindow = 30;

constexpr uint8_t kThreeA1[3] = {kMfmSyncByte, kMfmSyncByte, kMfmSyncByte};
// Comes to 0xCDB4, worked out once at compile time.
constexpr uint16_t kCrcAfterSync = CrcCcitt(kThreeA1, 3);

// An address mark: the position of its mark byte, and its encoding.
struct MarkFind {
  size_t At = 0;
  TrackEncoding Encoding = TrackEncoding::Mfm;
};

// The length test lets callers read the mark byte at i + 1. The number of A1 bytes before it is
// not counted.
inline bool MfmSyncEndsAt(const TrackBytes& t, size_t i) {
  return t.Bytes[i] == kMfmSyncByte && IsMarkByte(t, i) && i + 1 < t.Length &&
         !IsMarkByte(t, i + 1);
}

inline bool FmMarkAt(const TrackBytes& t, size_t i) {
  return t.Bytes[i] >= 0xF8 && t.Bytes[i] != kIndexAddressMark && IsMarkByte(t, i);
}

// An address mark found at i: in MFM the last of a run of A1 sync bytes,
// followed by an unmarked mark byte; in FM a marked byte F8-FE itself.
inline bool MarkAt(const TrackBytes& t, TrackEncoding encoding, size_t i, MarkFind* m) {
  if (encoding != TrackEncoding::Fm && MfmSyncEndsAt(t, i)) {
    *m = MarkFind{i + 1, TrackEncoding::Mfm};
    return true;
  }
  // Mixed goes through both tests; they cannot both hold at one position, since A1 is below F8.
  if (encoding != TrackEncoding::Mfm && FmMarkAt(t, i)) {
    *m = MarkFind{i, TrackEncoding::Fm};
    return true;
  }
  return false;
}

inline uint16_t CrcStart(TrackEncoding encoding) {
  return encoding == TrackEncoding::Fm ? kCrcCcittPreset : kCrcAfterSync;
}

uint32_t SizeOf(uint8_t code, const FindOptions& options) {
  return options.ControllerSizes ? ControllerSectorSize(code) : StandardSectorSize(code);
}

// Reads the data field whose mark is at mark_at into found.
void TakeData(const TrackBytes& t, size_t mark_at, TrackEncoding encoding, FoundSector* found) {
  found->DataMark = t.Bytes[mark_at];
  // Callers pass marks F8-FB, so this picks out F8 and F9.
  if (found->DataMark <= 0xF9) found->Marks |= kMarkDeleted;
  found->DataAt = mark_at + 1;
  // The mark lies inside the track, so this cannot wrap; it is 0 when the mark is the last byte.
  const size_t room = t.Length - found->DataAt;
  const size_t size = found->Size;
  // The CRC must fit as well. With size 256 and room 257, Present is the full 256, yet DataCut is
  // set and the CRC counts as wrong.
  if (room >= size + 2) {
    found->Present = size;
    const uint8_t* d = t.Bytes + found->DataAt;
    const uint16_t crc = CrcCcitt(d, size, CrcCcitt(t.Bytes + mark_at, 1, CrcStart(encoding)));
    if (crc != ((d[size] << 8) | d[size + 1])) found->Marks |= kMarkCrcError;
  } else {
    found->Present = std::min(room, size);
    found->DataCut = true;
    found->Marks |= kMarkCrcError;
  }
}

}  // namespace

uint16_t CrcAfterMfmSync() { return kCrcAfterSync; }

bool FindNextSector(const TrackBytes& t, const FindOptions& options, TrackScan* scan,
                    FoundSector* found) {
  if (scan->Done) return false;
  MarkFind m;
  for (size_t i = scan->Position; i < t.Length; ++i) {
    if (!MarkAt(t, options.Encoding, i, &m)) continue;
    const uint8_t mark = t.Bytes[m.At];
    if (mark != kIdAddressMark) {
      // A data mark: a sector of its own when no ID claimed it.
      if (!options.DataWithoutId || !IsDataAddressMark(mark) || m.At + 1 == scan->Claimed) {
        continue;
      }
      *found = FoundSector();
      found->MarkAt = m.At;
      found->Marks = kMarkNoId;
      found->Encoding = m.Encoding;
      found->Size = SizeOf(0, options);
      TakeData(t, m.At, m.Encoding, found);
      scan->Position = m.At + 1;
      return true;
    }
    *found = FoundSector();
    found->MarkAt = m.At;
    found->Encoding = m.Encoding;
    const uint8_t* id = t.Bytes + m.At;
    // Counted from the mark byte, which MarkAt guarantees is inside the track, so the subtraction
    // cannot wrap.
    if (kIdLength > t.Length - m.At) {
      found->IdCut = true;
      found->Marks = kMarkIdCrcError | kMarkNoData;
      scan->Done = true;
      return true;
    }
    found->Cylinder = id[1];
    found->Head = id[2];
    found->Number = id[3];
    found->SizeCode = id[4];
    if (CrcCcitt(id, 5, CrcStart(m.Encoding)) != ((id[5] << 8) | id[6])) {
      found->Marks |= kMarkIdCrcError;
    }
    found->Size = SizeOf(found->SizeCode, options);
    const size_t id_end = m.At + kIdLength;
    const size_t window = m.Encoding == TrackEncoding::Fm ? kFmDataWindow : kMfmDataWindow;
    // A track laid out by WriteTrack stays within the window: in MFM the last A1 comes 36 bytes
    // after the ID (22 of gap, 12 zeros, two A1), in FM the mark comes 17 bytes after it.
    const size_t window_end = std::min(t.Length, id_end + window);
    // 0 can stand for none, because a data mark found here lies at least 7 bytes into the track.
    size_t data_mark = 0;
    MarkFind d;
    // A size code that gives no data length skips the search, and the sector ends up with
    // kMarkNoData. In MFM j stands on the last A1 and the mark is at j + 1.
    for (size_t j = id_end; found->Size != 0 && j < window_end; ++j) {
      if (!MarkAt(t, m.Encoding, j, &d)) continue;
      if (t.Bytes[d.At] == kIdAddressMark) break;
      if (IsDataAddressMark(t.Bytes[d.At])) {
        data_mark = d.At;
        break;
      }
    }
    // The scan resumes just after the position where this mark was detected, not after the data
    // field, so marks inside the data are met by later calls.
    scan->Position = i + 1;
    if (data_mark == 0) {
      found->Marks |= kMarkNoData;
      return true;
    }
    scan->Claimed = data_mark + 1;
    TakeData(t, data_mark, m.Encoding, found);
    return true;
  }
  scan->Position = t.Length;
  scan->Done = true;
  return false;
}

// --- Writing -----------------------------------------------------------------

namespace {

// The gap layout of one encoding, as controllers format.
struct Gaps {
  uint8_t GapByte;
  size_t Gap4a;       // before the index mark
  size_t Sync;        // zero bytes before each mark (and its A1 bytes in MFM)
  size_t SyncMarks;   // marked bytes before the mark byte: three A1 in MFM, none in FM
  size_t Gap1;        // after the index mark
  size_t Gap2;        // between an ID and its data field
  size_t ShortGap4a;  // before the first sector when the index mark does not fit
  size_t MinGap3;
  size_t MinGap4b;
  size_t Gap3[4];  // by size code 0-3 (and larger)
};

constexpr Gaps kMfmGaps = {0x4E, 80, 12, 3, 50, 22, 16, 8, 16, {27, 54, 84, 116}};
constexpr Gaps kFmGaps = {0xFF, 40, 6, 0, 26, 11, 8, 4, 8, {27, 42, 58, 138}};

const Gaps& GapsOf(TrackEncoding encoding) {
  return encoding == TrackEncoding::Fm ? kFmGaps : kMfmGaps;
}

// The three sums below must match what WriteTrack emits. In MFM they are 146, 44 and 18 bytes; in
// FM 73, 24 and 9.
size_t LongPreamble(const Gaps& g) { return g.Gap4a + g.Sync + g.SyncMarks + 1 + g.Gap1; }
size_t IdBlock(const Gaps& g) { return g.Sync + g.SyncMarks + kIdLength + g.Gap2; }
size_t DataOverhead(const Gaps& g) { return g.Sync + g.SyncMarks + 1 + 2; }

bool WrittenWithoutId(const Sector& s, bool data_without_id) {
  // A sector without data keeps its ID even when marked kMarkNoId; otherwise nothing but a gap
  // would be written for it.
  return data_without_id && (s.Marks & kMarkNoId) != 0 && WrittenDataSize(s) != 0;
}

class Writer {
 public:
  Writer(uint8_t* bytes, uint8_t* marks) : bytes_(bytes), marks_(marks) {}
  void Fill(uint8_t v, size_t n) {
    std::memset(bytes_ + pos_, v, n);
    pos_ += n;
  }
  void Marked(uint8_t v) {
    // Sets bits and never clears them, so the bitmap must start zeroed.
    marks_[pos_ >> 3] = static_cast<uint8_t>(marks_[pos_ >> 3] | (1u << (pos_ & 7)));
    bytes_[pos_++] = v;
  }
  void Byte(uint8_t v) { bytes_[pos_++] = v; }
  void Crc(uint16_t crc) {
    Byte(static_cast<uint8_t>(crc >> 8));
    Byte(static_cast<uint8_t>(crc));
  }
  // The sync before a mark and the mark byte; returns the CRC register
  // after the mark.
  uint16_t Mark(const Gaps& g, uint8_t mark, uint8_t sync = kMfmSyncByte) {
    Fill(0, g.Sync);
    if (g.SyncMarks == 0) {
      Marked(mark);
      return CrcCcitt(&mark, 1);
    }
    for (size_t i = 0; i < g.SyncMarks; ++i) Marked(sync);
    Byte(mark);
    // The register assumes A1 sync whatever sync was passed. After the C2 bytes of the index mark
    // it has no use, and WriteTrack drops it.
    return CrcCcitt(&mark, 1, kCrcAfterSync);
  }
  uint8_t* At() { return bytes_ + pos_; }
  void Skip(size_t n) { pos_ += n; }

 private:
  uint8_t* bytes_;
  uint8_t* marks_;
  size_t pos_ = 0;
};

}  // namespace

uint32_t WrittenDataSize(const Sector& s) {
  return (s.Marks & kMarkNoData) != 0 ? 0 : StandardSectorSize(s.SizeCode);
}

TrackPlan PlanTrack(const Disk& disk, const size_t* sectors, size_t count,
                    const TrackLayoutOptions& options) {
  TrackPlan plan;
  plan.Encoding = options.Encoding == TrackEncoding::Fm ? TrackEncoding::Fm : TrackEncoding::Mfm;
  plan.DataWithoutId = options.DataWithoutId;
  const Gaps& g = GapsOf(plan.Encoding);
  const uint64_t target = options.Length;
  plan.Length = target;
  if (count == 0) return plan;
  uint64_t need = 0;
  uint8_t largest = 0;
  for (size_t k = 0; k < count; ++k) {
    const Sector& s = disk.Sectors[sectors[k]];
    const uint32_t size = WrittenDataSize(s);
    if (!WrittenWithoutId(s, options.DataWithoutId)) need += IdBlock(g);
    if (size != 0) need += DataOverhead(g) + size;
    // Codes above 3 share the last Gap3 entry, so the clamp also keeps the index within the array.
    largest = std::max(largest, std::min<uint8_t>(s.SizeCode, 3));
  }
  const auto gap3_in = [&](uint64_t preamble) -> uint64_t {
    const uint64_t used = preamble + need + g.MinGap4b;
    // Sixteen 256-byte MFM sectors need 5,088 bytes; with the preamble of 146 and gap 4b of 16
    // that leaves 1,000 of 6,250, or 62 each, so the table's 54 is used. Ten of 512 leave 348, so
    // gap 3 shrinks to 34. The comparison comes first because the unsigned difference would wrap.
    return used >= target ? 0 : std::min<uint64_t>(g.Gap3[largest], (target - used) / count);
  };
  uint64_t gap3 = gap3_in(LongPreamble(g));
  if (gap3 < g.MinGap3) {
    plan.IndexMark = false;
    gap3 = gap3_in(g.ShortGap4a);
  }
  // Eleven 512-byte MFM sectors need 6,314 bytes, too many even without the index mark: gap 3
  // becomes 8 and the track 16 + 6,314 + 88 + 16 = 6,434 bytes.
  if (gap3 < g.MinGap3) {
    gap3 = g.MinGap3;
    plan.Length = std::max<uint64_t>(target, g.ShortGap4a + need + count * gap3 + g.MinGap4b);
  }
  plan.Gap3 = static_cast<size_t>(gap3);
  return plan;
}

void WriteTrack(const Disk& disk, const size_t* sectors, size_t count, const TrackPlan& plan,
                uint8_t* bytes, uint8_t* marks, TrackWriteReport* report) {
  const Gaps& g = GapsOf(plan.Encoding);
  const auto length = static_cast<size_t>(plan.Length);
  // Filling the whole track first means gap 4b needs no write of its own: it is what the sectors
  // leave over.
  std::memset(bytes, g.GapByte, length);
  std::memset(marks, 0, MarkBitmapLength(length));
  if (count == 0) return;
  TrackWriteReport scratch;
  // Counts are added to the caller's report, not reset, so one report can gather several tracks.
  TrackWriteReport& rep = report != nullptr ? *report : scratch;
  Writer w(bytes, marks);
  if (plan.IndexMark) {
    w.Fill(g.GapByte, g.Gap4a);
    w.Mark(g, kIndexAddressMark, kMfmIndexSync);
    w.Fill(g.GapByte, g.Gap1);
  } else {
    w.Fill(g.GapByte, g.ShortGap4a);
  }
  for (size_t k = 0; k < count; ++k) {
    const Sector& s = disk.Sectors[sectors[k]];
    const uint32_t size = WrittenDataSize(s);
    if (!WrittenWithoutId(s, plan.DataWithoutId)) {
      const uint16_t start = w.Mark(g, kIdAddressMark);
      const uint8_t id[4] = {s.Cylinder, s.Head, s.Number, s.SizeCode};
      for (uint8_t b : id) w.Byte(b);
      uint16_t crc = CrcCcitt(id, 4, start);
      // A wrong CRC that cannot come out right by chance.
      if ((s.Marks & kMarkIdCrcError) != 0) crc ^= 0xFFFF;
      w.Crc(crc);
      w.Fill(g.GapByte, g.Gap2);
    }
    if ((s.Marks & kMarkNoData) == 0) {
      // No kMarkNoData and still no size: the size code is above 7.
      if (size == 0) {
        ++rep.IdOnlySectors;
      } else {
        const uint8_t mark = (s.Marks & kMarkDeleted) != 0 ? kDeletedDataMark : kDataAddressMark;
        const uint16_t start = w.Mark(g, mark);
        uint8_t* data = w.At();
        // Zeros go in first, so short or null data is padded: 200 bytes under size code 1 get 56
        // zeros.
        std::memset(data, 0, size);
        if (s.Data != nullptr) std::memcpy(data, s.Data, std::min(size, s.Size));
        if (s.Size != size) ++rep.ResizedSectors;
        w.Skip(size);
        // Taken over the bytes in the track, so it covers the padding or the cut.
        uint16_t crc = CrcCcitt(data, size, start);
        if ((s.Marks & kMarkCrcError) != 0) crc ^= 0xFFFF;
        w.Crc(crc);
      }
    }
    w.Fill(g.GapByte, plan.Gap3);
  }
}

}  // namespace varnok
