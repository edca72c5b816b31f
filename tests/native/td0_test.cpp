/*
 * Checks the reader of TD0 disk images and its unpacker mostly with images made in memory. A
 * description of tracks and sectors goes through the test builder into bytes, ReadTd0 turns those
 * bytes into a disk and a report, and ExpectDiskMatches compares the disk with the description it
 * came from. Further tests damage, cut or hand-assemble the bytes and check the status, the
 * warning bits and how many sectors were kept. The generated data comes from fixed seeds, so a
 * failure repeats. The last two tests read sample images and are skipped when the file is absent.
 */
#include "formats/td0.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/td0_lzss.h"
#include "td0_builder.h"
#include "support/samples.h"

namespace varnok {
namespace {

using test::ReadSample;

using test::Bytes;
using test::Td0ImageDesc;
using test::Td0SectorDesc;
using test::Td0TrackDesc;

// Takes the low byte of each generator draw. The same seed and size give the same bytes on each
// run, and callers rely on that: two calls with equal arguments stand for one block that occurs
// twice.
Bytes Pattern(size_t size, uint32_t seed) {
  Bytes b(size);
  std::mt19937 rng(seed);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// Data with runs, repeated pairs and noise, so that every encoder has work.
Bytes Mixed(size_t size, uint32_t seed) {
  // Starts as noise and overwrites the first half. For 256 bytes, 0-63 become 0xE5, 64-127 become
  // the pair 12 34 repeated 32 times, and 128-255 stay noise. The i + 1 test keeps the second byte
  // of a pair inside the first half.
  Bytes b = Pattern(size, seed);
  for (size_t i = 0; i < size / 4; ++i) b[i] = 0xE5;
  for (size_t i = size / 4; i + 1 < size / 2; i += 2) {
    b[i] = 0x12;
    b[i + 1] = 0x34;
  }
  return b;
}

// Fills in the fields without checking that they agree. A caller that passes data must give it 128
// << n bytes, and one whose flags or size code mean "no data" passes an empty block.
Td0SectorDesc SectorOf(uint8_t c, uint8_t h, uint8_t r, uint8_t n, uint8_t encoding, Bytes data,
                         uint8_t flags = 0) {
  Td0SectorDesc s;
  s.Cylinder = c;
  s.Head = h;
  s.Number = r;
  s.SizeCode = n;
  s.Encoding = encoding;
  s.Flags = flags;
  s.Data = std::move(data);
  return s;
}

// A TR-DOS-like disk: cylinders x 2 tracks of 16 x 256, the encodings in turn.
Td0ImageDesc TrdosDesc(uint8_t cylinders, bool packed) {
  // Track index is cylinder * 2 + head, which the tests use when they pick a track to damage.
  // Setting packed only marks the description; the bytes are packed later, when the image is
  // built.
  Td0ImageDesc desc;
  desc.Packed = packed;
  for (uint8_t c = 0; c < cylinders; ++c) {
    for (uint8_t h = 0; h < 2; ++h) {
      Td0TrackDesc t;
      t.Cylinder = c;
      t.Head = h;
      for (uint8_t r = 1; r <= 16; ++r) {
        // Sector 1 gets encoding 1, sector 2 encoding 2, sector 3 encoding 0, and so on. The seeds
        // never collide inside an image: r stays below 20 and h * 20 + r below 100, so a sector
        // placed on the wrong track or in the wrong order shows up as different data.
        t.Sectors.push_back(SectorOf(c, h, r, 1, static_cast<uint8_t>(r % 3),
                                       Mixed(256, c * 100u + h * 20u + r)));
      }
      desc.Tracks.push_back(t);
    }
  }
  return desc;
}

// Every sector of the description is on the disk, on its track, in order.
void ExpectDiskMatches(const Disk& disk, const Td0ImageDesc& desc) {
  // A failed ASSERT leaves only this helper, not the test that called it. The counts are asserted
  // because the indexing below would run out of range if they differed.
  ASSERT_EQ(disk.Tracks.size(), desc.Tracks.size());
  for (size_t t = 0; t < desc.Tracks.size(); ++t) {
    const Track& track = disk.Tracks[t];
    const Td0TrackDesc& want = desc.Tracks[t];
    EXPECT_EQ(track.Cylinder, want.Cylinder);
    // Bit 7 of a described head marks a single-density track and is not part of the side number,
    // so 0x81 must arrive as side 1.
    EXPECT_EQ(track.Head, want.Head & 0x7F);
    ASSERT_EQ(track.Count, want.Sectors.size()) << "track " << t;
    for (size_t i = 0; i < track.Count; ++i) {
      // A track owns no sectors itself: it names a range, First and Count, in the disk's one
      // sector array.
      const Sector& s = disk.Sectors[track.First + i];
      const Td0SectorDesc& w = want.Sectors[i];
      EXPECT_EQ(s.Cylinder, w.Cylinder);
      EXPECT_EQ(s.Head, w.Head);
      EXPECT_EQ(s.Number, w.Number);
      EXPECT_EQ(s.SizeCode, w.SizeCode);
      EXPECT_EQ(s.SourceFlags, w.Flags);
      // Size follows the size code even when the sector has no data. The shift makes this helper
      // unfit for descriptions with size codes above 7; the test of those codes compares its
      // sectors by hand.
      EXPECT_EQ(s.Size, 128u << w.SizeCode);
      // Flags 0x10 and 0x20 both say that the record has no data block, so the pointer must be
      // null. With other flags the data must be present, a CRC error or a deleted mark included.
      if ((w.Flags & 0x30) != 0) {
        EXPECT_EQ(s.Data, nullptr);
      } else {
        ASSERT_NE(s.Data, nullptr);
        EXPECT_EQ(Bytes(s.Data, s.Data + s.Size), w.Data) << "track " << t << " sector " << i;
      }
    }
  }
}

// --- The unpacker against the test's packer --------------------------------

struct PackCase {
  const char* name;
  Bytes data;
};

TEST(UnpackTd0, GivesBackWhatThePackerPacked) {
  Bytes spaces_first(300, ' ');  // matches reaching into the window's preset spaces
  spaces_first.push_back('x');
  Bytes long_runs(20000, 0xE5);  // overlapping matches of the longest length
  Bytes text;
  // The line number repeats after 37 lines of 24 or 25 bytes, so the text has long matches 915
  // bytes back that are neither runs nor at the window's edge.
  for (int i = 0; i < 400; ++i) {
    const std::string line = "line " + std::to_string(i % 37) + " of the catalogue\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  Bytes far = Pattern(100, 7);  // a match 4,000 bytes back, near the window's edge
  const Bytes noise = Pattern(3900, 8);
  far.insert(far.end(), noise.begin(), noise.end());
  // The same seed and size as the first block, so the 100 bytes at offset 4000 equal those at
  // offset 0, with only noise in between.
  const Bytes again = Pattern(100, 7);
  far.insert(far.end(), again.begin(), again.end());
  const PackCase cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"spaces first", spaces_first},
      {"long runs", long_runs},
      {"text", text},
      {"far match", far},
      // 60,000 mostly literal symbols: the tree's counts are halved more than once.
      {"noise past the rescale", Pattern(60000, 9)},
      {"mixed sectors", test::BuildTd0Body(TrdosDesc(3, false))},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = test::PackTd0(c.data);
    std::vector<uint8_t> out;
    // The limit of 1 MiB is far above the largest case, so it plays no part here and a failure
    // points to the decoding itself.
    ASSERT_EQ(UnpackTd0(packed.data(), packed.size(), 1 << 20, &out), Td0ReadStatus::Ok);
    // The padding of the last byte may add a few bytes; the data comes first.
    ASSERT_GE(out.size(), c.data.size());
    EXPECT_LE(out.size(), c.data.size() + 8);
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.begin()));
  }
}

