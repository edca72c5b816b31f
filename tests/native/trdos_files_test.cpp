// TR-DOS files outside the disk and edits of the disk: Hobeta, TAP and raw
// containers, names, and delete, rename, label and compaction checked by a
// reader of the TRD bytes of its own.
#include "containers/files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bytes/endian.h"
#include "tests/native/trdos_disks.h"
#include "trdos/volume.h"

namespace varnok::test {
namespace {

// An independent reading of a TRD image: the entries up to the end mark and
// the system sector's fields, straight from the bytes.
struct PlainCatalogue {
  struct Row {
    std::string Name;  // 8 bytes and the type
    int Start, Length, Sectors, Sector, Track;
    bool operator==(const Row& o) const {
      return Name == o.Name && Start == o.Start && Length == o.Length && Sectors == o.Sectors &&
             Sector == o.Sector && Track == o.Track;
    }
  };
  std::vector<Row> Rows;
  int FirstFreeSector, FirstFreeTrack, Files, Free, Deleted;
  std::string Label;
};

PlainCatalogue ReadPlain(const Bytes& trd) {
  PlainCatalogue c;
  for (size_t i = 0; i < 128 && trd[i * 16] != 0; ++i) {
    const uint8_t* p = &trd[i * 16];
    c.Rows.push_back({std::string(reinterpret_cast<const char*>(p), 9), p[9] | p[10] << 8,
                      p[11] | p[12] << 8, p[13], p[14], p[15]});
  }
  const uint8_t* s = &trd[0x800];
  c.FirstFreeSector = s[0xE1];
  c.FirstFreeTrack = s[0xE2];
  c.Files = s[0xE4];
  c.Free = s[0xE5] | s[0xE6] << 8;
  c.Deleted = s[0xF4];
  c.Label = std::string(reinterpret_cast<const char*>(s + 0xF5), 8);
  return c;
}

Bytes FileBytes(const Disk& disk, const CatalogueEntry& e) {
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  Bytes out(size_t{e.Sectors} * 256);
  EXPECT_EQ(ReadTrdosFile(volume, e, out.data()), TrdosStatus::Ok);
  return out;
}

TrdosCatalogue Catalogue(const Disk& disk) {
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue c;
  EXPECT_EQ(ReadCatalogue(volume, &c), TrdosStatus::Ok);
  return c;
}

OwnedTrdosFile FileOf(const char* name, uint8_t type, uint16_t start, uint16_t length,
                      const Bytes& data) {
  OwnedTrdosFile f;
  EXPECT_EQ(ParseTrdosName(name, std::string(1, static_cast<char>(type)), &f.Entry),
            TrdosStatus::Ok);
  f.Entry.Start = start;
  f.Entry.Length = length;
  f.Entry.Sectors = static_cast<uint8_t>((data.size() + 255) / 256);
  f.Data = data;
  f.Data.resize(size_t{f.Entry.Sectors} * 256, 0);
  return f;
}

// A BASIC program of n bytes with variables after it and the autostart tail.
Bytes BasicBody(size_t program, size_t variables, int autostart) {
  Bytes b(program + variables);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
  if (autostart >= 0) {
    b.insert(b.end(), {0x80, 0xAA, static_cast<uint8_t>(autostart),
                       static_cast<uint8_t>(autostart >> 8)});
  }
  return b;
}

TEST(Hobeta, HeaderAndChecksumAsTheFormatDefines) {
  const OwnedTrdosFile f = FileOf("boot", 'B', 300, 280, BasicBody(280, 20, 10));
  const Bytes h = WriteHobeta(f.View());
  ASSERT_EQ(h.size(), 17 + 256u * 2);
  const Bytes header(h.begin(), h.begin() + 17);
  const Bytes expected_start = {'b', 'o', 'o', 't', ' ', ' ', ' ', ' ', 'B', 44, 1, 24, 1, 0, 2};
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 15), expected_start);
  unsigned sum = 0;
  for (unsigned i = 0; i < 15; ++i) sum += header[i];
  EXPECT_EQ(header[15] | header[16] << 8, (sum * 257 + 105) & 0xFFFF);
  EXPECT_TRUE(IsHobeta(h.data(), h.size()));
  OwnedTrdosFile back;
  ASSERT_EQ(ReadHobeta(h.data(), h.size(), &back), TrdosStatus::Ok);
  EXPECT_EQ(DisplayName(back.Entry), "boot.B");
  EXPECT_EQ(back.Entry.Start, 300);
  EXPECT_EQ(back.Entry.Length, 280);
  EXPECT_EQ(back.Data, f.Data);
}

