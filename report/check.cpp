/*
 * Judges an image's bytes and words the result as text lines, JSON and totals. CheckBytes
 * identifies the format, lets JudgeImage read it strictly and, only when that succeeds and
 * warnings are wanted, has ImageWarnings read the same bytes again leniently to gather oddities.
 * The CheckResult it fills then goes to CheckText or CheckJsonLine for its own lines and to
 * CheckTotals::Add for the summary. Warnings pass through WarningKinds, which folds many of one
 * kind into a single line.
 */
#include "report/check.h"

#include <unordered_map>
#include <utility>

#include "report/fdi_inspect.h"
#include "report/json.h"
#include "report/plugin.h"
#include "report/text.h"
#include "trdos/volume.h"

namespace varnok::report {
namespace {

// Warnings of one kind: the first one's text and how many there are.
struct WarningKinds {
  // First and Count run in parallel, one element per kind in order of first occurrence, and Index
  // maps a kind to its position in both. Add has to grow all three together.
  std::vector<std::pair<std::string, std::string>> First;  // kind, text
  std::vector<size_t> Count;
  std::unordered_map<std::string, size_t> Index;

  void Add(const std::string& kind, const std::string& text) {
    const auto found = Index.find(kind);
    if (found != Index.end()) {
      // A later warning of a known kind is only counted and its text dropped, so the memory used
      // grows with the kinds and not with the warnings.
      ++Count[found->second];
      return;
    }
    Index.emplace(kind, First.size());
    First.emplace_back(kind, text);
    Count.push_back(1);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (size_t i = 0; i < First.size(); ++i) {
      std::string line = First[i].first + ": " + First[i].second;
      // The count includes the warning already shown, hence the minus one: three CRC errors give
      // the first one's text and "(and 2 more like it)", a single one gives no suffix.
      if (Count[i] > 1) line += " (and " + WithThousands(Count[i] - 1) + " more like it)";
      lines.push_back(std::move(line));
    }
    return lines;
  }
};

}  // namespace

std::string TooLargeText(uint64_t size) {
  // The limit is shown in bytes and in MiB; shifting 64 << 20 right by 20 gives back 64. A limit
  // that is not a whole number of MiB would be rounded down here.
  return Counted(size, "byte", "bytes") + ", more than the " + WithThousands(kMaxImageBytes) +
         " (" + std::to_string(kMaxImageBytes >> 20) + " MiB) that an image may have";
}

const char* VerdictWord(CheckVerdict v) {
  return v == CheckVerdict::Good ? "good" : v == CheckVerdict::Bad ? "bad" : "unreadable";
}

// Writes the problem only when it returns something other than Ok, and leaves the disk that was
// read in scratch, where the TR-DOS check looks at it.
FormatStatus JudgeImage(const ImageFormat* format, const uint8_t* data, size_t size, Disk* scratch,
                        std::string* problem) {
  if (format == nullptr) {
    *problem = "not " + ImageNoun(FormatNames(" or "));
    return FormatStatus::NotThisFormat;
  }
  ReadOptions options;
  options.Strict = true;
  ReadDetails details;
  const FormatStatus status = format->Read(data, size, options, scratch, &details);
  if (status != FormatStatus::Ok) {
    *problem = details.Problem;
    return status;
  }
  // A TR-DOS disk is judged as one whatever holds it, by the editors' rule.
  const TrdosVerdict trdos = JudgeTrdos(*scratch);
  // An image can pass its format's strict read and still be bad: damage in the TR-DOS structures
  // turns Ok into Damaged.
  if (!trdos.Damage.empty()) {
    *problem = trdos.Damage;
    return FormatStatus::Damaged;
  }
  return status;
}
std::vector<std::string> ImageWarnings(const ImageFormat& format, const uint8_t* data,
                                       size_t size) {
  // Unlike JudgeImage's strict read, this one keeps going and asks for the layout. It uses a disk
  // of its own, so the caller's scratch is left as the verdict made it.
  ReadOptions options;
  options.KeepGoing = true;
  options.Layout = true;
  Disk disk;
  ReadDetails details;
  // An image that cannot be read even this way gives no warnings; the reason for a bad image comes
  // from JudgeImage.
  if (format.Read(data, size, options, &disk, &details) != FormatStatus::Ok) return {};
  WarningKinds kinds;
  for (const FormatNote& note : details.Notes) {
    // A TRD cut after its last file is how such files are commonly kept.
    if (note.Kind != "short-image") kinds.Add(note.Kind, note.Text);
  }
  if (details.Fdi) {
    FdiAnomalies(disk, *details.Fdi, data, size, [&](Anomaly&& a) {
      // A negative track marks an anomaly that belongs to no single track; it must not be used as
      // an index, and its text goes without a place.
      const std::string where =
          a.Track >= 0
              ? "cylinder " + std::to_string(disk.Tracks[static_cast<size_t>(a.Track)].Cylinder) +
                    " head " + std::to_string(disk.Tracks[static_cast<size_t>(a.Track)].Head) + ": "
              : "";
      kinds.Add(a.Kind, where + a.Text);
    });
    size_t sectors = 0;
    // Only the status is used: a refusal becomes a warning and leaves the verdict as it is.
    const FdiReadStatus plugin = PluginLoad(data, size, &sectors);
    if (plugin != FdiReadStatus::Ok) {
      kinds.Add("plug-in", std::string("the plug-in refuses it: ") + FdiReadStatusText(plugin));
    }
  } else {
    // Formats other than FDI state the marks in the disk model.
    for (const Track& t : disk.Tracks) {
      // The second bound keeps a track whose First and Count reach past the sector list from
      // reading beyond its end.
      for (size_t i = t.First; i < t.First + t.Count && i < disk.Sectors.size(); ++i) {
        const Sector& s = disk.Sectors[i];
        const std::string where = "cylinder " + std::to_string(t.Cylinder) + " head " +
                                  std::to_string(t.Head) + " sector " + std::to_string(s.Number);
        // The marks are separate bits, so one sector can add to several kinds; a sector with both
        // a CRC error and a deleted-data mark counts in each.
        if (s.Marks & kMarkCrcError) kinds.Add("crc-error", where + " has a CRC error");
        if (s.Marks & kMarkDeleted) kinds.Add("deleted-data", where + " has a deleted-data mark");
        if (s.Marks & kMarkNoData) kinds.Add("no-data", where + " has no data field");
        if (s.Marks & kMarkIdCrcError) kinds.Add("id-crc-error", where + " has an ID CRC error");
      }
    }
  }
  const TrdosVerdict trdos = JudgeTrdos(disk);
  if (!trdos.Stale.empty()) {
    std::string text = "stale counters (fdi repair mends them): ";
    // All stale counters are joined into one text and added once, so every one is shown; the
    // doubts below are added one by one, so only the first is shown and the rest are counted.
    for (size_t i = 0; i < trdos.Stale.size(); ++i) text += (i == 0 ? "" : "; ") + trdos.Stale[i];
    kinds.Add("trdos", text);
  }
  for (const std::string& doubt : trdos.Doubts) kinds.Add("trdos-crc-error", doubt);
  return kinds.Lines();
}

CheckResult CheckBytes(const std::string& path, const uint8_t* data, size_t size, bool warnings,
                       bool digests, Disk* scratch) {
  CheckResult result;
  result.Bytes = size;
  // Taken before the verdict, so a bad image or a file of no known format gets its checksums as
  // well.
  if (digests) result.Digests = DigestsOf(data, size);
  result.Image = IdentifyImage(path, data, size);
  if (JudgeImage(result.Image.Format, data, size, scratch, &result.Reason) != FormatStatus::Ok) {
    result.Verdict = CheckVerdict::Bad;
  } else if (warnings) {
    // Format can be dereferenced here because JudgeImage never returns Ok for a null one.
    result.Warnings = ImageWarnings(*result.Image.Format, data, size);
  }
  return result;
}

std::string CheckText(const std::string& path, const CheckResult& r) {
  std::string out;
  const std::string shown = ShowPath(path);
  const char* format = NameOf(r.Image.Format);
  // A name that says another format than the content is worth a line even
  // for a good image.
  const std::string note = r.Image.Disagree() ? " (" + NameNote(r.Image) + ")" : "";
  // A bad image may have no known format, so NameOf has to accept a null pointer here and in
  // CheckJsonLine.
  if (r.Verdict == CheckVerdict::Bad) {
    Append(&out, "%s: bad %s image%s: %s\n", shown.c_str(), format, note.c_str(),
           r.Reason.c_str());
  } else if (r.Verdict == CheckVerdict::Good && !note.empty()) {
    Append(&out, "%s: %s image%s\n", shown.c_str(), format, note.c_str());
  }
  for (const std::string& w : r.Warnings) {
    Append(&out, "%s: warning: %s\n", shown.c_str(), w.c_str());
  }
  return out;
}

std::string CheckJsonLine(const std::string& path, const CheckResult* r,
                          const std::string& problem) {
  std::string s;
  JsonWriter j(&s);
  j.BeginObject();
  j.Path("path", path);
  // Without a result the line holds just the path, the status and the problem; with one, the
  // problem argument is ignored and the reason comes from the result.
  if (r == nullptr) {
    j.Key("status").String("unreadable");
    j.Key("reason").String(problem);
  } else {
    j.Key("format").String(NameOf(r->Image.Format));
    if (r->Image.Disagree()) j.Key("named_as").String(r->Image.Named->Name);
    j.Key("status").String(VerdictWord(r->Verdict));
    if (r->Verdict != CheckVerdict::Good) j.Key("reason").String(r->Reason);
    j.Key("bytes").Number(r->Bytes);
    if (r->Digests) {
      j.Key("crc32").String(Crc32Text(r->Digests->Crc32));
      j.Key("md5").String(HexText(r->Digests->Md5));
      j.Key("sha1").String(HexText(r->Digests->Sha1));
    }
    if (!r->Warnings.empty()) {
      j.Key("warnings").BeginArray();
      for (const std::string& w : r->Warnings) j.String(w);
      j.EndArray();
    }
  }
  j.EndObject();
  s += '\n';
  return s;
}

void CheckTotals::Add(const CheckResult& r) {
  ++Images;
  Bytes += r.Bytes;
  if (r.Verdict == CheckVerdict::Good) ++Good;
  // Warned is a part of Good and not a fourth verdict: Good, Bad and Unreadable alone add up to
  // Images.
  if (r.Verdict == CheckVerdict::Good && !r.Warnings.empty()) ++Warned;
  if (r.Verdict == CheckVerdict::Bad) ++Bad;
  if (r.Verdict == CheckVerdict::Unreadable) ++Unreadable;
}

std::string CheckSummaryText(const CheckTotals& t, bool warnings) {
  std::string line = Counted(t.Images, "image", "images") + ", " + Counted(t.Bytes, "byte", "bytes") +
                     ": " + WithThousands(t.Good) + " good";
  if (warnings) line += " (" + WithThousands(t.Warned) + " with warnings)";
  line += ", " + WithThousands(t.Bad) + " bad";
  // The text mentions unreadable files only when there are some, while the JSON summary gives the
  // count even when it is zero.
  if (t.Unreadable != 0) line += ", " + WithThousands(t.Unreadable) + " unreadable";
  return line + "\n";
}

std::string CheckSummaryJson(const CheckTotals& t, bool warnings) {
  std::string s;
  JsonWriter j(&s);
  j.BeginObject();
  j.Key("summary").BeginObject();
  j.Key("images").Number(t.Images);
  j.Key("good").Number(t.Good);
  if (warnings) j.Key("with_warnings").Number(t.Warned);
  j.Key("bad").Number(t.Bad);
  j.Key("unreadable").Number(t.Unreadable);
  j.Key("bytes").Number(t.Bytes);
  j.EndObject();
  j.EndObject();
  s += '\n';
  return s;
}

}  // namespace varnok::report
