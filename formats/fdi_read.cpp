#include <algorithm>

#include "bytes/endian.h"
#include "formats/fdi.h"
#include "formats/fdi_walk.h"

namespace varnok {
namespace {

// The longest description taken; real ones fit in a few lines.
constexpr size_t kMaxText = 4096;

void ReadText(const uint8_t* image, size_t size, uint16_t offset, FdiReadReport* report) {
  if (offset == 0 || offset >= size) return;
  const uint8_t* text = image + offset;
  const size_t room = std::min(size - offset, kMaxText);
  size_t n = 0;
  while (n < room && text[n] != 0) ++n;
  report->Text = text;
  report->TextLength = n;
  report->TextTerminated = n < room;
}

// Bits 0-5 say "CRC good" for the size 128 << bit (bit 5 for larger ones
// too). Readers differ: some test the bit of the size code, some the bit of
// its two low bits; a CRC error is a sector that neither finds.
inline uint8_t MarksOf(uint8_t flags, uint8_t size_code) {
  const unsigned good = FdiCrcGoodBit(size_code) | FdiCrcGoodBit(size_code & 3u);
  return static_cast<uint8_t>(((flags & good) == 0 ? kMarkCrcError : 0) |
                              ((flags & kFdiFlagDeleted) != 0 ? kMarkDeleted : 0) |
                              ((flags & kFdiFlagNoData) != 0 ? kMarkNoData : 0));
}

// Builds the disk model from the walk.
struct DiskVisit {
  Disk* disk;
  FdiReadReport* report;
  bool layout;
  Sector* first;
  Sector* out;
  Sector* track_first = nullptr;
  uint16_t cylinder = 0;
  uint16_t head = 0;

  void OnReserved(const FdiTrackHeader& th) { Note(th); }
  void OnTrack(uint16_t c, uint16_t h, const FdiTrackHeader& th) {
    Note(th);
    cylinder = c;
    head = h;
    track_first = out;
  }
  void Note(const FdiTrackHeader& th) {
    if (!layout) return;
    report->TrackOffsets.push_back(th.TrackOffset);
    report->TrackReserved.push_back(th.Reserved);
  }
  void OnSector(const uint8_t* sh, const uint8_t* data, size_t length, uint64_t at) {
    varnok::Sector s;
    s.Cylinder = sh[0];
    s.Head = sh[1];
    s.Number = sh[2];
    s.SizeCode = sh[3];
    s.SourceFlags = sh[4];
    s.Marks = MarksOf(sh[4], sh[3]);
    s.Size = static_cast<uint32_t>(length);
    s.Data = data;
    *out++ = s;
    if (layout) report->DataPositions.push_back(at);
  }
  void OnEndTrack() {
    disk->Tracks.push_back(varnok::Track{cylinder, head, static_cast<size_t>(track_first - first),
                                         static_cast<size_t>(out - track_first)});
  }
};

}  // namespace


const char* FdiReadStatusText(FdiReadStatus status) {
  switch (status) {
    case FdiReadStatus::Ok:
      return "ok";
    case FdiReadStatus::NotFdi:
      return "not an FDI image (no \"FDI\" signature)";
    case FdiReadStatus::TruncatedHeader:
      return "the image ends inside its 14-byte header";
    case FdiReadStatus::TooManyTracks:
      return "the header gives more cylinders or heads than can be read";
    case FdiReadStatus::TruncatedTrackHeader:
      return "the image ends inside a track header";
    case FdiReadStatus::ReservedNotZero:
      return "a track header's reserved field is not zero";
    case FdiReadStatus::TruncatedSectorHeader:
      return "the image ends inside a sector header";
    case FdiReadStatus::DataOutOfBounds:
      return "a sector's data lies outside the image";
    case FdiReadStatus::OutputTooLarge:
      return "the disk is too large to hand over";
  }
  return "unknown failure";
}

FdiSignature CheckFdiSignature(ByteView& input) {
  FdiSignature result;
  input.Seek(0);
  const uint8_t* p = input.Take(4);
  input.Seek(4);
  if (p == nullptr) return result;  // shorter than four bytes: not FDI
  result.IsFdi = p[0] == 'F' && p[1] == 'D' && p[2] == 'I';
  result.WriteProtected = p[3] != 0;
  return result;
}

uint8_t FdiMarksOf(uint8_t flags, uint8_t size_code) { return MarksOf(flags, size_code); }

FdiReadStatus ReadFdi(const uint8_t* image, size_t size, const FdiReadOptions& options,
                      Disk* disk, FdiReadReport* report) {
  disk->Cylinders = disk->Heads = 0;
  disk->WriteProtected = false;
  disk->Description.clear();
  disk->Tracks.clear();
  disk->Sectors.clear();
  FdiReadReport scratch;
  FdiReadReport& r = report != nullptr ? *report : scratch;
  r = FdiReadReport();
  if (size < 4 || image[0] != 'F' || image[1] != 'D' || image[2] != 'I') {
    return FdiReadStatus::NotFdi;
  }
  disk->WriteProtected = image[3] != 0;
  r.Position = 4;
  if (size < kFdiHeaderSize) return FdiReadStatus::TruncatedHeader;
  const FdiHeader h = DecodeFdiHeader(image);
  r.Header = h;
  r.Position = kFdiHeaderSize;
  ReadText(image, size, h.TextOffset, &r);
  disk->Description.assign(r.Text, r.Text + r.TextLength);
  if (h.Cylinders > options.MaxCylinders || h.Heads > options.MaxHeads) {
    if (!options.KeepGoing) return FdiReadStatus::TooManyTracks;
  }
  disk->Cylinders = h.Cylinders;
  disk->Heads = h.Heads;
  // Room for every sector the headers can list, filled through a local
  // pointer: the walk's stores then cannot make the compiler reload the
  // list's own fields.
  disk->Sectors.resize(fdi_walk::CountSectors(image, size));
  DiskVisit visit{disk, &r, options.Layout, disk->Sectors.data(), disk->Sectors.data()};
  const FdiReadStatus status = fdi_walk::Walk(image, size, options, r, visit);
  disk->Sectors.resize(static_cast<size_t>(visit.out - visit.first));
  return status;
}

namespace fdi_walk {

size_t CountSectors(const uint8_t* image, size_t size) {
  const FdiHeader h = DecodeFdiHeader(image);
  const uint64_t tracks = uint64_t{h.Cylinders} * h.Heads;
  size_t pos = kFdiHeaderSize + size_t{h.ExtraLength};
  size_t count = 0;
  for (uint64_t t = 0; t < tracks; ++t) {
    if (pos > size || size - pos < kFdiTrackHeaderSize) break;
    const size_t listed = image[pos + 6];
    pos += kFdiTrackHeaderSize;
    count += std::min(listed, (size - pos) / kFdiSectorHeaderSize);
    pos += listed * kFdiSectorHeaderSize;
  }
  return count;
}

}  // namespace fdi_walk
}  // namespace varnok
