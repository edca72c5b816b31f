// Shared by the TD0, UDI and HFE targets: checks on any disk a reader gives,
// and that a disk written as UDI or HFE reads back to the same sectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "disk/disk.h"
#include "formats/hfe.h"
#include "formats/udi.h"
#include "fuzz/fuzz_support.h"

namespace varnok::fuzz {

// The tracks cover the sectors in order, each exactly once, and every data
// block can be read to its end (the sanitizer sees any overrun).
inline unsigned CheckDiskShape(const Disk& disk) {
  size_t next = 0;
  unsigned sum = 0;
  for (const Track& t : disk.Tracks) {
    FUZZ_CHECK(t.First == next);
    next += t.Count;
  }
  FUZZ_CHECK(next == disk.Sectors.size());
  for (const Sector& s : disk.Sectors) {
    if (s.Data == nullptr) continue;
    for (uint32_t i = 0; i < s.Size; ++i) sum += s.Data[i];
  }
  return sum;
}

// The sectors at one place in the disk's order.
inline std::vector<const Sector*> SectorsAt(const Disk& disk, uint16_t c, uint16_t h) {
  std::vector<const Sector*> list;
  for (const Track& t : disk.Tracks) {
    if (t.Cylinder != c || t.Head != h) continue;
    for (size_t i = t.First; i < t.First + t.Count; ++i) list.push_back(&disk.Sectors[i]);
  }
  return list;
}

// The sectors marked with a bad ID CRC.
inline size_t BadIdSectors(const Disk& disk) {
  size_t n = 0;
  for (const Sector& s : disk.Sectors) n += (s.Marks & kMarkIdCrcError) != 0 ? 1 : 0;
  return n;
}

// Each place of back holds the sectors of disk's with the same IDs and
// marks, and data of 128 << N bytes that begins with the sector's own
// (zeros where it has none or fewer). A sector whose size code gives no
// size comes back without data, and a sector without data keeps no other
// mark than a bad ID CRC.
inline void CheckWrittenSectors(const Disk& disk, const Disk& back) {
  for (const Track& t : disk.Tracks) {
    const std::vector<const Sector*> want = SectorsAt(disk, t.Cylinder, t.Head);
    const std::vector<const Sector*> got = SectorsAt(back, t.Cylinder, t.Head);
    FUZZ_CHECK(want.size() == got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const Sector& w = *want[i];
      const Sector& g = *got[i];
      FUZZ_CHECK(g.Cylinder == w.Cylinder && g.Head == w.Head && g.Number == w.Number &&
                 g.SizeCode == w.SizeCode);
      const uint32_t size = StandardSectorSize(w.SizeCode);
      // Deleted and CRC-error marks belong to a data field: a sector
      // written without one comes back with none.
      const bool id_only = size == 0 || (w.Marks & kMarkNoData) != 0;
      // A sector found without an ID is written with one, and weak data
      // as it was read once.
      const auto held = static_cast<uint8_t>(w.Marks & ~(kMarkNoId | kMarkWeak));
      const uint8_t marks =
          id_only ? static_cast<uint8_t>(kMarkNoData | (w.Marks & kMarkIdCrcError)) : held;
      FUZZ_CHECK(g.Marks == marks);
      if ((marks & kMarkNoData) != 0) continue;
      FUZZ_CHECK(g.Size == size && g.Data != nullptr);
      for (uint32_t b = 0; b < size; ++b) {
        const uint8_t expected = w.Data != nullptr && b < w.Size ? w.Data[b] : 0;
        FUZZ_CHECK(g.Data[b] == expected);
      }
    }
  }
}

// Writes the disk as UDI and reads it back to the same sectors
// (CheckWrittenSectors). Returns the image, empty when the disk is one UDI
// cannot hold.
inline std::vector<uint8_t> CheckUdiRoundTrip(const Disk& disk) {
  MemoryStream out;
  const UdiWriteStatus status = WriteUdi(disk, out);
  if (status != UdiWriteStatus::Ok) {
    FUZZ_CHECK(out.Size() == 0);
    return {};
  }
  const std::vector<uint8_t> image(out.Data(), out.Data() + out.Size());
  Disk back;
  UdiReadReport report;
  FUZZ_CHECK(ReadUdi(image.data(), image.size(), &back, &report) == UdiReadStatus::Ok);
  FUZZ_CHECK(report.Crc == UdiCrcState::Good);
  // An ID marked with a bad CRC is written with a wrong one, which the
  // read names.
  FUZZ_CHECK(report.Warnings == (BadIdSectors(disk) != 0 ? uint32_t{kUdiBadId} : 0u));
  CheckWrittenSectors(disk, back);
  return image;
}

// The same through HFE: the image, empty when HFE cannot hold the disk.
inline std::vector<uint8_t> CheckHfeRoundTrip(const Disk& disk) {
  MemoryStream out;
  const HfeWriteStatus status = WriteHfe(disk, out);
  if (status != HfeWriteStatus::Ok) {
    FUZZ_CHECK(out.Size() == 0);
    return {};
  }
  const std::vector<uint8_t> image(out.Data(), out.Data() + out.Size());
  Disk back;
  HfeReadReport report;
  FUZZ_CHECK(ReadHfe(image.data(), image.size(), HfeReadOptions(), &back, &report) ==
             HfeReadStatus::Ok);
  size_t bad_ids = 0;
  for (const HfeTrackReport& t : report.Tracks) {
    FUZZ_CHECK(t.CutData == 0);
    bad_ids += t.BadIds;
  }
  FUZZ_CHECK(bad_ids == BadIdSectors(disk));
  CheckWrittenSectors(disk, back);
  return image;
}

}  // namespace varnok::fuzz
