// The TD0 and UDI rows of the format table: the notes and losses a read
// gives, the verdict of a strict read, what the FDI and UDI writers cannot
// hold, and conversions between the rows on generated disks and the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "formats/format.h"
#include "formats/td0.h"
#include "formats/udi.h"
#include "tests/native/td0_builder.h"
#include "tests/native/trdos_disks.h"

namespace varnok::test {
namespace {

const ImageFormat& Row(const char* name) {
  const ImageFormat* f = FormatByName(name);
  EXPECT_NE(f, nullptr) << name;
  return *f;
}

// The disk written by a row; the losses go to losses, and a failed write
// fails the test.
Bytes Written(const char* format, const Disk& disk, std::vector<std::string>* losses = nullptr) {
  MemoryStream out;
  WriteDetails details;
  EXPECT_EQ(Row(format).Write(disk, out, &details), FormatStatus::Ok) << details.Problem;
  if (losses != nullptr) *losses = details.Losses;
  return Bytes(out.Data(), out.Data() + out.Size());
}

// A read of a copy of the image, which the disk's sectors may point into.
struct Read {
  Bytes Source;
  FormatStatus Status = FormatStatus::Ok;
  Disk Image;
  ReadDetails Details;
};

Read ReadAs(const char* format, const Bytes& image, bool strict = false) {
  Read r;
  r.Source = image;
  ReadOptions options;
  options.Strict = strict;
  r.Status = Row(format).Read(r.Source.data(), r.Source.size(), options, &r.Image, &r.Details);
  EXPECT_EQ(r.Status == FormatStatus::Ok, r.Details.Problem.empty()) << r.Details.Problem;
  return r;
}

// What converting a read into FDI loses: the read's losses, then the
// writer's.
std::vector<std::string> LossesIntoFdi(const Read& r) {
  std::vector<std::string> losses = r.Details.Losses, written;
  Written("FDI", r.Image, &written);
  losses.insert(losses.end(), written.begin(), written.end());
  return losses;
}

// A read that must succeed without losses.
Read ReadWhole(const char* format, const Bytes& image) {
  Read r = ReadAs(format, image);
  EXPECT_EQ(r.Status, FormatStatus::Ok) << r.Details.Problem;
  EXPECT_EQ(r.Details.Losses, std::vector<std::string>());
  return r;
}

std::vector<std::string> NoteKinds(const ReadDetails& details) {
  std::vector<std::string> kinds;
  for (const FormatNote& n : details.Notes) kinds.push_back(n.Kind);
  return kinds;
}

// One sector as the disk holds it: its track's place, its ID, marks and
// data (zeros where it has none; nothing for an ID without data).
struct SectorRow {
  std::vector<int> Place;  // track cylinder, head; C, H, R, N; marks
  Bytes Data;
  bool operator==(const SectorRow& o) const { return Place == o.Place && Data == o.Data; }
};

std::ostream& operator<<(std::ostream& out, const SectorRow& r) {
  out << "{";
  for (int v : r.Place) out << v << " ";
  return out << r.Data.size() << " bytes}";
}

// Every sector of the disk, by place (tracks at one place in disk order),
// each place's sectors in the order of its track.
std::vector<SectorRow> SectorRows(const Disk& disk) {
  std::vector<const Track*> tracks;
  for (const Track& t : disk.Tracks) tracks.push_back(&t);
  std::stable_sort(tracks.begin(), tracks.end(), [](const Track* a, const Track* b) {
    return std::tie(a->Cylinder, a->Head) < std::tie(b->Cylinder, b->Head);
  });
  std::vector<SectorRow> rows;
  for (const Track* t : tracks) {
    for (size_t i = t->First; i < t->First + t->Count; ++i) {
      const Sector& s = disk.Sectors[i];
      SectorRow row{{t->Cylinder, t->Head, s.Cylinder, s.Head, s.Number, s.SizeCode, s.Marks}, {}};
      if ((s.Marks & kMarkNoData) == 0) {
        row.Data = s.Data != nullptr ? Bytes(s.Data, s.Data + s.Size) : Bytes(s.Size, 0);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// The rows agree; otherwise the first that differs is named.
void ExpectSameRows(const std::vector<SectorRow>& got, const std::vector<SectorRow>& want) {
  const size_t n = std::min(got.size(), want.size());
  for (size_t i = 0; i < n; ++i) {
    if (!(got[i] == want[i])) {
      ADD_FAILURE() << "sector " << i << ": " << got[i] << ", not " << want[i];
      return;
    }
  }
  EXPECT_EQ(got.size(), want.size());
}

Bytes Filled(size_t size, uint32_t seed) {
  Bytes b(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

// Data that the run and pattern encodings shorten.
Bytes Repetitive(size_t size, uint8_t a, uint8_t b) {
  Bytes d(size);
  for (size_t i = 0; i < size; ++i) d[i] = (i / 64) % 2 == 0 ? a : (i % 2 == 0 ? a : b);
  return d;
}

Td0SectorDesc Td0Sector(uint8_t c, uint8_t h, uint8_t r, uint8_t n, uint8_t flags, uint8_t encoding,
                        Bytes data) {
  Td0SectorDesc s;
  s.Cylinder = c;
  s.Head = h;
  s.Number = r;
  s.SizeCode = n;
  s.Flags = flags;
  s.Encoding = encoding;
  s.Data = std::move(data);
  return s;
}

// Two tracks of four 256-byte sectors in every encoding, with a comment.
Td0ImageDesc SmallTd0() {
  Td0ImageDesc desc;
  desc.HasComment = true;
  desc.Comment = std::string("made for a test\0second line", 27);
  for (uint8_t h = 0; h < 2; ++h) {
    Td0TrackDesc track;
    track.Head = h;
    for (uint8_t r = 1; r <= 4; ++r) {
      track.Sectors.push_back(Td0Sector(0, h, r, 1, 0, static_cast<uint8_t>(r % 3),
                                        r % 2 == 0 ? Repetitive(256, r, h) : Filled(256, r + h)));
    }
    desc.Tracks.push_back(std::move(track));
  }
  return desc;
}

// --- TD0 ---------------------------------------------------------------------

TEST(Td0Row, NotesLossesAndTheVerdict) {
  const struct {
    const char* name;
    void (*change)(Td0ImageDesc&);
    size_t cut;  // bytes cut off the end of the plain image
    FormatStatus plain, strict;
    std::vector<std::string> notes;
    std::vector<std::string> losses;  // converting into FDI
  } cases[] = {
      {"as built", [](Td0ImageDesc&) {}, 0, FormatStatus::Ok, FormatStatus::Ok, {}, {}},
      {"header checksum",
       [](Td0ImageDesc& s) { s.BadHeaderCrc = true; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"header-checksum"},
       {}},
      {"comment checksum",
       [](Td0ImageDesc& s) { s.BadCommentCrc = true; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"comment-checksum"},
       {}},
      {"track record checksum",
       [](Td0ImageDesc& s) { s.Tracks[1].BadCrc = true; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"track-checksum"},
       {}},
      {"sector checksums",
       [](Td0ImageDesc& s) {
         s.Tracks[0].Sectors[2].BadCrc = s.Tracks[1].Sectors[0].BadCrc = true;
       },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"sector-checksum"},
       {}},
      {"no end record",
       [](Td0ImageDesc& s) { s.EndRecord = false; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"no-end-record"},
       {}},
      {"found twice",
       [](Td0ImageDesc& s) { s.Tracks[0].Sectors[0].Flags = kTd0FlagDuplicate; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"duplicated-sector"},
       {}},
      {"not read",
       [](Td0ImageDesc& s) { s.Tracks[0].Sectors[1].Flags = kTd0FlagSkipped; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"not-read"},
       {"1 sector whose data the image does not hold would be written as zeros"}},
      {"no ID",
       [](Td0ImageDesc& s) { s.Tracks[1].Sectors[3].Flags = kTd0FlagNoId; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"no-id"},
       {"1 sector found without an ID field would be written with one"}},
      {"a size code with bits 3-7 set",
       [](Td0ImageDesc& s) {
         Td0SectorDesc odd;
         odd.Cylinder = 164;
         odd.Head = 66;
         odd.Number = 247;
         odd.SizeCode = 247;
         s.Tracks[1].Sectors.insert(s.Tracks[1].Sectors.begin(), odd);
       },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"odd-size-code"},
       {"1 sector of size code 8 or above, which FDI gives no size, would be left out by its "
        "readers"}},
      {"a track in single density",
       [](Td0ImageDesc& s) { s.Tracks[1].Head = 0x81; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"single-density"},
       {"1 track in single density (FM) would be written in double density"}},
      {"a disk in single density",
       [](Td0ImageDesc& s) { s.DataRate = 0x80; },
       0,
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"single-density"},
       {"2 tracks in single density (FM) would be written in double density"}},
      {"cut short",
       [](Td0ImageDesc&) {},
       100,
       FormatStatus::Truncated,
       FormatStatus::Truncated,
       {},
       {}},
      {"cut with a bad checksum before",
       [](Td0ImageDesc& s) { s.BadHeaderCrc = true; },
       100,
       FormatStatus::Truncated,
       FormatStatus::Truncated,
       {"header-checksum"},
       {}},
      {"unknown encoding",
       [](Td0ImageDesc& s) { s.Tracks[1].Sectors[1].Encoding = 3; },
       0,
       FormatStatus::Damaged,
       FormatStatus::Damaged,
       {},
       {}},
  };
  for (const auto& c : cases) {
    for (const bool packed : {false, true}) {
      if (packed && c.cut != 0) continue;  // a cut packed stream ends wherever its bits do
      SCOPED_TRACE(std::string(c.name) + (packed ? ", packed" : ""));
      Td0ImageDesc desc = SmallTd0();
      desc.Packed = packed;
      c.change(desc);
      Bytes image = BuildTd0(desc);
      image.resize(image.size() - c.cut);
      EXPECT_EQ(BestFormat("", image.data(), image.size()), &Row("TD0"));
      for (const bool strict : {false, true}) {
        const Read r = ReadAs("TD0", image, strict);
        EXPECT_EQ(r.Status, strict ? c.strict : c.plain) << r.Details.Problem;
        ASSERT_TRUE(r.Details.Report.has_value());
        EXPECT_EQ(r.Details.Report->Name, "td0");
        EXPECT_EQ(r.Details.Partial, r.Status != FormatStatus::Ok);
        EXPECT_EQ(NoteKinds(r.Details), c.notes);
        if (r.Status == FormatStatus::Ok) {
          EXPECT_EQ(LossesIntoFdi(r), c.losses);
          const Fact* comment = r.Details.Report->Json.Find("comment");
          ASSERT_NE(comment, nullptr);
          EXPECT_EQ(comment->Type, Fact::Kind::DiskText);
          EXPECT_EQ(comment->Text, "made for a test\nsecond line");
        }
      }
    }
  }
}

// The notes of odd sectors say which they are: the track and the ID.
TEST(Td0Row, NotesNameTheOddSectors) {
  Td0ImageDesc desc = SmallTd0();
  desc.Tracks[1].Sectors.insert(desc.Tracks[1].Sectors.begin() + 1,
                                Td0Sector(164, 66, 247, 247, 0, 0, {}));
  desc.Tracks[0].Sectors[2].Flags = kTd0FlagNoId;
  desc.Tracks[1].Sectors[4].Flags = kTd0FlagNoId;
  const Read r = ReadAs("TD0", BuildTd0(desc));
  ASSERT_EQ(r.Status, FormatStatus::Ok) << r.Details.Problem;
  std::map<std::string, std::string> texts;
  for (const FormatNote& n : r.Details.Notes) texts[n.Kind] = n.Text;
  EXPECT_EQ(texts["odd-size-code"],
            "1 sector whose size code has any of bits 3-7 set, which Teledisk records without "
            "data, kept as an ID without data: track 0:1 ID 164,66,247,247");
  EXPECT_EQ(texts["no-id"],
            "2 sectors found without an ID field, kept: track 0:0 ID 0,0,3,1, "
            "track 0:1 ID 0,1,4,1");
  // Nothing is dropped: the first no-ID sector of a track is kept too.
  EXPECT_EQ(r.Image.Sectors.size(), 9u);
}

TEST(Td0Row, NoReportWithoutAWholeHeader) {
  const Bytes image = BuildTd0(SmallTd0());
  for (const size_t size : {size_t{2}, size_t{11}}) {
    const Read r = ReadAs("TD0", Bytes(image.begin(), image.begin() + static_cast<long>(size)));
    EXPECT_EQ(r.Status, FormatStatus::Truncated);
    EXPECT_FALSE(r.Details.Report.has_value());
    EXPECT_FALSE(r.Details.Partial);
  }
  EXPECT_EQ(ReadAs("TD0", Bytes{'F', 'D', 'I'}).Status, FormatStatus::NotThisFormat);
}

// Into FDI every sector stays on its track, in its order, with its ID, size
// code and data, and its marks as the FDI flags byte says them.
TEST(Td0Row, IntoFdiEverySectorKeepsItsPlaceIdDataAndMarks) {
  const struct {
    uint8_t c, h, r, n, td0_flags;
    uint8_t fdi_flags;  // bits 0-5 CRC good for the size 128 << bit, 6 no data, 7 deleted
  } sectors[] = {
      {0, 0, 1, 1, 0, 0x02},
      {5, 1, 3, 2, kTd0FlagCrcError, 0x00},  // an ID that names another place
      {0, 0, 2, 0, kTd0FlagDeleted, 0x81},
      {0, 0, 4, 3, kTd0FlagDeleted | kTd0FlagCrcError, 0x80},
      {0, 0, 5, 1, kTd0FlagNoData, 0x42},
      {0, 0, 6, 6, 0, 0x20},  // 8,192 bytes: the bit of the largest size
      {0, 0, 7, 4, 0, 0x10},
      {0, 0, 7, 1, 0, 0x02},  // the number again
  };
  Td0ImageDesc desc;
  Td0TrackDesc track;
  uint8_t encoding = 0;
  for (const auto& s : sectors) {
    const size_t size = size_t{128} << s.n;
    track.Sectors.push_back(
        Td0Sector(s.c, s.h, s.r, s.n, s.td0_flags, encoding,
                  (s.td0_flags & kTd0FlagNoData) != 0 ? Bytes() : Filled(size, s.r * 16u + s.n)));
    encoding = static_cast<uint8_t>((encoding + 1) % 3);
  }
  desc.Tracks.push_back(track);
  Td0TrackDesc last;
  last.Cylinder = 1;
  last.Head = 1;
  last.Sectors.push_back(Td0Sector(1, 1, 9, 5, 0, 2, Repetitive(4096, 0xE5, 0x00)));
  desc.Tracks.push_back(last);

  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    desc.Packed = packed;
    const Bytes td0 = BuildTd0(desc);
    const Read source = ReadWhole("TD0", td0);
    std::vector<std::string> losses;
    const Bytes fdi = Written("FDI", source.Image, &losses);
    EXPECT_EQ(losses, std::vector<std::string>());

    // The FDI as its own format reads it: the flags bytes as expected.
    Disk disk;
    ASSERT_EQ(ReadFdi(fdi.data(), fdi.size(), FdiReadOptions(), &disk), FdiReadStatus::Ok);
    EXPECT_EQ(disk.Cylinders, 2);
    EXPECT_EQ(disk.Heads, 2);
    ASSERT_EQ(disk.Tracks.size(), 4u);
    const Track& first = disk.Tracks[0];
    ASSERT_EQ(first.Count, std::size(sectors));
    for (size_t i = 0; i < first.Count; ++i) {
      const Sector& got = disk.Sectors[first.First + i];
      SCOPED_TRACE("sector " + std::to_string(i));
      EXPECT_EQ(std::vector<int>({got.Cylinder, got.Head, got.Number, got.SizeCode}),
                std::vector<int>({sectors[i].c, sectors[i].h, sectors[i].r, sectors[i].n}));
      EXPECT_EQ(got.SourceFlags, sectors[i].fdi_flags);
      EXPECT_EQ(got.Size, 128u << sectors[i].n);
    }
    EXPECT_EQ(disk.Tracks[1].Count, 0u);  // 0:1 and 1:0 have no sectors
    EXPECT_EQ(disk.Tracks[2].Count, 0u);
    EXPECT_EQ(disk.Tracks[3].Count, 1u);
    // And the same sectors through the table's FDI row, marks and data included.
    ExpectSameRows(SectorRows(ReadWhole("FDI", fdi).Image), SectorRows(source.Image));
  }
}

// --- UDI ---------------------------------------------------------------------

// The standard CRC-32, bit by bit.
uint32_t StandardCrc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

void StoreChecksum(Bytes& image, uint32_t crc) {
  for (size_t i = 0; i < 4; ++i) image[image.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// The format's own checksum again after a change.
void Reseal(Bytes& image) { StoreChecksum(image, UdiChecksum(image.data(), image.size() - 4)); }

// The offset of the first ID address mark's cylinder byte: after A1 A1 A1 FE.
size_t FirstIdField(const Bytes& image) {
  const uint8_t mark[4] = {0xA1, 0xA1, 0xA1, 0xFE};
  const auto at = std::search(image.begin() + 16, image.end(), mark, mark + 4);
  EXPECT_NE(at, image.end());
  return static_cast<size_t>(at - image.begin()) + 4;
}

TEST(UdiRow, NotesLossesAndTheVerdict) {
  const DiskWithFiles files({3}, {40, 1});
  const Bytes written = Written("UDI", files.Image);
  const struct {
    const char* name;
    void (*change)(Bytes&);
    FormatStatus plain, strict;
    std::vector<std::string> notes;
    std::vector<std::string> losses;  // converting into FDI
  } cases[] = {
      {"as written", [](Bytes&) {}, FormatStatus::Ok, FormatStatus::Ok, {}, {}},
      {"closing checksum wrong",
       [](Bytes& b) { b.back() ^= 0x10; },
       FormatStatus::Ok,
       FormatStatus::Damaged,
       {"file-checksum"},
       {"its closing checksum does not match, so the data may be damaged"}},
      {"closing checksum missing",
       [](Bytes& b) { b.resize(b.size() - 4); },
       FormatStatus::Ok,
       FormatStatus::Truncated,
       {"no-checksum"},
       {"it ends before its closing checksum, so it may be cut short"}},
      {"standard CRC-32",
       [](Bytes& b) { StoreChecksum(b, StandardCrc32(b.data(), b.size() - 4)); },
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"standard-checksum"},
       {}},
      {"an ID field's CRC wrong",
       [](Bytes& b) {
         b[FirstIdField(b)] ^= 0x01;
         Reseal(b);
       },
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"bad-id"},
       {"1 sector whose ID field has a bad CRC would lose that mark"}},
      {"bytes after the checksum",
       [](Bytes& b) {
         b.insert(b.end(), {1, 2, 3});
       },
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"trailing-bytes"},
       {}},
      {"an unknown version",
       [](Bytes& b) {
         b[8] = 7;
         Reseal(b);
       },
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"version"},
       {}},
      {"cut inside a track",
       [](Bytes& b) { b.resize(b.size() / 2); },
       FormatStatus::Truncated,
       FormatStatus::Truncated,
       {},
       {}},
      {"an FM track",
       [](Bytes& b) {
         b[16] = 1;
         Reseal(b);
       },
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"single-density"},
       {"1 track in single density (FM) would be written in double density"}},
      {"a track with weak bits in a sector",
       [](Bytes& b) {
         // Type 0x80 and, after the first track, a bitmap of weak bytes:
         // bytes 240-247, in the first sector's data, weak.
         b[16] = 0x80;
         const size_t length = b[17] | b[18] << 8;
         const size_t at = 16 + 3 + length + (length + 7) / 8;
         Bytes weak((length + 7) / 8, 0);
         weak[30] = 0xFF;
         b.insert(b.begin() + static_cast<long>(at), weak.begin(), weak.end());
         const size_t field = b.size() - 4;
         for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(field >> (8 * i));
         Reseal(b);
       },
       FormatStatus::Ok,
       FormatStatus::Ok,
       {"weak-bits"},
       {"1 sector with weak data would be written as it was read once"}},
      {"a track of an unknown type",
       [](Bytes& b) {
         b[16] = 3;
         Reseal(b);
       },
       FormatStatus::Damaged,
       FormatStatus::Damaged,
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = written;
    c.change(image);
    EXPECT_EQ(BestFormat("", image.data(), image.size()), &Row("UDI"));
    for (const bool strict : {false, true}) {
      const Read r = ReadAs("UDI", image, strict);
      EXPECT_EQ(r.Status, strict ? c.strict : c.plain) << r.Details.Problem;
      ASSERT_TRUE(r.Details.Report.has_value());
      EXPECT_EQ(r.Details.Report->Name, "udi");
      EXPECT_EQ(r.Details.Partial, r.Status != FormatStatus::Ok);
      EXPECT_EQ(NoteKinds(r.Details), c.notes);
      if (r.Status == FormatStatus::Ok) EXPECT_EQ(LossesIntoFdi(r), c.losses);
    }
  }
  Bytes packed = written;
  std::memcpy(packed.data(), "udi!", 4);
  const Read r = ReadAs("UDI", packed);
  EXPECT_EQ(r.Status, FormatStatus::Damaged);
  EXPECT_FALSE(r.Details.Report.has_value());
}

// --- What the FDI and UDI writers cannot hold ---------------------------------

TEST(WriterRows, WhatFdiAndUdiCannotHold) {
  const Bytes short_data = Filled(200, 7);
  const struct {
    const char* name;
    Sector odd;  // added to a track of an otherwise plain TR-DOS disk
    std::vector<std::string> fdi_losses, udi_losses;
    uint32_t read_back_size;  // of the odd sector; 0: left out
  } cases[] = {
      {"nothing odd", Sector{}, {}, {}, 0},
      {"size code 8",
       Sector{39, 0, 17, 8, 0, 0, 0, nullptr},
       {"1 sector of size code 8 or above, which FDI gives no size, would be left out by its "
        "readers"},
       {"1 sector of size code 8 or above would be written without a data field"},
       0},
      {"data shorter than its size code",
       Sector{39, 0, 17, 1, 0, 0, 200, short_data.data()},
       {"1 sector whose data is not the size its size code gives would be cut or padded with "
        "zeros"},
       {"1 sector whose data is not the size its size code gives would be cut or padded with "
        "zeros"},
       256},
      {"no data of size code 7", Sector{39, 0, 17, 7, 0, 0, 0, nullptr}, {}, {}, 16384},
      {"an ID without data, size code 7",
       Sector{39, 0, 17, 7, kMarkNoData, 0, 0, nullptr},
       {},
       {},
       16384},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    FormatTrdos({40, 1}, kTestLabel, &disk);
    const bool odd = c.odd.Number != 0;
    if (odd) {
      // On the last track, after its sixteen sectors.
      disk.Sectors.push_back(c.odd);
      ++disk.Tracks.back().Count;
    }
    for (const char* format : {"FDI", "UDI"}) {
      SCOPED_TRACE(format);
      std::vector<std::string> losses;
      const Bytes image = Written(format, disk, &losses);
      EXPECT_EQ(losses, std::string(format) == "FDI" ? c.fdi_losses : c.udi_losses);
      const Read back = ReadAs(format, image);
      ASSERT_EQ(back.Status, FormatStatus::Ok) << back.Details.Problem;
      const Sector* s = FindSector(back.Image, 39, 0, 17);
      if (c.read_back_size == 0) {
        // FDI readers leave the sector out; UDI keeps its ID alone.
        if (s != nullptr) EXPECT_EQ(s->Marks, kMarkNoData);
        continue;
      }
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->Size, c.read_back_size);
      EXPECT_EQ(s->Marks, c.odd.Marks);
      if ((s->Marks & kMarkNoData) != 0) continue;
      Bytes want(c.read_back_size, 0);
      if (c.odd.Data != nullptr) std::memcpy(want.data(), c.odd.Data, c.odd.Size);
      EXPECT_EQ(Bytes(s->Data, s->Data + s->Size), want);
    }
  }
}

// --- Round trips ---------------------------------------------------------------

// A disk with every mark, sizes 128-4096, IDs naming other places and a
// repeated number: FDI -> UDI -> FDI keeps every sector, and UDI -> FDI ->
// UDI gives the same sectors.
TEST(WriterRows, TheDescriptionTextStaysInFdiAndUdiAndIsALossElsewhere) {
  DiskWithFiles files({3});
  const std::string text = "Cracked by nobody, 1991";
  files.Image.Description.assign(text.begin(), text.end());
  std::vector<std::string> losses;
  const Bytes fdi = Written("FDI", files.Image, &losses);
  EXPECT_EQ(losses, std::vector<std::string>());
  // Between the headers and the data, with its zero, and read back.
  const uint16_t text_at = static_cast<uint16_t>(fdi[8] | fdi[9] << 8);
  const uint16_t data_at = static_cast<uint16_t>(fdi[10] | fdi[11] << 8);
  EXPECT_EQ(data_at, text_at + text.size() + 1);
  EXPECT_EQ(std::string(fdi.begin() + text_at, fdi.begin() + text_at + text.size()), text);
  const Read back = ReadWhole("FDI", fdi);
  EXPECT_EQ(back.Image.Description, files.Image.Description);
  EXPECT_EQ(Written("FDI", back.Image), fdi);
  for (const char* other : {"TRD", "SCL", "HFE"}) {
    SCOPED_TRACE(other);
    Written(other, back.Image, &losses);
    EXPECT_EQ(losses, std::vector<std::string>{"the description text (23 bytes) would be left out"});
  }
  // A UDI keeps it as its comment, closed by a zero byte before the
  // checksum, and gives it back to FDI.
  const Bytes udi = Written("UDI", back.Image, &losses);
  EXPECT_EQ(losses, std::vector<std::string>());
  EXPECT_EQ(std::string(udi.end() - 4 - static_cast<long>(text.size()) - 1, udi.end() - 4),
            text + '\0');
  const Read from_udi = ReadWhole("UDI", udi);
  EXPECT_EQ(from_udi.Image.Description, files.Image.Description);
  ASSERT_TRUE(from_udi.Details.Report.has_value());
  const Fact* comment = from_udi.Details.Report->Json.Find("comment");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Text, text);
  EXPECT_EQ(Written("FDI", from_udi.Image), fdi);
  EXPECT_EQ(Written("UDI", from_udi.Image), udi);
  // The same sectors as without it.
  files.Image.Description.clear();
  ExpectSameRows(SectorRows(ReadWhole("FDI", Written("FDI", files.Image)).Image),
                 SectorRows(back.Image));
}

