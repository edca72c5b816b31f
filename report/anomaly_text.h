// The anomalies section of info's text: like anomalies summarised, so that
// its length and the length of its lines stay small whatever the image.
#pragma once

#include <string>
#include <functional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "report/fdi_inspect.h"

namespace varnok::report {

// Lines of one kind that the summary shows; the rest are counted.
constexpr size_t kAnomalyLinesPerKind = 5;
// Runs of tracks that one line names; the rest are counted.
constexpr size_t kTrackRunsPerLine = 6;

// "cylinder:head" of the disk's track at the file-order index.
std::string TrackPlace(const Disk& disk, long track);

// Hands each anomaly to the function, the same ones in the same order each
// time it is called: anomalies made afresh need not be held all at once.
using AnomalySource = std::function<void(const std::function<void(const Anomaly&)>& each)>;

// Prints "anomalies (N)" and the anomalies under it, kind by kind in the
// order each first occurs. An anomaly with the same kind and text as an
// earlier one shares its line, which names its tracks as runs. A kind with
// more lines than kAnomalyLinesPerKind says how many it has and on which
// tracks, shows its first lines and ends with "... and N more"; verbose
// lists every anomaly on a line of its own instead. Takes time linear in
// the anomalies, and memory for the lines it shows.
void PrintAnomalies(std::string* out, const Disk& disk, const AnomalySource& source, bool verbose);

void PrintAnomalies(std::string* out, const Disk& disk, const std::vector<Anomaly>& anomalies,
                    bool verbose);

}  // namespace varnok::report