TEST(UnpackTd0, StopsAtTheLimit) {
  // The limit is inclusive: 5,000 bytes pass with a limit of 5000 and fail with 4999. On failure
  // the output may hold a partial result, but no more than the limit.
  const Bytes packed = test::PackTd0(Bytes(5000, 0xAA));
  std::vector<uint8_t> out;
  EXPECT_EQ(UnpackTd0(packed.data(), packed.size(), 4999, &out), Td0ReadStatus::DecodedTooLarge);
  EXPECT_LE(out.size(), 4999u);
  EXPECT_EQ(UnpackTd0(packed.data(), packed.size(), 5000, &out), Td0ReadStatus::Ok);
}

TEST(UnpackTd0, EndsOnAnyBytes) {
  // Arbitrary bytes are a stream too: each symbol takes bits, so the output
  // stays within what the bits can say (at most 60 bytes per 10 bits).
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // Lengths run from 98 to 1941 bytes.
    const Bytes junk = Pattern(1 + seed * 97, seed);
    std::vector<uint8_t> out;
    ASSERT_EQ(UnpackTd0(junk.data(), junk.size(), 1 << 20, &out), Td0ReadStatus::Ok);
    // 60 bytes per 10 bits is 6 per bit, or 48 per input byte. The longest input, 1941 bytes, can
    // thus give at most 93,168 bytes, well under the 1 MiB limit, which is why Ok is the only
    // status accepted.
    EXPECT_LE(out.size(), junk.size() * 8 * 6);
  }
}

// --- Whole images ------------------------------------------------------------

TEST(ReadTd0, EveryEncodingAndBothSignatures) {
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "td" : "TD");
    Td0ImageDesc desc = TrdosDesc(4, packed);
    // Sizes 128 to 8192, each encoding.
    Td0TrackDesc sizes;
    sizes.Cylinder = 4;
    // One track with 21 sectors, numbered 0 to 20 as n * 3 + e, so that each pairing of size and
    // encoding has its own number and its own seed.
    for (uint8_t n = 0; n <= 6; ++n) {
      for (uint8_t e = 0; e < 3; ++e) {
        sizes.Sectors.push_back(
            SectorOf(4, 0, static_cast<uint8_t>(n * 3 + e), n, e, Mixed(128u << n, n * 7u + e)));
      }
    }
    desc.Tracks.push_back(sizes);
    const Bytes image = test::BuildTd0(desc);
    Disk disk;
    Td0ReadReport report;
    ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
    EXPECT_EQ(report.Header.Packed, packed);
    EXPECT_EQ(report.Warnings, 0u);
    // Four full cylinders and the extra track on cylinder 4 make five. That last cylinder has side
    // 0 only, yet the disk still counts two heads.
    EXPECT_EQ(disk.Cylinders, 5);
    EXPECT_EQ(disk.Heads, 2);
    ExpectDiskMatches(disk, desc);
    EXPECT_EQ(report.Tracks.size(), desc.Tracks.size());
  }
}