TEST(WriterRows, AnImageThatWouldHoldNothingIsNotWritten) {
  const Disk empty;
  for (const char* format : {"FDI", "TRD", "UDI", "HFE"}) {
    SCOPED_TRACE(format);
    MemoryStream out;
    WriteDetails details;
    EXPECT_EQ(Row(format).Write(empty, out, &details), FormatStatus::DoesNotFit);
    EXPECT_EQ(out.Size(), 0u);
    EXPECT_NE(details.Problem.find("would hold nothing"), std::string::npos) << details.Problem;
  }
}

TEST(RowRoundTrip, MarkedSectorsBetweenFdiAndUdi) {
  Disk disk;
  disk.Cylinders = 3;
  disk.Heads = 2;
  std::vector<Bytes> data;
  data.reserve(64);
  const struct {
    uint8_t c, h, r, n, marks;
  } sectors[] = {{0, 0, 1, 1, 0},
                 {0, 0, 2, 1, kMarkCrcError},
                 {0, 0, 3, 1, kMarkDeleted},
                 {0, 0, 4, 2, kMarkDeleted | kMarkCrcError},
                 {0, 0, 5, 0, kMarkNoData},
                 {7, 1, 6, 3, 0},
                 {0, 0, 6, 1, 0},
                 {0, 0, 1, 4, 0}};
  for (uint16_t c = 0; c < 3; ++c) {
    for (uint16_t h = 0; h < 2; ++h) {
      AddTrack(disk, c, h);
      if (c == 1 && h == 0) continue;  // an unformatted track
      for (const auto& s : sectors) {
        Sector sector{s.c, s.h, s.r, s.n, s.marks, 0, 128u << s.n, nullptr};
        if ((s.marks & kMarkNoData) == 0) {
          data.push_back(Filled(sector.Size, c * 100u + h * 10u + s.r));
          sector.Data = data.back().data();
        }
        AddSector(disk, sector);
      }
    }
  }
  const Bytes udi = Written("UDI", disk);
  const Read from_udi = ReadWhole("UDI", udi);
  ExpectSameRows(SectorRows(from_udi.Image), SectorRows(disk));
  const Bytes fdi = Written("FDI", from_udi.Image);
  const Read from_fdi = ReadWhole("FDI", fdi);
  ExpectSameRows(SectorRows(from_fdi.Image), SectorRows(disk));
  const Bytes udi_again = Written("UDI", from_fdi.Image);
  ExpectSameRows(SectorRows(ReadWhole("UDI", udi_again).Image), SectorRows(disk));
}

