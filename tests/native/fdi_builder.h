// Test helpers: FDI images built from a plain description, and an independent
// walker and builder for "DISK" chunk bodies. Deliberately written without the
// project's own format code, so that tests compare two separate readings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varnok::test {

using Bytes = std::vector<uint8_t>;

struct FdiSectorSpec {
  uint8_t Cylinder = 0;
  uint8_t Head = 0;
  uint8_t Sector = 1;
  uint8_t SizeCode = 1;
  uint8_t Flags = 0;
  // Unset: right after the furthest data written so far in the same track.
  std::optional<uint16_t> SectorOffset;
  // Written at the sector's data position; may be empty (nothing written) or
  // differ in length from what the size code says.
  Bytes Data;
};

struct FdiTrackSpec {
  // Unset: right after the furthest data of the previous track.
  std::optional<uint32_t> TrackOffset;
  uint16_t Reserved = 0;
  // Unset: Sectors.size(). Set it to declare more headers than are written.
  std::optional<uint8_t> SectorCount;
  std::vector<FdiSectorSpec> Sectors;
};

struct FdiImageSpec {
  uint8_t Signature[3] = {'F', 'D', 'I'};
  uint8_t WriteProtect = 0;
  uint16_t Cylinders = 0;
  uint16_t Heads = 0;
  // Written with a zero byte after the last header; unset TextOffset points at it.
  std::string Text;
  std::optional<uint16_t> TextOffset;
  // Unset: right after the text.
  std::optional<uint16_t> DataOffset;
  Bytes Extra;  // extra header bytes after offset 14
  // Unset: Extra.size().
  std::optional<uint16_t> ExtraLength;
  // Tracks in file order; their count need not match Cylinders x Heads.
  std::vector<FdiTrackSpec> Tracks;
};

// Where BuildFdi put each part, for patching the image afterwards.
struct FdiLayout {
  size_t DataOffset = 0;
  std::vector<size_t> TrackHeaders;                // per track
  std::vector<std::vector<size_t>> SectorHeaders;  // per track, per sector
  std::vector<std::vector<uint64_t>> SectorData;   // file offset of each sector's data
};

inline void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Bytes of data for size codes 0-4 (4 is 4096), 0 for any other code.
inline size_t SizeForCode(uint8_t code) {
  static const size_t sizes[5] = {128, 256, 512, 1024, 4096};
  return code < 5 ? sizes[code] : 0;
}