TEST(ReadTd0, BlocksOfLongerRepeatsAndEmptyEntries) {
  // Encoding 2 with a 6-byte block repeated, empty literal and repeat
  // entries; encoding 1 with a zero count.
  Bytes runs = {0, 0, 3, 40, 'a', 'b', 'c', 'd', 'e', 'f', 1, 0, 'x', 'y', 0, 16};
  for (int i = 0; i < 16; ++i) runs.push_back(static_cast<uint8_t>(i));
  // The entries are traced by hand. {0, 0} is a literal of no bytes; {3, 40} repeats a block of 3
  // * 2 = 6 bytes 40 times, giving 240; {1, 0} repeats "xy" zero times, so its two bytes are
  // consumed but not written; {0, 16} copies the 16 bytes that follow. 240 + 16 fills the 256-byte
  // sector exactly.
  Bytes want;
  for (int i = 0; i < 40; ++i) want.insert(want.end(), {'a', 'b', 'c', 'd', 'e', 'f'});
  for (int i = 0; i < 16; ++i) want.push_back(static_cast<uint8_t>(i));
  // Each entry is a 16-bit count, low byte first, and a pair of bytes. The first writes the pair
  // 1, 2 zero times, the second writes 7, 9 0x80 = 128 times, which makes 256 bytes.
  const Bytes patterns = {0, 0, 1, 2, 0x80, 0, 7, 9};
  Bytes image = test::Td0Header(Td0ImageDesc());
  const Bytes th = test::Td0TrackRecord(2, 0, 0);
  image.insert(image.end(), th.begin(), th.end());
  // Writes a sector header and its data block straight into the image. The checksum covers the
  // decoded bytes, not the encoded ones, and only its low byte is stored; passing the wrong buffer
  // would raise a warning and fail the last check.
  const auto add = [&](uint8_t r, uint8_t encoding, const Bytes& encoded, const Bytes& data) {
    const Bytes sh = {0, 0, r, 1, 0, static_cast<uint8_t>(test::Td0Crc(data))};
    image.insert(image.end(), sh.begin(), sh.end());
    const Bytes block = test::DataBlock(encoding, encoded);
    image.insert(image.end(), block.begin(), block.end());
  };
  add(1, 2, runs, want);
  Bytes pairs;
  for (int i = 0; i < 128; ++i) pairs.insert(pairs.end(), {7, 9});
  add(2, 1, patterns, pairs);
  // The count byte of the end record is enough to end the image without a warning.
  image.push_back(0xFF);
  Disk disk;
  Td0ReadReport report;
  ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
  ASSERT_EQ(disk.Sectors.size(), 2u);
  EXPECT_EQ(Bytes(disk.Sectors[0].Data, disk.Sectors[0].Data + 256), want);
  EXPECT_EQ(Bytes(disk.Sectors[1].Data, disk.Sectors[1].Data + 256), pairs);
  // No warning means that both sector checksums matched the decoded data.
  EXPECT_EQ(report.Warnings, 0u);
}

TEST(ReadTd0, FlagsBecomeMarksAndSectorsWithoutDataKeepTheirPlace) {
  Td0ImageDesc desc;
  Td0TrackDesc t;
  t.Sectors.push_back(SectorOf(0, 0, 1, 1, 0, Mixed(256, 1), 0x02));  // CRC error
  t.Sectors.push_back(SectorOf(0, 0, 2, 1, 2, Mixed(256, 2), 0x04));  // deleted
  t.Sectors.push_back(SectorOf(0, 0, 3, 2, 0, {}, 0x20));             // ID, no data
  t.Sectors.push_back(SectorOf(0, 0, 4, 1, 0, {}, 0x10));             // skipped by DOS map
  t.Sectors.push_back(SectorOf(0, 0, 4, 1, 1, Mixed(256, 3), 0x01));  // duplicate
  // The ID differs from the track it lies on, cylinder 7 and side 1 on a track of cylinder 0 and
  // side 0, and must be kept as given.
  t.Sectors.push_back(SectorOf(7, 1, 100, 1, 0, Mixed(256, 4), 0x40 | 0x06));  // no ID
  t.Sectors.push_back(SectorOf(0, 0, 5, 1, 0, {}, 0x22));  // an ID with a CRC error, no data
  desc.Tracks.push_back(t);
  Td0TrackDesc fm;  // a single-density track of side 1
  fm.Cylinder = 0;
  fm.Head = 0x81;
  fm.Sectors.push_back(SectorOf(0, 1, 1, 0, 0, Mixed(128, 5)));
  desc.Tracks.push_back(fm);
  const Bytes image = test::BuildTd0(desc);
  Disk disk;
  Td0ReadReport report;
  ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
  ExpectDiskMatches(disk, desc);
  // In the order of the sectors above. The CRC flag changes its meaning with the data: 0x02 with
  // data present is a data error, while in 0x22 there is no data, so the error belongs to the ID.
  // The flags 0x10 and 0x01 give no mark; they remain visible in SourceFlags.
  const uint8_t marks[] = {kMarkCrcError,
                           kMarkDeleted,
                           kMarkNoData,
                           0,
                           0,
                           kMarkCrcError | kMarkDeleted | kMarkNoId,
                           kMarkNoData | kMarkIdCrcError,
                           0};
  ASSERT_EQ(disk.Sectors.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(disk.Sectors[i].Marks, marks[i]) << "sector " << i;
  EXPECT_EQ(report.SkippedSectors, 1u);
  ASSERT_EQ(report.Tracks.size(), 2u);
  // The report keeps the head byte as the track record has it, density bit included, while the
  // disk splits it into a side number and an encoding.
  EXPECT_EQ(report.Tracks[1].Head, 0x81);
  EXPECT_EQ(disk.Tracks[1].Head, 1);
  EXPECT_EQ(disk.Tracks[0].Encoding, TrackEncoding::Mfm);
  EXPECT_EQ(disk.Tracks[1].Encoding, TrackEncoding::Fm);
  EXPECT_EQ(disk.Tracks[1].DataRate, 250);
}

// The header's data rate and density, and a track record's density, are
// each track's rate and encoding; a rate code the format does not define
// is no rate.
TEST(ReadTd0, DataRateAndDensityOfEachTrack) {
  // In the rate byte, bit 7 says FM for the whole image and the rest is the rate code: 0x82 is
  // code 2, 500 kbps, in FM. Code 5 gives rate 0 but leaves the encoding and the status as they
  // would be otherwise.
  const struct {
    uint8_t rate;
    uint16_t kbps;
    TrackEncoding first, second;  // the second track's record says FM
  } cases[] = {
      {0x00, 250, TrackEncoding::Mfm, TrackEncoding::Fm},
      {0x01, 300, TrackEncoding::Mfm, TrackEncoding::Fm},
      {0x02, 500, TrackEncoding::Mfm, TrackEncoding::Fm},
      {0x80, 250, TrackEncoding::Fm, TrackEncoding::Fm},
      {0x82, 500, TrackEncoding::Fm, TrackEncoding::Fm},
      {0x05, 0, TrackEncoding::Mfm, TrackEncoding::Fm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("rate byte " + std::to_string(c.rate));
    Td0ImageDesc desc = TrdosDesc(1, false);
    desc.DataRate = c.rate;
    // Marks just the second track as FM. FM from either the header or the track record is enough,
    // so its expected encoding is FM in each row, whereas the first track follows the header.
    desc.Tracks[1].Head |= 0x80;
    const Bytes image = test::BuildTd0(desc);
    Disk disk;
    ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk), Td0ReadStatus::Ok);
    ASSERT_EQ(disk.Tracks.size(), 2u);
    EXPECT_EQ(disk.Tracks[0].DataRate, c.kbps);
    EXPECT_EQ(disk.Tracks[1].DataRate, c.kbps);
    EXPECT_EQ(disk.Tracks[0].Encoding, c.first);
    EXPECT_EQ(disk.Tracks[1].Encoding, c.second);
    EXPECT_EQ(disk.Tracks[1].Head, 1);
  }
}