TEST(RowRoundTrip, TrdosDiskThroughUdiAndFdi) {
  const DiskWithFiles files({5, 17, 1});
  const Bytes trd = TrdOf(files.Image);
  const Bytes udi = Written("UDI", files.Image);
  const Read from_udi = ReadWhole("UDI", udi);
  EXPECT_EQ(TrdOf(from_udi.Image), trd);
  const Read from_fdi = ReadWhole("FDI", Written("FDI", from_udi.Image));
  ExpectSameRows(SectorRows(from_fdi.Image), SectorRows(from_udi.Image));
  const Read again = ReadWhole("UDI", Written("UDI", from_fdi.Image));
  ExpectSameRows(SectorRows(again.Image), SectorRows(from_udi.Image));
  EXPECT_EQ(TrdOf(again.Image), trd);
}

#define SAMPLE_OR_SKIP(bytes, name) \
  Bytes bytes;                      \
  if (!ReadSample(name, &bytes)) GTEST_SKIP() << name << " is missing"

TEST(RowRoundTrip, Ufo1TrdFdiTrdIsTheSameTrd) {
  SAMPLE_OR_SKIP(td0, "UFO1.TD0");
  const Read source = ReadWhole("TD0", td0);
  std::vector<std::string> losses;
  const Bytes trd = Written("TRD", source.Image, &losses);
  EXPECT_EQ(losses, std::vector<std::string>());
  EXPECT_EQ(trd.size(), 655360u);
  const Read from_trd = ReadWhole("TRD", trd);
  const Bytes fdi = Written("FDI", from_trd.Image, &losses);
  EXPECT_EQ(losses, std::vector<std::string>());
  EXPECT_EQ(Written("TRD", ReadWhole("FDI", fdi).Image), trd);
  // Straight into FDI and UDI: every sector as the TD0 gives it.
  const Read direct = ReadWhole("FDI", Written("FDI", source.Image, &losses));
  EXPECT_EQ(losses, std::vector<std::string>());
  ExpectSameRows(SectorRows(direct.Image), SectorRows(source.Image));
  ExpectSameRows(SectorRows(ReadWhole("UDI", Written("UDI", source.Image)).Image),
                 SectorRows(source.Image));
}

