// The FDI row of the format table, over the reader and writer.
#include "bytes/text.h"
#include "formats/conversion.h"
#include "formats/fdi.h"
#include "formats/fdi_format.h"
#include "formats/rows.h"

namespace varnok {
namespace {

// The marks the FDI flags byte holds.
constexpr uint8_t kFlagMarks = kMarkCrcError | kMarkDeleted | kMarkNoData;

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

}  // namespace

namespace {

// The 32-byte header of the PC-98 emulators' FDI: zero, the drive type, the
// header's size, the data's size (together the file's), the sector size,
// sectors, surfaces and cylinders, little-endian.
bool IsPc98Fdi(const uint8_t* image, size_t size) {
  if (size < 32) return false;
  const auto u32 = [image](size_t at) {
    return uint32_t{image[at]} | uint32_t{image[at + 1]} << 8 | uint32_t{image[at + 2]} << 16 |
           uint32_t{image[at + 3]} << 24;
  };
  const uint64_t header = u32(8), data = u32(12), sector = u32(16);
  return u32(0) == 0 && header >= 32 && header + data == size &&
         (sector == 128 || sector == 256 || sector == 512 || sector == 1024) && u32(20) != 0 &&
         u32(24) >= 1 && u32(24) <= 2 && u32(28) != 0;
}

}  // namespace

int IdentifyFdiRow(const uint8_t* image, size_t size) {
  return size >= 3 && image[0] == 'F' && image[1] == 'D' && image[2] == 'I' ? kScoreSignature
                                                                            : kScoreNone;
}

FormatStatus ReadFdiRow(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                        ReadDetails* details) {
  *details = ReadDetails();
  if (size == 0) {
    details->Problem = "empty file";
    return FormatStatus::NotThisFormat;
  }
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
  if (status == FdiReadStatus::NotFdi && IsPc98Fdi(image, size)) {
    details->Problem = "an FDI of another kind (PC-98), by its header; the FDI read here starts "
                       "with \"FDI\"";
  }
  details->Partial = details->Fdi.has_value();
  return StatusOf(status);
}

// Every sector goes to the track at its place with its ID, flags and data;
// what the flags byte and the sizes of FDI cannot say are the losses.
FormatStatus WriteFdiRow(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  if (!HasSectors(disk, details)) return FormatStatus::DoesNotFit;
  const size_t start = output.Size();
  const SizeSurvey sizes = SurveySizes(disk);
  size_t unmarked = 0;  // marks that the flags byte does not give back
  for (const Sector& s : disk.Sectors) {
    if (FdiMarksOf(FdiFlagsFor(s), s.SizeCode) != (s.Marks & kFlagMarks)) ++unmarked;
  }
  Disk sized;
  if (sizes.Differ) sized = WithCodeSizes(disk);
  const FdiWriteStatus status = WriteFdi(sizes.Differ ? sized : disk, output);
  if (status != FdiWriteStatus::Ok) {
    details->Problem = FdiWriteStatusText(status);
    return status == FdiWriteStatus::TooLarge ? FormatStatus::TooLarge : FormatStatus::DoesNotFit;
  }
  if (sizes.NoSize != 0) {
    details->Losses.push_back(Counted(sizes.NoSize, "sector", "sectors") +
                              " of size code 8 or above, which FDI gives no size, would be left "
                              "out by its readers");
  }
  if (sizes.Resized != 0) details->Losses.push_back(ResizedLoss(sizes.Resized));
  if (!disk.Description.empty() && DecodeFdiHeader(output.Data() + start).TextOffset == 0) {
    details->Losses.push_back("the description text (" +
                              Counted(disk.Description.size(), "byte", "bytes") +
                              ") does not fit before the data and would be left out");
  }
  if (unmarked != 0) {
    details->Losses.push_back(Counted(unmarked, "sector", "sectors") +
                              " would lose marks that the FDI flags byte cannot give");
  }
  AddModelLosses(disk, kFdiHolds, &details->Losses);
  return FormatStatus::Ok;
}

}  // namespace varnok
