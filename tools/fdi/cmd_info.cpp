// info: what an image is and holds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/fdi/check.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/disk_model.h"
#include "tools/fdi/fdi_inspect.h"
#include "tools/fdi/image_format.h"
#include "tools/fdi/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/scl.h"
#include "tools/fdi/text.h"
#include "tools/fdi/trd.h"
#include "tools/fdi/trdos.h"

namespace varnok::fdi {
namespace {

// Text output shows at most this many anomalies of one kind; JSON shows all.
constexpr size_t kAnomaliesPerKind = 8;

struct InfoData {
  std::string Path;
  ImageFormat Format = ImageFormat::Unknown;
  size_t FileSize = 0;
  bool Good = true;  // the verdict that check gives, and its reason when bad
  std::string BadReason;
  Disk Layout;  // the tracks to summarise
  bool ShowTracks = true;
  std::vector<Anomaly> Anomalies;

  bool IsFdi = false;
  FdiInspection Fdi;
  FdiReadStatus CoreStatus = FdiReadStatus::Ok;
  size_t CoreSectors = 0;

  bool IsScl = false;
  SclArchive Scl;

  std::vector<uint8_t> TrdBytes;  // the disk in TRD layout, for its TR-DOS contents
  bool IsTrdos = false;
  std::string NotTrdos;
  TrdosDisk Trdos;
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

// The TR-DOS contents of the disk in TRD layout, or of a TRD file itself.
void ReadTrdosView(InfoData* d, const uint8_t* trd_file = nullptr, size_t trd_size = 0) {
  std::string why;
  d->IsTrdos = trd_file != nullptr
                   ? ReadTrdCatalogue(trd_file, trd_size, &d->Trdos, &why)
                   : ReadTrdos(d->TrdBytes.data(), d->TrdBytes.size(), &d->Trdos, &why);
  if (d->IsTrdos) {
    d->TrdosProblems = CheckTrdos(d->Trdos);
  } else {
    d->NotTrdos = why;
  }
}

// What a TRD file holds beside the disk its type names.
void TrdAnomalies(const uint8_t* data, size_t size, InfoData* d) {
  const size_t stored = size / kTrdosSectorSize;
  const size_t total = TrdDiskSectors(data, size);
  const TrdosGeometry geometry = TrdGeometry(data, size);
  const size_t type_tracks = size_t{geometry.Cylinders} * geometry.Sides;
  const size_t tracks = total / kTrdosSectorsPerTrack;
  if (stored < total) {
    d->Anomalies.push_back({"short-image", -1, -1,
                            "the image holds " + WithThousands(stored) + " of the disk's " +
                                WithThousands(total) + " sectors; the other " +
                                WithThousands(total - stored) + " are read as zeros"});
  }
  if (tracks > type_tracks) {
    d->Anomalies.push_back({"long-image", -1, -1,
                            WithThousands(tracks - type_tracks) + " tracks beyond the " +
                                WithThousands(type_tracks) +
                                " of a disk of this type, read as further cylinders"});
  }
  if (tracks > size_t{kMaxBodyCylinder + 1u} * geometry.Sides) {
    d->Anomalies.push_back({"past-cylinder-254", -1, -1,
                            "the tracks past cylinder 254 have no place in a disk chunk and "
                            "are left out"});
  }
}

// Fills everything info shows; false (with a complaint) when the file is no
// image. The core holds the FDI image when it loaded it.
bool Gather(const Console& console, const MemoryStream& file, CoreImage& core, InfoData* d) {
  const uint8_t* data = file.Data();
  const size_t size = file.Size();
  std::string why;
  switch (d->Format) {
    case ImageFormat::Fdi: {
      if (!InspectFdi(data, size, &d->Fdi)) {
        Complain(console, d->Path, "not an FDI image (no \"FDI\" signature and 14-byte header)");
        return false;
      }
      d->IsFdi = true;
      d->Layout = d->Fdi.Layout;
      d->Anomalies = FdiAnomalies(d->Fdi);
      d->CoreStatus = d->Good ? FdiReadStatus::Ok : LoadThroughCore(data, size, &core);
      std::vector<std::string> losses;
      if (d->CoreStatus == FdiReadStatus::Ok) {
        Disk loaded;
        DiskFromBody(core.Body, core.BodyLength, &loaded);
        d->CoreSectors = loaded.Sectors.size();
        TrdFromDisk(loaded, &d->TrdBytes, &losses);
      } else {
        TrdFromDisk(d->Fdi.Layout, &d->TrdBytes, &losses);
      }
      ReadTrdosView(d);
      return true;
    }
    case ImageFormat::Trd: {
      if (!WholeTrd(data, size, &d->TrdBytes, &why)) {
        Complain(console, d->Path, "not a TRD image: " + why);
        return false;
      }
      DiskFromTrd(d->TrdBytes.data(), d->TrdBytes.size(), &d->Layout);
      TrdAnomalies(data, size, d);
      ReadTrdosView(d, data, size);
      return true;
    }
    case ImageFormat::Scl: {
      if (!ReadScl(data, size, &d->Scl, &why)) {
        Complain(console, d->Path, why);
        return false;
      }
      d->IsScl = true;
      d->ShowTracks = false;
      if (d->Scl.StoredSum != d->Scl.ComputedSum) {
        d->Anomalies.push_back({"checksum", -1, -1,
                                "stored checksum " + std::to_string(d->Scl.StoredSum) +
                                    ", the bytes sum to " + std::to_string(d->Scl.ComputedSum)});
      }
      if (d->Scl.TrailingBytes != 0) {
        d->Anomalies.push_back({"trailing-bytes", -1, -1,
                                WithThousands(d->Scl.TrailingBytes) + " bytes after the checksum"});
      }
      const uint8_t label[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
      if (!TrdFromScl(d->Scl.Files, TrdosGeometry{80, 2}, label, &d->TrdBytes, &why)) {
        d->Anomalies.push_back({"does-not-fit", -1, -1, why});
        d->NotTrdos = why;
        return true;
      }
      DiskFromTrd(d->TrdBytes.data(), d->TrdBytes.size(), &d->Layout);
      ReadTrdosView(d);
      return true;
    }
    case ImageFormat::Unknown:
      break;
  }
  Complain(console, d->Path, "not an FDI, TRD or SCL image");
  return false;
}

std::string Quoted(const uint8_t* bytes, size_t n) { return "\"" + EscapeBytes(bytes, n) + "\""; }

void PrintText(const Console& c, const InfoData& d) {
  std::FILE* o = c.Out;
  const Disk& disk = d.Layout;
  std::fprintf(o, "%s\n", d.Path.c_str());
  std::fprintf(o, "  format          %s, %s bytes\n", FormatName(d.Format),
               WithThousands(d.FileSize).c_str());
  std::fprintf(o, "  check           %s%s\n", d.Good ? "good" : "bad: ", d.BadReason.c_str());
  if (d.IsScl) {
    size_t sectors = 0;
    for (const SclFile& f : d.Scl.Files) sectors += f.Entry.Sectors;
    std::fprintf(o, "  archive         %zu files, %s sectors, checksum %s\n", d.Scl.Files.size(),
                 WithThousands(sectors).c_str(),
                 d.Scl.StoredSum == d.Scl.ComputedSum ? "right" : "WRONG");
    std::fprintf(o, "  shown as        imported onto a blank 80-cylinder two-sided disk\n");
  } else {
    std::fprintf(o, "  geometry        %u cylinders, %u heads, %zu tracks, %s sectors\n",
                 disk.Cylinders, disk.Heads, disk.Tracks.size(),
                 WithThousands(disk.Sectors.size()).c_str());
  }
  if (d.IsFdi) {
    const FdiHeader& h = d.Fdi.Header;
    std::fprintf(o, "  write protect   %s\n", h.WriteProtect != 0 ? "yes" : "no");
    if (d.Fdi.Text != nullptr) {
      std::fprintf(o, "  description     \"%s\"\n",
                   Cp866ForDisplay(d.Fdi.Text, d.Fdi.TextLength).c_str());
    } else {
      std::fprintf(o, "  description     none\n");
    }
    std::fprintf(o, "  header          data at %s, text at %s, %s bytes of extra header\n",
                 WithThousands(h.DataOffset).c_str(), WithThousands(h.TextOffset).c_str(),
                 WithThousands(h.ExtraLength).c_str());
    if (d.CoreStatus == FdiReadStatus::Ok) {
      std::fprintf(o, "  plug-in         loads it: %s sectors\n",
                   WithThousands(d.CoreSectors).c_str());
    } else {
      std::fprintf(o, "  plug-in         refuses it: %s\n", FdiReadStatusText(d.CoreStatus));
    }
  } else if (d.Format == ImageFormat::Trd) {
    std::fprintf(o, "  write protect   no (TRD has no such flag)\n");
  }

  if (d.ShowTracks && !disk.Tracks.empty()) {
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
  j.Key("format").String(FormatName(d.Format));
  j.Key("file_size").Number(d.FileSize);
  j.Key("check").BeginObject();
  j.Key("status").String(d.Good ? "good" : "bad");
  if (!d.Good) j.Key("reason").String(d.BadReason);
  j.EndObject();
  if (!d.IsScl) {
    j.Key("cylinders").Number(disk.Cylinders);
    j.Key("heads").Number(disk.Heads);
  }
  j.Key("write_protected").Bool(d.IsFdi && d.Fdi.Header.WriteProtect != 0);
  if (d.IsFdi) {
    const FdiHeader& h = d.Fdi.Header;
    j.Key("description");
    if (d.Fdi.Text != nullptr) {
      j.String(Cp866ToUtf8(d.Fdi.Text, d.Fdi.TextLength));
    } else {
      j.Null();
    }
    j.Key("text_offset").Number(h.TextOffset);
    j.Key("data_offset").Number(h.DataOffset);
    j.Key("extra_length").Number(h.ExtraLength);
    j.Key("plugin").BeginObject();
    j.Key("loads").Bool(d.CoreStatus == FdiReadStatus::Ok);
    j.Key("reason").String(FdiReadStatusText(d.CoreStatus));
    j.Key("sectors").Number(d.CoreSectors);
    j.EndObject();
  }
  if (d.IsScl) {
    j.Key("checksum_ok").Bool(d.Scl.StoredSum == d.Scl.ComputedSum);
  }
  if (d.ShowTracks) {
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
        j.Key("cylinder").Number(x.IdCylinder);
        j.Key("head").Number(x.IdHead);
        j.Key("sector").Number(x.Number);
        j.Key("size_code").Number(x.SizeCode);
        j.Key("size").Number(x.Size);
        if (disk.HasFlags) j.Key("flags").Number(x.Flags);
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
  d.Format = DetectFormat(path, file.Data(), file.Size());
  CoreImage core;
  d.Good = JudgeImage(d.Format, file.Data(), file.Size(), core, &d.BadReason);
  // Gather fails only on bytes that JudgeImage calls bad too.
  if (!Gather(console, file, core, &d)) return kExitBad;
  if (json) {
    PrintJson(console, d);
  } else {
    PrintText(console, d);
  }
  return d.Good ? kExitOk : kExitBad;
}

}  // namespace varnok::fdi