// Copy-protected tracks carry IDs whose size code has bits 3-7 set (a bogus
// 164/66/247/247 among them): their records have no data block, and the
// sectors and tracks after them still read.
TEST(ReadTd0, SizeCodesAbove7HaveNoDataBlockAndTheReadGoesOn) {
  for (const uint8_t code : {uint8_t{8}, uint8_t{0x10}, uint8_t{0x80}, uint8_t{247}, uint8_t{255}}) {
    for (const uint8_t flags : {uint8_t{0}, uint8_t{0x20}, uint8_t{0x02}}) {
      SCOPED_TRACE("size code " + std::to_string(code) + " flags " + std::to_string(flags));
      for (const bool packed : {false, true}) {
        Td0ImageDesc desc = TrdosDesc(3, packed);
        Td0SectorDesc odd = SectorOf(164, 66, 247, code, 0, {}, flags);
        // Goes in between sectors 5 and 6, so a reader that looked for a data block here would
        // take the next sector header for one. The second copy ends track 4, where the following
        // track record is at stake.
        desc.Tracks[1].Sectors.insert(desc.Tracks[1].Sectors.begin() + 5, odd);
        desc.Tracks[4].Sectors.push_back(odd);
        const Bytes image = test::BuildTd0(desc);
        Disk disk;
        Td0ReadReport report;
        ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
        EXPECT_EQ(report.OddSizeSectors, 2u);
        EXPECT_EQ(report.Warnings, 0u);
        ASSERT_EQ(disk.Tracks.size(), 6u);
        // The cylinder count comes from the track records. Were it taken from sector IDs, the
        // bogus 164 would make it far larger than 3.
        EXPECT_EQ(disk.Cylinders, 3);
        ASSERT_EQ(disk.Tracks[1].Count, 17u);
        ASSERT_EQ(disk.Tracks[4].Count, 17u);
        // The inserted sector is index 5 of its track; the appended one comes after 16 others, so
        // it is index 16.
        for (const Sector* s : {&disk.Sectors[disk.Tracks[1].First + 5],
                                &disk.Sectors[disk.Tracks[4].First + 16]}) {
          EXPECT_EQ(s->Cylinder, 164);
          EXPECT_EQ(s->Head, 66);
          EXPECT_EQ(s->Number, 247);
          EXPECT_EQ(s->SizeCode, code);
          EXPECT_EQ(s->SourceFlags, flags);
          // With no data block, flag 0x02 can only speak of the ID, as it does for 0x22 elsewhere.
          EXPECT_EQ(s->Marks, kMarkNoData | (flags == 0x02 ? kMarkIdCrcError : 0));
          EXPECT_EQ(s->Data, nullptr);
          EXPECT_EQ(s->Size, 0u);
        }
        // The sector after the odd one is the one the image gives next.
        const Sector& next = disk.Sectors[disk.Tracks[1].First + 6];
        // The insertion moved sector 6 from index 5 to index 6, both in the description and on the
        // disk.
        EXPECT_EQ(next.Number, 6);
        ASSERT_NE(next.Data, nullptr);
        EXPECT_EQ(Bytes(next.Data, next.Data + 256), desc.Tracks[1].Sectors[6].Data);
      }
    }
  }
}

// Size code 7 (16 KiB) is data like any other, in each encoding.
TEST(ReadTd0, SizeCode7HoldsData) {
  for (const uint8_t encoding : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    Td0ImageDesc desc;
    Td0TrackDesc t;
    // 128 << 7 is 16,384 bytes. Code 7 is the highest that has data; code 8 already belongs to the
    // odd sizes.
    t.Sectors.push_back(SectorOf(0, 0, 1, 7, encoding, Mixed(16384, encoding)));
    desc.Tracks.push_back(t);
    const Bytes image = test::BuildTd0(desc);
    Disk disk;
    Td0ReadReport report;
    ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
    ExpectDiskMatches(disk, desc);
    EXPECT_EQ(report.OddSizeSectors, 0u);
    EXPECT_EQ(disk.Sectors[0].Marks, 0);
  }
}

TEST(ReadTd0, CommentAndDate) {
  for (bool packed : {false, true}) {
    Td0ImageDesc desc = TrdosDesc(1, packed);
    desc.HasComment = true;
    // The length is given because the constructor would otherwise stop at the first zero byte. 25
    // takes in the literal's own terminator, so three zeros follow the second line, yet the report
    // shows a single line end there.
    desc.Comment = std::string("first line\0second line\0\0", 25);
    const Bytes image = test::BuildTd0(desc);
    Disk disk;
    Td0ReadReport report;
    ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
    EXPECT_TRUE(report.HasComment);
    EXPECT_EQ(report.Comment, "first line\nsecond line\n");
    // The description sets no date, so these are the values that the builder supplies by default.
    EXPECT_EQ(report.Date.Year, 1998);
    EXPECT_EQ(report.Date.Month, 10);
    EXPECT_EQ(report.Date.Day, 18);
    EXPECT_EQ(report.Date.Hour, 21);
    EXPECT_EQ(report.Date.Minute, 55);
    EXPECT_EQ(report.Date.Second, 20);
    EXPECT_EQ(report.Warnings, 0u);
    ExpectDiskMatches(disk, desc);
  }
}

