#include "tools/fdi/fdi_inspect.h"

#include <algorithm>
#include <array>

#include "tools/fdi/text.h"

namespace varnok::fdi {
namespace {

// The longest description shown; real ones fit in a few lines.
constexpr size_t kMaxText = 4096;

std::string TrackName(const Track& t) {
  return "cylinder " + std::to_string(t.Cylinder) + " head " + std::to_string(t.Head);
}

}  // namespace

bool InspectFdi(const uint8_t* data, size_t size, FdiInspection* out) {
  *out = FdiInspection();
  out->FileSize = size;
  if (size < kFdiHeaderSize || data[0] != 'F' || data[1] != 'D' || data[2] != 'I') return false;
  out->Header = DecodeFdiHeader(data);
  const FdiHeader& h = out->Header;
  Disk& disk = out->Layout;
  disk.Cylinders = h.Cylinders;
  disk.Heads = h.Heads;
  disk.WriteProtected = h.WriteProtect != 0;
  disk.HasFlags = true;

  if (h.TextOffset != 0 && h.TextOffset < size) {
    const uint8_t* text = data + h.TextOffset;
    const size_t room = std::min(size - h.TextOffset, kMaxText);
    size_t n = 0;
    while (n < room && text[n] != 0) ++n;
    out->Text = text;
    out->TextLength = n;
    out->TextTerminated = n < room;
  }

  const uint64_t tracks = uint64_t{h.Cylinders} * h.Heads;
  size_t pos = kFdiHeaderSize + size_t{h.ExtraLength};
  for (uint64_t t = 0; t < tracks; ++t) {
    if (pos > size || size - pos < kFdiTrackHeaderSize) {
      out->Stopped = "the file ends inside the header of track " + std::to_string(t) + " of " +
                     std::to_string(tracks);
      return true;
    }
    const FdiTrackHeader th = DecodeFdiTrackHeader(data + pos);
    pos += kFdiTrackHeaderSize;
    Track track;
    track.Cylinder = static_cast<uint16_t>(t / h.Heads);
    track.Head = static_cast<uint16_t>(t % h.Heads);
    track.First = disk.Sectors.size();
    out->TrackOffsets.push_back(th.TrackOffset);
    out->TrackReserved.push_back(th.Reserved);
    const uint64_t base = uint64_t{h.DataOffset} + th.TrackOffset;
    for (unsigned i = 0; i < th.SectorCount; ++i) {
      if (size - pos < kFdiSectorHeaderSize) {
        disk.Tracks.push_back(track);
        out->Stopped = "the file ends inside sector header " + std::to_string(i) + " of track " +
                       std::to_string(t);
        return true;
      }
      const FdiSectorHeader sh = DecodeFdiSectorHeader(data + pos);
      pos += kFdiSectorHeaderSize;
      Sector s;
      s.Cylinder = track.Cylinder;
      s.Head = track.Head;
      s.IdCylinder = sh.Cylinder;
      s.IdHead = sh.Head;
      s.Number = sh.Sector;
      s.SizeCode = sh.SizeCode;
      s.Flags = sh.Flags;
      s.Size = SectorSize(sh.SizeCode);
      const uint64_t at = base + sh.SectorOffset;
      if (s.Size != 0 && at <= size && s.Size <= size - at) s.Data = data + at;
      out->DataPositions.push_back(at);
      disk.Sectors.push_back(s);
      ++track.Count;
    }
    disk.Tracks.push_back(track);
  }
  return true;
}

FlagMarks ReadFlags(uint8_t flags, uint8_t size_code) {
  FlagMarks marks;
  const unsigned crc_bits = flags & 0x3Fu;
  // Readers differ: some test the bit of the size code, some only its two low bits.
  const unsigned own_bit = size_code < 6 ? size_code : 5;
  marks.CrcError = (crc_bits & (1u << own_bit)) == 0 && (crc_bits & (1u << (size_code & 3))) == 0;
  marks.Deleted = (flags & 0x80) != 0;
  marks.NoData = (flags & 0x40) != 0;
  return marks;
}

std::vector<Anomaly> FdiAnomalies(const FdiInspection& in) {
  std::vector<Anomaly> list;
  const Disk& disk = in.Layout;
  const FdiHeader& h = in.Header;
  auto add = [&list](const char* kind, long track, long sector, std::string text) {
    list.push_back(Anomaly{kind, track, sector, std::move(text)});
  };

  if (h.TextOffset != 0 && h.TextOffset >= in.FileSize) {
    add("text-outside", -1, -1,
        "the description text offset " + WithThousands(h.TextOffset) + " lies past the end");
  } else if (in.Text != nullptr && !in.TextTerminated) {
    add("text-unterminated", -1, -1, "the description text has no terminating zero");
  }
  if (h.Cylinders == 0 || h.Heads == 0) add("no-tracks", -1, -1, "the header declares no tracks");
  if (h.Heads > 2) add("heads", -1, -1, std::to_string(h.Heads) + " heads");
  if (h.Cylinders > 255 || h.Heads > 256) {
    add("too-many-tracks", -1, -1,
        std::to_string(h.Cylinders) + " cylinders of " + std::to_string(h.Heads) +
            " heads: the plug-in refuses more than 255 cylinders or 256 heads");
  }
  if (!in.Stopped.empty()) add("truncated", -1, -1, in.Stopped);

  for (size_t t = 0; t < disk.Tracks.size(); ++t) {
    const Track& track = disk.Tracks[t];
    const long ti = static_cast<long>(t);
    if (in.TrackReserved[t] != 0) {
      add("reserved-not-zero", ti, -1,
          "reserved field is " + std::to_string(in.TrackReserved[t]) +
              ": the plug-in refuses the image here");
    }
    std::array<uint8_t, 256> seen{};
    unsigned lowest = 256, highest = 0;
    std::string odd_sizes;
    for (size_t i = track.First; i < track.First + track.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      const long si = static_cast<long>(i);
      const std::string name = "sector " + std::to_string(s.Number);
      if (s.IdCylinder != track.Cylinder || s.IdHead != track.Head) {
        add("id-mismatch", ti, si,
            name + " says cylinder " + std::to_string(s.IdCylinder) + " head " +
                std::to_string(s.IdHead) + ", the track is " + TrackName(track));
      }
      if (seen[s.Number]++ == 1) add("duplicate-sector", ti, si, name + " occurs more than once");
      lowest = std::min<unsigned>(lowest, s.Number);
      highest = std::max<unsigned>(highest, s.Number);
      if (s.SizeCode == 4) {
        add("size-code-4", ti, si,
            name + " has size code 4: 4,096 bytes for the plug-in, 2,048 for most other programs");
      } else if (s.SizeCode > 4) {
        add("size-code-unknown", ti, si,
            name + " has size code " + std::to_string(s.SizeCode) +
                ", which has no size: the plug-in leaves it out");
      }
      if (s.Size != 0 && s.Size != 256) {
        const std::string size = WithThousands(s.Size);
        if (odd_sizes.find(size) == std::string::npos) {
          odd_sizes += (odd_sizes.empty() ? "" : ", ") + size;
        }
      }
      if (s.Size != 0 && s.Data == nullptr) {
        add("data-outside", ti, si,
            name + ": its data at " + WithThousands(in.DataPositions[i]) +
                " does not lie wholly inside the file; the plug-in refuses the image");
      }
      const FlagMarks marks = ReadFlags(s.Flags, s.SizeCode);
      const std::string flags = name + ", flags " + Hex8(s.Flags) + ": probably ";
      if (marks.CrcError) {
        add("crc-error", ti, si,
            flags + ((s.Flags & 0x3F) == 0 ? "a CRC error (no CRC-good bit)"
                                           : "a CRC error (not the CRC-good bit of its size)"));
      }
      if (marks.Deleted) add("deleted-data", ti, si, flags + "a deleted-data mark");
      if (marks.NoData) add("no-data", ti, si, flags + "an ID without a data field");
    }
    if (!odd_sizes.empty()) add("sector-size", ti, -1, "sectors of " + odd_sizes + " bytes");
    if (track.Count != 0) {
      std::string gaps;
      unsigned missing = 0;
      for (unsigned n = lowest; n <= highest; ++n) {
        if (seen[n] == 0) {
          if (++missing <= 8) gaps += (gaps.empty() ? "" : ", ") + std::to_string(n);
        }
      }
      if (missing > 8) gaps += ", ...";
      if (missing != 0) {
        add("missing-sector", ti, -1,
            "sector numbers " + std::to_string(lowest) + "-" + std::to_string(highest) + " lack " +
                gaps);
      }
    }
  }
  return list;
}

}  // namespace varnok::fdi