TEST(RowRoundTrip, IsDosTd0KeepsEverySectorButIsNoTrd) {
  SAMPLE_OR_SKIP(td0, "07.TD0");
  const Read source = ReadWhole("TD0", td0);
  std::vector<std::string> losses;
  // 1,024- and 512-byte sectors have no place in a TRD: it would hold nothing.
  MemoryStream none;
  WriteDetails refused;
  EXPECT_EQ(FormatByName("trd")->Write(source.Image, none, &refused), FormatStatus::DoesNotFit);
  EXPECT_EQ(none.Size(), 0u);
  EXPECT_TRUE(refused.Problem.find("the TRD would hold nothing") != std::string::npos)
      << refused.Problem;
  const Read fdi = ReadWhole("FDI", Written("FDI", source.Image, &losses));
  EXPECT_EQ(losses, std::vector<std::string>());
  ExpectSameRows(SectorRows(fdi.Image), SectorRows(source.Image));
  // The 512-byte sector of each track keeps its CRC error in the flags byte.
  const Sector& odd = fdi.Image.Sectors[fdi.Image.Tracks[0].First + 5];
  EXPECT_EQ(odd.SizeCode, 2);
  EXPECT_EQ(odd.SourceFlags & 0x3F, 0);
  const Read udi = ReadWhole("UDI", Written("UDI", fdi.Image, &losses));
  EXPECT_EQ(losses, std::vector<std::string>());
  ExpectSameRows(SectorRows(udi.Image), SectorRows(source.Image));
  ExpectSameRows(SectorRows(ReadWhole("FDI", Written("FDI", udi.Image)).Image),
                 SectorRows(source.Image));
}