// The comment becomes the disk's description: the zero bytes between its
// lines become line ends, the zeros that pad it are dropped, the rest kept
// byte for byte; a wrong checksum keeps the text, with its warning.
TEST(ReadTd0, TheCommentIsTheDescription) {
  using namespace std::string_literals;
  // Comments with zeros inside carry the s suffix, which keeps the full length of the literal.
  // Only trailing zeros are trimmed: a zero between lines counts even when the line is empty, and
  // spaces or line ends before the padding stay.
  const struct {
    const char* name;
    bool has_comment;
    std::string comment;  // as the block holds it
    bool bad_crc;
    std::string description;
  } cases[] = {
      {"no comment block", false, "", false, ""},
      {"one line, padded", true, "is-dos backup\0\0\0\0"s, false, "is-dos backup"},
      {"one line, no closing zero", true, "disk 1", false, "disk 1"},
      {"lines, an empty one kept", true, "first\0\0third\0"s, false, "first\n\nthird"},
      {"code page 866 and line ends kept", true, "\x97\xA5\xE0\xAD\xEB\xA9 \r\n x \0"s, false,
       "\x97\xA5\xE0\xAD\xEB\xA9 \r\n x "},
      {"only zeros", true, "\0\0\0"s, false, ""},
      {"empty block", true, "", false, ""},
      {"checksum wrong", true, "kept anyway\0"s, true, "kept anyway"},
  };
  for (bool packed : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (packed ? " td" : " TD"));
      Td0ImageDesc desc = TrdosDesc(1, packed);
      desc.HasComment = c.has_comment;
      desc.Comment = c.comment;
      desc.BadCommentCrc = c.bad_crc;
      const Bytes image = test::BuildTd0(desc);
      Disk disk;
      Td0ReadReport report;
      ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
      // Compared as raw bytes, so a conversion of the character set on the way would show up here.
      EXPECT_EQ(std::string(disk.Description.begin(), disk.Description.end()), c.description);
      EXPECT_EQ(report.Warnings, c.bad_crc ? uint32_t{kTd0CommentCrc} : 0u);
      ExpectDiskMatches(disk, desc);
    }
  }
  // An image cut short after its comment still gives it.
  Td0ImageDesc desc = TrdosDesc(2, false);
  desc.HasComment = true;
  desc.Comment = "cut\0"s;
  Bytes image = test::BuildTd0(desc);
  // 100 bytes reach past the 4-byte end record into the data of the last sector. The read fails
  // there, but the description was set when the comment block was read, so it survives the
  // failure.
  image.resize(image.size() - 100);
  Disk disk;
  EXPECT_EQ(ReadTd0(image.data(), image.size(), &disk), Td0ReadStatus::TruncatedSectorData);
  EXPECT_EQ(std::string(disk.Description.begin(), disk.Description.end()), "cut");
}

// Damage that the reader notes and reads past.
struct WarningCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*change)(Td0ImageDesc&);
  // Compared for equality with the whole warning word: each kind of damage must set its own bit
  // and no other.
  uint32_t warnings;
};

TEST(ReadTd0, ChecksumMismatchesAreWarnings) {
  const WarningCase cases[] = {
      {"header", [](Td0ImageDesc& s) { s.BadHeaderCrc = true; }, kTd0HeaderCrc},
      {"comment",
       [](Td0ImageDesc& s) {
         s.HasComment = true;
         s.Comment = "x";
         s.BadCommentCrc = true;
       },
       kTd0CommentCrc},
      {"track", [](Td0ImageDesc& s) { s.Tracks[1].BadCrc = true; }, kTd0TrackCrc},
      {"sector", [](Td0ImageDesc& s) { s.Tracks[0].Sectors[3].BadCrc = true; }, kTd0SectorCrc},
      {"no end record", [](Td0ImageDesc& s) { s.EndRecord = false; }, kTd0NoEndRecord},
  };
  for (bool packed : {false, true}) {
    for (const WarningCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (packed ? " td" : " TD"));
      Td0ImageDesc desc = TrdosDesc(2, packed);
      // Applied to a description made anew for each case, so one case's damage cannot reach the
      // next.
      c.change(desc);
      const Bytes image = test::BuildTd0(desc);
      Disk disk;
      Td0ReadReport report;
      ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
      EXPECT_EQ(report.Warnings, c.warnings);
      ExpectDiskMatches(disk, desc);
    }
  }
  // Damage in two places shows that the counts are kept apart: a bad track record on track 1 does
  // not count as a bad sector, and the bad sector on track 2 is counted both for the image and for
  // its own track.
  Td0ImageDesc desc = TrdosDesc(2, false);
  desc.Tracks[1].BadCrc = true;
  desc.Tracks[2].Sectors[0].BadCrc = true;
  const Bytes image = test::BuildTd0(desc);
  Disk disk;
  Td0ReadReport report;
  ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
  EXPECT_EQ(report.BadTrackCrcs, 1u);
  EXPECT_FALSE(report.Tracks[1].CrcOk);
  EXPECT_EQ(report.BadSectorCrcs, 1u);
  EXPECT_EQ(report.Tracks[2].BadSectorCrcs, 1u);
}