TEST(Hobeta, DamagedFilesAreRefused) {
  const OwnedTrdosFile f = FileOf("code", 'C', 0x8000, 300, Bytes(300, 0x55));
  const Bytes good = WriteHobeta(f.View());
  struct Row {
    const char* name;
    Bytes bytes;
    const char* why;
  };
  Bytes bad_sum = good;
  bad_sum[16] ^= 1;
  Bytes cut = good;
  cut.resize(17 + 299);
  Bytes longer = good;
  longer.push_back(0);
  Bytes odd_size = good;
  odd_size[13] = 1;
  StoreU16(odd_size.data() + 15, HobetaChecksum(odd_size.data()));
  const Row rows[] = {{"short header", Bytes(good.begin(), good.begin() + 16), "17-byte header"},
                      {"checksum", bad_sum, "checksum"},
                      {"cut before its length", cut, "ends before its length"},
                      {"longer than its sectors", longer, "more bytes than its sectors"},
                      {"sector field not whole", odd_size, "not whole sectors"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OwnedTrdosFile out;
    std::string why;
    EXPECT_EQ(ReadHobeta(row.bytes.data(), row.bytes.size(), &out, &why),
              TrdosStatus::DamagedContainer);
    EXPECT_NE(why.find(row.why), std::string::npos) << why;
  }
  // Cut after its length but inside its last sector is whole enough.
  Bytes trimmed = good;
  trimmed.resize(17 + 300);
  OwnedTrdosFile out;
  ASSERT_EQ(ReadHobeta(trimmed.data(), trimmed.size(), &out), TrdosStatus::Ok);
  EXPECT_EQ(out.Data, f.Data);
}

TEST(Tap, BlocksFlagsChecksumsAndHeaderFields) {
  const OwnedTrdosFile basic = FileOf("prog", 'B', 300, 280, BasicBody(280, 20, 1234));
  const Bytes tap = WriteTap(basic.View());
  ASSERT_EQ(tap.size(), 2 + 19 + 2 + 302u);
  EXPECT_EQ(tap[0] | tap[1] << 8, 19);
  EXPECT_EQ(tap[2], 0x00);  // header flag
  EXPECT_EQ(tap[3], 0);     // program
  EXPECT_EQ(std::string(tap.begin() + 4, tap.begin() + 14), "prog      ");
  EXPECT_EQ(tap[14] | tap[15] << 8, 300);  // data: program and variables
  EXPECT_EQ(tap[16] | tap[17] << 8, 1234);  // autostart line
  EXPECT_EQ(tap[18] | tap[19] << 8, 280);   // program length
  uint8_t x = 0;
  for (size_t i = 2; i < 20; ++i) x ^= tap[i];
  EXPECT_EQ(x, tap[20]);  // XOR of flag and content
  EXPECT_EQ(tap[21] | tap[22] << 8, 302);
  EXPECT_EQ(tap[23], 0xFF);
  x = 0;
  for (size_t i = 23; i < tap.size(); ++i) x ^= tap[i];
  EXPECT_EQ(x, 0);

  const OwnedTrdosFile code = FileOf("code", 'C', 0x6000, 100, Bytes(100, 9));
  const Bytes ctap = WriteTap(code.View());
  EXPECT_EQ(ctap[3], 3);
  EXPECT_EQ(ctap[16] | ctap[17] << 8, 0x6000);
  EXPECT_EQ(ctap[18] | ctap[19] << 8, 32768);
}

TEST(Tap, EveryKindRoundTrips) {
  const struct {
    const char* name;
    uint8_t type;
    uint16_t start, length;
    Bytes data;
  } rows[] = {
      {"auto", 'B', 300, 280, BasicBody(280, 20, 10)},
      {"noauto", 'B', 280, 280, BasicBody(280, 0, -1)},
      {"code", 'C', 0x8000, 6912, Bytes(6912, 3)},
      {"array", 'D', 0x4100, 40, Bytes(40, 4)},
      {"other", '#', 0x1234, 513, Bytes(513, 5)},
      {"empty", 'C', 0, 0, Bytes()},
  };
  Bytes tape;
  std::vector<OwnedTrdosFile> files;
  for (const auto& row : rows) {
    files.push_back(FileOf(row.name, row.type, row.start, row.length, row.data));
    const Bytes one = WriteTap(files.back().View());
    tape.insert(tape.end(), one.begin(), one.end());
  }
  std::vector<OwnedTrdosFile> back;
  std::string why;
  ASSERT_EQ(ReadTap(tape.data(), tape.size(), &back, &why), TrdosStatus::Ok) << why;
  ASSERT_EQ(back.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(DisplayName(files[i].Entry));
    EXPECT_EQ(DisplayName(back[i].Entry), DisplayName(files[i].Entry));
    EXPECT_EQ(back[i].Entry.Start, files[i].Entry.Start);
    EXPECT_EQ(back[i].Entry.Length, files[i].Entry.Length);
    EXPECT_EQ(back[i].Entry.Sectors, files[i].Entry.Sectors);
    EXPECT_EQ(back[i].Data, files[i].Data);
  }
  EXPECT_EQ(AutostartLine(back[0].Entry, back[0].Data.data(), back[0].Data.size()), 10);
  EXPECT_EQ(AutostartLine(back[1].Entry, back[1].Data.data(), back[1].Data.size()), kNoAutostart);
}

// An array's name byte, kept by TR-DOS in the start's low byte, goes where
// the tape has it (the second byte of the first parameter), and the header
// says a number or a character array by the name's bit 6.
TEST(Tap, ArraysCarryTheirNameWhereTheTapeHasIt) {
  const struct {
    const char* name;
    uint16_t start;
    uint8_t tape_type;
  } rows[] = {
      {"numbers b()", 0x5F82, 1},
      {"characters a$()", 0x5FC1, 2},
      {"name only", 0x00C3, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const OwnedTrdosFile f = FileOf("arr", 'D', row.start, 35, Bytes(35, 7));
    const Bytes tap = WriteTap(f.View());
    EXPECT_EQ(tap[3], row.tape_type);
    EXPECT_EQ(tap[17], row.start & 0xFF);  // the array's name
    EXPECT_EQ(tap[16], row.start >> 8);
    EXPECT_EQ(tap[18] | tap[19] << 8, 32768);
    std::vector<OwnedTrdosFile> back;
    ASSERT_EQ(ReadTap(tap.data(), tap.size(), &back), TrdosStatus::Ok);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Entry.Type, 'D');
    EXPECT_EQ(back[0].Entry.Start, row.start);
  }
  // A character array a$() as the Spectrum saves it: type 2, its name 0xC1
  // in the second byte of the first parameter.
  const uint8_t header[17] = {2, 'a', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              3, 0, 0x20, 0xC1, 0x00, 0x80};
  Bytes tape = {19, 0, 0x00};
  tape.insert(tape.end(), header, header + 17);
  uint8_t x = 0;
  for (const uint8_t b : header) x ^= b;
  tape.push_back(x);
  tape.insert(tape.end(), {5, 0, 0xFF, 1, 0, 0, static_cast<uint8_t>(0xFF ^ 1)});
  std::vector<OwnedTrdosFile> files;
  ASSERT_EQ(ReadTap(tape.data(), tape.size(), &files), TrdosStatus::Ok);
  EXPECT_EQ(files[0].Entry.Type, 'D');
  EXPECT_EQ(files[0].Entry.Start & 0xFF, 0xC1);
}

TEST(Tap, DamagedTapesAreRefused) {
  const OwnedTrdosFile code = FileOf("code", 'C', 0x8000, 10, Bytes(10, 1));
  const Bytes good = WriteTap(code.View());
  const Bytes header(good.begin(), good.begin() + 21);
  const Bytes data(good.begin() + 21, good.end());
  Bytes bad_sum = good;
  bad_sum.back() ^= 1;
  Bytes wrong_length = header;
  wrong_length.insert(wrong_length.end(), {4, 0, 0xFF, 1, 1, 0xFF});
  Bytes too_long = good;  // a header naming 65,000 bytes of code and its data
  const struct {
    const char* name;
    Bytes bytes;
    TrdosStatus status;
    const char* why;
  } rows[] = {
      {"cut in a length", Bytes(good.begin(), good.begin() + 22), TrdosStatus::DamagedContainer,
       "cut off in its length"},
      {"cut in a block", Bytes(good.begin(), good.end() - 1), TrdosStatus::DamagedContainer,
       "cut off"},
      {"checksum", bad_sum, TrdosStatus::DamagedContainer, "wrong checksum"},
      {"header alone", header, TrdosStatus::DamagedContainer, "has no data block"},
      {"data alone", data, TrdosStatus::DamagedContainer, "data without a header"},
      {"length mismatch", wrong_length, TrdosStatus::DamagedContainer, "length its header gives"},
      {"empty", Bytes(), TrdosStatus::DamagedContainer, "holds no file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<OwnedTrdosFile> files;
    std::string why;
    EXPECT_EQ(ReadTap(row.bytes.data(), row.bytes.size(), &files, &why), row.status);
    EXPECT_NE(why.find(row.why), std::string::npos) << why;
  }
  // Code of 65,300 bytes: 256 sectors.
  const uint8_t big_header[17] = {3,   'b', 'i', 'g', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', 0x14, 0xFF, 0, 0, 0, 0x80};
  Bytes big_tap(3 + 17);
  big_tap[0] = 19;
  std::memcpy(big_tap.data() + 3, big_header, 17);
  uint8_t sum = 0;
  for (const uint8_t b : big_header) sum ^= b;
  big_tap.push_back(sum);
  big_tap.insert(big_tap.end(), {0x16, 0xFF, 0xFF});
  big_tap.resize(big_tap.size() + 65300, 0);
  big_tap.push_back(0xFF);
  std::vector<OwnedTrdosFile> files;
  EXPECT_EQ(ReadTap(big_tap.data(), big_tap.size(), &files), TrdosStatus::FileTooLong);
}

TEST(Raw, UsedBytesAndFilesFromRawBytes) {
  const OwnedTrdosFile basic = FileOf("prog", 'B', 300, 280, BasicBody(280, 20, 10));
  EXPECT_EQ(WriteRaw(basic.View()).size(), 300u);
  const OwnedTrdosFile code = FileOf("code", 'C', 0x8000, 1000, Bytes(1000, 2));
  EXPECT_EQ(WriteRaw(code.View()), Bytes(1000, 2));

  CatalogueEntry name;
  ASSERT_EQ(ParseTrdosName("prog.B", "", &name), TrdosStatus::Ok);
  OwnedTrdosFile made;
  const Bytes program = BasicBody(280, 0, -1);
  ASSERT_EQ(MakeRawFile(program.data(), program.size(), name, 10, &made), TrdosStatus::Ok);
  EXPECT_EQ(made.Entry.Start, 280);
  EXPECT_EQ(made.Entry.Length, 280);
  EXPECT_EQ(AutostartLine(made.Entry, made.Data.data(), made.Data.size()), 10);
  const Bytes huge(255 * 256 + 1, 0);
  EXPECT_EQ(MakeRawFile(huge.data(), huge.size(), name, kNoAutostart, &made),
            TrdosStatus::FileTooLong);
}

TEST(TrdosNames, ParsedMatchedAndMadeSafe) {
  const struct {
    const char* name;
    const char* type;
    TrdosStatus status;
    const char* shown;
  } parses[] = {{"boot.B", "", TrdosStatus::Ok, "boot.B"},
                {"a.b.C", "", TrdosStatus::Ok, "a.b.C"},
                {"boot", "C", TrdosStatus::Ok, "boot.C"},
                // Refused with the reason (shown: what is wrong).
                {"toolongname.C", "", TrdosStatus::BadName,
                 "a TR-DOS name has at most 8 characters"},
                {"boot", "", TrdosStatus::BadName, "no type letter after a dot (NAME.T)"},
                {"boot.BB", "", TrdosStatus::BadName, "a TR-DOS type is one character"},
                {".C", "", TrdosStatus::BadName, "no name before the type"},
                {"boot", "BB", TrdosStatus::BadName, "a TR-DOS type is one character"},
                {"b\x01.C", "", TrdosStatus::BadName, "a control character is no part of a name"},
                {"b\xC3\xA9.C", "", TrdosStatus::BadName,
                 "\"\xC3\xA9\" is not in code page 866, which TR-DOS names use"}};
  for (const auto& row : parses) {
    SCOPED_TRACE(row.name);
    CatalogueEntry e;
    std::string why;
    EXPECT_EQ(ParseTrdosName(row.name, row.type, &e, &why), row.status);
    EXPECT_EQ(row.status == TrdosStatus::Ok ? DisplayName(e) : why, row.shown);
  }

  CatalogueEntry boot;
  ASSERT_EQ(ParseTrdosName("boot.B", "", &boot), TrdosStatus::Ok);
  const struct {
    const char* pattern;
    bool match;
  } patterns[] = {{"boot", true},   {"boot.B", true}, {"boot.C", false}, {"*.B", true},
                  {"b??t", true},   {"b?t", false},   {"*", true},       {"*.?", true},
                  {"BOOT", false},  {"bo*t.*", true}, {"*oo", false},    {"boot.", false}};
  for (const auto& row : patterns) {
    EXPECT_EQ(MatchesTrdosName(row.pattern, boot), row.match) << row.pattern;
  }

  const struct {
    const char* name;
    uint8_t type;
    Container container;
    const char* host;
  } hosts[] = {
      {"boot", 'B', Container::Hobeta, "boot.$B"},
      {"BOOT", 'B', Container::Hobeta, "BOOT~2.$B"},  // the same name to Windows
      {"a/b\\c:d", 'C', Container::Raw, "a%2Fb%5Cc%3Ad.C"},
      {"con", 'C', Container::Raw, "_con.C"},
      {"LPT1", 'C', Container::Tap, "_LPT1.tap"},
      {"COM10", 'C', Container::Raw, "COM10.C"},
      {"100%", 'C', Container::Raw, "100%25.C"},
      {"x", ' ', Container::Raw, "x.%20"},
      {"x", '*', Container::Hobeta, "x.$%2A"},
      {"", 'C', Container::Raw, "_.C"},
      {"boot", 'B', Container::Hobeta, "boot~3.$B"},
      // Code page 866's letters as Unicode, compared as Windows does, case ignored;
      // box drawing and its no-break space as bytes.
      {"\x8F\xE0\xA8\xA2\xA5\xE2", 'C', Container::Raw, "Привет.C"},
      {"\x8F\x90\x88\x82\x85\x92", 'C', Container::Raw, "ПРИВЕТ~2.C"},
      {"\xF1\xF0\xF3\xF4\xF7", 0xA4, Container::Hobeta, "ёЁєЇў.$д"},
      {"\xB0\xDB\xFF", 'C', Container::Raw, "%B0%DB%FF.C"},
  };
  HostNames names;
  for (const auto& row : hosts) {
    CatalogueEntry e;
    std::memset(e.Name, ' ', 8);
    std::memcpy(e.Name, row.name, std::strlen(row.name));
    e.Type = row.type;
    EXPECT_EQ(HostFileName(names, e, row.container), row.host) << row.name;
  }
  CatalogueEntry high;
  std::memcpy(high.Name, "\x01\x80\xFF/  ..", 8);
  EXPECT_EQ(HostFileName(names, high, Container::Raw), "%01А%FF%2F  ...C");
}

// Editing ------------------------------------------------------------------

TEST(TrdosEdit, DeleteMarksOrFreesAsTrdosDoes) {
  DiskWithFiles disk({3, 5, 2});
  ASSERT_EQ(DeleteTrdosFile(disk.Image, 1), TrdosStatus::Ok);
  PlainCatalogue c = ReadPlain(TrdOf(disk.Image));
  ASSERT_EQ(c.Rows.size(), 3u);
  EXPECT_EQ(c.Rows[1].Name[0], 0x01);
  EXPECT_EQ(c.Files, 3);
  EXPECT_EQ(c.Deleted, 1);
  EXPECT_EQ(c.Free, 2544 - 10);
  EXPECT_TRUE(CheckCatalogue(Catalogue(disk.Image)).empty());

  ASSERT_EQ(DeleteTrdosFile(disk.Image, 2), TrdosStatus::Ok);  // the last: freed
  c = ReadPlain(TrdOf(disk.Image));
  ASSERT_EQ(c.Rows.size(), 2u);
  EXPECT_EQ(c.Files, 2);
  EXPECT_EQ(c.Deleted, 1);
  EXPECT_EQ(c.FirstFreeTrack * 16 + c.FirstFreeSector, 16 + 8);
  EXPECT_EQ(c.Free, 2544 - 8);
  EXPECT_TRUE(CheckCatalogue(Catalogue(disk.Image)).empty());

  EXPECT_EQ(DeleteTrdosFile(disk.Image, 1), TrdosStatus::NoSuchFile);  // already deleted
  EXPECT_EQ(DeleteTrdosFile(disk.Image, 7), TrdosStatus::NoSuchFile);
}

TEST(TrdosEdit, RenameAndLabel) {
  DiskWithFiles disk({1, 1});
  CatalogueEntry name;
  ASSERT_EQ(ParseTrdosName("game.B", "", &name), TrdosStatus::Ok);
  ASSERT_EQ(RenameTrdosFile(disk.Image, 0, name), TrdosStatus::Ok);
  ASSERT_EQ(ParseTrdosName("file2.C", "", &name), TrdosStatus::Ok);
  std::string why;
  EXPECT_EQ(RenameTrdosFile(disk.Image, 0, name, &why), TrdosStatus::NameInUse);
  EXPECT_NE(why.find("file2.C"), std::string::npos);
  const uint8_t label[8] = {'N', 'E', 'W', ' ', ' ', ' ', ' ', ' '};
  ASSERT_EQ(LabelTrdos(disk.Image, label), TrdosStatus::Ok);
  const PlainCatalogue c = ReadPlain(TrdOf(disk.Image));
  EXPECT_EQ(c.Rows[0].Name, "game    B");
  EXPECT_EQ(c.Rows[0].Track * 16 + c.Rows[0].Sector, 16);
  EXPECT_EQ(c.Label, "NEW     ");
  EXPECT_EQ(FileBytes(disk.Image, Catalogue(disk.Image).Entries[0]), disk.Contents[0]);
}

TEST(TrdosEdit, CompactKeepsFilesAndFreesExactlyTheDeleted) {
  DiskWithFiles disk({3, 5, 2, 4, 1});
  ASSERT_EQ(DeleteTrdosFile(disk.Image, 0), TrdosStatus::Ok);
  ASSERT_EQ(DeleteTrdosFile(disk.Image, 3), TrdosStatus::Ok);
  const int free_before = ReadPlain(TrdOf(disk.Image)).Free;
  ASSERT_EQ(CompactTrdos(disk.Image), TrdosStatus::Ok);
  const PlainCatalogue c = ReadPlain(TrdOf(disk.Image));
  ASSERT_EQ(c.Rows.size(), 3u);
  EXPECT_EQ(c.Files, 3);
  EXPECT_EQ(c.Deleted, 0);
  EXPECT_EQ(c.Free, free_before + 3 + 4);
  const int places[] = {16, 21, 23};
  const size_t kept[] = {1, 2, 4};
  const TrdosCatalogue after = Catalogue(disk.Image);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(c.Rows[i].Name, "file" + std::to_string(kept[i] + 1) + "   C");
    EXPECT_EQ(c.Rows[i].Track * 16 + c.Rows[i].Sector, places[i]);
    EXPECT_EQ(FileBytes(disk.Image, after.Entries[i]), disk.Contents[kept[i]]);
  }
  EXPECT_EQ(c.FirstFreeTrack * 16 + c.FirstFreeSector, 24);
  EXPECT_TRUE(CheckCatalogue(after).empty());
}

TEST(TrdosEdit, DamagedCataloguesAreNotEdited) {
  const struct {
    const char* name;
    void (*damage)(Bytes&);
    const char* why;
  } rows[] = {
      {"past the end", [](Bytes& t) { t[15] = 200; }, "beyond the end"},
      {"overlap",
       [](Bytes& t) {
         t[16 + 14] = 1;  // file2 from track 1 sector 1, into file1, to the same end
         t[16 + 13] = 7;
       },
       "file2.C (track 1 sector 1) overlaps file file1.C (track 1 sector 0, 3 sectors)"},
      {"on the catalogue", [](Bytes& t) { t[15] = 0; }, "lies on the catalogue or the system sector"},
      {"first sector past 15", [](Bytes& t) { t[14] = 16; }, "first sector 16 is not 0-15"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const DiskWithFiles files({3, 5});
    Bytes trd = TrdOf(files.Image);
    row.damage(trd);
    Disk disk;
    ReadDetails details;
    ASSERT_EQ(ReadTrd(trd.data(), trd.size(), ReadOptions(), &disk, &details), FormatStatus::Ok);
    CatalogueEntry name;
    ASSERT_EQ(ParseTrdosName("new.C", "", &name), TrdosStatus::Ok);
    const uint8_t label[8] = {'X', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::string why;
    EXPECT_EQ(DeleteTrdosFile(disk, 0, &why), TrdosStatus::DamagedCatalogue);
    EXPECT_NE(why.find(row.why), std::string::npos) << why;
    EXPECT_EQ(RenameTrdosFile(disk, 0, name), TrdosStatus::DamagedCatalogue);
    EXPECT_EQ(LabelTrdos(disk, label), TrdosStatus::DamagedCatalogue);
    EXPECT_EQ(CompactTrdos(disk), TrdosStatus::DamagedCatalogue);
    EXPECT_EQ(TrdOf(disk), trd);
  }
}

// Every file out in a container and onto a blank disk again: the same
// catalogue and the same bytes.
void ExpectRoundTrip(const Disk& source, Container container) {
  const TrdosCatalogue catalogue = Catalogue(source);
  Disk copy;
  FormatTrdos({80, 2}, kTestLabel, &copy);
  std::vector<OwnedTrdosFile> added;
  added.reserve(catalogue.Entries.size());
  for (const CatalogueEntry& e : catalogue.Entries) {
    const Bytes data = FileBytes(source, e);
    const TrdosFile file{e, data.data()};
    OwnedTrdosFile back;
    if (container == Container::Hobeta) {
      const Bytes h = WriteHobeta(file);
      ASSERT_EQ(ReadHobeta(h.data(), h.size(), &back), TrdosStatus::Ok);
    } else if (container == Container::Tap) {
      const Bytes t = WriteTap(file);
      std::vector<OwnedTrdosFile> files;
      ASSERT_EQ(ReadTap(t.data(), t.size(), &files), TrdosStatus::Ok);
      ASSERT_EQ(files.size(), 1u);
      back = std::move(files[0]);
    } else {
      const Bytes r = WriteRaw(file);
      const uint16_t start =
          e.Type == 'B' ? AutostartLine(e, data.data(), data.size()) : e.Start;
      ASSERT_EQ(MakeRawFile(r.data(), r.size(), e, start, &back), TrdosStatus::Ok);
    }
    added.push_back(std::move(back));
    ASSERT_EQ(AddTrdosFile(copy, added.back().View()), TrdosStatus::Ok);
  }
  const TrdosCatalogue result = Catalogue(copy);
  ASSERT_EQ(result.Entries.size(), catalogue.Entries.size());
  for (size_t i = 0; i < catalogue.Entries.size(); ++i) {
    const CatalogueEntry& a = catalogue.Entries[i];
    const CatalogueEntry& b = result.Entries[i];
    SCOPED_TRACE(DisplayName(a));
    EXPECT_EQ(DisplayName(b), DisplayName(a));
    EXPECT_EQ(b.Start, a.Start);
    // Raw bytes do not say where a BASIC program's variables begin.
    EXPECT_EQ(b.Length, container == Container::Raw && a.Type == 'B' ? a.Start : a.Length);
    const Bytes was = FileBytes(source, a);
    const Bytes now = FileBytes(copy, b);
    // Raw and TAP carry the bytes the program uses and rebuild the rest.
    const size_t used = container == Container::Hobeta
                            ? was.size()
                            : UsedLength(a, was.size()) + (a.Type == 'B' ? 4 : 0);
    EXPECT_EQ(Bytes(now.begin(), now.begin() + std::min(used, now.size())),
              Bytes(was.begin(), was.begin() + std::min(used, was.size())));
  }
}

TEST(TrdosRoundTrip, GeneratedAndSampleDisksThroughEveryContainer) {
  // A disk of a BASIC program with autostart and variables, code and data.
  Disk disk;
  FormatTrdos({80, 2}, kTestLabel, &disk);
  std::vector<OwnedTrdosFile> files;
  files.push_back(FileOf("prog", 'B', 300, 280, BasicBody(280, 20, 10)));
  files.push_back(FileOf("scr", 'C', 0x4000, 6912, Bytes(6912, 0x47)));
  files.push_back(FileOf("data", 'D', 0x4100, 99, Bytes(99, 1)));
  for (const OwnedTrdosFile& f : files) ASSERT_EQ(AddTrdosFile(disk, f.View()), TrdosStatus::Ok);
  for (const Container c : {Container::Hobeta, Container::Tap, Container::Raw}) {
    SCOPED_TRACE(static_cast<int>(c));
    ExpectRoundTrip(disk, c);
  }
  Bytes trd;
  if (!ReadSample("EyeAche.trd", &trd)) GTEST_SKIP() << "sample EyeAche.trd missing";
  Disk sample;
  ReadDetails details;
  ASSERT_EQ(ReadTrd(trd.data(), trd.size(), ReadOptions(), &sample, &details), FormatStatus::Ok);
  for (const Container c : {Container::Hobeta, Container::Tap}) {
    SCOPED_TRACE(static_cast<int>(c));
    ExpectRoundTrip(sample, c);
  }
}

}  // namespace
}  // namespace varnok::test
