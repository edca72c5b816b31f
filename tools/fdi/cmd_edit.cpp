// add, rm, rename, label and compact: edits of a TR-DOS image in place,
// all or nothing, in the image's own format.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "io/file_stream.h"
#include "tools/fdi/cmd_files.h"
#include "report/image_format.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"
#include "report/text.h"
#include "tools/fdi/trdos_image.h"
#include "trdos/cp866.h"
#include "containers/files.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

// Opens the image for an edit; the exit status.
int OpenForEdit(const Console& console, const std::string& path, TrdosImage* image) {
  // Opening comes first, and its own exit status is passed on when it fails. The check for editing
  // runs on an image that did open, so callers have one status to test.
  const int opened = OpenTrdosImage(console, path, image);
  return opened != kExitOk ? opened : CheckImageEditable(console, *image);
}

// The indexes of the files in use that the patterns match, each pattern
// matching one at least; otherwise a complaint and the exit status.
int Matching(const Console& console, const TrdosImage& image,
              const std::vector<std::string>& patterns, std::vector<size_t>* found) {
  const std::vector<CatalogueEntry>& entries = image.Catalogue.Entries;
  for (const std::string& p : patterns) {
    const std::string problem = NameProblem(p);
    // A pattern that cannot be a file's name is a misuse (kExitUsage), while a good one that
    // matches nothing speaks of the disk (kExitBad).
    if (!problem.empty()) {
      Complain(console, p, "names no file: " + problem);
      return kExitUsage;
    }
    bool any = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      // Deleted entries are passed over before the pattern is tried. The index goes along with the
      // entry because a pattern may be #N, which picks by position.
      if (entries[i].Deleted || !SelectsTrdosFile(p, entries[i], i)) continue;
      any = true;
      // An index goes in once even when two patterns pick it, or RunRm would delete the same entry
      // twice. As any is set before this test, a pattern whose files were all found already still
      // counts as matched.
      if (std::find(found->begin(), found->end(), i) == found->end()) found->push_back(i);
    }
    if (!any) {
      Complain(console, image.Path, "no file matches " + p);
      return kExitBad;
    }
  }
  return kExitOk;
}

// The stem of the tape's file name as a TR-DOS name: its code page 866
// bytes, others and what is not printable as '_', at most 8.
std::string TapeStem(const std::string& path) {
  std::string stem = Utf8Of(PathOf(path).stem());
  std::string bytes;
  // When code page 866 cannot hold the stem, whatever was encoded is dropped and the UTF-8 bytes
  // are gone through one by one. Each byte outside 0x20 to 0x7E becomes '_', so a two-byte
  // character gives two of them.
  if (!EncodeCp866(stem, &bytes)) {
    bytes.clear();
    for (const char c : stem) bytes += c >= 0x20 && c < 0x7F ? c : '_';
  }
  for (char& c : bytes) {
    // The cast matters where char is signed: without it, bytes from 0x80 up would compare as
    // negative and be replaced, and with them the Cyrillic letters just encoded.
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '_';
  }
  // The cut comes after the encoding, where a character is one byte, so 8 bytes are 8 characters.
  // An empty stem gives "tape".
  return bytes.empty() ? "tape" : bytes.substr(0, 8);
}

// Reports an edit that was turned down and maps its TrdosStatus to an exit status. Callers return
// the result at once, before WriteTrdosImage, so changes already made to the layout in memory are
// dropped with it.
int Refuse(const Console& console, const std::string& path, TrdosStatus status,
           const std::string& why) {
  Complain(console, path, "not edited: " + why);
  return ExitFor(status);
}

// Reads a whole number of 16 bits; *value changes on success alone, so a default set by the caller
// survives a failure.
bool ParseNumber(const std::string& text, uint16_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: "0x8000" gives 32768, as "32768" does. Text after the
  // digits leaves *end non-zero and is refused, and a number too big for strtoul comes back as
  // ULONG_MAX, which the range test catches.
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFF) return false;
  *value = static_cast<uint16_t>(v);
  return true;
}

