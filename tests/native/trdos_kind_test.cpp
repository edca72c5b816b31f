// What a TR-DOS file probably is, as a table.
#include "listings/kind.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnok::test {
namespace {

// Feeds a table of made-up catalogue entries to GuessFileKind and checks the kind, the autostart
// line and the words DescribeGuess gives for them. The rows fix what decides the guess: a 'C' file
// of exactly 6912 bytes is a screen at either start address, a byte more is code, and a 'D' file
// of that size stays data. The same autostart bytes count for a 'B' file and not for a 'C' one.
TEST(FileKindGuess, ByTypeLengthAndAutostart) {
  std::vector<uint8_t> with_autostart(256, 0x20), without(256, 0x20);
  // The tail begins at offset 100, the Start of the BASIC rows and not their Length of 90. Its
  // line number is low byte first: 0x0A + 0 * 256 = 10.
  with_autostart[100] = 0x80;
  with_autostart[101] = 0xAA;
  with_autostart[102] = 0x0A;  // line 10
  with_autostart[103] = 0;
  const struct {
    const char* name;
    uint8_t type;
    uint16_t start, length;
    const std::vector<uint8_t>* data;
    FileKind kind;
    uint16_t autostart;
    const char* described;
  } rows[] = {
      {"BASIC with autostart", 'B', 100, 90, &with_autostart, FileKind::Basic, 10, "basic line 10"},
      {"BASIC without", 'B', 100, 90, &without, FileKind::Basic, kNoAutostart, "basic"},
      {"BASIC, bytes unknown", 'B', 100, 90, nullptr, FileKind::Basic, kNoAutostart, "basic"},
      {"screen at 16384", 'C', 16384, 6912, &without, FileKind::Screen, kNoAutostart, "screen"},
      {"screen elsewhere", 'C', 32768, 6912, &without, FileKind::Screen, kNoAutostart, "screen"},
      {"bitmap alone", 'C', 16384, 6144, &without, FileKind::Code, kNoAutostart, "code"},
      {"a byte more", 'C', 16384, 6913, &without, FileKind::Code, kNoAutostart, "code"},
      {"code", 'C', 32768, 1000, &without, FileKind::Code, kNoAutostart, "code"},
      {"array", 'D', 0x5FC1, 55, &without, FileKind::Data, kNoAutostart, "data"},
      {"screen-sized data", 'D', 16384, 6912, &without, FileKind::Data, kNoAutostart, "data"},
      {"stream", '#', 0, 512, &without, FileKind::Other, kNoAutostart, "other"},
      {"autostart tail on code", 'C', 100, 90, &with_autostart, FileKind::Code, kNoAutostart,
       "code"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CatalogueEntry e;
    e.Type = row.type;
    e.Start = row.start;
    e.Length = row.length;
    e.Sectors = 1;
    const FileGuess guess = GuessFileKind(e, row.data ? row.data->data() : nullptr,
                                          row.data ? row.data->size() : 0);
    EXPECT_EQ(guess.Kind, row.kind);
    EXPECT_EQ(guess.Autostart, row.autostart);
    EXPECT_EQ(DescribeGuess(guess), row.described);
  }
}

}  // namespace
}  // namespace varnok::test
