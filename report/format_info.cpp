#include "report/format_info.h"

#include <algorithm>

#include "report/text.h"

namespace varnok::fdi {
namespace {

// Places listed in a line before it says "...".
constexpr size_t kPlacesShown = 8;


std::string Two(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string PlaceOf(unsigned cylinder, unsigned head) {
  return std::to_string(cylinder) + ":" + std::to_string(head);
}

std::string PlacesText(const std::vector<std::string>& places) {
  std::string text;
  for (size_t i = 0; i < places.size() && i < kPlacesShown; ++i) {
    text += (i != 0 ? ", " : "") + places[i];
  }
  if (places.size() > kPlacesShown) text += ", ...";
  return text;
}

// --- TD0 ---------------------------------------------------------------------

std::string Td0Version(uint8_t v) { return std::to_string(v >> 4) + "." + std::to_string(v & 15); }

// 250, 300 or 500; 0 for a code Teledisk does not use.
unsigned Td0Kbps(uint8_t data_rate) {
  static const unsigned kRates[] = {250, 300, 500};
  const unsigned code = data_rate & 0x7F;
  return code < 3 ? kRates[code] : 0;
}

const char* Td0Stepping(uint8_t stepping) {
  switch (stepping & 0x7F) {
    case 0:
      return "single-step";
    case 1:
      return "double-step";
    case 2:
      return "even tracks only";
  }
  return "unknown stepping";
}

std::string DateText(const Td0Date& d, char between) {
  return std::to_string(d.Year) + "-" + Two(d.Month) + "-" + Two(d.Day) + between + Two(d.Hour) +
         ":" + Two(d.Minute) + ":" + Two(d.Second);
}

// The comment's lines, without the last line's end.
std::vector<std::string> CommentLines(const std::string& comment) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < comment.size()) {
    size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    lines.push_back(comment.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Shown(const std::string& text) {
  return Cp866ForDisplay(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<const char*> Td0Warnings(uint32_t warnings) {
  std::vector<const char*> texts;
  for (uint32_t bit = 1; bit <= kTd0LongBlock; bit <<= 1) {
    if ((warnings & bit) != 0) texts.push_back(Td0WarningText(static_cast<Td0Warning>(bit)));
  }
  return texts;
}

std::vector<const char*> UdiWarnings(uint32_t warnings) {
  std::vector<const char*> texts;
  for (uint32_t bit = 1; bit <= kUdiBadId; bit <<= 1) {
    if ((warnings & bit) != 0) texts.push_back(UdiWarningText(static_cast<UdiWarning>(bit)));
  }
  return texts;
}

// "all match", or which do not and where.
std::string Td0Checksums(const Td0ReadReport& r) {
  std::vector<std::string> wrong;
  if ((r.Warnings & kTd0HeaderCrc) != 0) wrong.push_back("the header's");
  if ((r.Warnings & kTd0CommentCrc) != 0) wrong.push_back("the comment's");
  std::vector<std::string> records, sectors;
  for (const Td0TrackReport& t : r.Tracks) {
    const std::string place = PlaceOf(t.Cylinder, t.Head & 0x7F);
    if (!t.CrcOk) records.push_back(place);
    if (t.BadSectorCrcs != 0) sectors.push_back(place);
  }
  if (!records.empty()) {
    wrong.push_back(Counted(records.size(), "track record's", "track records'") + " (" +
                    PlacesText(records) + ")");
  }
  if (r.BadSectorCrcs != 0) {
    wrong.push_back(Counted(r.BadSectorCrcs, "sector's data", "sectors' data") + " (on " +
                    PlacesText(sectors) + ")");
  }
  if (wrong.empty()) return "all match";
  std::string text = "WRONG: ";
  for (size_t i = 0; i < wrong.size(); ++i) text += (i != 0 ? "; " : "") + wrong[i];
  return text + " (a warning: the data is read as the image holds it)";
}

void PrintTd0Text(std::string* o, const Td0ReadReport& r) {
  const Td0Header& h = r.Header;
  Append(o, "  teledisk        version %s, %s\n", Td0Version(h.Version).c_str(),
        h.Packed ? "advanced compression (\"td\")" : "not packed (\"TD\")");
  if (!r.HasComment) {
    Append(o, "  comment         none\n");
  } else {
    const std::vector<std::string> lines = CommentLines(r.Comment);
    if (lines.empty()) Append(o, "  comment         \"\"\n");
    for (size_t i = 0; i < lines.size(); ++i) {
      Append(o, "  %-15s \"%s\"\n", i == 0 ? "comment" : "", Shown(lines[i]).c_str());
    }
    Append(o, "  made            %s\n", DateText(r.Date, ' ').c_str());
  }
  const unsigned kbps = Td0Kbps(h.DataRate);
  const std::string rate = kbps != 0 ? std::to_string(kbps) + " kbps"
                                     : "data rate code " + std::to_string(h.DataRate & 0x7F);
  Append(o, "  recording       %s, %s, drive type %u, %s, %s%s\n", rate.c_str(),
        (h.DataRate & 0x80) != 0 ? "single density (FM)" : "double density (MFM)", h.DriveType,
        h.Sides == 1 ? "1 side" : "2 sides", Td0Stepping(h.Stepping),
        h.DosAllocation != 0 ? ", unallocated sectors skipped" : "");
  Append(o, "  checksums       %s\n", Td0Checksums(r).c_str());
}

void WriteTd0Json(JsonWriter& j, const Td0ReadReport& r) {
  const Td0Header& h = r.Header;
  j.Key("td0").BeginObject();
  j.Key("packed").Bool(h.Packed);
  j.Key("version").String(Td0Version(h.Version));
  j.Key("data_rate_kbps");
  if (Td0Kbps(h.DataRate) != 0) {
    j.Number(Td0Kbps(h.DataRate));
  } else {
    j.Null();
  }
  j.Key("single_density").Bool((h.DataRate & 0x80) != 0);
  j.Key("drive_type").Number(h.DriveType);
  j.Key("sides").Number(h.Sides == 1 ? 1 : 2);
  j.Key("stepping").String(Td0Stepping(h.Stepping));
  j.Key("dos_allocation").Bool(h.DosAllocation != 0);
  j.Key("comment");
  if (r.HasComment) {
    std::string text = r.Comment;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    j.String(Cp866ToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  } else {
    j.Null();
  }
  j.Key("date");
  if (r.HasComment) {
    j.String(DateText(r.Date, 'T'));
  } else {
    j.Null();
  }
  j.Key("checksums").BeginObject();
  j.Key("header_ok").Bool((r.Warnings & kTd0HeaderCrc) == 0);
  j.Key("comment_ok");
  if (r.HasComment) {
    j.Bool((r.Warnings & kTd0CommentCrc) == 0);
  } else {
    j.Null();
  }
  j.Key("bad_track_records").Number(r.BadTrackCrcs);
  j.Key("bad_sector_data").Number(r.BadSectorCrcs);
  j.EndObject();
  j.Key("warnings").BeginArray();
  for (const char* w : Td0Warnings(r.Warnings)) j.String(w);
  j.EndArray();
  j.Key("skipped_sectors").Number(r.SkippedSectors);
  j.Key("tracks").BeginArray();
  for (const Td0TrackReport& t : r.Tracks) {
    j.BeginObject();
    j.Key("cylinder").Number(t.Cylinder);
    j.Key("head").Number(t.Head & 0x7F);
    j.Key("single_density").Bool((h.DataRate & 0x80) != 0 || (t.Head & 0x80) != 0);
    j.Key("record_checksum_ok").Bool(t.CrcOk);
    j.Key("bad_sector_checksums").Number(t.BadSectorCrcs);
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
}

// --- UDI ---------------------------------------------------------------------

const char* UdiCrcName(UdiCrcState state) {
  switch (state) {
    case UdiCrcState::Good:
      return "good";
    case UdiCrcState::Standard:
      return "standard";
    case UdiCrcState::Bad:
      return "bad";
    case UdiCrcState::Missing:
      return "missing";
  }
  return "unknown";
}

std::string UdiChecksumText(const UdiReadReport& r) {
  switch (r.Crc) {
    case UdiCrcState::Good:
      return "good (" + Hex32(r.StoredCrc) + ")";
    case UdiCrcState::Standard:
      return "good as a standard CRC-32 (" + Hex32(r.StoredCrc) + "), not the format's own";
    case UdiCrcState::Bad:
      return "WRONG: stored " + Hex32(r.StoredCrc) + ", computed " + Hex32(r.ComputedCrc);
    case UdiCrcState::Missing:
      return "missing: the image ends before it";
  }
  return "unknown";
}

std::string UdiVersion(uint8_t v) {
  return v == 0 ? "0 (1.0)" : v == 1 ? "1 (2)" : std::to_string(v) + " (unknown)";
}

// How a track is recorded when it is not plain MFM: "FM, packed, 12 weak bytes".
std::string UdiRecordingText(const UdiTrackReport& t) {
  std::vector<std::string> parts;
  if ((t.Type & 0x7F) == 1) parts.push_back("FM");
  if ((t.Type & 0x7F) == 2) parts.push_back("mixed, " + Counted(t.FmBytes, "byte", "bytes") + " FM");
  if (t.Packed) parts.push_back("packed");
  if (t.WeakBytes != 0) parts.push_back(Counted(t.WeakBytes, "weak byte", "weak bytes"));
  if (t.Reads != 0) parts.push_back(Counted(t.Reads, "further read", "further reads"));
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
}

// "6,250 bytes, 16 IDs, every CRC good".
std::string UdiTrackText(const UdiTrackReport& t) {
  const std::string recording = UdiRecordingText(t);
  std::string text = WithThousands(t.Length) + " bytes" +
                     (recording.empty() ? "" : " (" + recording + ")") + ", ";
  if (t.Sectors == 0 && t.BadIds == 0) return text + "unformatted (no IDs)";
  text += Counted(t.Sectors, "ID", "IDs");
  std::vector<std::string> parts;
  if (t.BadData != 0) parts.push_back(Counted(t.BadData, "bad data CRC", "bad data CRCs"));
  if (t.CutData != 0) {
    parts.push_back(Counted(t.CutData, "data field", "data fields") + " cut by the track's end");
  }
  if (t.NoData != 0) parts.push_back(Counted(t.NoData, "ID", "IDs") + " without data");
  if (t.BadIds != 0) parts.push_back(Counted(t.BadIds, "bad ID CRC", "bad ID CRCs") + " (left out)");
  if (parts.empty()) {
    text += ", every CRC good";
  } else {
    for (const std::string& p : parts) text += ", " + p;
  }
  if (t.Deleted != 0) text += ", " + Counted(t.Deleted, "deleted-data mark", "deleted-data marks");
  return text;
}

void PrintUdiText(std::string* o, const UdiReadReport& r) {
  const std::string extended = r.ExtendedLength == 0
                                   ? "no extended header"
                                   : WithThousands(r.ExtendedLength) + " bytes of extended header";
  const std::string flags =
      r.Flags != 0 ? ", header byte 11 set to " + std::to_string(r.Flags) : std::string();
  Append(o, "  udi             version %s, %u cylinders, %u sides, %s%s\n",
        UdiVersion(r.Version).c_str(), r.Cylinders, r.Sides, extended.c_str(), flags.c_str());
  if (!r.Comment.empty()) {
    std::string text = UdiCommentText(r.Comment);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      start = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      Append(o, "  %-15s \"%s\"\n", i == 0 ? "comment" : "", Shown(lines[i]).c_str());
    }
  }
  Append(o, "  file checksum   %s\n", UdiChecksumText(r).c_str());
  size_t bad = 0;
  for (const UdiTrackReport& t : r.Tracks) {
    bad += t.BadIds != 0 || t.BadData != 0 || t.CutData != 0 ? 1 : 0;
  }
  Append(
      o, "  track CRCs      %s\n",
      bad == 0
          ? ("every ID and data field good on " + Counted(r.Tracks.size(), "track", "tracks")).c_str()
          : (Counted(bad, "track", "tracks") + " of " + WithThousands(r.Tracks.size()) +
             " with bad CRCs (udi tracks, below)")
                .c_str());
}

void WriteUdiJson(JsonWriter& j, const UdiReadReport& r) {
  j.Key("udi").BeginObject();
  j.Key("version").Number(r.Version);
  j.Key("cylinders").Number(r.Cylinders);
  j.Key("sides").Number(r.Sides);
  j.Key("extended_header").Number(r.ExtendedLength);
  j.Key("file_checksum").BeginObject();
  j.Key("state").String(UdiCrcName(r.Crc));
  if (r.Crc != UdiCrcState::Missing) {
    j.Key("stored").Number(r.StoredCrc);
    j.Key("computed").Number(r.ComputedCrc);
  }
  j.EndObject();
  j.Key("flags").Number(r.Flags);
  j.Key("comment");
  if (r.Comment.empty()) {
    j.Null();
  } else {
    const std::string text = UdiCommentText(r.Comment);
    j.String(Cp866ToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  j.Key("warnings").BeginArray();
  for (const char* w : UdiWarnings(r.Warnings)) j.String(w);
  j.EndArray();
  j.Key("tracks").BeginArray();
  for (const UdiTrackReport& t : r.Tracks) {
    j.BeginObject();
    j.Key("cylinder").Number(t.Cylinder);
    j.Key("head").Number(t.Head);
    j.Key("length").Number(t.Length);
    j.Key("ids").Number(t.Sectors);
    j.Key("crc_ok").Bool(t.BadIds == 0 && t.BadData == 0 && t.CutData == 0);
    j.Key("bad_ids").Number(t.BadIds);
    j.Key("bad_data").Number(t.BadData);
    j.Key("cut_data").Number(t.CutData);
    j.Key("no_data").Number(t.NoData);
    j.Key("deleted").Number(t.Deleted);
    j.Key("type").Number(t.Type);
    j.Key("packed").Bool(t.Packed);
    j.Key("fm_bytes").Number(t.FmBytes);
    j.Key("weak_bytes").Number(t.WeakBytes);
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
}

// --- HFE ---------------------------------------------------------------------

const char* HfeEncodingName(uint8_t encoding) {
  switch (encoding) {
    case kHfeIsoIbmMfm:
      return "IBM MFM";
    case kHfeAmigaMfm:
      return "Amiga MFM";
    case kHfeIsoIbmFm:
      return "IBM FM";
    case kHfeEmuFm:
      return "emulator FM";
  }
  return "unknown encoding";
}

// "100,000 cells, 16 IDs, every CRC good".
std::string HfeTrackText(const HfeTrackReport& t) {
  std::string text = WithThousands(t.Cells) + " cells" +
                     (t.Encoding == TrackEncoding::Fm ? " (FM)" : "") + ", ";
  if (t.RandomBytes != 0) {
    text += Counted(t.RandomBytes, "random byte", "random bytes") + ", ";
  }
  if (t.Sectors == 0 && t.BadIds == 0) return text + "unformatted (no IDs)";
  text += Counted(t.Sectors, "ID", "IDs");
  std::vector<std::string> parts;
  if (t.BadData != 0) parts.push_back(Counted(t.BadData, "bad data CRC", "bad data CRCs"));
  if (t.CutData != 0) {
    parts.push_back(Counted(t.CutData, "data field", "data fields") + " cut by the track's end");
  }
  if (t.NoData != 0) parts.push_back(Counted(t.NoData, "ID", "IDs") + " without data");
  if (t.BadIds != 0) parts.push_back(Counted(t.BadIds, "bad ID CRC", "bad ID CRCs") + " (left out)");
  if (parts.empty()) {
    text += ", every CRC good";
  } else {
    for (const std::string& p : parts) text += ", " + p;
  }
  if (t.Deleted != 0) text += ", " + Counted(t.Deleted, "deleted-data mark", "deleted-data marks");
  return text;
}

void PrintHfeText(std::string* o, const HfeReadReport& r) {
  const HfeHeader& h = r.Header;
  Append(o, "  hfe             revision %s (\"%s\"), %u cylinders, %u sides, %s, %u kbit/s, %u RPM, "
            "interface mode %u\n",
         h.Version3 ? "3" : "1", h.Version3 ? "HXCHFEV3" : "HXCPICFE", h.Cylinders, h.Sides,
         HfeEncodingName(h.Encoding), h.BitRate, h.Rpm, h.InterfaceMode);
  size_t bad = 0;
  for (const HfeTrackReport& t : r.Tracks) {
    bad += t.BadIds != 0 || t.BadData != 0 || t.CutData != 0 ? 1 : 0;
  }
  Append(o, "  track CRCs      %s\n",
         bad == 0 ? ("every ID and data field good on " + Counted(r.Tracks.size(), "track", "tracks"))
                        .c_str()
                  : (Counted(bad, "track", "tracks") + " of " + WithThousands(r.Tracks.size()) +
                     " with bad CRCs (hfe tracks, below)")
                        .c_str());
}

void WriteHfeJson(JsonWriter& j, const HfeReadReport& r) {
  const HfeHeader& h = r.Header;
  j.Key("hfe").BeginObject();
  j.Key("revision").Number(h.Version3 ? 3 : 1);
  j.Key("cylinders").Number(h.Cylinders);
  j.Key("sides").Number(h.Sides);
  j.Key("encoding").String(HfeEncodingName(h.Encoding));
  j.Key("bit_rate_kbps").Number(h.BitRate);
  j.Key("rpm").Number(h.Rpm);
  j.Key("interface_mode").Number(h.InterfaceMode);
  j.Key("write_allowed").Bool(h.WriteAllowed != 0);
  j.Key("tracks").BeginArray();
  for (const HfeTrackReport& t : r.Tracks) {
    j.BeginObject();
    j.Key("cylinder").Number(t.Cylinder);
    j.Key("head").Number(t.Head);
    j.Key("cells").Number(t.Cells);
    j.Key("fm").Bool(t.Encoding == TrackEncoding::Fm);
    j.Key("ids").Number(t.Sectors);
    j.Key("crc_ok").Bool(t.BadIds == 0 && t.BadData == 0 && t.CutData == 0);
    j.Key("bad_ids").Number(t.BadIds);
    j.Key("bad_data").Number(t.BadData);
    j.Key("cut_data").Number(t.CutData);
    j.Key("no_data").Number(t.NoData);
    j.Key("deleted").Number(t.Deleted);
    j.Key("random_bytes").Number(t.RandomBytes);
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
}

// Runs of tracks alike on one line each.
template <typename Report>
void PrintTrackRuns(std::string* o, const char* title, const std::vector<Report>& tracks,
                    std::string (*text_of)(const Report&)) {
  Append(o, "%s tracks (cylinder:head in file order)\n", title);
  size_t i = 0;
  while (i < tracks.size()) {
    const std::string text = text_of(tracks[i]);
    size_t j = i + 1;
    while (j < tracks.size() && text_of(tracks[j]) == text) ++j;
    std::string place = PlaceOf(tracks[i].Cylinder, tracks[i].Head);
    if (j - i > 1) place += "-" + PlaceOf(tracks[j - 1].Cylinder, tracks[j - 1].Head);
    Append(o, "  %-15s %s\n", place.c_str(), text.c_str());
    i = j;
  }
}

}  // namespace

FormatInfo GatherFormatInfo(const Disk& disk, const ReadDetails& details,
                            std::vector<Anomaly>* anomalies) {
  FormatInfo info;
  info.Shown = details.Td0.has_value() || details.Udi.has_value() || details.Hfe.has_value();
  if (!info.Shown) return info;
  for (size_t t = 0; t < disk.Tracks.size(); ++t) {
    const Track& track = disk.Tracks[t];
    for (size_t i = track.First; i < track.First + track.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      const std::string name = "sector " + std::to_string(s.Number) + ": ";
      const auto add = [&](const char* kind, const char* text) {
        anomalies->push_back({kind, static_cast<long>(t), static_cast<long>(i), name + text});
      };
      if ((s.Marks & kMarkCrcError) != 0) add("crc-error", "a data CRC error");
      if ((s.Marks & kMarkDeleted) != 0) add("deleted-data", "a deleted-data mark");
      if ((s.Marks & kMarkNoData) != 0) add("no-data", "an ID without a data field");
    }
  }
  // What a conversion into FDI would refuse, unless forced.
  const ImageFormat* fdi = FormatByName("FDI");
  if (details.Problem.empty() && fdi != nullptr) {
    info.IntoFdiKnown = true;
    info.IntoFdi = details.Losses;
    MemoryStream scratch;
    WriteDetails written;
    if (fdi->Write(disk, scratch, &written) != FormatStatus::Ok) {
      info.IntoFdi.push_back("it cannot be written at all: " + written.Problem);
    }
    info.IntoFdi.insert(info.IntoFdi.end(), written.Losses.begin(), written.Losses.end());
  }
  return info;
}

void PrintFormatText(std::string* o, const ReadDetails& details, const FormatInfo& info) {
  if (details.Td0) PrintTd0Text(o, *details.Td0);
  if (details.Udi) PrintUdiText(o, *details.Udi);
  if (details.Hfe) PrintHfeText(o, *details.Hfe);
  if (!info.IntoFdiKnown) return;
  if (info.IntoFdi.empty()) {
    Append(o,
                 "  into FDI        keeps every sector on its track: ID, size, data and marks\n");
  }
  for (size_t i = 0; i < info.IntoFdi.size(); ++i) {
    Append(o, "  %-15s cannot keep: %s\n", i == 0 ? "into FDI" : "", info.IntoFdi[i].c_str());
  }
}

void PrintFormatTracks(std::string* o, const ReadDetails& details) {
  if (details.Udi && !details.Udi->Tracks.empty()) {
    PrintTrackRuns(o, "udi", details.Udi->Tracks, UdiTrackText);
  }
  if (details.Hfe && !details.Hfe->Tracks.empty()) {
    PrintTrackRuns(o, "hfe", details.Hfe->Tracks, HfeTrackText);
  }
}

void WriteFormatJson(JsonWriter& j, const ReadDetails& details, const FormatInfo& info) {
  if (details.Td0) WriteTd0Json(j, *details.Td0);
  if (details.Udi) WriteUdiJson(j, *details.Udi);
  if (details.Hfe) WriteHfeJson(j, *details.Hfe);
  if (!info.Shown) return;
  j.Key("into_fdi");
  if (!info.IntoFdiKnown) {
    j.Null();
    return;
  }
  j.BeginObject();
  j.Key("keeps_everything").Bool(info.IntoFdi.empty());
  j.Key("losses").BeginArray();
  for (const std::string& loss : info.IntoFdi) j.String(loss);
  j.EndArray();
  j.EndObject();
}

void WriteSectorMarks(JsonWriter& j, const ReadDetails& details, const Sector& s) {
  if (!details.Td0 && !details.Udi && !details.Hfe) return;
  j.Key("marks").BeginArray();
  if ((s.Marks & kMarkCrcError) != 0) j.String("crc-error");
  if ((s.Marks & kMarkDeleted) != 0) j.String("deleted");
  if ((s.Marks & kMarkNoData) != 0) j.String("no-data");
  j.EndArray();
}

}  // namespace varnok::fdi