// The files one input gives: a Hobeta file (its header's checksum right), a
// tape (named .tap) or, under --name, raw bytes.
int ReadAddition(const Console& console, const AddOptions& options, const std::string& path,
                 std::vector<OwnedTrdosFile>* files) {
  MemoryStream bytes;
  if (!ReadInput(console, path, bytes)) return kExitUsage;
  std::string why;
  TrdosStatus status;
  // The name option is looked at before the file's own form, so under --name even a .tap or a
  // Hobeta file goes on the disk byte for byte.
  if (!options.Name.empty()) {
    CatalogueEntry name;
    if (ParseTrdosName(options.Name, options.Type, &name, &why) != TrdosStatus::Ok) {
      Misused(console, "add", "--name", why.empty() ? TrdosStatusText(TrdosStatus::BadName) : why);
      return kExitUsage;
    }
    // Without --start a BASIC program gets no autostart line and other types start at 0.
    // ParseNumber overwrites this default when the option is given.
    uint16_t start = name.Type == 'B' ? kNoAutostart : 0;
    if (!options.Start.empty() && !ParseNumber(options.Start, &start)) {
      Misused(console, "add", "--start", "a number from 0 to 65535");
      return kExitUsage;
    }
    files->emplace_back();
    status = MakeRawFile(bytes.Data(), bytes.Size(), name, start, &files->back(), &why);
  } else if (ToLower(ExtensionOf(path)) == "tap") {
    std::vector<OwnedTrdosFile> tape;
    // A data block without a header is code under the tape's own name.
    std::vector<size_t> headerless;
    TapHeaderless naming;
    naming.Stem = TapeStem(path);
    naming.Indexes = &headerless;
    // ReadTap fills a list of its own, and the indexes in headerless count within that list, not
    // within *files, which may already hold files of earlier inputs.
    status = ReadTap(bytes.Data(), bytes.Size(), &tape, &why, &naming);
    // The warnings come before the files are moved out below, as they need the names in tape.
    // After a failed read the loop stops at once, and the failure is reported at the end instead.
    for (const size_t i : headerless) {
      if (status != TrdosStatus::Ok) break;
      Warn(console, path,
           "a data block without a header, added as the code file " + DisplayName(tape[i].Entry) +
               " (its name from the tape's, start 0)");
    }
    for (OwnedTrdosFile& f : tape) files->push_back(std::move(f));
  } else if (IsHobeta(bytes.Data(), bytes.Size()) || ExtensionOf(path).rfind('$', 0) == 0) {
    // Either the content or an extension that begins with '$', as in "game.$C", leads here. A file
    // named so but damaged thus gets ReadHobeta's reason rather than the general complaint below.
    files->emplace_back();
    status = ReadHobeta(bytes.Data(), bytes.Size(), &files->back(), &why);
  } else {
    Complain(console, path,
             "neither a Hobeta file nor a .tap; give --name and --type for raw bytes");
    return kExitUsage;
  }
  // All three forms end here: content that cannot be taken is kExitBad, whereas wrong options and
  // unreadable files returned kExitUsage above.
  if (status != TrdosStatus::Ok) {
    Complain(console, path, why);
    return kExitBad;
  }
  return kExitOk;
}

}  // namespace

