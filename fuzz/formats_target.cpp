// Any bytes through the whole format table: every row identifies them, reads
// them, and a disk read is written by every row that writes and read back.
//
// Checks: scores and statuses are the table's own; every disk a read gives
// keeps the model's invariants; a written image reads back with its row; and
// where neither the read nor the write named a loss, a sector-level format
// (FDI, UDI, HFE) gives back the same sectors at each place: IDs, the marks
// of the data field, and the data (zeros where the image held none).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/format.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/udi_round_trip.h"

namespace {

using varnok::Disk;
using varnok::Sector;

constexpr size_t kMaxPlaces = 64;
constexpr size_t kMaxSectors = 2048;
constexpr uint8_t kDataMarks = varnok::kMarkCrcError | varnok::kMarkDeleted | varnok::kMarkNoData;

bool SectorLevel(const varnok::ImageFormat& f) {
  const std::string name = f.Name;
  return name == "FDI" || name == "UDI" || name == "HFE";
}

void ExpectSameSectors(const Disk& disk, const Disk& back) {
  for (const varnok::Track& t : disk.Tracks) {
    const std::vector<const Sector*> want = varnok::fuzz::SectorsAt(disk, t.Cylinder, t.Head);
    const std::vector<const Sector*> got = varnok::fuzz::SectorsAt(back, t.Cylinder, t.Head);
    FUZZ_CHECK(want.size() == got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const Sector& w = *want[i];
      const Sector& g = *got[i];
      FUZZ_CHECK(g.Cylinder == w.Cylinder && g.Head == w.Head && g.Number == w.Number &&
                 g.SizeCode == w.SizeCode);
      // A bad ID CRC is kept by a writer that names no loss.
      FUZZ_CHECK((g.Marks & varnok::kMarkIdCrcError) == (w.Marks & varnok::kMarkIdCrcError));
      // An ID without a data field is written as the ID alone, whatever
      // bytes the image kept for it, with the data field's marks where the
      // format has a place for them (FDI's flags byte), else none.
      if ((w.Marks & varnok::kMarkNoData) != 0) {
        FUZZ_CHECK((g.Marks & kDataMarks) == varnok::kMarkNoData ||
                   (g.Marks & kDataMarks) == (w.Marks & kDataMarks));
        continue;
      }
      FUZZ_CHECK((g.Marks & kDataMarks) == (w.Marks & kDataMarks));
      if (w.Data == nullptr) {
        // A sector the image held no data for is written as zeros, if at all.
        for (uint32_t b = 0; g.Data != nullptr && b < g.Size; ++b) FUZZ_CHECK(g.Data[b] == 0);
        continue;
      }
      FUZZ_CHECK(g.Data != nullptr);
      FUZZ_CHECK(g.Size == w.Size);
      FUZZ_CHECK(std::memcmp(g.Data, w.Data, w.Size) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varnok::fuzz::ExactBuffer image(data, size);
  for (const varnok::ImageFormat& row : varnok::ImageFormats()) {
    const int score = row.Identify(image.Data(), image.Size());
    FUZZ_CHECK(score >= varnok::kScoreNone && score <= varnok::kScoreSignature);
    Disk disk;
    varnok::ReadDetails details;
    const varnok::FormatStatus status =
        row.Read(image.Data(), image.Size(), varnok::ReadOptions(), &disk, &details);
    FUZZ_CHECK(std::strcmp(varnok::FormatStatusText(status), "unknown failure") != 0);
    FUZZ_CHECK(varnok::CheckDisk(disk) == varnok::DiskCheck::Ok);
    varnok::fuzz::CheckDiskShape(disk);
    FUZZ_CHECK((status == varnok::FormatStatus::Ok) == details.Problem.empty() ||
               status != varnok::FormatStatus::Ok);
    if (status != varnok::FormatStatus::Ok) continue;
    if (size_t{disk.Cylinders} * disk.Heads > kMaxPlaces || disk.Tracks.size() > kMaxPlaces ||
        disk.Sectors.size() > kMaxSectors) {
      continue;
    }
    for (const varnok::ImageFormat& to : varnok::ImageFormats()) {
      if (to.Write == nullptr) continue;
      varnok::MemoryStream out;
      varnok::WriteDetails written;
      const varnok::FormatStatus wrote = to.Write(disk, out, &written);
      if (wrote != varnok::FormatStatus::Ok) {
        FUZZ_CHECK(out.Size() == 0);
        continue;
      }
      Disk back;
      varnok::ReadDetails again;
      const varnok::FormatStatus reread =
          to.Read(out.Data(), out.Size(), varnok::ReadOptions(), &back, &again);
      FUZZ_CHECK(reread == varnok::FormatStatus::Ok);
      FUZZ_CHECK(varnok::CheckDisk(back) == varnok::DiskCheck::Ok);
      if (SectorLevel(to) && details.Losses.empty() && written.Losses.empty()) {
        ExpectSameSectors(disk, back);
      }
    }
  }
  return 0;
}
