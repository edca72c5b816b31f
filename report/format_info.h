// What info shows of the formats that record more than the disk model holds:
// a Teledisk image's header, comment, date, recording and checksums; a UDI
// image's header, closing checksum and the CRC state of each track; and for
// both, what an FDI of the disk could not hold.
#pragma once

#include <string>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "formats/format.h"
#include "report/fdi_inspect.h"
#include "report/json.h"

namespace varnok::report {

struct FormatInfo {
  bool Shown = false;  // a TD0, UDI or HFE image
  // When the image was read whole: what converting it into FDI loses, one
  // sentence each (the read's losses and the FDI writer's).
  bool IntoFdiKnown = false;
  std::vector<std::string> IntoFdi;
};

// The format-specific part of the read, and the anomalies it adds: the
// sectors' CRC-error, deleted-data, no-data and ID CRC error marks.
FormatInfo GatherFormatInfo(const Disk& disk, const ReadDetails& details,
                            std::vector<Anomaly>* anomalies);

// The lines under the geometry: "teledisk", "comment", ...; "udi", "file checksum", ...
void PrintFormatText(std::string* out, const ReadDetails& details, const FormatInfo& info);

// A section after the tracks: the CRC state of each UDI track, runs of
// tracks alike on one line.
void PrintFormatTracks(std::string* out, const ReadDetails& details);

// "td0" or "udi" and "into_fdi" as members of the info object.
void WriteFormatJson(JsonWriter& j, const ReadDetails& details, const FormatInfo& info);

// A TD0, UDI or HFE sector's marks as "marks": ["crc-error", "deleted",
// "no-data", "id-crc-error", "weak"].
void WriteSectorMarks(JsonWriter& j, const ReadDetails& details, const Sector& sector);

}  // namespace varnok::report