// Deterministic, position-dependent sector contents.
inline Bytes PatternData(size_t size, uint32_t seed) {
  Bytes b(size);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

// Lays the image out: header, extra bytes, track and sector headers, text,
// then data. Data is written before the headers, so headers win where an
// explicit offset makes them overlap. Throws on data positions past 64 MiB.
inline Bytes BuildFdi(const FdiImageSpec& desc, FdiLayout* layout = nullptr) {
  FdiLayout lay;
  size_t headers_end = 14 + desc.Extra.size();
  for (const FdiTrackSpec& t : desc.Tracks) headers_end += 7 + 7 * t.Sectors.size();
  const size_t text_at = headers_end;
  const size_t text_end = desc.Text.empty() ? text_at : text_at + desc.Text.size() + 1;
  const uint16_t data_offset = desc.DataOffset ? *desc.DataOffset : static_cast<uint16_t>(text_end);
  if (!desc.DataOffset && text_end > 0xFFFF) throw std::invalid_argument("headers too large");
  lay.DataOffset = data_offset;

  Bytes image(text_end > data_offset ? text_end : data_offset, 0);
  auto write_at = [&image](uint64_t at, const Bytes& data) {
    if (data.empty()) return;
    if (at + data.size() > (64u << 20)) throw std::invalid_argument("data position too large");
    if (image.size() < at + data.size()) image.resize(static_cast<size_t>(at + data.size()), 0);
    std::copy(data.begin(), data.end(), image.begin() + static_cast<ptrdiff_t>(at));
  };

  // Offsets first (auto ones follow the data written so far), data with them.
  std::vector<uint32_t> track_offsets;
  std::vector<std::vector<uint16_t>> sector_offsets;
  uint32_t next_track = 0;
  for (const FdiTrackSpec& t : desc.Tracks) {
    const uint32_t track_offset = t.TrackOffset ? *t.TrackOffset : next_track;
    track_offsets.push_back(track_offset);
    sector_offsets.emplace_back();
    lay.SectorData.emplace_back();
    uint32_t track_end = 0;
    for (const FdiSectorSpec& s : t.Sectors) {
      if (!s.SectorOffset && track_end > 0xFFFF) throw std::invalid_argument("track too large");
      const uint16_t sector_offset =
          s.SectorOffset ? *s.SectorOffset : static_cast<uint16_t>(track_end);
      sector_offsets.back().push_back(sector_offset);
      const uint64_t at = uint64_t{data_offset} + track_offset + sector_offset;
      lay.SectorData.back().push_back(at);
      write_at(at, s.Data);
      if (!s.Data.empty() && sector_offset + s.Data.size() > track_end) {
        track_end = sector_offset + static_cast<uint32_t>(s.Data.size());
      }
    }
    next_track = track_offset + track_end;
  }

  if (image.size() < text_end) image.resize(text_end, 0);
  image[0] = desc.Signature[0];
  image[1] = desc.Signature[1];
  image[2] = desc.Signature[2];
  image[3] = desc.WriteProtect;
  PutU16(image, 4, desc.Cylinders);
  PutU16(image, 6, desc.Heads);
  PutU16(
      image, 8,
      desc.TextOffset ? *desc.TextOffset : static_cast<uint16_t>(desc.Text.empty() ? 0 : text_at));
  PutU16(image, 10, data_offset);
  PutU16(image, 12,
         desc.ExtraLength ? *desc.ExtraLength : static_cast<uint16_t>(desc.Extra.size()));
  std::copy(desc.Extra.begin(), desc.Extra.end(), image.begin() + 14);

  size_t at = 14 + desc.Extra.size();
  for (size_t ti = 0; ti < desc.Tracks.size(); ++ti) {
    const FdiTrackSpec& t = desc.Tracks[ti];
    lay.TrackHeaders.push_back(at);
    PutU32(image, at, track_offsets[ti]);
    PutU16(image, at + 4, t.Reserved);
    image[at + 6] = t.SectorCount ? *t.SectorCount : static_cast<uint8_t>(t.Sectors.size());
    at += 7;
    lay.SectorHeaders.emplace_back();
    for (size_t si = 0; si < t.Sectors.size(); ++si) {
      const FdiSectorSpec& s = t.Sectors[si];
      lay.SectorHeaders.back().push_back(at);
      image[at] = s.Cylinder;
      image[at + 1] = s.Head;
      image[at + 2] = s.Sector;
      image[at + 3] = s.SizeCode;
      image[at + 4] = s.Flags;
      PutU16(image, at + 5, sector_offsets[ti][si]);
      at += 7;
    }
  }
  std::copy(desc.Text.begin(), desc.Text.end(), image.begin() + static_cast<ptrdiff_t>(text_at));
  if (layout != nullptr) *layout = std::move(lay);
  return image;
}

// A regular disk: tracks in the order cylinder 0 head 0, cylinder 0 head 1, ...;
// sectors first_sector, first_sector + 1, ... with PatternData contents that
// differ for every cylinder, head and sector; Flags set to 1 << size_code.
inline FdiImageSpec RegularDisk(uint16_t cylinders, uint16_t heads, unsigned sectors,
                                uint8_t size_code, uint8_t first_sector = 1) {
  FdiImageSpec desc;
  desc.Cylinders = cylinders;
  desc.Heads = heads;
  const size_t size = SizeForCode(size_code);
  for (unsigned c = 0; c < cylinders; ++c) {
    for (unsigned h = 0; h < heads; ++h) {
      FdiTrackSpec track;
      for (unsigned s = 0; s < sectors; ++s) {
        FdiSectorSpec sector;
        sector.Cylinder = static_cast<uint8_t>(c);
        sector.Head = static_cast<uint8_t>(h);
        sector.Sector = static_cast<uint8_t>(first_sector + s);
        sector.SizeCode = size_code;
        sector.Flags = static_cast<uint8_t>(size_code < 8 ? 1u << size_code : 0);
        sector.Data = PatternData(size, (c << 16) | (h << 8) | sector.Sector);
        track.Sectors.push_back(std::move(sector));
      }
      desc.Tracks.push_back(std::move(track));
    }
  }
  return desc;
}

// One sector record of a "DISK" body, as bytes say it.
struct BodyRecord {
  uint8_t PhysCylinder = 0;
  uint8_t PhysHead = 0;
  uint8_t IdCylinder = 0;
  uint8_t IdHead = 0;
  uint8_t IdSector = 0;
  uint8_t IdSizeCode = 0;
  uint16_t Checksum = 0;
  uint16_t DataLength = 0;
  Bytes Data;
};

struct WalkedBody {
  bool HasHeader = false;  // all four DiskHeader bytes present
  uint8_t Header[4] = {};
  std::vector<BodyRecord> Records;  // complete records only
  bool EndMarker = false;           // stopped at a 255 where a record would start
  bool Truncated = false;           // the body ended inside a record
  size_t Used = 0;                  // bytes walked, end marker included
};

// Walks a body of size bytes: header, records, up to the end marker or the end.
inline WalkedBody WalkDiskBody(const uint8_t* body, size_t size) {
  WalkedBody w;
  if (size < 4) {
    w.Truncated = size != 0;
    w.Used = size;
    return w;
  }
  w.HasHeader = true;
  std::copy(body, body + 4, w.Header);
  size_t pos = 4;
  while (pos < size) {
    if (body[pos] == 255) {
      w.EndMarker = true;
      ++pos;
      break;
    }
    if (size - pos < 10) {
      w.Truncated = true;
      pos = size;
      break;
    }
    const uint8_t* p = body + pos;
    BodyRecord r;
    r.PhysCylinder = p[0];
    r.PhysHead = p[1];
    r.IdCylinder = p[2];
    r.IdHead = p[3];
    r.IdSector = p[4];
    r.IdSizeCode = p[5];
    r.Checksum = GetU16(p + 6);
    r.DataLength = GetU16(p + 8);
    if (size - pos - 10 < r.DataLength) {
      w.Truncated = true;
      pos = size;
      break;
    }
    r.Data.assign(p + 10, p + 10 + r.DataLength);
    w.Records.push_back(std::move(r));
    pos += 10 + size_t{r.DataLength};
  }
  w.Used = pos;
  return w;
}

// Walks the body of the "DISK" chunk that must open buffer; throws when the
// buffer does not start with a "DISK" header whose length fits in it.
inline WalkedBody WalkDiskChunk(const Bytes& buffer) {
  if (buffer.size() < 8 || std::string(buffer.begin(), buffer.begin() + 4) != "DISK") {
    throw std::invalid_argument("no DISK chunk header");
  }
  const uint32_t length = GetU32(buffer.data() + 4);
  if (length > buffer.size() - 8) throw std::invalid_argument("DISK length past the buffer");
  return WalkDiskBody(buffer.data() + 8, length);
}

// Plain 16-bit sum of the bytes.
inline uint16_t PlainChecksum(const Bytes& data) {
  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  return static_cast<uint16_t>(sum);
}

// A record as the reader would write it for an FDI sector with this data on
// the track (track_cylinder, track_head).
inline BodyRecord RecordOnTrack(uint8_t track_cylinder, uint8_t track_head, uint8_t cylinder,
                                uint8_t head, uint8_t sector, uint8_t size_code, Bytes data) {
  BodyRecord r;
  r.PhysCylinder = track_cylinder;
  r.PhysHead = track_head;
  r.IdCylinder = cylinder;
  r.IdHead = head;
  r.IdSector = sector;
  r.IdSizeCode = size_code;
  r.Checksum = PlainChecksum(data);
  r.DataLength = static_cast<uint16_t>(data.size());
  r.Data = std::move(data);
  return r;
}

// The same for a sector whose ID names the track that holds it.
inline BodyRecord RecordFor(uint8_t cylinder, uint8_t head, uint8_t sector, uint8_t size_code,
                            Bytes data) {
  return RecordOnTrack(cylinder, head, cylinder, head, sector, size_code, std::move(data));
}

// A body from records, with the DiskHeader bytes given and an optional end
// marker. DataLength is written as stored in each record, Data as it stands.
inline Bytes BuildDiskBody(const std::vector<BodyRecord>& records,
                           const uint8_t (&header)[4] = {0x41, 0, 0, 0}, bool end_marker = true) {
  Bytes b(header, header + 4);
  for (const BodyRecord& r : records) {
    const size_t at = b.size();
    b.resize(at + 10);
    b[at] = r.PhysCylinder;
    b[at + 1] = r.PhysHead;
    b[at + 2] = r.IdCylinder;
    b[at + 3] = r.IdHead;
    b[at + 4] = r.IdSector;
    b[at + 5] = r.IdSizeCode;
    PutU16(b, at + 6, r.Checksum);
    PutU16(b, at + 8, r.DataLength);
    b.insert(b.end(), r.Data.begin(), r.Data.end());
  }
  if (end_marker) b.push_back(255);
  return b;
}

// A chunk: 4-byte tag, 32-bit length of body, body.
inline Bytes Chunk(const char (&tag)[5], const Bytes& body) {
  Bytes b(tag, tag + 4);
  b.resize(8);
  PutU32(b, 4, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

}  // namespace varnok::test
