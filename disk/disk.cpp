/*
 * Builds the sector picture by appending: a track opens at the end of the sector list, sectors
 * join the last track, and weak ranges and copies attach to the last sector. Calls therefore have
 * to run track, sector, then its records. That order keeps the records' sector indexes ascending,
 * which the lookups by sector rely on for their binary search. CheckDisk tests the same rules on
 * the finished lists, while the find functions scan the tracks in order.
 */
#include "disk/disk.h"

#include <algorithm>

namespace varnok {
namespace {

// The records of one sector in a vector kept in sector order.
template <typename T>
RecordRun<T> RunOf(const std::vector<T>& records, size_t index) {
  // Finds the first record not below index, which is right only while records ascend by Sector.
  const auto first = std::lower_bound(records.begin(), records.end(), index,
                                      [](const T& r, size_t i) { return r.Sector < i; });
  auto last = first;
  while (last != records.end() && last->Sector == index) ++last;
  // With no match both iterators are equal and Count is 0. The pointer comes from data() because
  // first may be end(), which must not be dereferenced. Adding records later can invalidate the
  // run.
  return RecordRun<T>{records.data() + (first - records.begin()),
                      static_cast<size_t>(last - first)};
}

}  // namespace

Track& AddTrack(Disk& disk, uint16_t cylinder, uint16_t head) {
  // The returned reference lasts only until another track is added, since the vector may then
  // reallocate.
  disk.Tracks.push_back(Track{cylinder, head, disk.Sectors.size(), 0});
  return disk.Tracks.back();
}

bool AddSector(Disk& disk, const Sector& sector) {
  if (disk.Tracks.empty()) return false;
  disk.Sectors.push_back(sector);
  ++disk.Tracks.back().Count;
  return true;
}

bool AddWeakRange(Disk& disk, uint32_t offset, uint32_t length) {
  if (disk.Sectors.empty() || length == 0) return false;
  Sector& s = disk.Sectors.back();
  // Subtracting after the offset test avoids the wrap that offset + length could have in 32 bits.
  // With Size 256 and offset 200, length 56 passes and 57 fails.
  if (offset > s.Size || length > s.Size - offset) return false;
  s.Marks |= kMarkWeak;
  disk.Weak.push_back(WeakRange{disk.Sectors.size() - 1, offset, length});
  return true;
}

bool AddDataCopy(Disk& disk, const uint8_t* data) {
  if (disk.Sectors.empty() || data == nullptr || disk.Sectors.back().Data == nullptr) return false;
  disk.Copies.push_back(DataCopy{disk.Sectors.size() - 1, data});
  return true;
}

RecordRun<WeakRange> WeakRangesOf(const Disk& disk, size_t index) { return RunOf(disk.Weak, index); }

RecordRun<DataCopy> CopiesOf(const Disk& disk, size_t index) { return RunOf(disk.Copies, index); }

DiskCheck CheckDisk(const Disk& disk) {
  size_t next = 0;
  for (const Track& t : disk.Tracks) {
    if (t.First != next) return DiskCheck::TrackOutOfOrder;
    // First equals next here, which earlier passes kept within the sector count, so the
    // subtraction cannot go below zero.
    if (t.Count > disk.Sectors.size() - t.First) return DiskCheck::SectorsUncovered;
    next = t.First + t.Count;
  }
  if (next != disk.Sectors.size()) return DiskCheck::SectorsUncovered;
  size_t last = 0;
  for (const WeakRange& w : disk.Weak) {
    // Equal indexes pass, as one sector may have several ranges.
    if (w.Sector < last || w.Sector >= disk.Sectors.size()) return DiskCheck::OutOfOrder;
    last = w.Sector;
    const Sector& s = disk.Sectors[w.Sector];
    if ((s.Marks & kMarkWeak) == 0 || w.Length == 0 || w.Offset > s.Size ||
        w.Length > s.Size - w.Offset) {
      return DiskCheck::OutOfData;
    }
  }
  last = 0;
  for (const DataCopy& c : disk.Copies) {
    if (c.Sector < last || c.Sector >= disk.Sectors.size()) return DiskCheck::OutOfOrder;
    last = c.Sector;
    if (c.Data == nullptr) return DiskCheck::OutOfData;
  }
  return DiskCheck::Ok;
}

const char* DiskCheckText(DiskCheck check) {
  switch (check) {
    case DiskCheck::Ok:
      return "ok";
    case DiskCheck::TrackOutOfOrder:
      return "a track's sectors do not follow the previous track's";
    case DiskCheck::SectorsUncovered:
      return "the tracks do not cover the sectors exactly";
    case DiskCheck::OutOfOrder:
      return "weak ranges or data copies out of sector order";
    case DiskCheck::OutOfData:
      return "a weak range outside its sector's data, or a copy without data";
  }
  return "unknown";
}

uint8_t* OwnBlock(Disk& disk, size_t size) {
  // The trailing parentheses zero the block. Size 0 still gets one byte, and blocks stay in place
  // when Storage grows.
  disk.Storage.emplace_back(new uint8_t[size == 0 ? 1 : size]());
  return disk.Storage.back().get();
}

const Track* FindTrack(const Disk& disk, uint16_t cylinder, uint16_t head) {
  for (const Track& t : disk.Tracks) {
    if (t.Cylinder == cylinder && t.Head == head) return &t;
  }
  return nullptr;
}

const Sector* FindSector(const Disk& disk, uint16_t cylinder, uint16_t head, uint8_t number) {
  const Sector* bad_id = nullptr;
  for (const Track& t : disk.Tracks) {
    if (t.Cylinder != cylinder || t.Head != head) continue;
    for (size_t i = t.First; i < t.First + t.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      if (s.Number != number) continue;
      if ((s.Marks & kMarkIdCrcError) == 0) return &s;
      // Kept as a fallback while the scan goes on, through later tracks at the same place too.
      if (bad_id == nullptr) bad_id = &s;
    }
  }
  return bad_id;
}

}  // namespace varnok
