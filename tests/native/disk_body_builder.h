// Test helpers: "DISK" chunk buffers from plain record lists, and
// deterministic random disks (as FDI image descriptions and as bodies) for
// property tests and fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fdi_builder.h"

namespace varnok::test {

// A record whose ID agrees with its track, with a size code that fits the
// data (0xFF when no code fits) and a correct checksum.
inline BodyRecord SectorRecordOf(uint8_t cylinder, uint8_t head, uint8_t sector, Bytes data) {
  uint8_t code = 0xFF;
  for (uint8_t c = 0; c < 5; ++c) {
    if (SizeForCode(c) == data.size()) code = c;
  }
  return RecordFor(cylinder, head, sector, code, std::move(data));
}

// A whole chunk buffer holding one "DISK" chunk with the body.
inline Bytes DiskChunkBuffer(const std::vector<BodyRecord>& records,
                             const uint8_t (&header)[4] = {0x41, 0, 0, 0}, bool end_marker = true) {
  return Chunk("DISK", BuildDiskBody(records, header, end_marker));
}

// splitmix64: the same sequence on every platform.
struct TestRandom {
  explicit TestRandom(uint64_t seed) : State(seed) {}
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough in [0, n) for n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
  bool OneIn(uint32_t n) { return Below(n) == 0; }
  Bytes Data(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; i += 8) {
      uint64_t v = Next();
      for (size_t j = i; j < size && j < i + 8; ++j, v >>= 8) b[j] = static_cast<uint8_t>(v);
    }
    return b;
  }
  uint64_t State;
};

// Distinct sector numbers in random order, count of them.
inline std::vector<uint8_t> RandomSectorNumbers(TestRandom& rng, unsigned count) {
  std::vector<uint8_t> all(256);
  for (unsigned i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  for (unsigned i = 0; i < count; ++i) std::swap(all[i], all[i + rng.Below(256 - i)]);
  all.resize(count);
  return all;
}

// A regular FDI image: 1-90 cylinders, 1 or 2 heads, each track with distinct
// sector numbers in random order, random size codes 0-4 and data, and random
// fields that a load ignores (flags, extra header, text). Every track's data
// stays within what FDI can describe.
inline FdiImageSpec RandomRegularImage(TestRandom& rng) {
  FdiImageSpec desc;
  desc.Cylinders = static_cast<uint16_t>(rng.Between(1, 90));
  desc.Heads = static_cast<uint16_t>(rng.Between(1, 2));
  desc.WriteProtect = static_cast<uint8_t>(rng.OneIn(4) ? rng.Between(1, 255) : 0);
  if (rng.OneIn(4)) desc.Extra = rng.Data(rng.Between(1, 40));
  if (rng.OneIn(4)) desc.Text = "disk " + std::to_string(rng.Below(1000));
  const unsigned max_sectors = rng.Between(0, 20);
  for (unsigned c = 0; c < desc.Cylinders; ++c) {
    for (unsigned h = 0; h < desc.Heads; ++h) {
      FdiTrackSpec track;
      size_t track_bytes = 0;
      for (uint8_t r : RandomSectorNumbers(rng, rng.Between(0, max_sectors))) {
        FdiSectorSpec s;
        s.Cylinder = static_cast<uint8_t>(c);
        s.Head = static_cast<uint8_t>(h);
        s.Sector = r;
        s.SizeCode = static_cast<uint8_t>(rng.OneIn(3) ? 1 : rng.Below(5));
        s.Flags = static_cast<uint8_t>(rng.Next());
        if (track_bytes + SizeForCode(s.SizeCode) > 60000) break;
        track_bytes += SizeForCode(s.SizeCode);
        s.Data = rng.Data(SizeForCode(s.SizeCode));
        track.Sectors.push_back(std::move(s));
      }
      desc.Tracks.push_back(std::move(track));
    }
  }
  return desc;
}

// A body such as a host might build: records out of order, duplicates, any
// data length up to 5000, ID fields that disagree with the track (the ID head
// never above the physical one), DiskHeader bytes at random,
// sometimes no end marker or a cut. Cylinders stay below 90 and each track's
// data below 60,000 bytes.
inline Bytes RandomBody(TestRandom& rng) {
  const unsigned cylinders = rng.Between(1, 90);
  const unsigned heads = rng.Between(1, 2);
  const unsigned count = rng.Between(0, 400);
  std::vector<BodyRecord> records;
  std::vector<size_t> track_bytes(cylinders * heads, 0);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned c = rng.Below(cylinders);
    const unsigned h = rng.Below(heads);
    const size_t length =
        rng.OneIn(2) ? SizeForCode(static_cast<uint8_t>(rng.Below(5))) : rng.Between(0, 5000);
    if (track_bytes[c * heads + h] + 4096 > 60000) continue;
    track_bytes[c * heads + h] += 4096;
    BodyRecord r =
        SectorRecordOf(static_cast<uint8_t>(c), static_cast<uint8_t>(h),
                       static_cast<uint8_t>(rng.Below(rng.OneIn(2) ? 20 : 256)), rng.Data(length));
    if (rng.OneIn(5)) r.IdCylinder = static_cast<uint8_t>(rng.Next());
    if (rng.OneIn(5)) r.IdHead = static_cast<uint8_t>(rng.Below(h + 1));
    if (rng.OneIn(5)) r.IdSizeCode = static_cast<uint8_t>(rng.Next());
    if (rng.OneIn(5)) r.Checksum = static_cast<uint16_t>(rng.Next());
    records.push_back(std::move(r));
  }
  uint8_t header[4];
  for (uint8_t& b : header) b = static_cast<uint8_t>(rng.Next());
  Bytes body = BuildDiskBody(records, header, !rng.OneIn(4));
  if (rng.OneIn(4)) body.resize(rng.Below(static_cast<uint32_t>(body.size()) + 1));
  return body;
}

}  // namespace varnok::test