// Reads all the input files first, then opens the image and applies them one after another to the
// layout in memory. The image's file is written once, at the end, so a failure at the third file
// leaves the disk without the first two as well.
int RunAdd(const Console& console, const AddOptions& options) {
  if (!options.Name.empty() && options.Files.size() != 1) {
    Misused(console, "add", "--name", "names one file; give one FILE with it");
    return kExitUsage;
  }
  if (options.Name.empty() && (!options.Type.empty() || !options.Start.empty())) {
    // One of the two options is set here, so an empty type means that --start is the one to name.
    Misused(console, "add", options.Type.empty() ? "--start" : "--type", "goes with --name");
    return kExitUsage;
  }
  std::vector<OwnedTrdosFile> files;
  for (const std::string& path : options.Files) {
    const int read = ReadAddition(console, options, path, &files);
    if (read != kExitOk) return read;
  }
  TrdosImage image;
  const int opened = OpenForEdit(console, options.Image, &image);
  if (opened != kExitOk) return opened;
  for (const OwnedTrdosFile& f : files) {
    // The catalogue is read from the layout again for each file, because image.Catalogue dates
    // from the opening and lacks what this loop has added. Two inputs of the same name therefore
    // meet here: the second finds the first already on the disk.
    TrdosCatalogue now;
    TrdosVolume volume;
    OpenTrdos(image.Layout, &volume);
    std::string why;
    if (CheckEditable(volume, &now, &why) != TrdosStatus::Ok) {
      return Refuse(console, options.Image, TrdosStatus::DamagedCatalogue, why);
    }
    const size_t same = FindTrdosFile(now, f.Entry);
    if (same != SIZE_MAX) {
      // This test stands before the one for Force, so with both options given the file on the disk
      // stays.
      if (options.NoClobber) {
        Print(console.Out, "%s: %s is already on the disk; skipped (--no-clobber)\n",
              ShowPath(options.Image).c_str(), DisplayName(f.Entry).c_str());
        continue;
      }
      if (!options.Force) {
        return Refuse(console, options.Image, TrdosStatus::NameInUse,
                      DisplayName(f.Entry) + " is already on the disk; not replaced (-f or "
                                             "--force replaces it, -n or --no-clobber skips it)");
      }
      // The index is good for the layout as it is now, since the catalogue was read in this same
      // round. The old file goes before the new one is added; if the add then fails, Refuse
      // returns before the write and the image's file still has the old one.
      const TrdosStatus removed = DeleteTrdosFile(image.Layout, same, &why);
      if (removed != TrdosStatus::Ok) return Refuse(console, options.Image, removed, why);
    }
    const TrdosStatus added = AddTrdosFile(image.Layout, f.View(), &why);
    if (added != TrdosStatus::Ok) return Refuse(console, options.Image, added, why);
    Print(console.Out, "%s: added %s, %s\n", options.Image.c_str(), DisplayName(f.Entry).c_str(),
          Counted(f.Entry.Sectors, "sector", "sectors").c_str());
  }
  return WriteTrdosImage(console, image);
}

// Finds all the files first, so a pattern without a match ends the command before anything is
// deleted. The deletions are made in memory and written together at the end.
int RunRm(const Console& console, const std::string& path, const std::vector<std::string>& names) {
  TrdosImage image;
  const int opened = OpenForEdit(console, path, &image);
  if (opened != kExitOk) return opened;
  std::vector<size_t> found;
  if (const int matched = Matching(console, image, names, &found); matched != kExitOk) {
    return matched;
  }
  // From the last: freeing the last entry leaves the indexes before it.
  std::sort(found.rbegin(), found.rend());
  // With entries 2 and 5 found, 5 goes first and 2 is still the same file afterwards.
  for (const size_t i : found) {
    std::string why;
    const TrdosStatus status = DeleteTrdosFile(image.Layout, i, &why);
    if (status != TrdosStatus::Ok) return Refuse(console, path, status, why);
    // The delete is handed the layout and not this catalogue, so the entry still gives the name as
    // it was at the opening.
    Print(console.Out, "%s: deleted %s\n", path.c_str(),
                 DisplayName(image.Catalogue.Entries[i]).c_str());
  }
  return WriteTrdosImage(console, image);
}