TEST(RowRoundTrip, Beta128EmptyUdiFdiUdiFdiKeepsEverySector) {
  SAMPLE_OR_SKIP(udi, "beta128-empty.udi");
  const Read source = ReadWhole("UDI", udi);
  ASSERT_EQ(source.Image.Sectors.size(), 86u * 2 * 16);
  std::vector<std::string> losses;
  const Bytes fdi = Written("FDI", source.Image, &losses);
  EXPECT_EQ(losses, std::vector<std::string>());
  const Read from_fdi = ReadWhole("FDI", fdi);
  ExpectSameRows(SectorRows(from_fdi.Image), SectorRows(source.Image));
  const Read from_udi = ReadWhole("UDI", Written("UDI", from_fdi.Image, &losses));
  EXPECT_EQ(losses, std::vector<std::string>());
  ExpectSameRows(SectorRows(from_udi.Image), SectorRows(source.Image));
  const Read last = ReadWhole("FDI", Written("FDI", from_udi.Image));
  ExpectSameRows(SectorRows(last.Image), SectorRows(source.Image));
  EXPECT_EQ(Written("FDI", last.Image), fdi);
}

// --- HFE -----------------------------------------------------------------------

// The disk of every mark and odd size through HFE, alone and after FDI and
// UDI: the same sectors each time.
TEST(RowRoundTrip, MarkedSectorsThroughHfe) {
  Disk disk;
  disk.Cylinders = 3;
  disk.Heads = 2;
  std::vector<Bytes> data;
  data.reserve(64);
  const struct {
    uint8_t c, h, r, n, marks;
  } sectors[] = {{0, 0, 1, 1, 0},         {0, 0, 2, 1, kMarkCrcError},
                 {0, 0, 3, 1, kMarkDeleted}, {0, 0, 4, 2, kMarkDeleted | kMarkCrcError},
                 {0, 0, 5, 0, kMarkNoData},  {7, 1, 6, 3, 0},
                 {0, 0, 6, 1, 0},            {0, 0, 1, 4, 0}};
  for (uint16_t c = 0; c < 3; ++c) {
    for (uint16_t h = 0; h < 2; ++h) {
      AddTrack(disk, c, h);
      if (c == 1 && h == 0) continue;  // an unformatted track
      for (const auto& s : sectors) {
        Sector sector{s.c, s.h, s.r, s.n, s.marks, 0, 128u << s.n, nullptr};
        if ((s.marks & kMarkNoData) == 0) {
          data.push_back(Filled(sector.Size, c * 100u + h * 10u + s.r));
          sector.Data = data.back().data();
        }
        AddSector(disk, sector);
      }
    }
  }
  std::vector<std::string> losses;
  const Read from_hfe = ReadWhole("HFE", Written("HFE", disk, &losses));
  EXPECT_EQ(losses, std::vector<std::string>());
  ExpectSameRows(SectorRows(from_hfe.Image), SectorRows(disk));
  const Read from_fdi = ReadWhole("FDI", Written("FDI", from_hfe.Image));
  ExpectSameRows(SectorRows(ReadWhole("HFE", Written("HFE", from_fdi.Image)).Image),
                 SectorRows(disk));
  const Read from_udi = ReadWhole("UDI", Written("UDI", from_hfe.Image));
  ExpectSameRows(SectorRows(ReadWhole("HFE", Written("HFE", from_udi.Image)).Image),
                 SectorRows(disk));
}

