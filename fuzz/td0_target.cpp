// The Teledisk reader over arbitrary bytes, plain ("TD") and packed ("td"),
// with a size limit of 1 MiB so that every run stays short.
//
// Checks: the read ends with a status that has a text; the disk's tracks
// cover its sectors, one report entry per track; a sector has data exactly
// when its flags and a size code below 8 say so, of 128 << N bytes that can
// be read to the end; a
// packed stream unpacks to at most 48 bytes per input byte (60 bytes per
// 10-bit match at best) and never past the limit; and a disk read whole
// writes as UDI and as HFE and reads back to the same sectors.
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/td0.h"
#include "formats/td0_lzss.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/udi_round_trip.h"

namespace {

constexpr size_t kLimit = size_t{1} << 20;
constexpr size_t kMaxPlaces = 64;  // the UDI round trip only for small disks

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varnok::fuzz::ExactBuffer image(data, size);
  varnok::Td0ReadOptions options;
  options.MaxDecodedSize = kLimit;
  varnok::Disk disk;
  varnok::Td0ReadReport report;
  const varnok::Td0ReadStatus status =
      varnok::ReadTd0(image.Data(), image.Size(), options, &disk, &report);
  FUZZ_CHECK(std::strcmp(varnok::Td0ReadStatusText(status), "unknown failure") != 0);
  for (uint32_t bit = 1; bit != 0 && bit <= report.Warnings; bit <<= 1) {
    if ((report.Warnings & bit) == 0) continue;
    FUZZ_CHECK(std::strcmp(varnok::Td0WarningText(static_cast<varnok::Td0Warning>(bit)),
                           "unknown warning") != 0);
  }
  varnok::fuzz::CheckDiskShape(disk);
  FUZZ_CHECK(report.Tracks.size() == disk.Tracks.size());
  FUZZ_CHECK(report.DecodedSize <= kLimit || !report.Header.Packed);
  if (report.Header.Packed) FUZZ_CHECK(report.DecodedSize <= (size - 12) * 48);
  FUZZ_CHECK(report.Position <= report.DecodedSize);
  size_t data_bytes = 0;
  for (const varnok::Sector& s : disk.Sectors) {
    const bool odd_size = (s.SizeCode & 0xF8) != 0;
    const bool has_data = (s.SourceFlags & 0x30) == 0 && !odd_size;
    FUZZ_CHECK((s.Data != nullptr) == has_data);
    FUZZ_CHECK(((s.Marks & varnok::kMarkNoData) != 0) ==
               ((s.SourceFlags & 0x20) != 0 || odd_size));
    if (has_data) {
      FUZZ_CHECK(s.SizeCode <= 7 && s.Size == 128u << s.SizeCode);
      data_bytes += s.Size;
    }
  }
  FUZZ_CHECK(data_bytes <= kLimit);
  if (status == varnok::Td0ReadStatus::Ok && size_t{disk.Cylinders} * disk.Heads <= kMaxPlaces) {
    varnok::fuzz::CheckUdiRoundTrip(disk);
    varnok::fuzz::CheckHfeRoundTrip(disk);
  }
  return 0;
}