// Renames exactly one file. OLD may be a pattern as long as it picks a single entry, and NEW may
// leave out the type to keep the old one.
int RunRename(const Console& console, const std::string& path, const std::string& old_name,
              const std::string& new_name) {
  TrdosImage image;
  const int opened = OpenForEdit(console, path, &image);
  if (opened != kExitOk) return opened;
  std::vector<size_t> found;
  if (const int matched = Matching(console, image, {old_name}, &found); matched != kExitOk) {
    return matched;
  }
  // Matching has already refused the case of no match, so this is two or more.
  if (found.size() != 1) {
    Complain(console, path, old_name + " " + MatchesMany(image.Catalogue.Entries, found));
    return kExitUsage;
  }
  const CatalogueEntry& old_entry = image.Catalogue.Entries[found[0]];
  CatalogueEntry name;
  // NAME.T when a dot and one character end it; else the whole name, with
  // the old type.
  const size_t dot = new_name.rfind('.');
  // "GAME.C" has its dot at 4 and a size of 6, so it is typed. "A.BC" has its dot at 1 and a size
  // of 4, so the dot belongs to the name and the old type is passed along.
  const bool typed = dot != std::string::npos && dot + 2 == new_name.size();
  std::string why;
  if (ParseTrdosName(new_name, typed ? "" : std::string(1, static_cast<char>(old_entry.Type)),
                     &name, &why) != TrdosStatus::Ok) {
    Complain(console, new_name, why.empty() ? TrdosStatusText(TrdosStatus::BadName) : why);
    return kExitUsage;
  }
  // Emptied so that a refusal below cannot show words left from reading the name.
  why.clear();
  const TrdosStatus status = RenameTrdosFile(image.Layout, found[0], name, &why);
  if (status != TrdosStatus::Ok) return Refuse(console, path, status, why);
  Print(console.Out, "%s: renamed %s to %s\n", path.c_str(), DisplayName(old_entry).c_str(),
               DisplayName(name).c_str());
  return WriteTrdosImage(console, image);
}

// Makes the label's 8 bytes before the image is opened, so a bad LABEL is reported as a misuse
// whatever state the image is in.
int RunLabel(const Console& console, const std::string& path, const std::string& text) {
  uint8_t label[8];
  std::string why;
  const TrdosStatus made = MakeLabel(text, label, &why);
  if (made != TrdosStatus::Ok) {
    Misused(console, "label", "LABEL", why.empty() ? TrdosStatusText(made) : why);
    return kExitUsage;
  }
  TrdosImage image;
  const int opened = OpenForEdit(console, path, &image);
  if (opened != kExitOk) return opened;
  // An image open to other edits may still have no place for a label; a text that is not empty is
  // the reason.
  const std::string refusal = LabelRefusal(image);
  if (!refusal.empty()) {
    Complain(console, path, refusal);
    return kExitBad;
  }
  why.clear();
  const TrdosStatus status = LabelTrdos(image.Layout, label, &why);
  if (status != TrdosStatus::Ok) return Refuse(console, path, status, why);
  return WriteTrdosImage(console, image);
}

// The work is done by CompactTrdos on the layout in memory; a refusal leaves the image's file as
// it was.
int RunCompact(const Console& console, const std::string& path) {
  TrdosImage image;
  const int opened = OpenForEdit(console, path, &image);
  if (opened != kExitOk) return opened;
  std::string why;
  const TrdosStatus status = CompactTrdos(image.Layout, &why);
  if (status != TrdosStatus::Ok) return Refuse(console, path, status, why);
  return WriteTrdosImage(console, image);
}

int RunRepair(const Console& console, const std::string& path) {
  TrdosImage image;
  // Opens without the CheckImageEditable that the other edits go through OpenForEdit for, and
  // makes two checks of its own instead: the format has a writer, and the image was read without
  // losses.
  const int opened = OpenTrdosImage(console, path, &image);
  if (opened != kExitOk) return opened;
  if (image.Format->Write == nullptr) {
    Complain(console, path,
             std::string("not repaired: there is no writer of ") + image.Format->Name);
    return kExitBad;
  }
  // Writing back an image that was read in part would make its losses permanent. The first loss is
  // enough for the message.
  if (!image.Losses.empty()) {
    Complain(console, path, "not repaired: the image does not read whole: " + image.Losses[0]);
    return kExitBad;
  }
  std::vector<std::string> changes;
  std::string why;
  const TrdosStatus status = RepairTrdos(image.Layout, &changes, &why);
  if (status != TrdosStatus::Ok) {
    Complain(console, path,
             "not repaired: " + why + "; repair mends the system sector's counters only");
    return kExitBad;
  }
  // No changes means no write: the file on the host is left untouched and the command succeeds.
  if (changes.empty()) {
    Print(console.Out, "%s: nothing to repair: the counters agree with the catalogue\n",
                 path.c_str());
    return kExitOk;
  }
  for (const std::string& c : changes) Print(console.Out, "%s: %s\n", path.c_str(), c.c_str());
  return WriteTrdosImage(console, image);
}

}  // namespace varnok::fdi
