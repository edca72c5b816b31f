// info: what an image is and holds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/format.h"
#include "tools/fdi/check.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/fdi_inspect.h"
#include "tools/fdi/image_format.h"
#include "tools/fdi/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/plugin.h"
#include "tools/fdi/text.h"
#include "trdos/volume.h"

namespace varnok::fdi {
namespace {

// Text output shows at most this many anomalies of one kind; JSON shows all.
constexpr size_t kAnomaliesPerKind = 8;

struct InfoData {
  std::string Path;
  IdentifiedImage Image;
  size_t FileSize = 0;
  bool Good = true;  // the verdict that check gives, and its reason when bad
  std::string BadReason;
  Disk Layout;  // the disk as its format reads it, past problems where it can
  ReadDetails Details;
  std::vector<Anomaly> Anomalies;

  // FDI: what the plug-in makes of it.
  FdiReadStatus PluginStatus = FdiReadStatus::Ok;
  size_t PluginSectors = 0;

  bool IsTrdos = false;
  std::string NotTrdos;
  TrdosCatalogue Trdos;
  std::vector<TrdosProblem> TrdosProblems;
};

// "16 x 256, sectors 1-16" and the like.
std::string TrackLayout(const Disk& disk, const Track& track) {
  if (track.Count == 0) return "no sectors";
  const Sector* s = disk.Sectors.data() + track.First;
  std::string sizes;
  bool uniform = true;
  for (size_t i = 1; i < track.Count; ++i) uniform = uniform && s[i].SizeCode == s[0].SizeCode;
  auto size_of = [](const Sector& x) {
    return x.Size != 0 ? WithThousands(x.Size) : "code " + std::to_string(x.SizeCode);
  };
  if (uniform) {
    sizes = std::to_string(track.Count) + " x " + size_of(s[0]);
  } else {
    sizes = std::to_string(track.Count) + " sectors of ";
    for (size_t i = 0; i < track.Count; ++i) sizes += (i ? "/" : "") + size_of(s[i]);
  }

  std::vector<unsigned> numbers(track.Count);
  for (size_t i = 0; i < track.Count; ++i) numbers[i] = s[i].Number;
  std::vector<unsigned> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  const bool contiguous = sorted.back() - sorted.front() + 1 == sorted.size() &&
                          std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  std::string numbering;
  if (contiguous) {
    numbering = track.Count == 1 ? "sector " + std::to_string(sorted[0])
                                 : "sectors " + std::to_string(sorted.front()) + "-" +
                                       std::to_string(sorted.back());
    size_t start = std::min_element(numbers.begin(), numbers.end()) - numbers.begin();
    bool rotated = true;
    for (size_t i = 0; i < numbers.size(); ++i) {
      rotated = rotated && numbers[(start + i) % numbers.size()] == sorted[i];
    }
    if (!rotated) {
      numbering += ", in the order ";
      for (size_t i = 0; i < numbers.size(); ++i)
        numbering += (i ? "," : "") + std::to_string(numbers[i]);
    } else if (start != 0) {
      numbering += ", rotated";
    }
  } else {
    numbering = "sectors ";
    for (size_t i = 0; i < numbers.size(); ++i)
      numbering += (i ? "," : "") + std::to_string(numbers[i]);
  }
  return sizes + ", " + numbering;
}

std::string TrackPlace(const Track& t) {
  return std::to_string(t.Cylinder) + ":" + std::to_string(t.Head);
}

// The TR-DOS contents of the disk.
void ReadTrdosView(InfoData* d) {
  TrdosVolume volume;
  OpenTrdos(d->Layout, &volume);
  d->IsTrdos = ReadCatalogue(volume, &d->Trdos, &d->NotTrdos) == TrdosStatus::Ok;
  if (d->IsTrdos) d->TrdosProblems = CheckCatalogue(d->Trdos);
}

// Fills everything info shows; false (with a complaint) when the file is no
// image it can show.
bool Gather(const Console& console, const MemoryStream& file, InfoData* d) {
  const uint8_t* data = file.Data();
  const size_t size = file.Size();
  if (d->Image.Format == nullptr) {
    Complain(console, d->Path, "not " + ImageNoun(FormatNames(" or ")));
    return false;
  }
  ReadOptions options;
  options.KeepGoing = true;
  options.Layout = true;
  const FormatStatus status = d->Image.Format->Read(data, size, options, &d->Layout, &d->Details);
  if (status != FormatStatus::Ok && !d->Details.Partial) {
    Complain(console, d->Path, ReadFailure(*d->Image.Format, status, d->Details.Problem));
    return false;
  }
  for (const FormatNote& note : d->Details.Notes) {
    d->Anomalies.push_back({note.Kind, -1, -1, note.Text});
  }
  if (d->Details.Fdi) {
    const std::vector<Anomaly> fdi = FdiAnomalies(d->Layout, *d->Details.Fdi, data, size);
    d->Anomalies.insert(d->Anomalies.end(), fdi.begin(), fdi.end());
    d->PluginStatus = PluginLoad(data, size, &d->PluginSectors);
  }
  // An FDI read past its problems still has tracks to look at.
  if (status == FormatStatus::Ok || d->Details.Fdi) {
    ReadTrdosView(d);
  } else {
    d->NotTrdos = d->Details.Problem;
  }
  return true;
}

std::string Quoted(const uint8_t* bytes, size_t n) { return "\"" + EscapeBytes(bytes, n) + "\""; }

void PrintText(const Console& c, const InfoData& d) {
  std::FILE* o = c.Out;
  const Disk& disk = d.Layout;
  std::fprintf(o, "%s\n", d.Path.c_str());
  const std::string named = d.Image.Disagree() ? " (" + NameNote(d.Image) + ")" : "";
  std::fprintf(o, "  format          %s, %s bytes%s\n", d.Image.Format->Name,
               WithThousands(d.FileSize).c_str(), named.c_str());
  std::fprintf(o, "  check           %s%s\n", d.Good ? "good" : "bad: ", d.BadReason.c_str());
  const std::optional<ArchiveSummary>& archive = d.Details.Archive;
  const std::optional<FdiReadReport>& fdi = d.Details.Fdi;
  if (archive) {
    std::fprintf(o, "  archive         %zu files, %s sectors, checksum %s\n", archive->Files,
                 WithThousands(archive->Sectors).c_str(),
                 archive->ChecksumRight ? "right" : "WRONG");
    std::fprintf(o, "  shown as        imported onto a blank 80-cylinder two-sided disk\n");
  } else {
    std::fprintf(o, "  geometry        %u cylinders, %u heads, %zu tracks, %s sectors\n",
                 disk.Cylinders, disk.Heads, disk.Tracks.size(),
                 WithThousands(disk.Sectors.size()).c_str());
  }
  if (fdi) {
    const FdiHeader& h = fdi->Header;
    std::fprintf(o, "  write protect   %s\n", h.WriteProtect != 0 ? "yes" : "no");
    if (fdi->Text != nullptr) {
      std::fprintf(o, "  description     \"%s\"\n",
                   Cp866ForDisplay(fdi->Text, fdi->TextLength).c_str());
    } else {
      std::fprintf(o, "  description     none\n");
    }
    std::fprintf(o, "  header          data at %s, text at %s, %s bytes of extra header\n",
                 WithThousands(h.DataOffset).c_str(), WithThousands(h.TextOffset).c_str(),
                 WithThousands(h.ExtraLength).c_str());
    if (d.PluginStatus == FdiReadStatus::Ok) {
      std::fprintf(o, "  plug-in         loads it: %s sectors\n",
                   WithThousands(d.PluginSectors).c_str());
    } else {
      std::fprintf(o, "  plug-in         refuses it: %s\n", FdiReadStatusText(d.PluginStatus));
    }
  } else if (!archive) {
    std::fprintf(o, "  write protect   no (%s has no such flag)\n", d.Image.Format->Name);
  }

  if (!archive && !disk.Tracks.empty()) {
    std::fprintf(o, "tracks (cylinder:head in file order)\n");
    size_t i = 0;
    while (i < disk.Tracks.size()) {
      const std::string layout = TrackLayout(disk, disk.Tracks[i]);
      size_t j = i + 1;
      while (j < disk.Tracks.size() && TrackLayout(disk, disk.Tracks[j]) == layout) ++j;
      std::string place = TrackPlace(disk.Tracks[i]);
      if (j - i > 1) place += "-" + TrackPlace(disk.Tracks[j - 1]);
      std::fprintf(o, "  %-15s %s\n", place.c_str(), layout.c_str());
      i = j;
    }
  }

  if (!d.Anomalies.empty()) {
    std::fprintf(o, "anomalies (%zu)\n", d.Anomalies.size());
    // Anomalies that say the same thing about several tracks share a line.
    struct Group {
      const Anomaly* First;
      std::vector<long> Tracks;
    };
    std::vector<Group> groups;
    for (const Anomaly& a : d.Anomalies) {
      auto it = std::find_if(groups.begin(), groups.end(), [&a](const Group& g) {
        return g.First->Kind == a.Kind && g.First->Text == a.Text;
      });
      if (it == groups.end()) {
        groups.push_back(Group{&a, {}});
        it = groups.end() - 1;
      }
      if (a.Track >= 0) it->Tracks.push_back(a.Track);
    }
    std::vector<std::pair<std::string, size_t>> per_kind;
    for (const Group& g : groups) {
      auto it = std::find_if(per_kind.begin(), per_kind.end(),
                             [&g](const auto& k) { return k.first == g.First->Kind; });
      if (it == per_kind.end()) {
        per_kind.emplace_back(g.First->Kind, 0);
        it = per_kind.end() - 1;
      }
      if (++it->second > kAnomaliesPerKind) continue;
      std::string where;
      for (size_t i = 0; i < g.Tracks.size();) {
        size_t k = i + 1;
        while (k < g.Tracks.size() && g.Tracks[k] == g.Tracks[k - 1] + 1) ++k;
        where +=
            (where.empty() ? "" : ", ") + TrackPlace(disk.Tracks[static_cast<size_t>(g.Tracks[i])]);
        if (k - i > 1) where += "-" + TrackPlace(disk.Tracks[static_cast<size_t>(g.Tracks[k - 1])]);
        i = k;
      }
      if (!where.empty()) where += ": ";
      std::fprintf(o, "  %-18s %s%s\n", g.First->Kind.c_str(), where.c_str(),
                   g.First->Text.c_str());
    }
    for (const auto& k : per_kind) {
      if (k.second > kAnomaliesPerKind) {
        std::fprintf(o, "  %-18s ... and %zu more (--json lists all)\n", k.first.c_str(),
                     k.second - kAnomaliesPerKind);
      }
    }
  }

  if (!d.IsTrdos) {
    std::fprintf(o, "TR-DOS            not a TR-DOS disk: %s\n", d.NotTrdos.c_str());
    return;
  }
  const SystemSector& sys = d.Trdos.System;
  TrdosGeometry g;
  const bool known = GeometryOfType(sys.DiskType, &g);
  std::fprintf(o, "TR-DOS disk\n");
  std::fprintf(o, "  label           %s\n", Quoted(sys.Label, 8).c_str());
  std::fprintf(o, "  disk type       %s%s\n", Hex8(sys.DiskType).c_str(),
               known ? (" (" + std::to_string(g.Cylinders) + " cylinders, " +
                        std::to_string(g.Sides) + (g.Sides == 1 ? " side)" : " sides)"))
                           .c_str()
                     : " (unknown)");
  std::fprintf(o, "  files           %u, %u of them deleted\n", sys.Files, sys.DeletedFiles);
  std::fprintf(o, "  free            %s sectors, first free track %u sector %u\n",
               WithThousands(sys.FreeSectors).c_str(), sys.FirstFreeTrack, sys.FirstFreeSector);
  if (!d.Trdos.Entries.empty()) {
    std::fprintf(o, "catalogue\n    #  %-12s %6s %6s %7s %5s %6s\n", "name", "start", "length",
                 "sectors", "track", "sector");
    for (size_t i = 0; i < d.Trdos.Entries.size(); ++i) {
      const CatalogueEntry& e = d.Trdos.Entries[i];
      std::fprintf(o, "  %3zu  %-12s %6u %6u %7u %5u %6u%s\n", i, DisplayName(e).c_str(), e.Start,
                   e.Length, e.Sectors, e.FirstTrack, e.FirstSector, e.Deleted ? "  deleted" : "");
    }
  }
  if (!d.TrdosProblems.empty()) {
    std::fprintf(o, "TR-DOS problems\n");
    for (const TrdosProblem& p : d.TrdosProblems) {
      std::fprintf(o, "  %s %s\n", p.Fatal ? "error  " : "warning", p.Text.c_str());
    }
  }
}

void PrintJson(const Console& c, const InfoData& d) {
  std::string s;
  JsonWriter j(&s);
  const Disk& disk = d.Layout;
  j.BeginObject();
  j.Key("path").String(d.Path);
  j.Key("format").String(d.Image.Format->Name);
  if (d.Image.Disagree()) j.Key("named_as").String(d.Image.Named->Name);
  j.Key("file_size").Number(d.FileSize);
  j.Key("check").BeginObject();
  j.Key("status").String(d.Good ? "good" : "bad");
  if (!d.Good) j.Key("reason").String(d.BadReason);
  j.EndObject();
  const std::optional<ArchiveSummary>& archive = d.Details.Archive;
  const std::optional<FdiReadReport>& fdi = d.Details.Fdi;
  if (!archive) {
    j.Key("cylinders").Number(disk.Cylinders);
    j.Key("heads").Number(disk.Heads);
  }
  j.Key("write_protected").Bool(fdi && fdi->Header.WriteProtect != 0);
  if (fdi) {
    const FdiHeader& h = fdi->Header;
    j.Key("description");
    if (fdi->Text != nullptr) {
      j.String(Cp866ToUtf8(fdi->Text, fdi->TextLength));
    } else {
      j.Null();
    }
    j.Key("text_offset").Number(h.TextOffset);
    j.Key("data_offset").Number(h.DataOffset);
    j.Key("extra_length").Number(h.ExtraLength);
    j.Key("plugin").BeginObject();
    j.Key("loads").Bool(d.PluginStatus == FdiReadStatus::Ok);
    j.Key("reason").String(FdiReadStatusText(d.PluginStatus));
    j.Key("sectors").Number(d.PluginSectors);
    j.EndObject();
  }
  if (archive) {
    j.Key("checksum_ok").Bool(archive->ChecksumRight);
  }
  if (!archive) {
    j.Key("tracks").BeginArray();
    for (const Track& t : disk.Tracks) {
      j.BeginObject();
      j.Key("cylinder").Number(t.Cylinder);
      j.Key("head").Number(t.Head);
      j.Key("layout").String(TrackLayout(disk, t));
      j.Key("sectors").BeginArray();
      for (size_t i = t.First; i < t.First + t.Count; ++i) {
        const Sector& x = disk.Sectors[i];
        j.BeginObject();
        j.Key("cylinder").Number(x.Cylinder);
        j.Key("head").Number(x.Head);
        j.Key("sector").Number(x.Number);
        j.Key("size_code").Number(x.SizeCode);
        j.Key("size").Number(x.Size);
        if (fdi) j.Key("flags").Number(x.SourceFlags);
        j.EndObject();
      }
      j.EndArray();
      j.EndObject();
    }
    j.EndArray();
  }
  j.Key("anomalies").BeginArray();
  for (const Anomaly& a : d.Anomalies) {
    j.BeginObject();
    j.Key("kind").String(a.Kind);
    if (a.Track >= 0) {
      const Track& t = disk.Tracks[static_cast<size_t>(a.Track)];
      j.Key("track").Number(static_cast<uint64_t>(a.Track));
      j.Key("cylinder").Number(t.Cylinder);
      j.Key("head").Number(t.Head);
    }
    if (a.Sector >= 0) j.Key("sector").Number(disk.Sectors[static_cast<size_t>(a.Sector)].Number);
    j.Key("text").String(a.Text);
    j.EndObject();
  }
  j.EndArray();
  j.Key("trdos");
  if (!d.IsTrdos) {
    j.Null();
  } else {
    const SystemSector& sys = d.Trdos.System;
    j.BeginObject();
    j.Key("label").String(EscapeBytes(sys.Label, 8));
    j.Key("disk_type").Number(sys.DiskType);
    j.Key("files").Number(sys.Files);
    j.Key("deleted_files").Number(sys.DeletedFiles);
    j.Key("free_sectors").Number(sys.FreeSectors);
    j.Key("first_free_track").Number(sys.FirstFreeTrack);
    j.Key("first_free_sector").Number(sys.FirstFreeSector);
    j.Key("catalogue").BeginArray();
    for (const CatalogueEntry& e : d.Trdos.Entries) {
      j.BeginObject();
      size_t n = 8;
      while (n > 0 && e.Name[n - 1] == ' ') --n;
      j.Key("file").String(DisplayName(e));
      j.Key("name").String(EscapeBytes(e.Name, n));
      j.Key("type").String(EscapeBytes(&e.Type, 1));
      j.Key("start").Number(e.Start);
      j.Key("length").Number(e.Length);
      j.Key("sectors").Number(e.Sectors);
      j.Key("first_track").Number(e.FirstTrack);
      j.Key("first_sector").Number(e.FirstSector);
      j.Key("deleted").Bool(e.Deleted);
      j.EndObject();
    }
    j.EndArray();
    j.Key("problems").BeginArray();
    for (const TrdosProblem& p : d.TrdosProblems) {
      j.BeginObject();
      j.Key("fatal").Bool(p.Fatal);
      j.Key("text").String(p.Text);
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  j.EndObject();
  s += '\n';
  std::fputs(s.c_str(), c.Out);
}

}  // namespace

int RunInfo(const Console& console, const std::string& path, bool json) {
  MemoryStream file;
  if (!ReadInput(console, path, file)) return kExitUsage;
  InfoData d;
  d.Path = path;
  d.FileSize = file.Size();
  d.Image = IdentifyImage(path, file.Data(), file.Size());
  d.Good = JudgeImage(d.Image.Format, file.Data(), file.Size(), &d.Layout, &d.BadReason) ==
           FormatStatus::Ok;
  // Gather fails only on bytes that JudgeImage calls bad too.
  if (!Gather(console, file, &d)) return kExitBad;
  if (json) {
    PrintJson(console, d);
  } else {
    PrintText(console, d);
  }
  return d.Good ? kExitOk : kExitBad;
}

}  // namespace varnok::fdi
