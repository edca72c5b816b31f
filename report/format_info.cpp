/*
 * Turns what a format's reader recorded into lines of text and JSON, and works out what the same
 * disk would lose as an FDI. GatherFormatInfo comes first: it adds the sector marks to the
 * caller's anomalies and returns the FormatInfo that the text and JSON writers then take along
 * with the read's details. The writers only render. When the read left no Report, none of them
 * writes anything.
 */
#include "report/format_info.h"

#include <algorithm>

#include "report/text.h"

namespace varnok::report {
namespace {

// A text in the disk's characters as people read it.
std::string Shown(const std::string& text) {
  return Cp866ForDisplay(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void PrintLine(std::string* o, const ReportLine& line) {
  if (line.DiskText) {
    // Text in the disk's own characters is decoded and quoted; the reader's own words below go out
    // as they are.
    Append(o, "  %-15s \"%s\"\n", line.Label.c_str(), Shown(line.Text).c_str());
  } else {
    Append(o, "  %-15s %s\n", line.Label.c_str(), line.Text.c_str());
  }
}

// Walks the fact tree depth first. The root's Key must be empty, because WriteFormatJson has
// already written the name it stands under; items of an array likewise need no key.
void WriteFact(JsonWriter& j, const Fact& f) {
  if (!f.Key.empty()) j.Key(f.Key);
  switch (f.Type) {
    case Fact::Kind::Null:
      j.Null();
      return;
    case Fact::Kind::Bool:
      j.Bool(f.Flag);
      return;
    case Fact::Kind::Number:
      j.Number(f.Number);
      return;
    case Fact::Kind::String:
      j.String(f.Text);
      return;
    case Fact::Kind::DiskText:
      // Unlike String, these are code page 866 bytes and must become UTF-8 before they can stand
      // in JSON.
      j.String(Cp866ToUtf8(reinterpret_cast<const uint8_t*>(f.Text.data()), f.Text.size()));
      return;
    case Fact::Kind::Object:
      j.BeginObject();
      for (const Fact& item : f.Items) WriteFact(j, item);
      j.EndObject();
      return;
    case Fact::Kind::Array:
      j.BeginArray();
      for (const Fact& item : f.Items) WriteFact(j, item);
      j.EndArray();
      return;
  }
}

}  // namespace

FormatInfo GatherFormatInfo(const Disk& disk, const ReadDetails& details,
                            std::vector<Anomaly>* anomalies) {
  FormatInfo info;
  info.Shown = details.Report.has_value();
  if (!info.Shown) return info;
  // The indexes t and i count over the whole disk, not within a track, because the anomalies'
  // readers use them directly on Tracks and Sectors.
  for (size_t t = 0; t < disk.Tracks.size(); ++t) {
    const Track& track = disk.Tracks[t];
    for (size_t i = track.First; i < track.First + track.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      const std::string name = "sector " + std::to_string(s.Number) + ": ";
      const auto add = [&](const char* kind, const char* text) {
        anomalies->push_back({kind, static_cast<long>(t), static_cast<long>(i), name + text});
      };
      // The tests are independent, so a sector with two marks gives two anomalies.
      if ((s.Marks & kMarkCrcError) != 0) add("crc-error", "a data CRC error");
      if ((s.Marks & kMarkDeleted) != 0) add("deleted-data", "a deleted-data mark");
      if ((s.Marks & kMarkNoData) != 0) add("no-data", "an ID without a data field");
      if ((s.Marks & kMarkIdCrcError) != 0) add("id-crc-error", "an ID CRC error");
    }
  }
  // What a conversion into FDI would refuse, unless forced.
  const ImageFormat* fdi = FormatByName("FDI");
  // After a read that met a problem the losses would be incomplete, so IntoFdiKnown stays false
  // and the JSON says null, not an empty list.
  if (details.Problem.empty() && fdi != nullptr) {
    info.IntoFdiKnown = true;
    info.IntoFdi = details.Losses;
    // A trial conversion into memory: the bytes are dropped, and only the status, the problem and
    // the losses count.
    MemoryStream scratch;
    WriteDetails written;
    if (fdi->Write(disk, scratch, &written) != FormatStatus::Ok) {
      info.IntoFdi.push_back("it cannot be written at all: " + written.Problem);
    }
    // The read's losses stay in front, then a failure to write, then the writer's losses.
    info.IntoFdi.insert(info.IntoFdi.end(), written.Losses.begin(), written.Losses.end());
  }
  return info;
}

void PrintFormatText(std::string* o, const ReadDetails& details, const FormatInfo& info) {
  if (details.Report) {
    for (const ReportLine& line : details.Report->Lines) PrintLine(o, line);
  }
  if (!info.IntoFdiKnown) return;
  if (info.IntoFdi.empty()) {
    Append(o,
                 "  into FDI        keeps every sector on its track: ID, size, data and marks\n");
  }
  for (size_t i = 0; i < info.IntoFdi.size(); ++i) {
    // Only the first loss carries the label; the empty ones are padded to the same 15 columns, so
    // the sentences line up.
    Append(o, "  %-15s cannot keep: %s\n", i == 0 ? "into FDI" : "", info.IntoFdi[i].c_str());
  }
}

void PrintFormatTracks(std::string* o, const ReadDetails& details) {
  if (!details.Report || details.Report->Tracks.empty()) return;
  Append(o, "%s tracks (cylinder:head in file order)\n", details.Report->Name.c_str());
  for (const ReportLine& line : details.Report->Tracks) PrintLine(o, line);
}

void WriteFormatJson(JsonWriter& j, const ReadDetails& details, const FormatInfo& info) {
  if (details.Report) {
    j.Key(details.Report->Name);
    WriteFact(j, details.Report->Json);
  }
  // Three cases for a JSON reader: no key when the format has no such report, null when the losses
  // are unknown, and an object when they are known.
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

// Needs the sector's object to be open. With a report but no marks it still writes an empty array.
void WriteSectorMarks(JsonWriter& j, const ReadDetails& details, const Sector& s) {
  if (!details.Report) return;
  j.Key("marks").BeginArray();
  if ((s.Marks & kMarkCrcError) != 0) j.String("crc-error");
  if ((s.Marks & kMarkDeleted) != 0) j.String("deleted");
  if ((s.Marks & kMarkNoData) != 0) j.String("no-data");
  if ((s.Marks & kMarkIdCrcError) != 0) j.String("id-crc-error");
  if ((s.Marks & kMarkWeak) != 0) j.String("weak");
  j.EndArray();
}

}  // namespace varnok::report
