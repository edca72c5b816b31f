#include "report/fdi_inspect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fixtures/fdi_builder.h"
#include "tools/fdi/tests/tool_test_support.h"
#include "report/text.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

// An image as info reads it: past its problems, with its layout.
struct Inspected {
  FdiReadStatus Status = FdiReadStatus::Ok;
  Disk Layout;
  FdiReadReport Report;
  std::vector<Anomaly> Anomalies;
  std::string Stopped;
};

Inspected Inspect(const test::Bytes& image) {
  Inspected in;
  FdiReadOptions options;
  options.KeepGoing = true;
  options.Layout = true;
  in.Status = ReadFdi(image.data(), image.size(), options, &in.Layout, &in.Report);
  in.Anomalies = FdiAnomalies(in.Layout, in.Report, image.data(), image.size());
  in.Stopped = FdiTruncation(in.Layout, in.Report, image.data(), image.size());
  return in;
}

bool IsFdi(FdiReadStatus status) {
  return status != FdiReadStatus::NotFdi && status != FdiReadStatus::TruncatedHeader;
}

using varnok::test::BuildFdi;
using varnok::test::FdiImageDesc;
using varnok::test::RegularDisk;

std::vector<std::string> Kinds(const std::vector<Anomaly>& anomalies) {
  std::vector<std::string> kinds;
  for (const Anomaly& a : anomalies) {
    if (std::find(kinds.begin(), kinds.end(), a.Kind) == kinds.end()) kinds.push_back(a.Kind);
  }
  std::sort(kinds.begin(), kinds.end());
  return kinds;
}

