/*
 * Opens an image as a TR-DOS disk, judges whether it may be edited, writes the edited disk back in
 * its own format, and shows its files as BASIC listings or screens. ReadTrdosDisk fills the record
 * that the editing steps work from. Refusals come back as text, with an empty string meaning
 * success. EditRefusal must pass before WriteEditedDisk is called, as it is what turns away a
 * format with no writer.
 */
#include "report/trdos_disk.h"

#include <cstring>

#include "listings/screen.h"
#include "report/fdi_inspect.h"
#include "report/image_format.h"
#include "bytes/text.h"
#include "trdos/trdos.h"

namespace varnok::report {
std::string ReadTrdosDisk(const std::string& name, const uint8_t* data, size_t size,
                          TrdosDisk* disk) {
  TrdosDisk& d = *disk;
  const IdentifiedImage id = IdentifyImage(name, data, size);
  d.Format = id.Format;
  if (d.Format == nullptr) return "not " + ImageNoun(FormatNames(" or "));
  ReadDetails details;
  const FormatStatus status = d.Format->Read(data, size, ReadOptions(), &d.Layout, &details);
  if (status != FormatStatus::Ok) return ReadFailure(*d.Format, status, details.Problem);
  // Losses do not fail the read, so a damaged disk can still be shown; EditRefusal is what stops
  // on them.
  d.Losses = details.Losses;
  if (details.Fdi) d.Trailing = static_cast<size_t>(FdiTrailingBytes(*details.Fdi, size));
  // The volume looks at d.Layout and holds no copy, so the record must stay in place while the
  // volume is in use.
  OpenTrdos(d.Layout, &d.Volume);
  std::string why;
  if (!HoldsTrdos(ReadCatalogue(d.Volume, &d.Catalogue, &why), d.Catalogue)) {
    d.NotTrdos = why;
    return "not a TR-DOS disk: " + why;
  }
  return std::string();
}

// An empty result allows the edit. Problems marked Counter do not refuse it: their texts are
// joined with "; " in stale for the caller to show.
std::string EditRefusal(const TrdosDisk& disk, std::string* stale) {
  stale->clear();
  if (disk.Format->Write == nullptr) {
    return std::string("cannot be edited: there is no writer of ") + disk.Format->Name;
  }
  if (!disk.Losses.empty()) return "not edited: the image does not read whole: " + disk.Losses[0];
  std::string why;
  TrdosCatalogue catalogue;
  if (CheckEditable(disk.Volume, &catalogue, &why) != TrdosStatus::Ok) return "not edited: " + why;
  for (const TrdosProblem& p : CheckCatalogue(catalogue)) {
    if (p.Counter) *stale += (stale->empty() ? "" : "; ") + p.Text;
  }
  return std::string();
}

std::string LabelRefusal(const TrdosDisk& disk) {
  if (!disk.Format->FileArchive) return std::string();
  return std::string("not edited: an ") + disk.Format->Name + " archive keeps no disk label";
}

// Use out only when the result is empty: a refusal over losses comes after the writer has run.
// original and size must be the bytes the disk was read from, since the trailing bytes are copied
// from their end.
std::string WriteEditedDisk(TrdosDisk& disk, const uint8_t* original, size_t size,
                            MemoryStream* out) {
  // An SCL archive keeps no deleted files nor their places.
  if (disk.Format->FileArchive) {
    std::string why;
    // This must come before the write, as it changes disk.Layout itself, which the writer then
    // reads.
    if (CompactTrdos(disk.Layout, &why) != TrdosStatus::Ok) return "not edited: " + why;
  }
  WriteDetails details;
  if (disk.Format->Write(disk.Layout, *out, &details) != FormatStatus::Ok) {
    return std::string("not edited: cannot be written as ") + disk.Format->Name + ": " +
           details.Problem;
  }
  if (!details.Losses.empty()) {
    return "not edited: the image would not keep everything: " + details.Losses[0];
  }
  if (disk.Trailing != 0 && disk.Trailing <= size) {
    // Bytes after the image proper are carried over unchanged: with a size of 1000 and 24
    // trailing, those from offset 976 on.
    std::memcpy(out->Append(disk.Trailing), original + size - disk.Trailing, disk.Trailing);
  }
  return std::string();
}

bool ReadHeldFile(const TrdosVolume& volume, const CatalogueEntry& entry,
                  std::vector<uint8_t>* data, std::string* why) {
  // The buffer has room for all the sectors the entry claims, since the read may fill that many.
  // It is cut afterwards to those HeldFileSectors counts, so a success can still give less than
  // the full file.
  data->assign(size_t{entry.Sectors} * kTrdosSectorSize, 0);
  if (ReadTrdosFile(volume, entry, data->data(), why) != TrdosStatus::Ok) {
    data->clear();
    return false;
  }
  data->resize(HeldFileSectors(volume, entry) * kTrdosSectorSize);
  return true;
}

BasicView ViewBasic(const TrdosVolume& volume, const CatalogueEntry& entry) {
  BasicView view;
  if (entry.Type != 'B') {
    view.Problem = DisplayName(entry) + " is not a BASIC program (the type letter of one is B)";
    return view;
  }
  std::vector<uint8_t> data;
  if (!ReadHeldFile(volume, entry, &data, &view.Problem)) return view;
  view.Listing = ListBasicFile(entry, data.data(), data.size());
  view.Listed = true;
  // Listed and Problem can both be set: a damaged program keeps the lines that could be read, so
  // callers should test Listed, not an empty Problem.
  if (!view.Listing.Problem.empty()) {
    view.Problem =
        DisplayName(entry) + " is damaged: " + view.Listing.Problem + "; listed as far as it goes";
  }
  return view;
}

ScreenView ViewScreen(const TrdosVolume& volume, const CatalogueEntry& entry, unsigned scale,
                      bool flashed) {
  ScreenView view;
  // A BASIC program is refused even when its length happens to match a screen's.
  if (entry.Type == 'B' || entry.Length != kScreenBytes) {
    view.Problem = DisplayName(entry) + " is not a screen: " +
                   (entry.Type == 'B' ? std::string("a BASIC program")
                                      : Counted(entry.Length, "byte", "bytes")) +
                   ", where a screen is " + WithThousands(kScreenBytes) + " bytes";
    return view;
  }
  std::vector<uint8_t> data;
  if (!ReadHeldFile(volume, entry, &data, &view.Problem)) return view;
  // The length checked above is the catalogue's claim; the sectors really held may come to less,
  // and that shows only here.
  if (!DecodeScreen(data.data(), data.size(), scale, &view.Rgb, flashed)) {
    view.Problem = DisplayName(entry) + " is damaged: its sectors hold " +
                   Counted(data.size(), "byte", "bytes") + " of its " +
                   WithThousands(kScreenBytes);
  }
  return view;
}

}  // namespace varnok::report