// The 5 x 1,024-byte tracks no TRD holds: FDI -> HFE -> FDI keeps the same
// records on every track.
TEST(RowRoundTrip, Voron1FdiHfeFdiKeepsEveryTrack) {
  SAMPLE_OR_SKIP(fdi, "VORON1.FDI");
  const Read source = ReadWhole("FDI", fdi);
  std::vector<std::string> losses;
  const Bytes hfe = Written("HFE", source.Image, &losses);
  // Every track; only the FDI's description text has no place in an HFE.
  EXPECT_EQ(losses, std::vector<std::string>{"the description text (53 bytes) would be left out"});
  const Read from_hfe = ReadWhole("HFE", hfe);
  ExpectSameRows(SectorRows(from_hfe.Image), SectorRows(source.Image));
  const Read back = ReadWhole("FDI", Written("FDI", from_hfe.Image, &losses));
  EXPECT_EQ(losses, std::vector<std::string>());
  ExpectSameRows(SectorRows(back.Image), SectorRows(source.Image));
  // Per track, too: each place holds the records it held.
  for (const Track& t : source.Image.Tracks) {
    const Track* got = FindTrack(back.Image, t.Cylinder, t.Head);
    if (t.Count == 0) continue;
    ASSERT_NE(got, nullptr) << t.Cylinder << ":" << t.Head;
    EXPECT_EQ(got->Count, t.Count) << t.Cylinder << ":" << t.Head;
  }
}

