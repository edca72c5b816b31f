/*
 * Turns catalogue entries into container bytes with host names. Each picked entry passes through
 * the same steps: its sectors are counted up to the first gap, the file is left out or goes on,
 * its sectors are copied, its entry is cut down if only a part is there, and the result is packed
 * and named. One HostNames serves the whole call, so names depend on the files handled before.
 * Missing sectors become a result with a reason instead of stopping the run.
 */
#include "containers/extract.h"

#include "bytes/text.h"

namespace varnok {
namespace {

// The index counts deleted entries too, so a "#N" pattern means the same file whether or not
// deleted ones are asked for.
bool Picked(const CatalogueEntry& e, size_t index, const ExtractRequest& request) {
  if (e.Deleted && !request.Deleted) return false;
  if (request.Names.empty()) return true;
  for (const std::string& n : request.Names) {
    if (SelectsTrdosFile(n, e, index)) return true;
  }
  return false;
}

// With 16 sectors to a track, logical sector 37 is track 2 sector 5.
std::string TrackSector(size_t logical) {
  return "track " + std::to_string(logical / kTrdosSectorsPerTrack) + " sector " +
         std::to_string(logical % kTrdosSectorsPerTrack);
}

// The switch has no default, so that a compiler can warn when a Container value is added and not
// handled here.
std::vector<uint8_t> Contain(const TrdosFile& file, Container as) {
  switch (as) {
    case Container::Hobeta:
      return WriteHobeta(file);
    case Container::Tap:
      return WriteTap(file);
    case Container::Raw:
      break;
  }
  return WriteRaw(file);
}

}  // namespace

std::vector<ExtractedFile> ExtractTrdosFiles(const TrdosVolume& volume,
                                             const TrdosCatalogue& catalogue,
                                             const ExtractRequest& request) {
  std::vector<ExtractedFile> out;
  HostNames names;
  for (size_t index = 0; index < catalogue.Entries.size(); ++index) {
    const CatalogueEntry& e = catalogue.Entries[index];
    if (!Picked(e, index, request)) continue;
    ExtractedFile x;
    x.Entry = e;
    x.Name = DisplayName(e);
    // A working copy, changed below for the container and the host name; x.Entry stays as the
    // catalogue has it.
    CatalogueEntry entry = e;
    entry.Deleted = false;
    if (e.Deleted) entry.Name[0] = '_';  // the mark is no part of the name

    // The sectors there are: up to the first one the image does not hold.
    const size_t first = FirstLogicalSector(e);
    size_t present = 0;
    size_t missing = 0;
    // Tested first, because the logical number is not used for an entry whose sector number is out
    // of range. Nothing counts as present, so asking for the part does not bring back a file that
    // has sectors.
    if (e.FirstSector >= kTrdosSectorsPerTrack) {
      x.Reason = "its first sector, " + std::to_string(e.FirstSector) + ", is not 0-15";
      missing = e.Sectors;
    } else if (e.Sectors != 0 && first >= volume.Sectors) {
      x.Reason = "it lies beyond the end of the disk (" + TrackSector(first) + ")";
      missing = e.Sectors;
    } else {
      for (size_t i = 0; i < e.Sectors; ++i) {
        if (LogicalSector(volume, first + i) != nullptr) {
          // Only the run before the first gap counts. With sectors 3 and 7 of 9 missing, present
          // stops at 2 while missing goes on to 2, and the reason names sector 3 and then the
          // total.
          if (missing == 0) ++present;
          continue;
        }
        if (missing++ == 0) {
          x.Reason = "its sector " + std::to_string(i + 1) + " of " + std::to_string(e.Sectors) +
                     " (" + TrackSector(first + i) + ") is not in the image";
        }
      }
      if (missing > 1) {
        x.Reason += "; " + std::to_string(missing) + " of its sectors are missing";
      }
    }
    // A part of no sectors is no part: such a file is left out even with Partial.
    if (missing != 0 && (!request.Partial || present == 0)) {
      x.Outcome = ExtractOutcome::LeftOut;
      if (!request.Partial && present != 0) {
        x.Reason += " (--partial writes the " + Counted(present, "sector", "sectors") +
                    " before it)";
      }
      out.push_back(std::move(x));
      continue;
    }

    std::vector<uint8_t> data(size_t{e.Sectors} * kTrdosSectorSize);
    CopyLogicalSectors(volume, first, present, data.data());
    if (missing != 0) {
      // The part there is, its entry saying no more than it holds.
      x.Outcome = ExtractOutcome::Partial;
      // At least one of at most 255 sectors is missing, so at most 254 x 256 = 65,024 bytes are
      // held, which fits 16 bits.
      const auto held = static_cast<uint16_t>(present * kTrdosSectorSize);
      entry.Sectors = static_cast<uint8_t>(present);
      if (entry.Length > held) entry.Length = held;
      // For BASIC the start field is a length, that of program and variables, and has to shrink
      // with the data; for other types it is kept.
      if (entry.Type == 'B' && entry.Start > held) entry.Start = held;
      data.resize(present * kTrdosSectorSize);
      x.Reason += ": the " + Counted(present, "sector", "sectors") +
                  (present == 1 ? " before it is written" : " before it are written");
    }
    const TrdosFile file{entry, data.data()};
    // Hobeta carries every sector and the entry's own length fields, so there is nothing to
    // explain there.
    if (request.As != Container::Hobeta && HoldsMoreThanLength(entry)) {
      const size_t said = UsedLength(entry, data.size());
      x.Note = "its " + Counted(entry.Sectors, "sector", "sectors") +
               " hold more than its length says (" + Counted(said, "byte", "bytes") + "): all " +
               WithThousands(data.size()) + " bytes are kept";
    }
    x.Bytes = Contain(file, request.As);
    // Named from the working copy, so a deleted file gets its '_' here. Files left out never get
    // this far and use up no name.
    x.HostName = HostFileName(names, entry, request.As, x.Outcome == ExtractOutcome::Partial);
    out.push_back(std::move(x));
  }
  return out;
}

std::string ExtractedText(const ExtractedFile& file) {
  if (file.Outcome == ExtractOutcome::LeftOut) return file.Name + ": not written: " + file.Reason;
  std::string line = file.Name + ", " + WithThousands(file.Bytes.size()) + " bytes";
  if (file.Outcome == ExtractOutcome::Partial) line += "; partial: " + file.Reason;
  if (!file.Note.empty()) line += "; " + file.Note;
  return line;
}

std::vector<std::string> UnmatchedNames(const TrdosCatalogue& catalogue,
                                        const ExtractRequest& request) {
  std::vector<std::string> unmatched;
  for (const std::string& n : request.Names) {
    bool any = false;
    for (size_t i = 0; i < catalogue.Entries.size(); ++i) {
      const CatalogueEntry& e = catalogue.Entries[i];
      // The same rule for deleted files as in Picked; the two must agree, or a pattern could be
      // reported as unmatched though it picked a file.
      any = any || ((request.Deleted || !e.Deleted) && SelectsTrdosFile(n, e, i));
    }
    if (!any) unmatched.push_back(n);
  }
  return unmatched;
}

}  // namespace varnok
