/*
 * Finds what is odd in an FDI image that has been read: where the file stops short, how much lies
 * past its last data, and what its headers and sectors say that a reader may stumble on. It works
 * from the Disk and the read's report, going back to the image bytes for the last track's header
 * alone. FdiAnomalies calls the other two and hands each finding to a sink, those of the whole
 * image first, then track by track.
 */
#include "report/fdi_inspect.h"

#include <algorithm>
#include <array>

#include "report/text.h"

namespace varnok::report {
namespace {

std::string TrackName(const Track& t) {
  return "cylinder " + std::to_string(t.Cylinder) + " head " + std::to_string(t.Head);
}

}  // namespace

// An empty string means no sign of truncation, which FdiAnomalies relies on. The report must come
// from the read that filled disk, as its Position is counted back over the last track's sectors.
std::string FdiTruncation(const Disk& disk, const FdiReadReport& report, const uint8_t* image,
                          size_t size) {
  const uint64_t declared = uint64_t{report.Header.Cylinders} * report.Header.Heads;
  const size_t read = disk.Tracks.size();
  if (read != 0) {
    // The report keeps no track's announced sector count; the last track's
    // header lies just before the sector headers read of it.
    const size_t count = disk.Tracks.back().Count;
    const size_t headers = kFdiTrackHeaderSize + count * kFdiSectorHeaderSize;
    const size_t at = report.Position - headers;
    // Position must leave room for the headers, otherwise at has wrapped. If the track header
    // announces 16 sectors and 9 were read, the file ends inside sector header 9, counted from 0.
    if (report.Position >= headers && at <= size && size - at >= kFdiTrackHeaderSize &&
        DecodeFdiTrackHeader(image + at).SectorCount > count) {
      return "the file ends inside sector header " + std::to_string(count) + " of track " +
             std::to_string(read - 1);
    }
  }
  // With 80 cylinders of 2 heads and 100 tracks read, the header of track 100 is the one cut
  // short.
  if (read < declared) {
    return "the file ends inside the header of track " + std::to_string(read) + " of " +
           std::to_string(declared);
  }
  return std::string();
}

uint64_t FdiTrailingBytes(const FdiReadReport& report, size_t size) {
  uint64_t end = std::max<uint64_t>(report.Position, report.DataEnd);
  if (report.Text != nullptr) {
    // The text counts with its closing zero: 20 bytes at offset 100 and a zero end at 121. The
    // 64-bit sum keeps offset plus length from wrapping.
    end = std::max<uint64_t>(end, uint64_t{report.Header.TextOffset} + report.TextLength +
                                      (report.TextTerminated ? 1 : 0));
  }
  // An end past the file gives 0, not a wrapped difference.
  return size > end ? size - end : 0;
}

std::vector<Anomaly> FdiAnomalies(const Disk& disk, const FdiReadReport& report,
                                  const uint8_t* image, size_t size) {
  std::vector<Anomaly> list;
  FdiAnomalies(disk, report, image, size, [&list](Anomaly&& a) { list.push_back(std::move(a)); });
  return list;
}

// A finding carries the track's index in disk.Tracks and the sector's in disk.Sectors, not its
// place in the track; -1 stands where it concerns none. Track ranges are used as they are, so they
// must lie inside disk.Sectors.
void FdiAnomalies(const Disk& disk, const FdiReadReport& in, const uint8_t* image,
                  size_t image_size, const std::function<void(Anomaly&&)>& sink) {
  const FdiHeader& h = in.Header;
  auto add = [&sink](const char* kind, long track, long sector, std::string text) {
    sink(Anomaly{kind, track, sector, std::move(text)});
  };

  if (h.TextOffset != 0 && h.TextOffset >= image_size) {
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
  const std::string stopped = FdiTruncation(disk, in, image, image_size);
  if (!stopped.empty()) add("truncated", -1, -1, stopped);
  // Counted only when no truncation was found, as a read that broke off has not reached the last
  // headers.
  const uint64_t trailing = stopped.empty() ? FdiTrailingBytes(in, image_size) : 0;
  if (trailing != 0) {
    add("trailing-bytes", -1, -1,
        Counted(trailing, "byte", "bytes") +
            " after the image's last data, which no header "
            "points at");
  }

  for (size_t t = 0; t < disk.Tracks.size(); ++t) {
    const Track& track = disk.Tracks[t];
    const long ti = static_cast<long>(t);
    // The per-track and per-sector lists are there when the read was asked for its layout.
    if (t < in.TrackReserved.size() && in.TrackReserved[t] != 0) {
      add("reserved-not-zero", ti, -1,
          "reserved field is " + std::to_string(in.TrackReserved[t]) +
              ": the plug-in refuses the image here");
    }
    std::array<uint8_t, 256> seen{};
    // Start values outside the range of sector numbers, so that the first sector sets both.
    unsigned lowest = 256, highest = 0;
    std::string odd_sizes;
    for (size_t i = track.First; i < track.First + track.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      const long si = static_cast<long>(i);
      const std::string name = "sector " + std::to_string(s.Number);
      if (s.Cylinder != track.Cylinder || s.Head != track.Head) {
        add("id-mismatch", ti, si,
            name + " says cylinder " + std::to_string(s.Cylinder) + " head " +
                std::to_string(s.Head) + ", the track is " + TrackName(track));
      }
      // The test sees the count before this sector: the second copy is reported, the third is not.
      if (seen[s.Number]++ == 1) add("duplicate-sector", ti, si, name + " occurs more than once");
      lowest = std::min<unsigned>(lowest, s.Number);
      highest = std::max<unsigned>(highest, s.Number);
      if (s.SizeCode == 4) {
        add("size-code-4", ti, si,
            name + " has size code 4: 4,096 bytes for the plug-in, 2,048 for most other programs");
      } else if (s.SizeCode > 4) {
        const std::string code = name + " has size code " + std::to_string(s.SizeCode);
        add("size-code-unknown", ti, si,
            (s.Size != 0 ? code + ", " + WithThousands(s.Size) + " bytes for most programs"
                         : code + ", which has no size") +
                ": the plug-in leaves it out");
      }
      // 256 bytes is the TR-DOS size; others are gathered for one finding a track, without
      // repeats.
      if (s.Size != 0 && s.Size != 256) {
        const std::string size = WithThousands(s.Size);
        if (odd_sizes.find(size) == std::string::npos) {
          odd_sizes += (odd_sizes.empty() ? "" : ", ") + size;
        }
      }
      if (s.Size != 0 && s.Data == nullptr) {
        add("data-outside", ti, si,
            name + ": its data at " +
                (i < in.DataPositions.size() ? WithThousands(in.DataPositions[i]) : "?") +
                " does not lie wholly inside the file" +
                // The plug-in leaves sectors of codes above 4 out before it looks.
                (s.SizeCode <= 4 ? "; the plug-in refuses the image" : ""));
      }
      // The marks the reader took from the flags byte.
      const std::string flags = name + ", flags " + Hex8(s.SourceFlags) + ": probably ";
      // The marks are tested one by one, so a sector can give several findings.
      if ((s.Marks & kMarkCrcError) != 0) {
        add("crc-error", ti, si,
            flags + ((s.SourceFlags & kFdiFlagCrcBits) == 0
                         ? "a CRC error (no CRC-good bit)"
                         : "a CRC error (not the CRC-good bit of its size)"));
      }
      if ((s.Marks & kMarkDeleted) != 0) {
        add("deleted-data", ti, si, flags + "a deleted-data mark");
      }
      if ((s.Marks & kMarkNoData) != 0) {
        add("no-data", ti, si, flags + "an ID without a data field");
      }
    }
    if (!odd_sizes.empty()) add("sector-size", ti, -1, "sectors of " + odd_sizes + " bytes");
    if (track.Count != 0) {
      std::string gaps;
      unsigned missing = 0;
      // Sectors 1, 2 and 5 give a range of 1-5 that lacks 3 and 4. Numbers missing before the
      // lowest or after the highest do not show: a track of 1 to 15 gives no finding. After eight
      // gaps the rest are counted but not named.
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
}

}  // namespace varnok::report