// TD0 -> HFE -> TRD is the TRD that TD0 -> TRD gives.
TEST(RowRoundTrip, Ufo1Td0HfeTrdIsTheTd0Trd) {
  SAMPLE_OR_SKIP(td0, "UFO1.TD0");
  const Read source = ReadWhole("TD0", td0);
  const Bytes trd = Written("TRD", source.Image);
  std::vector<std::string> losses;
  const Read from_hfe = ReadWhole("HFE", Written("HFE", source.Image, &losses));
  EXPECT_EQ(losses, std::vector<std::string>());
  ExpectSameRows(SectorRows(from_hfe.Image), SectorRows(source.Image));
  EXPECT_EQ(Written("TRD", from_hfe.Image), trd);
}

// The sample a widely used tool wrote from 07.TD0 reads to its sectors.
TEST(RowRoundTrip, Disk07HfeHoldsTheSectorsOfItsTd0) {
  SAMPLE_OR_SKIP(hfe, "07.hfe");
  SAMPLE_OR_SKIP(td0, "07.TD0");
  const Read from_hfe = ReadWhole("HFE", hfe);
  const Read from_td0 = ReadWhole("TD0", td0);
  ExpectSameRows(SectorRows(from_hfe.Image), SectorRows(from_td0.Image));
  EXPECT_EQ(from_hfe.Details.Notes.size(), 0u);
}

}  // namespace
}  // namespace varnok::test

