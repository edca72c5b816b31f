// The table of image formats, and the rows of FDI, TD0 and UDI over their
// readers and writers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/format.h"
#include "formats/scl.h"
#include "formats/trd.h"
#include "trdos/text.h"

namespace varnok {
namespace {

// "1 sector", "3 sectors".
std::string Count(size_t n, const char* one, const char* many) {
  return WithThousands(n) + " " + (n == 1 ? one : many);
}

std::string Hex32(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// The table's score from a reader's sureness (0, 20, 60 or 100): a
// two-letter signature alone, or one whose header says otherwise, is no
// surer than a TR-DOS layout, which comes first in the table.
int ScoreOfSureness(int sureness) {
  return sureness >= 60 ? kScoreSignature : sureness > 0 ? kScoreLayout : kScoreNone;
}

int IdentifyFdiRow(const uint8_t* image, size_t size) {
  return size >= 3 && image[0] == 'F' && image[1] == 'D' && image[2] == 'I' ? kScoreSignature
                                                                            : kScoreNone;
}

FormatStatus StatusOf(FdiReadStatus status) {
  switch (status) {
    case FdiReadStatus::Ok:
      return FormatStatus::Ok;
    case FdiReadStatus::NotFdi:
      return FormatStatus::NotThisFormat;
    case FdiReadStatus::TruncatedHeader:
    case FdiReadStatus::TruncatedTrackHeader:
    case FdiReadStatus::TruncatedSectorHeader:
      return FormatStatus::Truncated;
    case FdiReadStatus::ReservedNotZero:
    case FdiReadStatus::DataOutOfBounds:
      return FormatStatus::Damaged;
    case FdiReadStatus::TooManyTracks:
    case FdiReadStatus::OutputTooLarge:
      return FormatStatus::TooLarge;
  }
  return FormatStatus::Damaged;
}

FormatStatus ReadFdiRow(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                        ReadDetails* details) {
  *details = ReadDetails();
  FdiReadOptions fdi;
  fdi.KeepGoing = options.KeepGoing;
  fdi.Layout = options.Layout;
  details->Fdi.emplace();
  const FdiReadStatus status = ReadFdi(image, size, fdi, disk, &*details->Fdi);
  // Without a whole header the report says nothing of the image.
  if (status == FdiReadStatus::NotFdi || status == FdiReadStatus::TruncatedHeader) {
    details->Fdi.reset();
  }
  if (status == FdiReadStatus::Ok) return FormatStatus::Ok;
  details->Problem = FdiReadStatusText(status);
  details->Partial = details->Fdi.has_value();
  return StatusOf(status);
}

// A copy of the disk whose sectors of size codes 0-7 hold exactly the
// 128 << N bytes that readers of FDI and UDI take: data cut or padded with
// zeros, none where the sector had none.
Disk WithCodeSizes(const Disk& disk) {
  Disk copy;
  copy.Cylinders = disk.Cylinders;
  copy.Heads = disk.Heads;
  copy.WriteProtected = disk.WriteProtected;
  copy.Tracks = disk.Tracks;
  copy.Sectors = disk.Sectors;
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

// The marks the FDI flags byte holds.
constexpr uint8_t kFlagMarks = kMarkCrcError | kMarkDeleted | kMarkNoData;

std::string ResizedLoss(size_t n) {
  return Count(n, "sector whose data is", "sectors whose data is") +
         " not the size its size code gives would be cut or padded with zeros";
}

// The sectors of a disk by what their sizes let FDI and UDI hold.
struct SizeSurvey {
  size_t NoSize = 0;    // size codes 8 and up
  size_t Resized = 0;   // data of another length than the size code's
  bool Differ = false;  // some sector, with data or without, is not of its code's size
};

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

// Every sector goes to the track at its place with its ID, flags and data;
// what the flags byte and the sizes of FDI cannot say are the losses.
FormatStatus WriteFdiRow(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  const SizeSurvey sizes = SurveySizes(disk);
  size_t unmarked = 0;  // marks that the flags byte does not give back
  for (const Sector& s : disk.Sectors) {
    if (FdiMarksOf(FdiFlagsFor(s)) != (s.Marks & kFlagMarks)) ++unmarked;
  }
  Disk sized;
  if (sizes.Differ) sized = WithCodeSizes(disk);
  const FdiWriteStatus status = WriteFdi(sizes.Differ ? sized : disk, output);
  if (status != FdiWriteStatus::Ok) {
    details->Problem = FdiWriteStatusText(status);
    return status == FdiWriteStatus::TooLarge ? FormatStatus::TooLarge : FormatStatus::DoesNotFit;
  }
  if (sizes.NoSize != 0) {
    details->Losses.push_back(Count(sizes.NoSize, "sector", "sectors") +
                              " of size code 8 or above, which FDI gives no size, would be left "
                              "out by its readers");
  }
  if (sizes.Resized != 0) details->Losses.push_back(ResizedLoss(sizes.Resized));
  if (unmarked != 0) {
    details->Losses.push_back(Count(unmarked, "sector", "sectors") +
                              " would lose marks that the FDI flags byte cannot give");
  }
  return FormatStatus::Ok;
}

// --- TD0 ---------------------------------------------------------------------

int IdentifyTd0Row(const uint8_t* image, size_t size) {
  return ScoreOfSureness(IdentifyTd0(image, size));
}

FormatStatus StatusOf(Td0ReadStatus status) {
  switch (status) {
    case Td0ReadStatus::Ok:
      return FormatStatus::Ok;
    case Td0ReadStatus::NotTd0:
      return FormatStatus::NotThisFormat;
    case Td0ReadStatus::TruncatedHeader:
    case Td0ReadStatus::TruncatedComment:
    case Td0ReadStatus::TruncatedTrackHeader:
    case Td0ReadStatus::TruncatedSectorHeader:
    case Td0ReadStatus::TruncatedSectorData:
      return FormatStatus::Truncated;
    case Td0ReadStatus::DecodedTooLarge:
      return FormatStatus::TooLarge;
    case Td0ReadStatus::OldCompression:
    case Td0ReadStatus::BadEncoding:
    case Td0ReadStatus::BadSectorData:
      return FormatStatus::Damaged;
  }
  return FormatStatus::Damaged;
}

// "track 38:1 ID 164,66,247,247": where a sector lies and what its ID says.
std::string SectorPlace(const Track& t, const Sector& s) {
  return "track " + std::to_string(t.Cylinder) + ":" + std::to_string(t.Head) + " ID " +
         std::to_string(s.Cylinder) + "," + std::to_string(s.Head) + "," +
         std::to_string(s.Number) + "," + std::to_string(s.SizeCode);
}

// Places in a note, the first few of them.
std::string PlacesText(const std::vector<std::string>& places) {
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t i = 0; i < places.size() && i < kShown; ++i) {
    text += (i != 0 ? ", " : "") + places[i];
  }
  if (places.size() > kShown) text += ", ...";
  return text;
}

// The warnings as notes, and what the disk does not keep of the image. The
// checksums only warn: the data decoded is what the image holds.
void DescribeTd0(const Disk& disk, const Td0ReadReport& r, ReadDetails* details) {
  const auto note = [details](const char* kind, std::string text) {
    details->Notes.push_back({kind, std::move(text)});
  };
  if ((r.Warnings & kTd0HeaderCrc) != 0) note("header-checksum", Td0WarningText(kTd0HeaderCrc));
  if ((r.Warnings & kTd0CommentCrc) != 0) note("comment-checksum", Td0WarningText(kTd0CommentCrc));
  if (r.BadTrackCrcs != 0) {
    note("track-checksum", Count(r.BadTrackCrcs, "track record's checksum does not match",
                                 "track records' checksums do not match"));
  }
  if (r.BadSectorCrcs != 0) {
    note("sector-checksum", Count(r.BadSectorCrcs, "sector's data does not match its checksum",
                                  "sectors' data do not match their checksums"));
  }
  if ((r.Warnings & kTd0NoEndRecord) != 0) note("no-end-record", Td0WarningText(kTd0NoEndRecord));
  if ((r.Warnings & kTd0TrailingBytes) != 0) {
    note("trailing-bytes",
         Count(r.TrailingBytes, "byte follows", "bytes follow") + " the end record");
  }
  if ((r.Warnings & kTd0LongBlock) != 0) note("long-data-block", Td0WarningText(kTd0LongBlock));

  size_t no_id = 0, duplicated = 0;
  std::vector<std::string> no_id_places, odd_size_places;
  for (const Track& t : disk.Tracks) {
    for (size_t i = t.First; i < t.First + t.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      if ((s.Marks & kMarkNoId) != 0) {
        ++no_id;
        no_id_places.push_back(SectorPlace(t, s));
      }
      if ((s.SourceFlags & kTd0FlagDuplicate) != 0) ++duplicated;
      if (StandardSectorSize(s.SizeCode) == 0) odd_size_places.push_back(SectorPlace(t, s));
    }
  }
  if (r.OddSizeSectors != 0) {
    note("odd-size-code",
         Count(r.OddSizeSectors, "sector whose size code has", "sectors whose size codes have") +
             " any of bits 3-7 set, which Teledisk records without data, kept as " +
             (r.OddSizeSectors == 1 ? "an ID" : "IDs") +
             " without data: " + PlacesText(odd_size_places));
  }
  size_t single = 0;
  for (const Track& t : disk.Tracks) single += t.Encoding == TrackEncoding::Fm ? 1 : 0;
  if (duplicated != 0) {
    note("duplicated-sector",
         Count(duplicated, "sector was", "sectors were") + " found more than once on the track");
  }
  if (r.SkippedSectors != 0) {
    const std::string n = Count(r.SkippedSectors, "sector", "sectors");
    note("not-read", n + " not read (unallocated in the DOS's map): the image holds no data");
    details->Losses.push_back(n + " whose data the image does not hold would be written as zeros");
  }
  if (no_id != 0) {
    const std::string n = Count(no_id, "sector", "sectors");
    note("no-id", n + " found without an ID field, kept: " + PlacesText(no_id_places));
    details->Losses.push_back(n + " found without an ID field would be written with one");
  }
  if (single != 0) {
    const std::string n = Count(single, "track", "tracks");
    note("single-density", n + " in single density (FM)");
    details->Losses.push_back(n + " in single density (FM) would be written in double density");
  }
}

FormatStatus ReadTd0Row(const uint8_t* image, size_t size, const ReadOptions&, Disk* disk,
                        ReadDetails* details) {
  *details = ReadDetails();
  details->Td0.emplace();
  const Td0ReadStatus status = ReadTd0(image, size, Td0ReadOptions(), disk, &*details->Td0);
  // Without a whole header the report says nothing of the image.
  if (status == Td0ReadStatus::NotTd0 || status == Td0ReadStatus::TruncatedHeader) {
    details->Td0.reset();
  }
  if (details->Td0) DescribeTd0(*disk, *details->Td0, details);
  if (status == Td0ReadStatus::Ok) return FormatStatus::Ok;
  details->Problem = Td0ReadStatusText(status);
  details->Partial = details->Td0.has_value();
  return StatusOf(status);
}

// --- UDI ---------------------------------------------------------------------

// What no writer keeps of tracks in single density or of both densities,
// and of sectors with weak bits: the notes and the losses.
void DensityAndWeakLosses(size_t fm, size_t mixed, size_t weak, ReadDetails* details) {
  if (fm != 0) {
    const std::string n = Count(fm, "track", "tracks");
    details->Notes.push_back({"single-density", n + " in single density (FM)"});
    details->Losses.push_back(n + " in single density (FM) would be written in double density");
  }
  if (mixed != 0) {
    const std::string n = Count(mixed, "track", "tracks");
    details->Notes.push_back({"mixed-density", n + " in both single and double density"});
    details->Losses.push_back(n + " in both single and double density would be written in "
                                  "double density");
  }
  if (weak != 0) {
    const std::string n = Count(weak, "sector", "sectors");
    details->Notes.push_back({"weak-bits", n + " with weak bits: data that reads differently each "
                                               "time"});
    details->Losses.push_back(n + " with weak bits would be written as one reading of their data");
  }
}

int IdentifyUdiRow(const uint8_t* image, size_t size) {
  return ScoreOfSureness(IdentifyUdi(image, size));
}

FormatStatus StatusOf(UdiReadStatus status) {
  switch (status) {
    case UdiReadStatus::Ok:
      return FormatStatus::Ok;
    case UdiReadStatus::NotUdi:
      return FormatStatus::NotThisFormat;
    case UdiReadStatus::TruncatedHeader:
    case UdiReadStatus::TruncatedTrack:
      return FormatStatus::Truncated;
    case UdiReadStatus::OutputTooLarge:
      return FormatStatus::TooLarge;
    case UdiReadStatus::Packed:
    case UdiReadStatus::BadSides:
    case UdiReadStatus::UnknownTrackType:
    case UdiReadStatus::BadPackedTrack:
    case UdiReadStatus::StrayWeakRecord:
      return FormatStatus::Damaged;
  }
  return FormatStatus::Damaged;
}

// The warnings as notes, and what the disk does not keep of the image.
void DescribeUdi(const UdiReadReport& r, ReadDetails* details) {
  const auto note = [details](const char* kind, std::string text) {
    details->Notes.push_back({kind, std::move(text)});
  };
  if ((r.Warnings & kUdiFileCrc) != 0) {
    note("file-checksum", std::string(UdiWarningText(kUdiFileCrc)) + ": stored " +
                              Hex32(r.StoredCrc) + ", computed " + Hex32(r.ComputedCrc));
    details->Losses.push_back("its closing checksum does not match, so the data may be damaged");
  }
  if ((r.Warnings & kUdiNoCrc) != 0) {
    note("no-checksum", UdiWarningText(kUdiNoCrc));
    details->Losses.push_back("it ends before its closing checksum, so it may be cut short");
  }
  if ((r.Warnings & kUdiStandardCrc) != 0) {
    note("standard-checksum", UdiWarningText(kUdiStandardCrc));
  }
  if ((r.Warnings & kUdiSizeField) != 0) {
    note("size-field", "the header gives the file size " + WithThousands(r.SizeField + 4ull) +
                           ", the tracks end at " + WithThousands(r.Position) +
                           ", and the checksum is taken right after them");
  }

  if ((r.Warnings & kUdiTrailingBytes) != 0) {
    note("trailing-bytes", UdiWarningText(kUdiTrailingBytes));
  }
  if ((r.Warnings & kUdiVersion) != 0) {
    note("version", std::string(UdiWarningText(kUdiVersion)) + " " + std::to_string(r.Version));
  }
  size_t bad_ids = 0;
  for (const UdiTrackReport& t : r.Tracks) bad_ids += t.BadIds;
  if (bad_ids != 0) {
    const std::string n = Count(bad_ids, "ID field whose CRC does", "ID fields whose CRC do");
    note("bad-id", n + " not match, left out");
    details->Losses.push_back(n + " not match would be left out");
  }
  size_t fm = 0, mixed = 0, weak = 0;
  for (const UdiTrackReport& t : r.Tracks) {
    fm += (t.Type & 0x7F) == 1 ? 1 : 0;
    mixed += (t.Type & 0x7F) == 2 && t.FmBytes != 0 ? 1 : 0;
    weak += t.WeakSectors;
  }
  DensityAndWeakLosses(fm, mixed, weak, details);
}

FormatStatus ReadUdiRow(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                        ReadDetails* details) {
  *details = ReadDetails();
  details->Udi.emplace();
  const UdiReadStatus status = ReadUdi(image, size, UdiReadOptions(), disk, &*details->Udi);
  // Without a header it can read the report says nothing of the image.
  if (status == UdiReadStatus::NotUdi || status == UdiReadStatus::Packed) details->Udi.reset();
  const auto fail = [details](FormatStatus failure, std::string problem) {
    details->Problem = std::move(problem);
    details->Partial = details->Udi.has_value();
    return failure;
  };
  if (status != UdiReadStatus::Ok) {
    if (details->Udi) DescribeUdi(*details->Udi, details);
    return fail(StatusOf(status), UdiReadStatusText(status));
  }
  const UdiReadReport& r = *details->Udi;
  DescribeUdi(r, details);
  // The closing checksum stands for the whole file, as an SCL's sum does.
  if (options.Strict && r.Crc == UdiCrcState::Bad) {
    return fail(FormatStatus::Damaged, UdiWarningText(kUdiFileCrc));
  }
  if (options.Strict && r.Crc == UdiCrcState::Missing) {
    return fail(FormatStatus::Truncated, UdiWarningText(kUdiNoCrc));
  }
  return FormatStatus::Ok;
}

// Standard MFM tracks of a 300 rpm double-density drive; what they cannot
// hold are the losses.
FormatStatus WriteUdiRow(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  const SizeSurvey sizes = SurveySizes(disk);
  Disk sized;
  if (sizes.Differ) sized = WithCodeSizes(disk);
  UdiWriteReport report;
  const UdiWriteStatus status =
      WriteUdi(sizes.Differ ? sized : disk, output, UdiWriteOptions(), &report);
  if (status != UdiWriteStatus::Ok) {
    details->Problem = UdiWriteStatusText(status);
    return FormatStatus::TooLarge;
  }
  if (report.IdOnlySectors != 0) {
    details->Losses.push_back(Count(report.IdOnlySectors, "sector", "sectors") +
                              " of size code 8 or above would be written without a data field");
  }
  if (sizes.Resized != 0) details->Losses.push_back(ResizedLoss(sizes.Resized));
  return FormatStatus::Ok;
}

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
  DensityAndWeakLosses(fm, 0, 0, details);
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
