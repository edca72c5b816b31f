// Any bytes as the containers a TR-DOS file travels in: a Hobeta file, a
// tape, raw bytes under a name.
//
// Checks: statuses have a text; a file read holds Sectors * 256 bytes; and
// each file read writes back into its container and reads again as the same
// file: Hobeta to the same entry and data, a tape's file to one file with the
// same name, type, length and data, raw bytes to the same bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "containers/files.h"

namespace {

using varnok::OwnedTrdosFile;

bool SameEntry(const varnok::CatalogueEntry& a, const varnok::CatalogueEntry& b) {
  return std::memcmp(a.Name, b.Name, 8) == 0 && a.Type == b.Type && a.Start == b.Start &&
         a.Length == b.Length && a.Sectors == b.Sectors;
}

void CheckFile(const OwnedTrdosFile& f) {
  FUZZ_CHECK(f.Data.size() == size_t{f.Entry.Sectors} * 256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varnok::fuzz::ExactBuffer input(data, size);
  std::string why;

  OwnedTrdosFile hobeta;
  const varnok::TrdosStatus h = varnok::ReadHobeta(input.Data(), input.Size(), &hobeta, &why);
  FUZZ_CHECK(std::strcmp(varnok::TrdosStatusText(h), "unknown failure") != 0);
  if (h == varnok::TrdosStatus::Ok) {
    CheckFile(hobeta);
    const std::vector<uint8_t> again = varnok::WriteHobeta(hobeta.View());
    OwnedTrdosFile back;
    FUZZ_CHECK(varnok::ReadHobeta(again.data(), again.size(), &back) == varnok::TrdosStatus::Ok);
    FUZZ_CHECK(SameEntry(back.Entry, hobeta.Entry) && back.Data == hobeta.Data);
  }

  std::vector<OwnedTrdosFile> tape;
  std::vector<size_t> headerless_at;
  varnok::TapHeaderless headerless;
  headerless.Stem = "tape";
  headerless.Indexes = &headerless_at;
  const varnok::TrdosStatus t =
      varnok::ReadTap(input.Data(), input.Size(), &tape, &why, &headerless);
  FUZZ_CHECK(std::strcmp(varnok::TrdosStatusText(t), "unknown failure") != 0);
  if (t == varnok::TrdosStatus::Ok) {
    for (const OwnedTrdosFile& f : tape) {
      CheckFile(f);
      const std::vector<uint8_t> again = varnok::WriteTap(f.View());
      std::vector<OwnedTrdosFile> back;
      FUZZ_CHECK(varnok::ReadTap(again.data(), again.size(), &back) == varnok::TrdosStatus::Ok);
      FUZZ_CHECK(back.size() == 1);
      FUZZ_CHECK(std::memcmp(back[0].Entry.Name, f.Entry.Name, 8) == 0);
      FUZZ_CHECK(back[0].Entry.Type == f.Entry.Type && back[0].Entry.Length == f.Entry.Length);
      FUZZ_CHECK(back[0].Data == f.Data);
    }
  }

  varnok::CatalogueEntry name;
  std::memcpy(name.Name, "fuzzed  ", 8);
  name.Type = size != 0 && (data[0] & 1) != 0 ? 'B' : 'C';
  OwnedTrdosFile raw;
  const varnok::TrdosStatus r =
      varnok::MakeRawFile(input.Data(), input.Size(), name, varnok::kNoAutostart, &raw, &why);
  FUZZ_CHECK(std::strcmp(varnok::TrdosStatusText(r), "unknown failure") != 0);
  if (r == varnok::TrdosStatus::Ok) {
    CheckFile(raw);
    const std::vector<uint8_t> bytes = varnok::WriteRaw(raw.View());
    FUZZ_CHECK(bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0));
  }
  return 0;
}
