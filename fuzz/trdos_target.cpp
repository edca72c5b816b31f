// Any bytes as a TR-DOS disk (a plain dump of its sectors): the catalogue,
// its checks and verdict, every file read, the loading screen found, and the
// editors run on a copy where the volume is editable.
//
// Checks: statuses have a text; a file's data is read to its end; an
// editable disk the image holds whole stays editable after its files are
// compacted, with the same files in the same order.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/format.h"
#include "fuzz/fuzz_support.h"
#include "listings/loading.h"
#include "trdos/volume.h"

namespace {

constexpr size_t kMaxImage = 2 << 20;

bool ReadAsTrd(const uint8_t* data, size_t size, varnok::Disk* disk) {
  const varnok::ImageFormat* trd = varnok::FormatByName("TRD");
  FUZZ_CHECK(trd != nullptr);
  varnok::ReadDetails details;
  return trd->Read(data, size, varnok::ReadOptions(), disk, &details) == varnok::FormatStatus::Ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxImage) return 0;
  // Whole sectors: the rest of the last one is zeros.
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize((size + 255) / 256 * 256);
  if (bytes.empty()) return 0;
  varnok::Disk disk;
  if (!ReadAsTrd(bytes.data(), bytes.size(), &disk)) return 0;
  varnok::TrdosVolume volume;
  varnok::OpenTrdos(disk, &volume);
  varnok::TrdosCatalogue catalogue;
  std::string why;
  const varnok::TrdosStatus status = varnok::ReadCatalogue(volume, &catalogue, &why);
  FUZZ_CHECK(std::strcmp(varnok::TrdosStatusText(status), "unknown failure") != 0);
  const varnok::TrdosVerdict verdict = varnok::JudgeTrdos(disk);
  (void)verdict;
  if (status != varnok::TrdosStatus::Ok) return 0;
  FUZZ_CHECK(catalogue.Entries.size() <= 128);
  (void)varnok::CheckCatalogue(catalogue);
  (void)varnok::CatalogueDamage(catalogue);
  (void)varnok::CatalogueProvesTrdos(catalogue);
  unsigned sum = 0;
  for (const varnok::CatalogueEntry& e : catalogue.Entries) {
    std::vector<uint8_t> file(size_t{e.Sectors} * 256 + 1);
    if (varnok::ReadTrdosFile(volume, e, file.data()) == varnok::TrdosStatus::Ok) {
      for (size_t i = 0; i < size_t{e.Sectors} * 256; ++i) sum += file[i];
    }
  }
  (void)sum;
  (void)varnok::FindLoadingScreen(volume, catalogue);

  // The editors on a disk the image holds whole (a short image's missing
  // sectors can leave even an empty file "cut off" once moved).
  if (catalogue.StoredSectors != catalogue.TotalSectors) return 0;
  varnok::TrdosCatalogue editable;
  if (varnok::CheckEditable(volume, &editable, &why) != varnok::TrdosStatus::Ok) return 0;
  varnok::Disk copy;
  FUZZ_CHECK(ReadAsTrd(bytes.data(), bytes.size(), &copy));
  if (varnok::CompactTrdos(copy, &why) != varnok::TrdosStatus::Ok) return 0;
  varnok::TrdosVolume compacted;
  varnok::OpenTrdos(copy, &compacted);
  varnok::TrdosCatalogue after;
  const varnok::TrdosStatus editable_after = varnok::CheckEditable(compacted, &after, &why);
  if (editable_after != varnok::TrdosStatus::Ok) std::fprintf(stderr, "%s\n", why.c_str());
  FUZZ_CHECK(editable_after == varnok::TrdosStatus::Ok);
  std::vector<std::string> kept, names;
  for (const varnok::CatalogueEntry& e : editable.Entries) {
    if (!e.Deleted) kept.push_back(varnok::DisplayName(e));
  }
  for (const varnok::CatalogueEntry& e : after.Entries) names.push_back(varnok::DisplayName(e));
  FUZZ_CHECK(kept == names);
  return 0;
}
