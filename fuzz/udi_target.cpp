// The UDI reader over arbitrary bytes, and the writer over what it reads.
//
// Checks: the read ends with a status that has a text; the disk's tracks
// cover its sectors, one report entry per track; every sector but those
// without data has Size bytes, 128 << N (or as the WD1793 reads N), that
// can be read to the end; the same bytes read with controller sizes pass
// the same checks; and a disk read whole writes as UDI, reads back to the
// same sectors, and writes again to the same bytes, and a small one writes
// as HFE and reads back to the same sectors.
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/udi.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/udi_round_trip.h"

namespace {

void CheckRead(const varnok::Disk& disk, const varnok::UdiReadReport& report,
               varnok::UdiReadStatus status, bool controller_sizes) {
  FUZZ_CHECK(std::strcmp(varnok::UdiReadStatusText(status), "unknown failure") != 0);
  varnok::fuzz::CheckDiskShape(disk);
  FUZZ_CHECK(report.Tracks.size() == disk.Tracks.size());
  for (const varnok::Sector& s : disk.Sectors) {
    if ((s.Marks & varnok::kMarkNoData) != 0) {
      FUZZ_CHECK(s.Data == nullptr);
      continue;
    }
    const uint8_t code = controller_sizes ? static_cast<uint8_t>(s.SizeCode & 3) : s.SizeCode;
    FUZZ_CHECK(s.Data != nullptr && s.Size == varnok::StandardSectorSize(code) && s.Size != 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varnok::fuzz::ExactBuffer image(data, size);
  varnok::Disk disk;
  varnok::UdiReadReport report;
  const varnok::UdiReadStatus status = varnok::ReadUdi(image.Data(), image.Size(), &disk, &report);
  CheckRead(disk, report, status, false);

  varnok::UdiReadOptions controller;
  controller.ControllerSizes = true;
  varnok::Disk as_read;
  varnok::UdiReadReport as_read_report;
  CheckRead(as_read, as_read_report,
            varnok::ReadUdi(image.Data(), image.Size(), controller, &as_read, &as_read_report),
            true);

  if (status != varnok::UdiReadStatus::Ok) return 0;
  // HFE, whose tracks are 16 times the cells, for small disks only.
  if (size_t{disk.Cylinders} * disk.Heads <= 64) varnok::fuzz::CheckHfeRoundTrip(disk);
  const std::vector<uint8_t> first = varnok::fuzz::CheckUdiRoundTrip(disk);
  if (first.empty()) return 0;
  varnok::Disk back;
  FUZZ_CHECK(varnok::ReadUdi(first.data(), first.size(), &back) == varnok::UdiReadStatus::Ok);
  varnok::MemoryStream second;
  FUZZ_CHECK(varnok::WriteUdi(back, second) == varnok::UdiWriteStatus::Ok);
  FUZZ_CHECK(second.Size() == first.size() &&
             std::memcmp(second.Data(), first.data(), first.size()) == 0);
  return 0;
}
