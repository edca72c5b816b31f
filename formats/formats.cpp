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

int ScoreOfSureness(int sureness) {
  return sureness >= 60 ? kScoreSignature : sureness > 0 ? kScoreLayout : kScoreNone;
}

Disk WithCodeSizes(const Disk& disk) {
  Disk copy;
  copy.Cylinders = disk.Cylinders;
  copy.Heads = disk.Heads;
  copy.WriteProtected = disk.WriteProtected;
  copy.Tracks = disk.Tracks;
  copy.Sectors = disk.Sectors;
  copy.Weak = disk.Weak;
  copy.Copies = disk.Copies;
  for (Sector& s : copy.Sectors) {
    const uint32_t size = StandardSectorSize(s.SizeCode);
    if (size == 0 || s.Size == size) continue;
    if (s.Data != nullptr) {
      uint8_t* block = OwnBlock(copy, size);
      std::memcpy(block, s.Data, std::min(size, s.Size));
      s.Data = block;
    }
    s.Size = size;
  }
  return copy;
}

std::string ResizedLoss(size_t n) {
  return Counted(n, "sector whose data is", "sectors whose data is") +
         " not the size its size code gives would be cut or padded with zeros";
}

SizeSurvey SurveySizes(const Disk& disk) {
  SizeSurvey survey;
  for (const Sector& s : disk.Sectors) {
    const uint32_t size = StandardSectorSize(s.SizeCode);
    if (size == 0) {
      ++survey.NoSize;
    } else if (s.Size != size) {
      survey.Differ = true;
      if (s.Data != nullptr) ++survey.Resized;
    }
  }
  return survey;
}

namespace {

// --- HFE ---------------------------------------------------------------------

int IdentifyHfeRow(const uint8_t* image, size_t size) {
  return ScoreOfSureness(IdentifyHfe(image, size));
}

FormatStatus StatusOf(HfeReadStatus status) {
  switch (status) {
    case HfeReadStatus::Ok:
      return FormatStatus::Ok;
    case HfeReadStatus::NotHfe:
      return FormatStatus::NotThisFormat;
    case HfeReadStatus::TruncatedHeader:
    case HfeReadStatus::TruncatedList:
    case HfeReadStatus::TruncatedTrack:
      return FormatStatus::Truncated;
    case HfeReadStatus::OutputTooLarge:
      return FormatStatus::TooLarge;
    case HfeReadStatus::BadGeometry:
      return FormatStatus::Damaged;
  }
  return FormatStatus::Damaged;
}

void DescribeHfe(const HfeReadReport& r, ReadDetails* details) {
  size_t bad_ids = 0, random = 0, fm = 0;
  for (const HfeTrackReport& t : r.Tracks) {
    bad_ids += t.BadIds;
    random += t.RandomBytes;
    fm += t.Encoding == TrackEncoding::Fm ? 1 : 0;
  }
  if (bad_ids != 0) {
    const std::string n = Count(bad_ids, "ID field whose CRC does", "ID fields whose CRC do");
    details->Notes.push_back({"bad-id", n + " not match, left out"});
    details->Losses.push_back(n + " not match would be left out");
  }
  if (random != 0) {
    details->Notes.push_back(
        {"random-bytes", Count(random, "random (weak) byte", "random (weak) bytes") +
                             " in the tracks' streams, read as cells no controller reads alike"});
  }
  if (fm != 0) {
    details->Notes.push_back({"single-density", Count(fm, "track", "tracks") + " in single density (FM)"});
  }
}

FormatStatus ReadHfeRow(const uint8_t* image, size_t size, const ReadOptions&, Disk* disk,
                        ReadDetails* details) {
  *details = ReadDetails();
  details->Hfe.emplace();
  const HfeReadStatus status = ReadHfe(image, size, HfeReadOptions(), disk, &*details->Hfe);
  if (status == HfeReadStatus::NotHfe || status == HfeReadStatus::TruncatedHeader) {
    details->Hfe.reset();
  }
  if (details->Hfe) DescribeHfe(*details->Hfe, details);
  if (status == HfeReadStatus::Ok) return FormatStatus::Ok;
  details->Problem = HfeReadStatusText(status);
  details->Partial = details->Hfe.has_value();
  return StatusOf(status);
}

// MFM tracks at 250 kbit/s and 300 RPM, as a Beta Disk interface's drive
// turns; what they cannot hold are the losses.
FormatStatus WriteHfeRow(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  const SizeSurvey sizes = SurveySizes(disk);
  Disk sized;
  if (sizes.Differ) sized = WithCodeSizes(disk);
  HfeWriteReport report;
  const HfeWriteStatus status =
      WriteHfe(sizes.Differ ? sized : disk, output, HfeWriteOptions(), &report);
  if (status != HfeWriteStatus::Ok) {
    details->Problem = HfeWriteStatusText(status);
    return FormatStatus::TooLarge;
  }
  if (report.IdOnlySectors != 0) {
    details->Losses.push_back(Count(report.IdOnlySectors, "sector", "sectors") +
                              " of size code 8 or above would be written without a data field");
  }
  if (sizes.Resized != 0) details->Losses.push_back(ResizedLoss(sizes.Resized));
  return FormatStatus::Ok;
}

// Ties go to the earlier row.
const ImageFormat kFormats[] = {
    {"FDI", {"fdi", nullptr}, IdentifyFdiRow, ReadFdiRow, WriteFdiRow, 0},
    {"TRD", {"trd", nullptr}, IdentifyTrd, ReadTrd, WriteTrd, kTrdosTrackSize},
    {"SCL", {"scl", nullptr}, IdentifyScl, ReadScl, WriteScl, 0},
    {"TD0", {"td0", nullptr}, IdentifyTd0Row, ReadTd0Row, nullptr, 0},
    {"UDI", {"udi", nullptr}, IdentifyUdiRow, ReadUdiRow, WriteUdiRow, 0},
    {"HFE", {"hfe", nullptr}, IdentifyHfeRow, ReadHfeRow, WriteHfeRow, 0},
};

bool SameWord(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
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

FormatTable ImageFormats() { return FormatTable{kFormats, sizeof kFormats / sizeof kFormats[0]}; }

const ImageFormat* FormatByName(std::string_view name) {
  for (const ImageFormat& f : ImageFormats()) {
    if (SameWord(name, f.Name)) return &f;
  }
  return nullptr;
}

const ImageFormat* FormatByExtension(std::string_view extension) {
  for (const ImageFormat& f : ImageFormats()) {
    for (const char* e : f.Extensions) {
      if (e != nullptr && SameWord(extension, e)) return &f;
    }
  }
  return nullptr;
}

const ImageFormat* BestFormat(std::string_view extension, const uint8_t* image, size_t size) {
  const ImageFormat* named = FormatByExtension(extension);
  if (named != nullptr && named->Identify(image, size) != kScoreNone) return named;
  const ImageFormat* best = nullptr;
  int best_score = kScoreNone;
  for (const ImageFormat& f : ImageFormats()) {
    const int score = f.Identify(image, size);
    if (score > best_score) {
      best = &f;
      best_score = score;
    }
  }
  return best != nullptr ? best : named;
}

}  // namespace varnok
