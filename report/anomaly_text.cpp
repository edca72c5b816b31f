#include "report/anomaly_text.h"

#include <unordered_map>

#include "report/text.h"

namespace varnok::report {
namespace {

// One line: the anomalies of a kind that say the same, and their tracks.
struct Line {
  Anomaly First;
  std::vector<std::pair<long, long>> Runs;  // first and last track of each run shown
  size_t MoreTracks = 0;                    // tracks past the runs shown
  long LastTrack = -1;
  size_t Count = 0;

  void Add(long track) {
    ++Count;
    if (track < 0 || track == LastTrack) return;
    if (!Runs.empty() && Runs.back().second + 1 == track && LastTrack == Runs.back().second) {
      Runs.back().second = track;
    } else if (Runs.size() < kTrackRunsPerLine) {
      Runs.emplace_back(track, track);
    } else {
      ++MoreTracks;
    }
    LastTrack = track;
  }
};

struct Kind {
  std::string Name;
  size_t Count = 0;
  std::vector<Line> Lines;  // the first kAnomalyLinesPerKind
  std::unordered_map<std::string, size_t> LineOf;
  size_t Unshown = 0;        // anomalies on no line shown
  std::vector<bool> Tracks;  // tracks with an anomaly of the kind
  size_t TrackCount = 0;
  long FirstTrack = -1, LastTrack = -1;
};

std::string Where(const Disk& disk, const Line& line) {
  std::string where;
  for (const auto& run : line.Runs) {
    if (!where.empty()) where += ", ";
    where += TrackPlace(disk, run.first);
    if (run.second != run.first) where += "-" + TrackPlace(disk, run.second);
  }
  if (line.MoreTracks != 0) {
    where += " and " + Counted(line.MoreTracks, "more track", "more tracks");
  }
  return where.empty() ? where : where + ": ";
}

void PrintLine(std::string* out, const std::string& kind, const std::string& text) {
  Append(out, "  %-18s %s\n", kind.c_str(), text.c_str());
}

}  // namespace

std::string TrackPlace(const Disk& disk, long track) {
  if (track < 0 || static_cast<size_t>(track) >= disk.Tracks.size()) return "?";
  const Track& t = disk.Tracks[static_cast<size_t>(track)];
  return std::to_string(t.Cylinder) + ":" + std::to_string(t.Head);
}

void PrintAnomalies(std::string* out, const Disk& disk, const std::vector<Anomaly>& anomalies,
                    bool verbose) {
  PrintAnomalies(
      out, disk,
      [&anomalies](const std::function<void(const Anomaly&)>& each) {
        for (const Anomaly& a : anomalies) each(a);
      },
      verbose);
}

void PrintAnomalies(std::string* out, const Disk& disk, const AnomalySource& source, bool verbose) {
  if (verbose) {
    size_t count = 0;
    source([&count](const Anomaly&) { ++count; });
    if (count == 0) return;
    Append(out, "anomalies (%s)\n", WithThousands(count).c_str());
    source([&](const Anomaly& a) {
      PrintLine(out, a.Kind, (a.Track >= 0 ? TrackPlace(disk, a.Track) + ": " : "") + a.Text);
    });
    return;
  }

  std::vector<Kind> kinds;
  std::unordered_map<std::string, size_t> kind_of;
  size_t count = 0;
  source([&](const Anomaly& a) {
    ++count;
    auto found = kind_of.find(a.Kind);
    if (found == kind_of.end()) {
      found = kind_of.emplace(a.Kind, kinds.size()).first;
      kinds.emplace_back();
      kinds.back().Name = a.Kind;
      kinds.back().Tracks.assign(disk.Tracks.size(), false);
    }
    Kind& k = kinds[found->second];
    ++k.Count;
    if (a.Track >= 0 && static_cast<size_t>(a.Track) < k.Tracks.size()) {
      if (!k.Tracks[static_cast<size_t>(a.Track)]) {
        k.Tracks[static_cast<size_t>(a.Track)] = true;
        ++k.TrackCount;
      }
      if (k.FirstTrack < 0 || a.Track < k.FirstTrack) k.FirstTrack = a.Track;
      if (a.Track > k.LastTrack) k.LastTrack = a.Track;
    }
    const auto line = k.LineOf.find(a.Text);
    if (line != k.LineOf.end()) {
      k.Lines[line->second].Add(a.Track);
    } else if (k.Lines.size() < kAnomalyLinesPerKind) {
      k.LineOf.emplace(a.Text, k.Lines.size());
      k.Lines.emplace_back();
      k.Lines.back().First = a;
      k.Lines.back().Add(a.Track);
    } else {
      ++k.Unshown;
    }
  });
  if (count == 0) return;
  Append(out, "anomalies (%s)\n", WithThousands(count).c_str());

  for (const Kind& k : kinds) {
    if (k.Unshown != 0) {
      std::string summary = WithThousands(k.Count) + " in all";
      if (k.TrackCount != 0) {
        summary += ", on " + Counted(k.TrackCount, "track", "tracks") +
                   (k.TrackCount == 1 ? " (" + TrackPlace(disk, k.FirstTrack) + ")"
                                      : " from " + TrackPlace(disk, k.FirstTrack) + " to " +
                                            TrackPlace(disk, k.LastTrack));
      }
      PrintLine(out, k.Name, summary + "; the first:");
    }
    for (const Line& line : k.Lines) PrintLine(out, k.Name, Where(disk, line) + line.First.Text);
    if (k.Unshown != 0) {
      PrintLine(out, k.Name, "... and " + WithThousands(k.Unshown) + " more (--verbose lists all)");
    }
  }
}

}  // namespace varnok::report
