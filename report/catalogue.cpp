/*
 * Turns a TR-DOS catalogue that has already been read into the listing commands' text and JSON.
 * Each function builds one string and returns it; the JSON ones drive a JsonWriter that writes
 * into that string, so a key has to be followed by its value and each Begin closed by its End.
 * LsJson and LsText number files by their position in the catalogue and get each file's kind from
 * GuessOf, which reads its sectors from the volume. BasicText works from a listing made beforehand
 * and needs no volume.
 */
#include "report/catalogue.h"

#include "report/json.h"
#include "report/text.h"
#include "containers/files.h"

namespace varnok::report {

FileGuess GuessOf(const TrdosVolume& volume, const CatalogueEntry& e) {
  // Sized by whole sectors rather than by the entry's Length: an entry of 3 sectors gets 3 *
  // kTrdosSectorSize bytes, and all of them go to the guess.
  std::vector<uint8_t> data(size_t{e.Sectors} * kTrdosSectorSize);
  // Whatever the failure, the buffer is dropped: bytes left from a partial read must not be judged
  // as if they were the file.
  if (ReadTrdosFile(volume, e, data.data()) != TrdosStatus::Ok) {
    return GuessFileKind(e, nullptr, 0);
  }
  return GuessFileKind(e, data.data(), data.size());
}

std::string LsJson(const std::string& image, const ImageFormat& format, const TrdosVolume& volume,
                   const TrdosCatalogue& c, const std::vector<TrdosProblem>& problems) {
  std::string out;
  JsonWriter j(&out);
  j.BeginObject();
  j.Path("path", image);
  j.Key("format").String(format.Name);
  j.Key("label").String(Cp866ToUtf8(c.System.Label, 8));
  j.Key("free_sectors").Number(c.System.FreeSectors);
  j.Key("files").BeginArray();
  for (size_t i = 0; i < c.Entries.size(); ++i) {
    const CatalogueEntry& e = c.Entries[i];
    j.BeginObject();
    j.Key("number").Number(i);
    const std::string stem = StemOf(e);
    j.Key("name").String(Cp866ToUtf8(reinterpret_cast<const uint8_t*>(stem.data()), stem.size()));
    j.Key("type").String(Cp866ToUtf8(&e.Type, 1));
    j.Key("start").Number(e.Start);
    j.Key("length").Number(e.Length);
    j.Key("sectors").Number(e.Sectors);
    j.Key("track").Number(e.FirstTrack);
    j.Key("sector").Number(e.FirstSector);
    j.Key("deleted").Bool(e.Deleted);
    const FileGuess guess = GuessOf(volume, e);
    j.Key("kind").String(FileKindName(guess.Kind));
    // Other kinds have no autostart key at all, while a BASIC program without an autostart line
    // has it as null, so a reader can tell the two apart.
    if (guess.Kind == FileKind::Basic) {
      j.Key("autostart");
      if (guess.Autostart == kNoAutostart) {
        j.Null();
      } else {
        j.Number(guess.Autostart);
      }
    }
    j.EndObject();
  }
  j.EndArray();
  j.Key("problems").BeginArray();
  for (const TrdosProblem& p : problems) j.String(p.Text);
  j.EndArray();
  j.EndObject();
  out += '\n';
  return out;
}

std::string LsJsonWithout(const std::string& image, const ImageFormat* format,
                          const std::string& not_trdos, const std::string& error) {
  std::string out;
  JsonWriter j(&out);
  j.BeginObject();
  j.Path("path", image);
  j.Key("format");
  if (format != nullptr) {
    j.String(format->Name);
  } else {
    j.Null();
  }
  // An empty string means there is nothing to say, so its key is left out; format is written
  // either way, as null when it is not known.
  if (!not_trdos.empty()) j.Key("not_trdos").String(not_trdos);
  if (!error.empty()) j.Key("error").String(error);
  j.EndObject();
  out += '\n';
  return out;
}

std::string LsText(const TrdosVolume& volume, const TrdosCatalogue& c) {
  std::string out;
  // Deleted entries count here too, so the closing line's sectors and files cover every row of the
  // table.
  size_t used = 0;
  for (const CatalogueEntry& e : c.Entries) used += e.Sectors;
  // The number (#N names the file in every command), the name decoded from
  // code page 866 and padded by the columns it takes.
  Append(&out, "%4s %s %5s %6s %7s %5s %6s  %s\n", "#", PadRight("name", 12).c_str(), "start",
         "length", "sectors", "track", "sector", "kind");
  for (size_t i = 0; i < c.Entries.size(); ++i) {
    const CatalogueEntry& e = c.Entries[i];
    const std::string kind = DescribeGuess(GuessOf(volume, e));
    // The padded kind is a temporary string; it lives until the end of this whole call, so its
    // c_str() is still valid while Append formats it.
    Append(&out, "%4zu %s %5u %6u %7u %5u %6u  %s\n", i, PadRight(DisplayName(e), 12).c_str(),
           e.Start, e.Length, e.Sectors, e.FirstTrack, e.FirstSector,
           e.Deleted ? (PadRight(kind, 13) + " deleted").c_str() : kind.c_str());
  }
  Append(&out, "%s, %s; %s free; label \"%s\"\n", Counted(c.Entries.size(), "file", "files").c_str(),
         Counted(used, "sector", "sectors").c_str(), WithThousands(c.System.FreeSectors).c_str(),
         Cp866ForDisplay(c.System.Label, 8).c_str());
  return out;
}

std::string BasicText(const CatalogueEntry& e, const BasicListing& listing) {
  std::string out = DisplayName(e) + ": BASIC program, " +
                    Counted(listing.ProgramBytes, "byte", "bytes") + ", variables " +
                    Counted(listing.VariablesBytes, "byte", "bytes") + ", " +
                    (listing.Autostart == kNoAutostart
                         ? std::string("no autostart")
                         : "autostart line " + std::to_string(listing.Autostart)) +
                    "\n";
  for (const BasicLine& line : listing.Lines) Append(&out, "%4u %s\n", line.Number, line.Text.c_str());
  return out;
}

}  // namespace varnok::report