namespace varnok::test {
namespace {

// A sector whose ID's CRC is wrong: UDI and HFE write the wrong CRC and
// read it back with its data; FDI names the mark it loses.
TEST(ModelLosses, BadIdCrcsRoundTripThroughUdiAndHfe) {
  DiskWithFiles files({2}, {40, 1});
  Disk& disk = files.Image;
  const size_t bad = disk.Tracks[1].First;
  ASSERT_NE(disk.Sectors[bad].Data, nullptr);
  disk.Sectors[bad].Marks = kMarkIdCrcError;
  for (const char* format : {"UDI", "HFE"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> losses;
    const Read back = ReadWhole(format, Written(format, disk, &losses));
    EXPECT_EQ(losses, std::vector<std::string>());
    ASSERT_EQ(back.Image.Sectors.size(), disk.Sectors.size());
    const Sector& s = back.Image.Sectors[bad];
    EXPECT_EQ(s.Marks, kMarkIdCrcError);
    EXPECT_EQ(s.Number, disk.Sectors[bad].Number);
    ASSERT_NE(s.Data, nullptr);
    EXPECT_EQ(std::memcmp(s.Data, disk.Sectors[bad].Data, 256), 0);
    EXPECT_EQ(NoteKinds(back.Details), std::vector<std::string>{"bad-id"});
    const std::vector<std::string> into_fdi = {
        "1 sector whose ID field has a bad CRC would lose that mark"};
    EXPECT_EQ(LossesIntoFdi(back), into_fdi);
  }
}

// What no writer holds of the model is named, whichever writer it is: weak
// data and further reads of a sector; and each row says what it holds.
TEST(ModelLosses, WeakDataAndCopiesAreNamedByEveryWriter) {
  DiskWithFiles files({2});
  Disk& disk = files.Image;
  const size_t last = disk.Sectors.size() - 1;
  ASSERT_NE(disk.Sectors[last].Data, nullptr);
  disk.Sectors[last].Marks |= kMarkWeak;
  disk.Weak.push_back(WeakRange{last, 0, 16});
  disk.Copies.push_back(DataCopy{last, disk.Sectors[last].Data});
  ASSERT_EQ(CheckDisk(disk), DiskCheck::Ok);
  for (const ImageFormat& row : ImageFormats()) {
    if (row.Write == nullptr) continue;
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(row.Holds & (kHoldsWeak | kHoldsCopies), 0u);
    std::vector<std::string> losses;
    Written(row.Name, disk, &losses);
    EXPECT_NE(std::find(losses.begin(), losses.end(),
                        "1 sector with weak data would be written as it was read once"),
              losses.end());
    EXPECT_NE(std::find(losses.begin(), losses.end(),
                        "1 further read of a sector's data would be left out"),
              losses.end());
  }
  // An FM track, a mixed one and a sector found without an ID: each writer
  // that cannot hold them names each once.
  disk.Tracks[0].Encoding = TrackEncoding::Fm;
  disk.Tracks[1].Encoding = TrackEncoding::Mixed;
  disk.Sectors[0].Marks |= kMarkNoId;
  // Rates: double density's on either drive, and beside it, are no loss;
  // high density is.
  disk.Tracks[0].DataRate = 250;
  disk.Tracks[1].DataRate = 300;
  disk.Tracks[2].DataRate = 240;
  disk.Tracks[3].DataRate = 500;
  disk.Tracks[4].DataRate = 500;
  const struct {
    uint32_t feature;
    const char* loss;
  } features[] = {
      {kHoldsFm, "1 track in single density (FM) would be written in double density"},
      {kHoldsFm, "1 track in both single and double density would be written in double density"},
      {kHoldsNoId, "1 sector found without an ID field would be written with one"},
      {kHoldsDataRate, "2 tracks at 500 kbit/s would be written as double density (250 kbit/s)"},
  };
  for (const ImageFormat& row : ImageFormats()) {
    if (row.Write == nullptr) continue;
    SCOPED_TRACE(row.Name);
    std::vector<std::string> losses;
    Written(row.Name, disk, &losses);
    for (const auto& f : features) {
      EXPECT_EQ(std::count(losses.begin(), losses.end(), f.loss), (row.Holds & f.feature) ? 0 : 1)
          << f.loss;
    }
  }
  // The marks FDI's flags byte holds come back from it; TRD holds none.
  EXPECT_EQ(Row("FDI").Holds, uint32_t{kHoldsDataCrcErrors | kHoldsDeleted | kHoldsNoData});
  EXPECT_EQ(Row("TRD").Holds, 0u);
  EXPECT_NE(Row("TD0").Holds & kHoldsFm, 0u);
}

}  // namespace
}  // namespace varnok::test
