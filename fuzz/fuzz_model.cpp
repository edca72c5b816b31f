#include "fuzz/fuzz_model.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "bytes/endian.h"

namespace varnok::fuzz {
namespace {

uint32_t SizeOfCode(uint8_t code) {
  static const uint32_t sizes[5] = {128, 256, 512, 1024, 4096};
  return code < 5 ? sizes[code] : 0;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The sector's bytes as a file or record holds them: data, then zeros.
void PutData(std::vector<uint8_t>& b, const ModelSector& s) {
  b.insert(b.end(), s.Data, s.Data + s.Available);
  b.insert(b.end(), s.Length - s.Available, 0);
}

uint16_t Checksum(const ModelSector& s) { return PlainChecksum(s.Data, s.Available); }

}  // namespace

ModelLoad ModelReadFdi(const uint8_t* image, size_t size) {
  ModelLoad m;
  if (size < 4 || std::memcmp(image, "FDI", 3) != 0) return m;
  m.WriteProtected = image[3] != 0;
  if (size < 14) {
    m.Status = FdiReadStatus::TruncatedHeader;
    return m;
  }
  const uint64_t cylinders = LoadU16(image + 4);
  const uint64_t heads = LoadU16(image + 6);
  // A record holds its track's cylinder (255 ends the body) and head in a byte.
  if (cylinders > 255 || heads > 256) {
    m.Status = FdiReadStatus::TooManyTracks;
    return m;
  }
  m.Heads = static_cast<uint32_t>(heads);
  const uint64_t data_offset = LoadU16(image + 10);
  uint64_t pos = 14 + uint64_t{LoadU16(image + 12)};
  for (uint64_t track = 0; track < cylinders * heads; ++track) {
    if (pos > size || size - pos < 7) {
      m.Status = FdiReadStatus::TruncatedTrackHeader;
      return m;
    }
    const uint8_t* t = image + pos;
    pos += 7;
    if (LoadU16(t + 4) != 0) {
      m.Status = FdiReadStatus::ReservedNotZero;
      return m;
    }
    const uint64_t base = data_offset + LoadU32(t);
    for (unsigned i = 0; i < t[6]; ++i) {
      if (pos > size || size - pos < 7) {
        m.Status = FdiReadStatus::TruncatedSectorHeader;
        return m;
      }
      const uint8_t* h = image + pos;
      pos += 7;
      const uint32_t length = SizeOfCode(h[3]);
      if (length == 0) continue;
      const uint64_t start = base + LoadU16(h + 5);
      if (start > size || size - start < length) {
        m.Status = FdiReadStatus::DataOutOfBounds;
        m.FailedSector = h;
        m.FailedTrack = static_cast<uint32_t>(track);
        return m;
      }
      ModelSector s;
      s.TrackCylinder = static_cast<uint8_t>(track / heads);
      s.TrackHead = static_cast<uint8_t>(track % heads);
      s.Cylinder = h[0];
      s.Head = h[1];
      s.Sector = h[2];
      s.SizeCode = h[3];
      s.Data = image + start;
      s.Length = s.Available = length;
      m.Sectors.push_back(s);
    }
  }
  m.Status = FdiReadStatus::Ok;
  return m;
}

std::vector<uint8_t> ExpectedConversion(const ModelLoad& load) {
  std::vector<uint8_t> b;
  for (const ModelSector& s : load.Sectors) {
    const uint8_t fixed[6] = {s.TrackCylinder, s.TrackHead, s.Cylinder, s.Head, s.Sector, s.SizeCode};
    b.insert(b.end(), fixed, fixed + 6);
    Put16(b, Checksum(s));
    Put16(b, static_cast<uint32_t>(s.Length));
    PutData(b, s);
  }
  if (load.Status == FdiReadStatus::Ok) {
    b.push_back(255);
  } else if (load.FailedSector != nullptr) {
    const uint8_t* h = load.FailedSector;
    const uint8_t start[6] = {static_cast<uint8_t>(load.FailedTrack / load.Heads),
                              static_cast<uint8_t>(load.FailedTrack % load.Heads),
                              h[0], h[1], h[2], h[3]};
    b.insert(b.end(), start, start + 6);
  }
  return b;
}

std::vector<uint8_t> ExpectedLoadBuffer(const ModelLoad& load) {
  const uint8_t protect = load.WriteProtected ? 1 : 0;
  std::vector<uint8_t> b = {'D', 'I', 'S', 'K', 0, 0, 0, 0, 0x41, 0, protect, 0};
  const std::vector<uint8_t> records = ExpectedConversion(load);
  b.insert(b.end(), records.begin(), records.end());
  StoreU32(b.data() + 4, static_cast<uint32_t>(b.size() - 8));
  return b;
}

ModelSave ModelWriteFdi(const uint8_t* body, size_t size) {
  // Keyed by track (cylinder, head), sector number and body position, which
  // is the order of the file: every record is written, on its own track.
  std::map<std::tuple<unsigned, unsigned, unsigned, uint64_t>, ModelSector> index;
  const bool write_protected = size > 1 && (body[1] & 1) != 0;
  unsigned last_cylinder = 39;
  unsigned highest_head = 0;
  uint64_t pos = 4;
  while (pos < size) {
    const uint8_t* r = body + pos;
    if (r[0] == 255) break;
    if (size - pos < 10) break;  // fixed bytes cut short: the record counts for nothing
    const uint16_t data_length = LoadU16(r + 8);
    highest_head = std::max<unsigned>({highest_head, r[1], r[3]});
    if (r[0] > 39) last_cylinder = std::max<unsigned>({last_cylinder, r[0], 79});
    ModelSector s;
    s.TrackCylinder = r[0];
    s.TrackHead = r[1];
    s.Cylinder = r[2];
    s.Head = r[3];
    s.Sector = r[4];
    s.SizeCode = data_length <= 128    ? 0
                 : data_length <= 256  ? 1
                 : data_length <= 512  ? 2
                 : data_length <= 1024 ? 3
                                       : 4;
    s.Length = SizeOfCode(s.SizeCode);
    s.Data = r + 10;
    const uint64_t in_body = size - pos - 10;
    s.Available =
        static_cast<size_t>(std::min<uint64_t>({data_length, uint64_t{s.Length}, in_body}));
    index[{r[0], r[1], r[4], pos}] = s;
    pos += 10 + uint64_t{data_length};
  }

  ModelSave m;
  const unsigned cylinders = last_cylinder + 1;
  const unsigned heads = highest_head + 1;
  std::vector<uint8_t> headers;
  std::vector<uint8_t> data;
  std::vector<size_t> data_at;  // where each sector of m.Sectors lies in data
  bool too_many = false;
  bool track_too_large = false;
  auto next = index.begin();
  for (unsigned c = 0; c < cylinders; ++c) {
    for (unsigned h = 0; h < heads; ++h) {
      const uint64_t track_offset = data.size();
      const size_t track_header = headers.size();
      headers.resize(headers.size() + 7);
      unsigned count = 0;
      for (; next != index.end() && std::get<0>(next->first) == c &&
             std::get<1>(next->first) == h;
           ++next) {
        const ModelSector& s = next->second;
        ++count;
        const uint64_t offset = data.size() - track_offset;
        if (offset > 0xFFFF) track_too_large = true;
        const uint8_t fixed[5] = {s.Cylinder, s.Head, s.Sector, s.SizeCode,
                                  static_cast<uint8_t>(1u << s.SizeCode)};
        headers.insert(headers.end(), fixed, fixed + 5);
        Put16(headers, static_cast<uint32_t>(offset));
        data_at.push_back(data.size());
        PutData(data, s);
        m.Sectors.push_back(s);
      }
      if (count > 255) too_many = true;
      StoreU32(headers.data() + track_header, static_cast<uint32_t>(track_offset));
      headers[track_header + 6] = static_cast<uint8_t>(count);
    }
  }
  const uint64_t data_offset = 14 + uint64_t{headers.size()};
  if (too_many) m.Allowed.push_back(FdiWriteStatus::TooManySectors);
  if (track_too_large) m.Allowed.push_back(FdiWriteStatus::TrackTooLarge);
  if (data_offset > 0xFFFF) m.Allowed.push_back(FdiWriteStatus::HeadersTooLarge);
  if (!m.Allowed.empty()) {
    m.Sectors.clear();
    return m;
  }
  m.Allowed.push_back(FdiWriteStatus::Ok);
  m.Image = {'F', 'D', 'I', static_cast<uint8_t>(write_protected ? 1 : 0)};
  Put16(m.Image, cylinders);
  Put16(m.Image, heads);
  Put16(m.Image, 0);
  Put16(m.Image, static_cast<uint32_t>(data_offset));
  Put16(m.Image, 0);
  m.Image.insert(m.Image.end(), headers.begin(), headers.end());
  m.Image.insert(m.Image.end(), data.begin(), data.end());
  // Loading the file gives the sectors whole, their bytes as the file holds them.
  for (size_t i = 0; i < m.Sectors.size(); ++i) {
    m.Sectors[i].Data = m.Image.data() + data_offset + data_at[i];
    m.Sectors[i].Available = m.Sectors[i].Length;
  }
  return m;
}

bool Allows(const ModelSave& save, FdiWriteStatus status) {
  return std::find(save.Allowed.begin(), save.Allowed.end(), status) != save.Allowed.end();
}

uint16_t PlainChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

void FillPattern(uint8_t* data, size_t size, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 1;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    x = x * 1103515245u + 12345u;
    std::memcpy(data + i, &x, 4);
  }
  for (; i < size; ++i) data[i] = static_cast<uint8_t>(x >> (8 * (i % 4)));
}

}  // namespace varnok::fuzz
