// Sectors whose IDs name another track than the one holding them stay on
// their track through a load and a save by the DLL, as real disks need.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "host.h"
#include "fixtures/fdi_builder.h"

namespace host {
namespace {

using varnok::test::BodyRecord;
using varnok::test::Bytes;

auto Fields(const BodyRecord& r) {
  return std::make_tuple(r.PhysCylinder, r.PhysHead, r.IdCylinder, r.IdHead, r.IdSector,
                         r.IdSizeCode, r.Checksum, r.DataLength);
}

// The records as a save orders them: by track, then sector number, those of
// one number in their first order.
std::vector<BodyRecord> InFileOrder(std::vector<BodyRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const BodyRecord& a, const BodyRecord& b) {
    return std::make_tuple(a.PhysCylinder, a.PhysHead, a.IdSector) <
           std::make_tuple(b.PhysCylinder, b.PhysHead, b.IdSector);
  });
  return records;
}

// The records of the loaded image, none when the load is refused.
std::vector<BodyRecord> LoadRecords(const Bytes& image, HostStateBox& box) {
  const bool loaded = Load(image.data(), static_cast<uint32_t>(image.size()), box, 0);
  EXPECT_TRUE(loaded);
  if (!loaded) return {};
  return varnok::test::WalkDiskChunk(Received(box)).Records;
}

// A double-sided TR-DOS style disk whose side-1 sectors say head 0, in the
// interleaved order 1, 9, 2, 10, ...
Bytes HeadZeroImage() {
  varnok::test::FdiImageDesc desc = varnok::test::RegularDisk(80, 2, 16, 1);
  for (varnok::test::FdiTrackDesc& t : desc.Tracks) {
    std::vector<varnok::test::FdiSectorDesc> interleaved;
    for (size_t i = 0; i < 8; ++i) {
      interleaved.push_back(t.Sectors[i]);
      interleaved.push_back(t.Sectors[i + 8]);
    }
    t.Sectors = interleaved;
    for (varnok::test::FdiSectorDesc& s : t.Sectors) s.Head = 0;
  }
  return varnok::test::BuildFdi(desc);
}

TEST(Placement, LoadAndSaveKeepEverySectorOnItsTrack) {
  std::string sample = std::string(VARNOK_SAMPLES_DIR) + "/VORON1.FDI";
  if (sample[0] == '/') sample = "Z:" + sample;  // a Unix path, seen through Wine's drive Z:
  for (char& c : sample) c = c == '/' ? '\\' : c;
  struct Case {
    std::string name;
    Bytes image;
    size_t records;
    size_t off_track;  // records whose ID names another track
  };
  std::vector<Case> cases = {{"side 1 with head 0 in its IDs", HeadZeroImage(), 2560, 1280}};
  if (FileExists(sample)) cases.push_back({"VORON1.FDI", ReadFileBytes(sample), 1011, 1});

  const std::string folder = TempFolder("placement");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostStateBox box;
    const std::vector<BodyRecord> loaded = LoadRecords(c.image, box);
    ASSERT_EQ(loaded.size(), c.records);
    const size_t off_track = static_cast<size_t>(
        std::count_if(loaded.begin(), loaded.end(), [](const BodyRecord& r) {
          return r.PhysCylinder != r.IdCylinder || r.PhysHead != r.IdHead;
        }));
    EXPECT_EQ(off_track, c.off_track);

    ASSERT_TRUE(Save(folder + "saved.fdi", box));
    Release(varnok::HostStateDataAddress(box.State()));
    HostStateBox again;
    const std::vector<BodyRecord> reloaded = LoadRecords(ReadFileBytes(folder + "saved.fdi"), again);
    if (!reloaded.empty()) Release(varnok::HostStateDataAddress(again.State()));
    const std::vector<BodyRecord> want = InFileOrder(loaded);
    ASSERT_EQ(reloaded.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(Fields(reloaded[i]), Fields(want[i])) << "record " << i;
      ASSERT_TRUE(reloaded[i].Data == want[i].Data) << "record " << i;
    }
  }
}

}  // namespace
}  // namespace host
