// The table of image formats, which rows each format's file defines, and the
// conversion logic the rows share.
#include <algorithm>
#include <cstring>

#include "formats/conversion.h"
#include "formats/format.h"
#include "formats/rows.h"
#include "formats/scl.h"
#include "formats/trd.h"
#include "bytes/text.h"

namespace varnok {

// Turns a reader's sureness into the table's coarser score: 60 and up counts as a signature, 1 to
// 59 as a layout, 0 or less as no match. IdentifyHfe's 100 and 60 both become kScoreSignature,
// while its 20, for a signature with the header cut short, becomes kScoreLayout.
int ScoreOfSureness(int sureness) {
  return sureness >= 60 ? kScoreSignature : sureness > 0 ? kScoreLayout : kScoreNone;
}

// A copy in which each sector whose code has a standard size is that size. Sectors that already
// match keep pointing at the source disk's data, so the source must outlive the copy.
Disk WithCodeSizes(const Disk& disk) {
  Disk copy;
  copy.Cylinders = disk.Cylinders;
  copy.Heads = disk.Heads;
  copy.WriteProtected = disk.WriteProtected;
  copy.Description = disk.Description;
  copy.Tracks = disk.Tracks;
  copy.Sectors = disk.Sectors;
  copy.Weak = disk.Weak;
  copy.Copies = disk.Copies;
  for (Sector& s : copy.Sectors) {
    const uint32_t size = StandardSectorSize(s.SizeCode);
    // A code without a standard size gives nothing to resize to, so such a sector keeps its own
    // size.
    if (size == 0 || s.Size == size) continue;
    if (s.Data != nullptr) {
      uint8_t* block = OwnBlock(copy, size);
      // The shorter length bounds the copy at both ends: 256 bytes under a code for 512 fill the
      // front half of the block, and 1024 bytes under that code lose their last 512.
      std::memcpy(block, s.Data, std::min(size, s.Size));
      s.Data = block;
    }
    // Set for a sector without data too, so its size agrees with its code as well.
    s.Size = size;
  }
  return copy;
}

void AddDescriptionLoss(const Disk& disk, std::vector<std::string>* losses) {
  if (disk.Description.empty()) return;
  losses->push_back("the description text (" + Counted(disk.Description.size(), "byte", "bytes") +
                    ") would be left out");
}

// Counts what the disk uses, then adds a line for each feature in use whose bit is missing from
// holds. A caller may widen its row's bits for one disk, as WriteHfeRow adds kHoldsFm when the
// tracks keep their own encodings.
void AddModelLosses(const Disk& disk, uint32_t holds, std::vector<std::string>* losses) {
  size_t weak = 0, bad_ids = 0, no_ids = 0, fm = 0, mixed = 0;
  for (const Sector& s : disk.Sectors) {
    weak += (s.Marks & kMarkWeak) != 0 ? 1 : 0;
    bad_ids += (s.Marks & kMarkIdCrcError) != 0 ? 1 : 0;
    no_ids += (s.Marks & kMarkNoId) != 0 ? 1 : 0;
  }
  for (const Track& t : disk.Tracks) {
    fm += t.Encoding == TrackEncoding::Fm ? 1 : 0;
    mixed += t.Encoding == TrackEncoding::Mixed ? 1 : 0;
  }
  if ((holds & kHoldsFm) == 0 && fm != 0) {
    losses->push_back(Counted(fm, "track", "tracks") +
                      " in single density (FM) would be written in double density");
  }
  // Mixed tracks have no bit of their own: a caller that sets kHoldsFm gets no line for them
  // either.
  if ((holds & kHoldsFm) == 0 && mixed != 0) {
    losses->push_back(Counted(mixed, "track", "tracks") +
                      " in both single and double density would be written in double density");
  }
  if ((holds & kHoldsNoId) == 0 && no_ids != 0) {
    losses->push_back(Counted(no_ids, "sector", "sectors") +
                      " found without an ID field would be written with one");
  }
  if ((holds & kHoldsWeak) == 0 && weak != 0) {
    losses->push_back(Counted(weak, "sector", "sectors") +
                      " with weak data would be written as it was read once");
  }
  if ((holds & kHoldsCopies) == 0 && !disk.Copies.empty()) {
    losses->push_back(Counted(disk.Copies.size(), "further read of a sector's data",
                              "further reads of sectors' data") +
                      " would be left out");
  }
  // Double density is 250 kbit/s on a drive of 300 RPM, 300 on one of 360:
  // the same disk. A rate well outside both is another density.
  size_t other_rate = 0;
  std::vector<uint16_t> rates;
  for (const Track& t : disk.Tracks) {
    // The band is 250 less a tenth to 300 plus a tenth, both ends included. A rate of 0 is passed
    // over and never reported.
    if (t.DataRate == 0 || (t.DataRate >= 225 && t.DataRate <= 330)) continue;
    ++other_rate;
    // Each rate is listed once though every track counts: tracks at 500, 125 and 500 give a count
    // of 3 and the list "125, 500".
    if (std::find(rates.begin(), rates.end(), t.DataRate) == rates.end()) {
      rates.push_back(t.DataRate);
    }
  }
  if ((holds & kHoldsDataRate) == 0 && other_rate != 0) {
    // Rates were gathered in track order; sorting makes the three shown the lowest ones.
    std::sort(rates.begin(), rates.end());
    std::string list;
    for (size_t i = 0; i < rates.size() && i < 3; ++i) {
      list += (i != 0 ? ", " : "") + std::to_string(rates[i]);
    }
    if (rates.size() > 3) list += ", ...";
    losses->push_back(Counted(other_rate, "track", "tracks") + " at " + list +
                      " kbit/s would be written as double density (250 kbit/s)");
  }
  if ((holds & kHoldsIdCrcErrors) == 0 && bad_ids != 0) {
    losses->push_back(Counted(bad_ids, "sector whose ID field has", "sectors whose ID fields have") +
                      " a bad CRC would lose that mark");
  }
}

// Gives false and fills in the problem for a disk without sectors, so that a writer can stop
// before it appends any output.
bool HasSectors(const Disk& disk, WriteDetails* details) {
  if (!disk.Sectors.empty()) return true;
  details->Problem = "the disk has no sectors: the image would hold nothing";
  return false;
}

std::string ResizedLoss(size_t n) {
  return Counted(n, "sector whose data is", "sectors whose data is") +
         " not the size its size code gives would be cut or padded with zeros";
}

// Tells a writer whether it needs WithCodeSizes and what that would cost. The size test here has
// to stay the same as the one there, or the reported losses would not match the copy.
SizeSurvey SurveySizes(const Disk& disk) {
  SizeSurvey survey;
  for (const Sector& s : disk.Sectors) {
    const uint32_t size = StandardSectorSize(s.SizeCode);
    if (size == 0) {
      ++survey.NoSize;
    } else if (s.Size != size) {
      survey.Differ = true;
      // A sector without data still sets Differ, since its size must change, but it has no bytes
      // to cut or pad and so is no loss.
      if (s.Data != nullptr) ++survey.Resized;
    }
  }
  return survey;
}

// A count of zero adds no note, so a reader passes 0 for what it does not track, as the HFE row
// does for mixed tracks.
void AddDensityAndWeakNotes(size_t fm, size_t mixed, size_t weak, ReadDetails* details) {
  if (fm != 0) {
    details->Notes.push_back(
        {"single-density", Counted(fm, "track", "tracks") + " in single density (FM)"});
  }
  if (mixed != 0) {
    details->Notes.push_back({"mixed-density", Counted(mixed, "track", "tracks") +
                                                   " in both single and double density"});
  }
  if (weak != 0) {
    details->Notes.push_back({"weak-bits", Counted(weak, "sector", "sectors") +
                                               " with weak bits: data that reads differently "
                                               "each time"});
  }
}

namespace {

// Ties go to the earlier row.
const ImageFormat kFormats[] = {
    {"FDI", {"fdi", nullptr}, IdentifyFdiRow, ReadFdiRow, WriteFdiRow, 0, kFdiHolds, false},
    {"TRD", {"trd", nullptr}, IdentifyTrd, ReadTrd, WriteTrd, kTrdosTrackSize, kTrdHolds, false},
    {"SCL", {"scl", nullptr}, IdentifyScl, ReadScl, WriteScl, 0, kSclHolds, true},
    {"TD0", {"td0", nullptr}, IdentifyTd0Row, ReadTd0Row, nullptr, 0, kTd0Holds, false},
    {"UDI", {"udi", nullptr}, IdentifyUdiRow, ReadUdiRow, WriteUdiRow, 0, kUdiHolds, false},
    {"HFE", {"hfe", nullptr}, IdentifyHfeRow, ReadHfeRow, WriteHfeRow, 0, kHfeHolds, false},
};

bool SameWord(std::string_view a, std::string_view b) {
  // Folds only A to Z, whatever the locale; other bytes must match exactly.
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

const char* FormatStatusText(FormatStatus status) {
  switch (status) {
    case FormatStatus::Ok:
      return "ok";
    case FormatStatus::NotThisFormat:
      return "not an image of the format";
    case FormatStatus::Truncated:
      return "the image ends inside what its headers describe";
    case FormatStatus::Damaged:
      return "the image contradicts its format";
    case FormatStatus::TooLarge:
      return "more than the format can hold";
    case FormatStatus::NoCatalogue:
      return "no TR-DOS catalogue";
    case FormatStatus::DoesNotFit:
      return "it does not fit";
    case FormatStatus::BadOption:
      return "an option the format cannot take";
  }
  return "unknown failure";
}

// The rows are static, so the pointers the lookups below return stay valid for the whole run.
FormatTable ImageFormats() { return FormatTable{kFormats, sizeof kFormats / sizeof kFormats[0]}; }

const ImageFormat* FormatByName(std::string_view name) {
  for (const ImageFormat& f : ImageFormats()) {
    if (SameWord(name, f.Name)) return &f;
  }
  return nullptr;
}

// The extension comes without its dot, in either case; null when no row lists it.
const ImageFormat* FormatByExtension(std::string_view extension) {
  for (const ImageFormat& f : ImageFormats()) {
    for (const char* e : f.Extensions) {
      // Unused places in a row's list are null and must be skipped before the comparison.
      if (e != nullptr && SameWord(extension, e)) return &f;
    }
  }
  return nullptr;
}

const ImageFormat* BestFormat(std::string_view extension, const uint8_t* image, size_t size) {
  const ImageFormat* named = FormatByExtension(extension);
  // The extension's format wins with any score above none, even if another row would score higher.
  if (named != nullptr && named->Identify(image, size) != kScoreNone) return named;
  const ImageFormat* best = nullptr;
  int best_score = kScoreNone;
  for (const ImageFormat& f : ImageFormats()) {
    const int score = f.Identify(image, size);
    // Strictly greater, so a later row with an equal score does not displace an earlier one.
    if (score > best_score) {
      best = &f;
      best_score = score;
    }
  }
  // When no row recognises the bytes, the extension's format is still returned, so its reader can
  // say what is wrong; the result is null only if the extension is unknown too.
  return best != nullptr ? best : named;
}

}  // namespace varnok
