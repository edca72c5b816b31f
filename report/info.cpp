// info: what an image is and holds, gathered from its bytes and written as
// text or JSON.
#include "report/info.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "formats/format.h"
#include "report/anomaly_text.h"
#include "report/check.h"
#include "report/json.h"
#include "report/plugin.h"
#include "report/text.h"
#include "listings/kind.h"

namespace varnok::report {
namespace {

// Sizes or sector numbers that a track's line lists before it says how many more.
constexpr size_t kListedPerTrack = 16;


// The items joined by the separator; past the first kListedPerTrack, when
// capped, only how many more there are.
std::string Listed(const std::vector<std::string>& items, const char* separator, bool capped) {
  std::string out;
  // With 20 items and a cap of 16, the first 16 are followed by the separator and "... (4 more)".
  const size_t shown = capped ? std::min(items.size(), kListedPerTrack) : items.size();
  for (size_t i = 0; i < shown; ++i) out += (i ? separator : "") + items[i];
  if (shown < items.size())
    out += separator + std::string("... (") + WithThousands(items.size() - shown) + " more)";
  return out;
}

// "16 x 256, sectors 1-16" and the like; capped, a long list of sizes or
// numbers is cut short.
}  // namespace

// Describes a track by its sizes and then its numbering. The cap shortens only the lists, so
// PrintText can compare the full form and print the short one.
std::string TrackLayout(const Disk& disk, const Track& track, bool capped) {
  if (track.Count == 0) return "no sectors";
  // A track's sectors lie side by side in the disk's Sectors, so s[0] to s[Count - 1] are this
  // track's. The empty track has already returned, which s[0], front and back below rely on.
  const Sector* s = disk.Sectors.data() + track.First;
  std::string sizes;
  bool uniform = true;
  // Size codes are compared, not sizes in bytes; when they agree, the first sector's size speaks
  // for the track.
  for (size_t i = 1; i < track.Count; ++i) uniform = uniform && s[i].SizeCode == s[0].SizeCode;
  auto size_of = [](const Sector& x) {
    // A sector with a size of zero shows its code instead, as "code 5".
    return x.Size != 0 ? WithThousands(x.Size) : "code " + std::to_string(x.SizeCode);
  };
  if (uniform) {
    sizes = std::to_string(track.Count) + " x " + size_of(s[0]);
  } else {
    std::vector<std::string> each;
    for (size_t i = 0; i < track.Count; ++i) each.push_back(size_of(s[i]));
    sizes = std::to_string(track.Count) + " sectors of " + Listed(each, "/", capped);
  }
  const auto listed = [&](const std::vector<unsigned>& numbers) {
    std::vector<std::string> each;
    for (const unsigned n : numbers) each.push_back(std::to_string(n));
    return Listed(each, ",", capped);
  };

  std::vector<unsigned> numbers(track.Count);
  for (size_t i = 0; i < track.Count; ++i) numbers[i] = s[i].Number;
  std::vector<unsigned> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  // Both halves are needed. The numbers 1, 2, 2, 4 span four values and are four in count, yet the
  // duplicate means that 3 is missing.
  const bool contiguous = sorted.back() - sorted.front() + 1 == sorted.size() &&
                          std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  std::string numbering;
  if (contiguous) {
    numbering = track.Count == 1 ? "sector " + std::to_string(sorted[0])
                                 : "sectors " + std::to_string(sorted.front()) + "-" +
                                       std::to_string(sorted.back());
    // Reads the numbers in a circle from the lowest. 3, 4, 1, 2 starts at index 2 and gives 1, 2,
    // 3, 4, so it is only rotated; 1, 3, 2, 4 fails at the second step and is listed in full.
    // Ascending order from index 0 adds no words.
    size_t start = std::min_element(numbers.begin(), numbers.end()) - numbers.begin();
    bool rotated = true;
    for (size_t i = 0; i < numbers.size(); ++i) {
      rotated = rotated && numbers[(start + i) % numbers.size()] == sorted[i];
    }
    if (!rotated) {
      numbering += ", in the order " + listed(numbers);
    } else if (start != 0) {
      numbering += ", rotated";
    }
  } else {
    // Gaps or duplicates: the numbers are listed as they lie on the track, not sorted.
    numbering = "sectors " + listed(numbers);
  }
  return sizes + ", " + numbering;
}

namespace {

std::string TrackPlace(const Track& t) {
  return std::to_string(t.Cylinder) + ":" + std::to_string(t.Head);
}

// The TR-DOS contents of the disk.
void ReadTrdosView(InfoReport* d) {
  // The volume must be open before the catalogue is read, and FileBytes reads through it again
  // later.
  OpenTrdos(d->Layout, &d->Volume);
  const TrdosStatus read = ReadCatalogue(d->Volume, &d->Trdos, &d->NotTrdos);
  d->IsTrdos = HoldsTrdos(read, d->Trdos);
  // Only a disk accepted as TR-DOS has its catalogue checked, so other disks collect no problems
  // here.
  if (d->IsTrdos) d->TrdosProblems = CheckCatalogue(d->Trdos);
}

// A TR-DOS file's stored sectors, or nothing when they lie off the disk.
std::vector<uint8_t> FileBytes(const InfoReport& d, const CatalogueEntry& e) {
  // The buffer holds the whole sectors the entry claims, not its length in bytes. An empty result
  // means either a failed read or an entry of no sectors; PrintJson tells the two apart by
  // e.Sectors.
  std::vector<uint8_t> data(size_t{e.Sectors} * kTrdosSectorSize);
  if (ReadTrdosFile(d.Volume, e, data.data()) != TrdosStatus::Ok) data.clear();
  return data;
}

// The file's contents as its entry gives their length (no more than it
// stores), which is what catalogues of files list the checksums of.
size_t ContentBytes(const CatalogueEntry& e, const std::vector<uint8_t>& stored) {
  // With sectors of 256 bytes, a length of 300 in two sectors gives 300, while a length of 1,000
  // in one sector gives 256, so the digest never runs past the buffer.
  return std::min<size_t>(e.Length, stored.size());
}

// Adds members to the object the caller has open, the image's or a catalogue file's, so both use
// the same names.
void DigestsJson(JsonWriter& j, const FileDigests& digests) {
  j.Key("crc32").String(Crc32Text(digests.Crc32));
  j.Key("md5").String(HexText(digests.Md5));
  j.Key("sha1").String(HexText(digests.Sha1));
}

// Every anomaly of the image, without holding an FDI's (there may be
// millions) at once.
void EachAnomaly(const InfoReport& d, const std::function<void(const Anomaly&)>& each) {
  // The anomalies already gathered come first, then an FDI's, worked out anew on each call. An
  // anomaly from the second part lives only during its call, so the receiver must copy what it
  // wants to keep.
  for (const Anomaly& a : d.Anomalies) each(a);
  if (d.Details.Fdi) {
    FdiAnomalies(d.Layout, *d.Details.Fdi, d.Data, d.Size, [&each](Anomaly&& a) { each(a); });
  }
}

// Fills everything info shows; false (with the reason in Error) when the
// file is no image it can show.
bool Gather(const uint8_t* data, size_t size, InfoReport* d) {
  // No format recognised the content. The error names the formats in the table.
  if (d->Image.Format == nullptr) {
    d->Error = "not " + ImageNoun(FormatNames(" or "));
    return false;
  }
  ReadOptions options;
  // Both options are what FdiAnomalies expects of the report it is given; KeepGoing also lets a
  // damaged image be shown as far as it was read.
  options.KeepGoing = true;
  options.Layout = true;
  const FormatStatus status = d->Image.Format->Read(data, size, options, &d->Layout, &d->Details);
  // A failed status alone is not the end: a partial result is still shown, and its problem is
  // reported along with it.
  if (status != FormatStatus::Ok && !d->Details.Partial) {
    d->Error = ReadFailure(*d->Image.Format, status, d->Details.Problem);
    return false;
  }
  for (const FormatNote& note : d->Details.Notes) {
    // The reader's notes concern the image as a whole, hence no track and no sector.
    d->Anomalies.push_back({note.Kind, -1, -1, note.Text});
  }
  if (d->Details.Fdi) {
    // The plug-in's verdict comes from its own pass over the raw bytes, not from the read above,
    // so the two may differ.
    d->PluginStatus = PluginLoad(data, size, &d->PluginSectors);
  }
  // Needs the finished read, and appends its anomalies after the notes.
  d->Format = GatherFormatInfo(d->Layout, d->Details, &d->Anomalies);
  // An FDI, TD0 or UDI read up to its problem still has tracks to look at.
  if (status == FormatStatus::Ok || d->Details.Fdi || d->Format.Shown) {
    ReadTrdosView(d);
  } else {
    // With no tracks to look at, the read's problem becomes the reason given for showing no TR-DOS
    // contents.
    d->NotTrdos = d->Details.Problem;
  }
  return true;
}

std::string Quoted(const uint8_t* bytes, size_t n) {
  return "\"" + Cp866ForDisplay(bytes, n) + "\"";
}

// "80 cylinders, 2 sides" of a TR-DOS disk type, or empty for an unknown one.
std::string TypeGeometry(uint8_t type) {
  TrdosGeometry g;
  if (!GeometryOfType(type, &g)) return std::string();
  return std::to_string(g.Cylinders) + " cylinders, " + Counted(g.Sides, "side", "sides");
}

// Prints from the general to the particular: the file, its geometry, its tracks, the anomalies,
// then the TR-DOS contents. Labels are padded by hand to the column that PrintFormatText's
// 15-character labels also reach.
void PrintText(std::string* o, const InfoReport& d, bool verbose) {
  const Disk& disk = d.Layout;
  Append(o, "%s\n", ShowPath(d.Path).c_str());
  const std::string named = d.Image.Disagree() ? " (" + NameNote(d.Image) + ")" : "";
  Append(o, "  format          %s, %s bytes%s\n", d.Image.Format->Name,
        WithThousands(d.FileSize).c_str(), named.c_str());
  // The reason is printed after either word, so BadReason has to be empty for a good image.
  Append(o, "  check           %s%s\n", d.Good ? "good" : "bad: ", d.BadReason.c_str());
  Append(o, "  crc-32          %s\n", Crc32Text(d.Digests.Crc32).c_str());
  Append(o, "  md5             %s\n", HexText(d.Digests.Md5).c_str());
  Append(o, "  sha-1           %s\n", HexText(d.Digests.Sha1).c_str());
  const std::optional<ArchiveSummary>& archive = d.Details.Archive;
  const std::optional<FdiReadReport>& fdi = d.Details.Fdi;
  if (archive) {
    // Being cut off is tested before the checksum, so a shortened archive is called "cut off"
    // whatever its checksum says.
    Append(o, "  archive         %s, %s, checksum %s\n",
          Counted(archive->Files, "file", "files").c_str(),
          Counted(archive->Sectors, "sector", "sectors").c_str(),
          archive->CutShort ? "cut off" : archive->ChecksumRight ? "right" : "WRONG");
    // The disk in Layout was built by importing the files, so its geometry and tracks say nothing
    // about the archive and are left out.
    Append(o, "  shown as        imported onto a blank 80-cylinder two-sided disk\n");
  } else {
    Append(o, "  geometry        %s, %s, %s, %s\n",
          Counted(disk.Cylinders, "cylinder", "cylinders").c_str(),
          Counted(disk.Heads, "head", "heads").c_str(),
          Counted(disk.Tracks.size(), "track", "tracks").c_str(),
          Counted(disk.Sectors.size(), "sector", "sectors").c_str());
  }
  if (fdi) {
    const FdiHeader& h = fdi->Header;
    Append(o, "  write protect   %s\n", h.WriteProtect != 0 ? "yes" : "no");
    // A null Text means no description; one that exists but is empty prints as a pair of quotes.
    if (fdi->Text != nullptr) {
      Append(o, "  description     \"%s\"\n", Cp866ForDisplay(fdi->Text, fdi->TextLength).c_str());
    } else {
      Append(o, "  description     none\n");
    }
    Append(o, "  header          data at %s, text at %s, %s of extra header\n",
          WithThousands(h.DataOffset).c_str(),
          h.TextOffset == 0 ? "0 (no description)" : WithThousands(h.TextOffset).c_str(),
          Counted(h.ExtraLength, "byte", "bytes").c_str());
    if (d.PluginStatus == FdiReadStatus::Ok) {
      Append(o, "  plug-in         loads it: %s\n",
            Counted(d.PluginSectors, "sector", "sectors").c_str());
    } else {
      Append(o, "  plug-in         refuses it: %s\n", FdiReadStatusText(d.PluginStatus));
    }
  } else if (d.Details.Report && d.Details.Report->WriteProtected) {
    // WriteProtected is optional: the condition asks whether the format recorded the flag, and
    // this line prints its value. A report without the flag falls through to the wording below.
    Append(o, "  write protect   %s\n", *d.Details.Report->WriteProtected ? "yes" : "no");
  } else if (!archive) {
    Append(o, "  write protect   no (%s has no such flag)\n", d.Image.Format->Name);
  }
  PrintFormatText(o, d.Details, d.Format);

  if (!archive && !disk.Tracks.empty()) {
    Append(o,
          "tracks (cylinder:head of each track, in file order; sectors by the numbers "
          "their IDs give)\n");
    // Joins neighbouring tracks with the same layout into one line. A layout that comes back
    // later, after a different one, starts a new line.
    size_t i = 0;
    while (i < disk.Tracks.size()) {
      // The full layout is the one compared: two tracks that differ only past the sixteenth sector
      // would look alike in the capped text and be merged wrongly.
      const std::string layout = TrackLayout(disk, disk.Tracks[i]);
      const std::string shown = TrackLayout(disk, disk.Tracks[i], true);
      // Starting one past i makes each line cover at least one track, so the loop always moves on.
      size_t j = i + 1;
      while (j < disk.Tracks.size() && TrackLayout(disk, disk.Tracks[j]) == layout) ++j;
      std::string place = TrackPlace(disk.Tracks[i]);
      // Names the first and last track of the run in file order, such as "0:0-79:1"; a single
      // track keeps its plain place.
      if (j - i > 1) place += "-" + TrackPlace(disk.Tracks[j - 1]);
      Append(o, "  %-15s %s\n", place.c_str(), shown.c_str());
      i = j;
    }
  }

  PrintFormatTracks(o, d.Details);

  PrintAnomalies(
      o, disk, [&d](const std::function<void(const Anomaly&)>& each) { EachAnomaly(d, each); },
      verbose);

  if (!d.IsTrdos) {
    // The text ends here for such a disk; output meant for other disks as well has to come before
    // this point.
    Append(o, "TR-DOS            not a TR-DOS disk: %s\n", d.NotTrdos.c_str());
    return;
  }
  const SystemSector& sys = d.Trdos.System;
  const std::string geometry = TypeGeometry(sys.DiskType);
  Append(o, "TR-DOS disk\n");
  Append(o, "  label           %s\n", Quoted(sys.Label, 8).c_str());
  Append(o, "  disk type       %s (%s)\n", Hex8(sys.DiskType).c_str(),
        geometry.empty() ? "unknown" : geometry.c_str());
  Append(o, "  files           %u, %u of them deleted\n", sys.Files, sys.DeletedFiles);
  Append(o, "  free            %s, first free track %u sector %u\n",
        Counted(sys.FreeSectors, "sector", "sectors").c_str(), sys.FirstFreeTrack,
        sys.FirstFreeSector);
  if (!d.Trdos.Entries.empty()) {
    // Names in code page 866 may take more bytes than columns: padded by columns.
    Append(o, "catalogue (# from 0; track and sector: TR-DOS's logical track, sector 0-15 on it)\n");
    Append(o, "    #  %s %7s %7s %7s %5s %6s  %s\n", PadRight("name", 12).c_str(), "start",
          "length", "sectors", "track", "sector", "kind");
    for (size_t i = 0; i < d.Trdos.Entries.size(); ++i) {
      const CatalogueEntry& e = d.Trdos.Entries[i];
      // Each file is read from the disk just to guess its kind. If that fails, the guess gets no
      // bytes and has only the entry to go by.
      const std::vector<uint8_t> stored = FileBytes(d, e);
      const std::string kind = DescribeGuess(GuessFileKind(e, stored.data(), stored.size()));
      // The kind is padded only when "deleted" follows it, which lines that word up and leaves no
      // trailing spaces on other lines.
      Append(o, "  %3zu  %s %7s %7s %7u %5u %6u  %s%s\n", i,
            PadRight(TrdosNameForDisplay(e), 12).c_str(), WithThousands(e.Start).c_str(),
            WithThousands(e.Length).c_str(), e.Sectors, e.FirstTrack, e.FirstSector,
            e.Deleted ? PadRight(kind, 13).c_str() : kind.c_str(), e.Deleted ? " deleted" : "");
    }
  }
  if (!d.TrdosProblems.empty()) {
    Append(o, "TR-DOS problems\n");
    for (const TrdosProblem& p : d.TrdosProblems) {
      Append(o, "  %s %s\n", p.Fatal ? "error  " : "warning", p.Text.c_str());
    }
  }
}

// Writes one object with the same findings as the text. The sink may be called several times, and
// only the pieces joined in order make valid JSON. Members must be written in sequence, since
// earlier parts may already be gone from the buffer.
void PrintJson(const TextSink& sink, const InfoReport& d) {
  std::string s;
  JsonWriter j(&s);
  // Written out in parts, so that a large report is not held whole.
  const auto flush = [&] {
    // Below 65,536 bytes the buffer simply grows. The writer keeps appending to the same string
    // after it is cleared, so a flush may fall inside an open array.
    if (s.size() < (size_t{1} << 16)) return;
    sink(s);
    s.clear();
  };
  const Disk& disk = d.Layout;
  j.BeginObject();
  j.Path("path", d.Path);
  j.Key("format").String(d.Image.Format->Name);
  // Disagree is true only when a named format exists, so Named is not null here.
  if (d.Image.Disagree()) j.Key("named_as").String(d.Image.Named->Name);
  j.Key("file_size").Number(d.FileSize);
  DigestsJson(j, d.Digests);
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
  // A flag the format does not record is written as false; the text output is the one that says
  // the format has none.
  j.Key("write_protected")
      .Bool((fdi && fdi->Header.WriteProtect != 0) ||
            (d.Details.Report && d.Details.Report->WriteProtected.value_or(false)));
  if (fdi) {
    const FdiHeader& h = fdi->Header;
    j.Key("description");
    // Null and an empty string differ here: the first means that the image has no description
    // text.
    if (fdi->Text != nullptr) {
      j.String(Cp866ToUtf8(fdi->Text, fdi->TextLength));
    } else {
      j.Null();
    }
    j.Key("text_offset").Number(h.TextOffset);
    j.Key("data_offset").Number(h.DataOffset);
    j.Key("extra_length").Number(h.ExtraLength);
    j.Key("plugin").BeginObject();
    // The reason is written in either case, so a reader should decide by "loads" and not by
    // whether a reason is present.
    j.Key("loads").Bool(d.PluginStatus == FdiReadStatus::Ok);
    j.Key("reason").String(FdiReadStatusText(d.PluginStatus));
    j.Key("sectors").Number(d.PluginSectors);
    j.EndObject();
  } else {
    // Every format's description where an FDI's is: the text a conversion
    // carries (a TD0's or UDI's comment), null when it has none.
    j.Key("description");
    if (!disk.Description.empty()) {
      j.String(Cp866ToUtf8(disk.Description.data(), disk.Description.size()));
    } else {
      j.Null();
    }
  }
  if (archive) {
    j.Key("checksum_ok").Bool(archive->ChecksumRight);
    j.Key("archive").BeginObject();
    j.Key("files").Number(archive->Files);
    j.Key("sectors").Number(archive->Sectors);
    j.EndObject();
  }
  WriteFormatJson(j, d.Details, d.Format);
  if (!archive) {
    j.Key("tracks").BeginArray();
    for (const Track& t : disk.Tracks) {
      j.BeginObject();
      j.Key("cylinder").Number(t.Cylinder);
      j.Key("head").Number(t.Head);
      // Uncapped, unlike the line in the text, so long lists of sizes or numbers are complete.
      j.Key("layout").String(TrackLayout(disk, t));
      j.Key("sectors").BeginArray();
      for (size_t i = t.First; i < t.First + t.Count; ++i) {
        const Sector& x = disk.Sectors[i];
        j.BeginObject();
        // These come from the sector's own ID and may differ from the track's cylinder and head
        // written above.
        j.Key("cylinder").Number(x.Cylinder);
        j.Key("head").Number(x.Head);
        j.Key("sector").Number(x.Number);
        j.Key("size_code").Number(x.SizeCode);
        j.Key("size").Number(x.Size);
        // Written only for formats whose source has such a byte; elsewhere the key is absent, so
        // that a zero is not taken for a recorded value.
        if (fdi || (d.Details.Report && d.Details.Report->SourceFlags)) j.Key("flags").Number(x.SourceFlags);
        WriteSectorMarks(j, d.Details, x);
        j.EndObject();
      }
      j.EndArray();
      j.EndObject();
      // Once a track, after its object is closed, so the buffer can pass the limit by up to one
      // track's text.
      flush();
    }
    j.EndArray();
  }
  j.Key("anomalies").BeginArray();
  EachAnomaly(d, [&](const Anomaly& a) {
    j.BeginObject();
    j.Key("kind").String(a.Kind);
    // Must be tested before the cast: -1 stands for the whole image and would turn into a huge
    // index.
    if (a.Track >= 0) {
      const Track& t = disk.Tracks[static_cast<size_t>(a.Track)];
      j.Key("track").Number(static_cast<uint64_t>(a.Track));
      j.Key("cylinder").Number(t.Cylinder);
      j.Key("head").Number(t.Head);
    }
    // The number from the sector's ID, not its index, whereas "track" above is the index in file
    // order. With duplicate numbers on a track it does not single out one sector.
    if (a.Sector >= 0) j.Key("sector").Number(disk.Sectors[static_cast<size_t>(a.Sector)].Number);
    j.Key("text").String(a.Text);
    j.EndObject();
    // Flushed after each anomaly, because an FDI may have millions of them.
    flush();
  });
  j.EndArray();
  j.Key("trdos");
  if (!d.IsTrdos) {
    j.Null();
    // A sibling of "trdos" in the outer object, present only when that one is null.
    j.Key("not_trdos").String(d.NotTrdos);
  } else {
    const SystemSector& sys = d.Trdos.System;
    j.BeginObject();
    // The label appears twice: here with its bytes escaped, and below decoded from code page 866
    // for reading.
    j.Key("label").String(EscapeBytes(sys.Label, 8));
    j.Key("label_text").String(Cp866ToUtf8(sys.Label, 8));
    j.Key("disk_type").Number(sys.DiskType);
    TrdosGeometry g;
    j.Key("disk_type_geometry");
    if (GeometryOfType(sys.DiskType, &g)) {
      j.BeginObject();
      j.Key("cylinders").Number(g.Cylinders);
      j.Key("sides").Number(g.Sides);
      j.EndObject();
    } else {
      j.Null();
    }
    j.Key("files").Number(sys.Files);
    j.Key("deleted_files").Number(sys.DeletedFiles);
    j.Key("free_sectors").Number(sys.FreeSectors);
    j.Key("first_free_track").Number(sys.FirstFreeTrack);
    j.Key("first_free_sector").Number(sys.FirstFreeSector);
    j.Key("catalogue").BeginArray();
    for (const CatalogueEntry& e : d.Trdos.Entries) {
      j.BeginObject();
      // Drops the spaces that pad the name to eight bytes: "boot" with four spaces gives n = 4,
      // and a name of spaces alone gives 0. Spaces inside a name stay.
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
      const std::vector<uint8_t> stored = FileBytes(d, e);
      const FileGuess guess = GuessFileKind(e, stored.data(), stored.size());
      j.Key("kind").String(FileKindName(guess.Kind));
      // Only a BASIC program that has an autostart gets the key; the marker for none is never
      // written as a number.
      if (guess.Kind == FileKind::Basic && guess.Autostart != kNoAutostart) {
        j.Key("autostart").Number(guess.Autostart);
      }
      // Off the disk, its bytes are not known.
      if (!stored.empty() || e.Sectors == 0) {
        // Covers the file's length, not its padded sectors. An entry of no sectors gets the
        // digests of no bytes.
        DigestsJson(j, DigestsOf(stored.data(), ContentBytes(e, stored)));
      }
      j.EndObject();
    }
    j.EndArray();
    // The files' names as the text shows them, decoded from code page 866.
    j.Key("catalogue_text").BeginArray();
    // Runs over the same entries in the same order as "catalogue", so an index into one array fits
    // the other.
    for (const CatalogueEntry& e : d.Trdos.Entries) {
      size_t n = 8;
      while (n > 0 && e.Name[n - 1] == ' ') --n;
      // The name is trimmed as above, then joined to its one-byte type: "boot" and "B" give
      // "boot.B".
      j.String(Cp866ToUtf8(e.Name, n) + "." + Cp866ToUtf8(&e.Type, 1));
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
  // Sends what is left since the last flush; a small report goes out in this one call.
  sink(s);
}

// What info --json says of a file it cannot show: its name, what is known
// of it and the error.
std::string PrintJsonError(const InfoReport& d, bool read) {
  // When the file could not be read, only the path and the error are known; the format, size,
  // digests and check are written only if read is true.
  std::string s;
  JsonWriter j(&s);
  j.BeginObject();
  j.Path("path", d.Path);
  if (read) {
    j.Key("format");
    if (d.Image.Format != nullptr) {
      j.String(d.Image.Format->Name);
    } else {
      j.Null();
    }
    if (d.Image.Disagree()) j.Key("named_as").String(d.Image.Named->Name);
    j.Key("file_size").Number(d.FileSize);
    DigestsJson(j, d.Digests);
    j.Key("check").BeginObject();
    j.Key("status").String("bad");
    // Without a reason from the check, the error serves as one, so a "bad" status does not stand
    // without an explanation.
    j.Key("reason").String(d.BadReason.empty() ? d.Error : d.BadReason);
    j.EndObject();
  }
  j.Key("error").String(d.Error);
  j.EndObject();
  s += '\n';
  return s;
}

}  // namespace

// Fills the report that InfoText and InfoJson print. A true result does not mean a good image: a
// damaged one that can be shown in part returns true with Good false. On false, Error holds the
// reason, and InfoErrorJson can still use the path, size and digests set here.
bool GatherInfo(const std::string& path, const uint8_t* data, size_t size, InfoReport* d) {
  d->Path = path;
  d->FileSize = size;
  d->Digests = DigestsOf(data, size);
  // Keeps the pointer, not a copy. EachAnomaly goes back to these bytes while printing, so they
  // must outlive the report.
  d->Data = data;
  d->Size = size;
  // Has to come before the two steps below, which both work with the format found here.
  d->Image = IdentifyImage(path, data, size);
  // Judges the image apart from the read in Gather, which goes over the same bytes with its own
  // options and fills Layout for showing.
  d->Good = JudgeImage(d->Image.Format, data, size, &d->Layout, &d->BadReason) == FormatStatus::Ok;
  // Gather fails only on bytes that JudgeImage calls bad too.
  return Gather(data, size, d);
}

// Builds the whole text in memory, unlike InfoJson, which hands its output over in parts.
std::string InfoText(const InfoReport& report, bool verbose) {
  std::string out;
  PrintText(&out, report, verbose);
  return out;
}

void InfoJson(const InfoReport& report, const TextSink& sink) { PrintJson(sink, report); }

std::string InfoErrorJson(const InfoReport& report, bool read) {
  return PrintJsonError(report, read);
}

}  // namespace varnok::report