TEST(FdiInspect, AnomaliesOfCraftedImages) {
  using Spoil = std::function<void(FdiImageDesc&)>;
  const struct {
    const char* name;
    Spoil spoil;
    std::vector<std::string> kinds;
  } rows[] = {
      {"regular", [](FdiImageDesc&) {}, {}},
      {"ID of another cylinder",
       [](FdiImageDesc& s) { s.Tracks[3].Sectors[2].Cylinder = 9; },
       {"id-mismatch"}},
      {"duplicate number",
       [](FdiImageDesc& s) { s.Tracks[1].Sectors[4].Sector = 3; },
       {"duplicate-sector", "missing-sector"}},
      {"gap in numbers",
       [](FdiImageDesc& s) { s.Tracks[2].Sectors.erase(s.Tracks[2].Sectors.begin() + 3); },
       {"missing-sector"}},
      {"512-byte sector",
       [](FdiImageDesc& s) {
         s.Tracks[0].Sectors[0].SizeCode = 2;
         s.Tracks[0].Sectors[0].Flags = 0x04;
         s.Tracks[0].Sectors[0].Data.resize(512);
       },
       {"sector-size"}},
      {"size code 4",
       [](FdiImageDesc& s) {
         s.Tracks[0].Sectors[0].SizeCode = 4;
         s.Tracks[0].Sectors[0].Flags = 0x10;
         s.Tracks[0].Sectors[0].Data.resize(4096);
       },
       {"sector-size", "size-code-4"}},
      // 8,192 bytes as other programs read it, none for the plug-in.
      {"size code 6",
       [](FdiImageDesc& s) { s.Tracks[0].Sectors[1].SizeCode = 6; },
       {"crc-error", "sector-size", "size-code-unknown"}},
      {"size code 9",
       [](FdiImageDesc& s) { s.Tracks[0].Sectors[1].SizeCode = 9; },
       {"size-code-unknown"}},
      {"flags 0", [](FdiImageDesc& s) { s.Tracks[1].Sectors[0].Flags = 0; }, {"crc-error"}},
      {"CRC bit of another size",
       [](FdiImageDesc& s) { s.Tracks[1].Sectors[0].Flags = 0x08; },
       {"crc-error"}},
      {"deleted data",
       [](FdiImageDesc& s) { s.Tracks[1].Sectors[0].Flags = 0x82; },
       {"deleted-data"}},
      {"no data field", [](FdiImageDesc& s) { s.Tracks[1].Sectors[0].Flags = 0x42; }, {"no-data"}},
      {"cylinder 255",
       [](FdiImageDesc& s) { s.Tracks[0].Sectors[0].Cylinder = 255; },
       {"id-mismatch"}},
      {"256 cylinders",
       [](FdiImageDesc& s) {
         for (auto& t : s.Tracks) t.Sectors.clear();
         s.Cylinders = 256;
       },
       {"too-many-tracks", "truncated"}},
      {"data past the end",
       [](FdiImageDesc& s) {
         s.Tracks[3].Sectors[15].SectorOffset = 0xFF00;
         s.Tracks[3].Sectors[15].Data.clear();
       },
       {"data-outside"}},
      {"reserved field", [](FdiImageDesc& s) { s.Tracks[2].Reserved = 1; }, {"reserved-not-zero"}},
      {"text offset past the end",
       [](FdiImageDesc& s) { s.TextOffset = 0xFFF0; },
       {"text-outside"}},
      {"file ends before the last track header",
       [](FdiImageDesc& s) {
         for (auto& t : s.Tracks) t.Sectors.clear();
         s.Cylinders = 3;
       },
       {"truncated"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FdiImageDesc desc = RegularDisk(2, 2, 16, 1);
    row.spoil(desc);
    const test::Bytes image = BuildFdi(desc);
    const Inspected in = Inspect(image);
    ASSERT_TRUE(IsFdi(in.Status));
    const std::vector<Anomaly>& anomalies = in.Anomalies;
    EXPECT_EQ(Kinds(anomalies), row.kinds) << (anomalies.empty() ? "" : anomalies[0].Text);
    for (const Anomaly& a : anomalies) {
      EXPECT_FALSE(a.Text.empty());
      EXPECT_LT(a.Track, static_cast<long>(in.Layout.Tracks.size()));
      EXPECT_LT(a.Sector, static_cast<long>(in.Layout.Sectors.size()));
    }
  }
}

TEST(FdiInspect, EveryPrefixOfAnImageIsReadSafely) {
  FdiImageDesc desc = RegularDisk(2, 2, 3, 2);
  desc.Text = "a description";
  const test::Bytes image = BuildFdi(desc);
  for (size_t size = 0; size <= image.size(); ++size) {
    // A copy of exactly the prefix, so that a read past it is a read past the block.
    const test::Bytes prefix(image.begin(), image.begin() + static_cast<ptrdiff_t>(size));
    const Inspected in = Inspect(prefix);
    EXPECT_EQ(IsFdi(in.Status), size >= 14) << size;
    if (!IsFdi(in.Status)) continue;
    const bool all_headers = size >= 14 + 4 * (7 + 3 * 7);
    EXPECT_EQ(in.Stopped.empty(), all_headers) << size;
    for (const Sector& s : in.Layout.Sectors) {
      if (s.Data != nullptr) EXPECT_LE(s.Data + s.Size, prefix.data() + prefix.size());
    }
  }
}

TEST(FdiInspect, DescriptionText) {
  FdiImageDesc desc = RegularDisk(1, 1, 1, 1);
  desc.Text = "\x8F\xE0\xA8\xA2\xA5\xE2, disk";  // "Привет" in code page 866
  const test::Bytes image = BuildFdi(desc);
  const FdiReadReport in = Inspect(image).Report;
  ASSERT_NE(in.Text, nullptr);
  EXPECT_TRUE(in.TextTerminated);
  EXPECT_EQ(EscapeBytes(in.Text, in.TextLength), "\\x8F\\xE0\\xA8\\xA2\\xA5\\xE2, disk");
  EXPECT_EQ(Cp866ToUtf8(in.Text, in.TextLength),
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, disk");
}

TEST(FdiInspectSample, Voron1) {
  FDI_SAMPLE_OR_SKIP(path, "VORON1.FDI");
  const test::Bytes image = test::ReadBytes(path);
  const Inspected in = Inspect(image);
  ASSERT_EQ(in.Status, FdiReadStatus::Ok);
  EXPECT_TRUE(in.Stopped.empty()) << in.Stopped;
  EXPECT_EQ(in.Report.Header.Cylinders, 81);
  EXPECT_EQ(in.Report.Header.Heads, 2);
  ASSERT_EQ(in.Layout.Tracks.size(), 162u);
  // Track 0: one 1024-byte sector numbered 9; track 1: sixteen of 256.
  ASSERT_EQ(in.Layout.Tracks[0].Count, 1u);
  EXPECT_EQ(in.Layout.Sectors[0].Number, 9);
  EXPECT_EQ(in.Layout.Sectors[0].Size, 1024u);
  EXPECT_EQ(in.Layout.Tracks[1].Count, 16u);
  for (const Sector& s : in.Layout.Sectors) EXPECT_NE(s.Data, nullptr);

  const std::string text = EscapeBytes(in.Report.Text, in.Report.TextLength);
  EXPECT_EQ(text.rfind("\\xE7\\xA5", 0), 0u) << text;
  EXPECT_NE(text.find("disk 1 of 2"), std::string::npos) << text;

  // The one sector whose flags byte is 0 is the one CRC error, and the one
  // whose ID names another track: cylinder 55 on the track of cylinder 59.
  size_t crc_errors = 0;
  for (const Anomaly& a : in.Anomalies) {
    if (a.Kind != "crc-error") continue;
    ++crc_errors;
    EXPECT_EQ(a.Track, 119);
    const Track& t = in.Layout.Tracks[static_cast<size_t>(a.Track)];
    EXPECT_EQ(t.Cylinder, 59);
    EXPECT_EQ(t.Head, 1);
    const Sector& s = in.Layout.Sectors[static_cast<size_t>(a.Sector)];
    EXPECT_EQ(s.SourceFlags, 0);
    EXPECT_EQ(s.Cylinder, 55);
    EXPECT_EQ(s.Head, 1);
  }
  EXPECT_EQ(crc_errors, 1u);
}

}  // namespace
}  // namespace varnok::fdi
