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

int IdentifyFdiRow(const uint8_t* image, size_t size) {
  return size >= 3 && image[0] == 'F' && image[1] == 'D' && image[2] == 'I' ? kScoreSignature
                                                                            : kScoreNone;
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

// Every sector goes to the track at its place with its ID, flags and data;
// what the flags byte and the sizes of FDI cannot say are the losses.
FormatStatus WriteFdiRow(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  if (!HasSectors(disk, details)) return FormatStatus::DoesNotFit;
  const size_t start = output.Size();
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
  return FormatStatus::Ok;
}

}  // namespace varnok