TEST(ReadTd0, BytesAfterTheEndRecord) {
  Bytes image = test::BuildTd0(TrdosDesc(1, false));
  image.insert(image.end(), {1, 2, 3});
  Disk disk;
  Td0ReadReport report;
  ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
  EXPECT_EQ(report.Warnings, uint32_t{kTd0TrailingBytes});
  EXPECT_EQ(report.TrailingBytes, 3u);
  // An end record of the count byte alone is enough.
  Bytes short_end = test::BuildTd0(TrdosDesc(1, false));
  // Drops the last three of the end record's four bytes and leaves only the 0xFF.
  short_end.resize(short_end.size() - 3);
  // Disk and report are reused from the read above, which left a warning set, so the zero expected
  // below also requires each read to start with a clear report.
  ASSERT_EQ(ReadTd0(short_end.data(), short_end.size(), &disk, &report), Td0ReadStatus::Ok);
  EXPECT_EQ(report.Warnings, 0u);
}

// Damage that stops the read: the body after the header is patched or cut.
struct FailureCase {
  const char* name;
  Bytes body;
  Td0ReadStatus status;
  // Sectors completed before the damage stay on the disk even though the read fails; the one being
  // read is not added.
  size_t sectors_read;
};

// Joins pieces in order, which lets a case spell out an image body as records, headers and loose
// bytes.
Bytes Body(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An ID of cylinder 0, side 0 with the checksum byte left at 0. That does no harm in its uses
// here, since each of those reads fails in the sector's data.
Bytes SectorHeader(uint8_t r, uint8_t n, uint8_t flags = 0) { return {0, 0, r, n, flags, 0}; }

TEST(ReadTd0, DamageEndsTheReadWithItsReason) {
  const Bytes good = test::Td0SectorRecord(SectorOf(0, 0, 1, 1, 0, Mixed(256, 1)));
  const Bytes track1 = test::Td0TrackRecord(1, 0, 0);
  const Bytes track2 = test::Td0TrackRecord(2, 0, 0);
  // Put after the damaged sector in cases that are not cuts, so that the failure comes from the
  // sector itself and not from running out of input.
  const Bytes end = {0xFF, 0, 0, 0};
  // Raw data must fill the sector exactly; 255 bytes for a 256-byte sector is one too few.
  const Bytes raw_short = Body({SectorHeader(2, 1), test::DataBlock(0, Bytes(255, 1))});
  // The counts sit just off the 256-byte sector: 0x81 = 129 pairs give 258 bytes, 0x7F = 127 pairs
  // give 254, and a 2-byte block repeated 129 times gives 258. The literal run asks for 200 bytes
  // of a block that has 2 left. In the cut data block the size field is 0x0101 = 257, which counts
  // the encoding byte and 256 bytes of data, of which 100 are there.
  const FailureCase cases[] = {
      {"cut in a track record", Body({track1, good, {2, 0}}), Td0ReadStatus::TruncatedTrackHeader,
       1},
      {"cut in a sector record", Body({track2, good, {0, 0, 2}}),
       Td0ReadStatus::TruncatedSectorHeader, 1},
      {"cut in a data header", Body({track2, good, SectorHeader(2, 1), {5}}),
       Td0ReadStatus::TruncatedSectorData, 1},
      {"cut in the data", Body({track2, good, SectorHeader(2, 1), {0x01, 0x01, 0}, Bytes(100, 1)}),
       Td0ReadStatus::TruncatedSectorData, 1},
      {"a block of size 0", Body({track1, SectorHeader(1, 1), {0, 0}, end}),
       Td0ReadStatus::BadSectorData, 0},
      {"raw data shorter than the sector", Body({track2, good, raw_short, end}),
       Td0ReadStatus::BadSectorData, 1},
      {"patterns that pass the sector's end",
       Body({track1, SectorHeader(1, 1), test::DataBlock(1, {0x81, 0, 1, 2}), end}),
       Td0ReadStatus::BadSectorData, 0},
      {"patterns that stop short",
       Body({track1, SectorHeader(1, 1), test::DataBlock(1, {0x7F, 0, 1, 2}), end}),
       Td0ReadStatus::BadSectorData, 0},
      {"a run that passes the sector's end",
       Body({track1, SectorHeader(1, 1), test::DataBlock(2, {1, 129, 1, 2}), end}),
       Td0ReadStatus::BadSectorData, 0},
      {"a literal run longer than its block",
       Body({track1, SectorHeader(1, 1), test::DataBlock(2, {0, 200, 1, 2}), end}),
       Td0ReadStatus::BadSectorData, 0},
      {"encoding 3", Body({track1, SectorHeader(1, 1), test::DataBlock(3, Bytes(256, 0)), end}),
       Td0ReadStatus::BadEncoding, 0},
  };
  for (bool packed : {false, true}) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (packed ? " td" : " TD"));
      Td0ImageDesc desc;
      desc.Packed = packed;
      Bytes image = test::Td0Header(desc);
      // Only the body is packed; the header stays plain, since the reader needs its signature to
      // know whether to unpack. Damage in a packed body must give the same status as in a plain
      // one.
      const Bytes stored = packed ? test::PackTd0(c.body) : c.body;
      image.insert(image.end(), stored.begin(), stored.end());
      Disk disk;
      Td0ReadReport report;
      EXPECT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), c.status);
      EXPECT_EQ(disk.Sectors.size(), c.sectors_read);
      // Also makes sure that each status in the table has a text of its own and does not fall
      // through to the default.
      EXPECT_NE(std::string(Td0ReadStatusText(c.status)), "unknown failure");
    }
  }
}

