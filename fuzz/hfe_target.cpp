// The HFE reader over arbitrary bytes, and the writer over what it reads,
// with a limit of 1 MiB of sector data so that every run stays short.
//
// Checks: the read ends with a status that has a text; the disk's tracks
// cover its sectors, one report entry per track, every track of the
// header's encoding; every sector but those without data has Size bytes,
// 128 << N, that can be read to the end; and a disk read whole writes as
// HFE, reads back to the same sectors, and writes again to the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/hfe.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/udi_round_trip.h"

namespace {

constexpr size_t kLimit = size_t{1} << 20;
constexpr size_t kMaxPlaces = 64;  // the round trip only for small disks

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varnok::fuzz::ExactBuffer image(data, size);
  varnok::HfeReadOptions options;
  options.MaxOwnedBytes = kLimit;
  varnok::Disk disk;
  varnok::HfeReadReport report;
  const varnok::HfeReadStatus status =
      varnok::ReadHfe(image.Data(), image.Size(), options, &disk, &report);
  FUZZ_CHECK(std::strcmp(varnok::HfeReadStatusText(status), "unknown failure") != 0);
  varnok::fuzz::CheckDiskShape(disk);
  FUZZ_CHECK(report.Tracks.size() == disk.Tracks.size());
  for (size_t i = 0; i < disk.Tracks.size(); ++i) {
    FUZZ_CHECK(disk.Tracks[i].Encoding == report.Tracks[i].Encoding);
  }
  size_t data_bytes = 0;
  for (const varnok::Sector& s : disk.Sectors) {
    if ((s.Marks & varnok::kMarkNoData) != 0) {
      FUZZ_CHECK(s.Data == nullptr);
      continue;
    }
    FUZZ_CHECK(s.Data != nullptr && s.Size == varnok::StandardSectorSize(s.SizeCode) &&
               s.Size != 0);
    data_bytes += s.Size;
  }
  FUZZ_CHECK(data_bytes <= kLimit);
  if (status != varnok::HfeReadStatus::Ok ||
      size_t{disk.Cylinders} * disk.Heads > kMaxPlaces) {
    return 0;
  }
  const std::vector<uint8_t> first = varnok::fuzz::CheckHfeRoundTrip(disk);
  if (first.empty()) return 0;
  varnok::Disk back;
  FUZZ_CHECK(varnok::ReadHfe(first.data(), first.size(), varnok::HfeReadOptions(), &back) ==
             varnok::HfeReadStatus::Ok);
  varnok::MemoryStream second;
  FUZZ_CHECK(varnok::WriteHfe(back, second) == varnok::HfeWriteStatus::Ok);
  FUZZ_CHECK(second.Size() == first.size() &&
             std::memcmp(second.Data(), first.data(), first.size()) == 0);
  return 0;
}
