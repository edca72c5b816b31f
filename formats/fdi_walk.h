// The one walk over an FDI image's headers, for readers that build their
// own result: ReadFdi builds the disk model with it, and a reader that needs
// another shape of output (the host's records) builds that directly, at the
// cost of one pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bytes/endian.h"
#include "formats/fdi.h"

namespace varnok::fdi_walk {

// For each track, in file order: visit.OnTrack(cylinder, head, track
// header); then for each sector kept, visit.OnSector(header, data, length,
// position) with its 7-byte header, its data (null where it lies outside
// the image, with KeepGoing), the size its code has (0 for none, with
// KeepGoing) and the file offset of its data; then visit.OnEndTrack(). A
// track whose reserved field stops the walk goes to visit.OnReserved. Stops
// where ReadFdi says; fills the report's scalar fields. The image must hold
// the 14-byte header.
template <class Visit>
FdiReadStatus Walk(const uint8_t* image, size_t size, const FdiReadOptions& options,
                   FdiReadReport& r, Visit& visit) {
  const FdiHeader h = DecodeFdiHeader(image);
  FdiReadStatus status = FdiReadStatus::Ok;
  const auto fail = [&status](FdiReadStatus s) {
    if (status == FdiReadStatus::Ok) status = s;
  };
  if (h.Cylinders > options.MaxCylinders || h.Heads > options.MaxHeads) {
    if (!options.KeepGoing) return FdiReadStatus::TooManyTracks;
    fail(FdiReadStatus::TooManyTracks);
  }
  const uint32_t* const sizes = options.Sizes;
  const size_t size_count = options.SizeCount;
  const bool keep_going = options.KeepGoing;
  const uint64_t tracks = uint64_t{h.Cylinders} * h.Heads;
  size_t pos = kFdiHeaderSize + size_t{h.ExtraLength};  // may lie past the end
  uint64_t data_end = 0;
  size_t skipped = 0;
  for (uint64_t t = 0; t < tracks; ++t) {
    if (pos > size || size - pos < kFdiTrackHeaderSize) {
      fail(FdiReadStatus::TruncatedTrackHeader);
      break;
    }
    const FdiTrackHeader th = DecodeFdiTrackHeader(image + pos);
    pos += kFdiTrackHeaderSize;
    const auto cylinder = static_cast<uint16_t>(t / h.Heads);
    const auto head = static_cast<uint16_t>(t % h.Heads);
    if (th.Reserved != 0) {
      fail(FdiReadStatus::ReservedNotZero);
      if (!keep_going) {
        visit.OnReserved(th);
        break;
      }
    }
    visit.OnTrack(cylinder, head, th);
    // 64 bits: a 32-bit sum could wrap back into the image.
    const uint64_t base = uint64_t{h.DataOffset} + th.TrackOffset;
    // The sector headers the image holds of those the track announces; a
    // track cut short fails after its whole headers.
    const size_t whole = std::min<size_t>(th.SectorCount, (size - pos) / kFdiSectorHeaderSize);
    const uint8_t* sh = image + pos;
    bool stop = false;
    for (size_t i = 0; i < whole; ++i, sh += kFdiSectorHeaderSize) {
      const uint64_t at = base + LoadU16(sh + 5);
      const size_t length = sh[3] < size_count ? sizes[sh[3]] : 0;
      if (length == 0) {
        ++skipped;
        if (!keep_going) continue;  // a size code without a size: left out
        visit.OnSector(sh, nullptr, 0, at);
      } else if (at > size || length > size - at) {
        fail(FdiReadStatus::DataOutOfBounds);
        if (r.FailedSector == nullptr) {
          r.FailedSector = sh;
          r.FailedCylinder = cylinder;
          r.FailedHead = head;
        }
        if (!keep_going) {
          sh += kFdiSectorHeaderSize;
          stop = true;
          break;
        }
        visit.OnSector(sh, nullptr, length, at);
      } else {
        data_end = std::max(data_end, at + length);
        visit.OnSector(sh, image + at, length, at);
      }
    }
    pos = static_cast<size_t>(sh - image);
    visit.OnEndTrack();
    if (stop) break;
    if (whole < th.SectorCount) {
      fail(FdiReadStatus::TruncatedSectorHeader);
      break;
    }
  }
  r.Position = std::min(pos, size);
  r.DataEnd = data_end;
  r.SkippedSectors = skipped;
  return status;
}

// How many sectors the track headers from the image's first can list: an
// upper bound of what a walk visits, read from the headers alone.
size_t CountSectors(const uint8_t* image, size_t size);

}  // namespace varnok::fdi_walk