TEST(ReadTd0, HeadersAndIdentification) {
  Bytes good = test::Td0Header(Td0ImageDesc());
  Bytes bad_crc = good;
  // Changes one bit in the last byte of the 12-byte header, where the checksum is, and leaves the
  // fields as they were.
  bad_crc[11] ^= 1;
  Bytes implausible = bad_crc;
  implausible[5] = 9;  // data rate
  // A header alone, marked as packed, with no bytes to unpack after it.
  Bytes packed_empty = test::Td0Header([] {
    Td0ImageDesc s;
    s.Packed = true;
    return s;
  }());
  // Holds the results of two functions for the same bytes. The score falls from 100 to 60 for a
  // bad checksum, and to 20 when a field is implausible as well or the header is cut. Both
  // signature letters must have the same case: "Td" scores 0. A header with no tracks still reads
  // as Ok, with the warning that the end record is absent.
  struct Case {
    const char* name;
    Bytes bytes;
    Td0ReadStatus status;
    uint32_t warnings;
    int score;
  } const cases[] = {
      {"empty", {}, Td0ReadStatus::NotTd0, 0, 0},
      {"one letter", {'T'}, Td0ReadStatus::NotTd0, 0, 0},
      {"mixed case", {'T', 'd', 0, 0, 0x21, 0, 3, 0, 0, 2, 0, 0}, Td0ReadStatus::NotTd0, 0, 0},
      {"FDI", {'F', 'D', 'I', 0, 1, 2, 3, 4, 5, 6, 7, 8}, Td0ReadStatus::NotTd0, 0, 0},
      {"cut header", {'T', 'D', 0, 0, 0x21}, Td0ReadStatus::TruncatedHeader, 0, 20},
      {"header alone", good, Td0ReadStatus::Ok, kTd0NoEndRecord, 100},
      {"bad header checksum", bad_crc, Td0ReadStatus::Ok, kTd0NoEndRecord | kTd0HeaderCrc, 60},
      {"implausible fields", implausible, Td0ReadStatus::Ok, kTd0NoEndRecord | kTd0HeaderCrc, 20},
      {"packed, nothing packed", packed_empty, Td0ReadStatus::Ok, kTd0NoEndRecord, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    Td0ReadReport report;
    // For the empty case data() may be a null pointer, with a size of 0.
    EXPECT_EQ(ReadTd0(c.bytes.data(), c.bytes.size(), &disk, &report), c.status);
    EXPECT_EQ(report.Warnings, c.warnings);
    EXPECT_EQ(IdentifyTd0(c.bytes.data(), c.bytes.size()), c.score);
  }
  const Bytes image = test::BuildTd0(TrdosDesc(1, true));
  EXPECT_EQ(IdentifyTd0(image.data(), image.size()), 100);
}

TEST(ReadTd0, PackedByTeledisk1xThatDoesNotDecode) {
  Td0ImageDesc desc;
  desc.Packed = true;
  // The version decides how a packed body that ends too early is reported: for 1.x it is put down
  // to the older compression.
  desc.Version = 0x15;
  Bytes image = test::Td0Header(desc);
  // The track promises three sectors, but the body ends after the first sector's header, before
  // its data.
  const Bytes stored = test::PackTd0(Body({test::Td0TrackRecord(3, 0, 0), SectorHeader(1, 1)}));
  image.insert(image.end(), stored.begin(), stored.end());
  Disk disk;
  EXPECT_EQ(ReadTd0(image.data(), image.size(), &disk), Td0ReadStatus::OldCompression);
  // The same from Teledisk 2.x is plainly cut.
  image[4] = 0x21;
  // Byte 4 is the version. Changing it also makes the header checksum wrong, but that is only a
  // warning, so the read still reaches the body and fails there.
  EXPECT_EQ(ReadTd0(image.data(), image.size(), &disk), Td0ReadStatus::TruncatedSectorData);
}

TEST(ReadTd0, SizeLimit) {
  Td0ImageDesc desc = TrdosDesc(2, false);  // 64 sectors of 256
  Td0ReadOptions options;
  Disk disk;
  for (bool packed : {false, true}) {
    desc.Packed = packed;
    const Bytes image = test::BuildTd0(desc);
    // In a packed image the unpacked body counts toward the limit together with the 64 * 256 =
    // 16,384 bytes of sector data. The value is the exact total, so this also shows that the limit
    // itself is allowed.
    options.MaxDecodedSize = 64 * 256 + (packed ? test::BuildTd0Body(desc).size() : 0);
    EXPECT_EQ(ReadTd0(image.data(), image.size(), options, &disk), Td0ReadStatus::Ok);
    // One byte less than the sector data alone, which is too little whether the image is packed or
    // not.
    options.MaxDecodedSize = 64 * 256 - 1;
    EXPECT_EQ(ReadTd0(image.data(), image.size(), options, &disk), Td0ReadStatus::DecodedTooLarge);
  }
  // A few hundred bytes that unpack to megabytes stop at the limit.
  Td0ImageDesc bomb;
  bomb.Packed = true;
  Bytes image = test::Td0Header(bomb);
  // 4 MiB of zeros, four times the limit set below. The contents never get parsed as tracks,
  // because unpacking stops first.
  const Bytes stored = test::PackTd0(Bytes(4 << 20, 0));
  ASSERT_LT(stored.size(), 200000u);
  image.insert(image.end(), stored.begin(), stored.end());
  options.MaxDecodedSize = 1 << 20;
  Td0ReadReport report;
  EXPECT_EQ(ReadTd0(image.data(), image.size(), options, &disk, &report),
            Td0ReadStatus::DecodedTooLarge);
  // Shows that the limit is applied during unpacking; a check made only afterwards would report
  // the full size.
  EXPECT_LE(report.DecodedSize, size_t{1} << 20);
}

// A packed image cut anywhere, or with a byte changed, reads to an error, a
// warning or the same disk: never past its input, never without end.
TEST(ReadTd0, CutOrChangedPackedStream) {
  const Td0ImageDesc desc = TrdosDesc(2, true);
  const Bytes image = test::BuildTd0(desc);
  Disk whole;
  ASSERT_EQ(ReadTd0(image.data(), image.size(), &whole), Td0ReadStatus::Ok);
  // Starts at 12 to leave the header whole, so each cut falls in the packed stream. The step of 7
  // keeps the number of reads down while still varying the place.
  for (size_t cut = 12; cut < image.size(); cut += 7) {
    const Bytes part(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
    Disk disk;
    Td0ReadReport report;
    // A cut that reads as Ok without the end-record warning can have lost nothing that matters, so
    // the whole disk is then required below. In the other outcomes a shorter disk is allowed, but
    // not a longer one.
    if (ReadTd0(part.data(), part.size(), &disk, &report) != Td0ReadStatus::Ok ||
        (report.Warnings & kTd0NoEndRecord) != 0) {
      EXPECT_LE(disk.Sectors.size(), whole.Sectors.size());
      continue;
    }
    ExpectDiskMatches(disk, desc);
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 200; ++i) {
    Bytes changed = image;
    // The index starts after the header. The mask is 1 to 255, never 0, so the chosen byte really
    // changes.
    changed[12 + rng() % (changed.size() - 12)] ^= static_cast<uint8_t>(1 + rng() % 255);
    Disk disk;
    Td0ReadReport report;
    // The status is ignored on purpose: a changed byte may give an error, a warning or other data.
    // The check is that the call returns and that its output stays bounded.
    ReadTd0(changed.data(), changed.size(), &disk, &report);
    // The same bound as for arbitrary bytes: 6 bytes per bit, so 48 per input byte.
    EXPECT_LE(report.DecodedSize, changed.size() * 48);
  }
}

// --- Real images ---------------------------------------------------------------

TEST(Td0Samples, Ufo1IsATrdosDisk) {
  Bytes image;
  if (!ReadSample("UFO1.TD0", &image)) GTEST_SKIP() << "UFO1.TD0 is missing";
  EXPECT_EQ(IdentifyTd0(image.data(), image.size()), 100);
  Disk disk;
  Td0ReadReport report;
  ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
  EXPECT_FALSE(report.Header.Packed);
  EXPECT_EQ(report.Header.Version, 0x15);
  EXPECT_FALSE(report.HasComment);
  EXPECT_EQ(report.Warnings, 0u);
  EXPECT_EQ(disk.Cylinders, 80);
  EXPECT_EQ(disk.Heads, 2);
  ASSERT_EQ(disk.Tracks.size(), 160u);
  for (size_t t = 0; t < disk.Tracks.size(); ++t) {
    const Track& track = disk.Tracks[t];
    // Tracks alternate between the sides, so index 5 is cylinder 2, side 1.
    EXPECT_EQ(track.Cylinder, t / 2);
    EXPECT_EQ(track.Head, t % 2);
    ASSERT_EQ(track.Count, 16u);
    for (size_t i = 0; i < 16; ++i) {
      const Sector& s = disk.Sectors[track.First + i];
      EXPECT_EQ(s.Number, i + 1);
      EXPECT_EQ(s.Size, 256u);
      EXPECT_EQ(s.Marks, 0);
      ASSERT_NE(s.Data, nullptr);
    }
  }
  // TR-DOS: the catalogue's first file, and the system sector (logical 8).
  const Sector* catalogue = FindSector(disk, 0, 0, 1);
  ASSERT_NE(catalogue, nullptr);
  // A TR-DOS catalogue entry begins with a name of eight characters, padded with spaces, and then
  // the type letter, so nine bytes cover both.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(catalogue->Data), 9), "boot    B");
  // Sector numbers on the disk begin at 1, so logical sector 8 has number 9.
  const Sector* system = FindSector(disk, 0, 0, 9);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->Data[0xE7], 0x10);
  EXPECT_EQ(system->Data[0xE3], 0x16);  // 80 cylinders, two sides
}

TEST(Td0Samples, Disk07IsAnIsDosBackupWithItsComment) {
  Bytes image;
  if (!ReadSample("07.TD0", &image)) GTEST_SKIP() << "07.TD0 is missing";
  Disk disk;
  Td0ReadReport report;
  ASSERT_EQ(ReadTd0(image.data(), image.size(), &disk, &report), Td0ReadStatus::Ok);
  EXPECT_EQ(report.Warnings, 0u);
  EXPECT_TRUE(report.HasComment);
  // The same comment block in two forms: the report has a line end after the last line, the
  // description does not.
  EXPECT_EQ(report.Comment, "is-dos backup of base pack 07\n");
  EXPECT_EQ(std::string(disk.Description.begin(), disk.Description.end()),
            "is-dos backup of base pack 07");
  EXPECT_EQ(report.Date.Year, 1998);
  EXPECT_EQ(report.Date.Month, 10);
  EXPECT_EQ(report.Date.Day, 18);
  EXPECT_EQ(disk.Cylinders, 80);
  EXPECT_EQ(disk.Heads, 2);
  ASSERT_EQ(disk.Tracks.size(), 160u);
  // Every track: five 1024-byte sectors (1-4 and 9) and one 512-byte sector
  // read with a CRC error, as IS-DOS disks are laid out.
  for (const Track& track : disk.Tracks) {
    ASSERT_EQ(track.Count, 6u);
    // The numbers are in the order of the image, and 9 follows 4 directly, so a sector must be
    // matched by its number and not by its index plus one.
    const uint8_t numbers[5] = {1, 2, 3, 4, 9};
    for (size_t i = 0; i < 5; ++i) {
      const Sector& s = disk.Sectors[track.First + i];
      EXPECT_EQ(s.Number, numbers[i]);
      EXPECT_EQ(s.Size, 1024u);
      EXPECT_EQ(s.Marks, 0);
    }
    const Sector& odd = disk.Sectors[track.First + 5];
    EXPECT_EQ(odd.Size, 512u);
    // The CRC error is a mark on the sector, not a warning: the image records how the disk was
    // read, and its own checksums are all right. That is why the report above has no warnings.
    EXPECT_EQ(odd.Marks, kMarkCrcError);
    EXPECT_EQ(odd.SourceFlags, kTd0FlagCrcError);
  }
}

}  // namespace
}  // namespace varnok
