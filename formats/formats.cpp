// The table of image formats, and FDI's row over its reader and writer.
#include <algorithm>

#include "formats/format.h"
#include "formats/scl.h"
#include "formats/trd.h"

namespace varnok {
namespace {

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

FormatStatus WriteFdiRow(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  const FdiWriteStatus status = WriteFdi(disk, output);
  if (status == FdiWriteStatus::Ok) return FormatStatus::Ok;
  details->Problem = FdiWriteStatusText(status);
  return status == FdiWriteStatus::TooLarge ? FormatStatus::TooLarge : FormatStatus::DoesNotFit;
}

const ImageFormat kFormats[] = {
    {"FDI", {"fdi", nullptr}, IdentifyFdiRow, ReadFdiRow, WriteFdiRow, 0},
    {"TRD", {"trd", nullptr}, IdentifyTrd, ReadTrd, WriteTrd, kTrdosTrackSize},
    {"SCL", {"scl", nullptr}, IdentifyScl, ReadScl, WriteScl, 0},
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
