// Every file name and every terminal: names in any script, names with
// control characters or bytes that are no UTF-8, TR-DOS names in code page
// 866, and JSON that is always valid and says all that the text says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tools/fdi/demo_disk.h"
#include "tools/fdi/tests/json_check.h"
#include "tools/fdi/tests/tool_test_support.h"
#include "report/text.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

using test::Bytes;
using test::Contains;
using test::CliRun;
using test::Join;
using test::ReadBytes;
using test::RunFdi;
using test::TempFolder;
using test::WriteBytes;

// Turns the name into a path through U8, like the folder calls in these tests, so that names
// outside ASCII are looked up under the same bytes they were given to the tool.
bool Exists(const std::string& path) { return test::fs::exists(test::U8(path)); }

// Backslashes doubled, as JSON writes a Windows path.
std::string InJson(const std::string& text) {
  std::string out;
  // A backslash gives two characters and anything else gives itself, so C:\a.trd becomes
  // C:\\a.trd. Quotes, control characters and bytes that are no UTF-8 are not escaped here; names
  // holding them need their expected text spelled out.
  for (const char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

TEST(CliNames, CyrillicLatinAndCjkNamesWorkInEveryCommand) {
  const std::string dir = TempFolder();
  // The names are spelled as UTF-8 bytes, so the test does not depend on the encoding in which a
  // compiler reads the source.
  for (const std::string name : {"\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA",  // Диск
                                 "caf\xC3\xA9",                       // café
                                 "\xE6\x97\xA5\xE6\x9C\xAC"}) {       // 日本
    SCOPED_TRACE(name);
    const std::string trd = Join(dir, name + ".trd"), fdi = Join(dir, name + ".fdi"),
                      normal = Join(dir, name + "-n.fdi"), bmp = Join(dir, name + ".bmp"),
                      scl = Join(dir, name + ".scl");
    CliRun run = RunFdi({"new", trd});
    // The later commands all start from this image, so a failure here ends the whole test, not
    // just this name's turn of the loop.
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Exists(trd));
    EXPECT_TRUE(Contains(run.Out, trd + ": TRD image")) << run.Out;
    run = RunFdi({"info", trd});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // rfind with position 0 can match only at the start, so this asks whether the report begins
    // with the name on a line of its own, without searching the rest.
    EXPECT_EQ(run.Out.rfind(trd + "\n", 0), 0u) << run.Out.substr(0, 200);
    run = RunFdi({"info", "--json", trd});
    EXPECT_TRUE(Contains(run.Out, "{\"path\":\"" + InJson(trd) + "\",")) << run.Out.substr(0, 200);
    EXPECT_EQ(test::JsonProblem(run.Out), "");
    EXPECT_EQ(RunFdi({"convert", trd, fdi}).Status, 0);
    EXPECT_TRUE(Exists(fdi));
    // The archive is made from the FDI and not from the TRD, so a name is also tried as the input
    // of a second conversion.
    EXPECT_EQ(RunFdi({"convert", fdi, scl}).Status, 0);
    EXPECT_TRUE(Exists(scl));
    EXPECT_EQ(RunFdi({"normalize", fdi, normal}).Status, 0);
    EXPECT_TRUE(Exists(normal));
    EXPECT_EQ(RunFdi({"preview", "--plugin", bmp}).Status, 0);
    EXPECT_TRUE(Exists(bmp));
    // The output that is the input, under its one name.
    run = RunFdi({"convert", trd, trd, "--force"});
    // --force allows replacing another file but not the file being read, and the refusal is status
    // 2, a wrong command line, not the status 1 of an output that exists.
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, trd + ": is the input file")) << run.Err;
    run = RunFdi({"new", trd});
    EXPECT_TRUE(Contains(run.Err, trd + ": already exists")) << run.Err;
  }
  const CliRun run = RunFdi({"check", dir, "--json"});
  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_EQ(test::JsonLinesProblem(run.Out), "");
  // Three names with four images for each (.trd, .fdi, -n.fdi and .scl) make 12. The three .bmp
  // pictures in the same folder are not counted.
  EXPECT_TRUE(Contains(run.Out, "\"images\":12,\"good\":12,")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, InJson(Join(dir, "caf\xC3\xA9.scl")) + "\",\"format\":\"SCL\""))
      << run.Out;
}

// Readable UTF-8 passes unchanged, while each byte of a control character or of a broken sequence
// becomes \x and two lowercase hex digits: the single byte 0x1b is shown as four characters. A
// control character that is itself valid UTF-8, such as C2 9B, has both its bytes escaped.
TEST(CliNames, ShowPathEscapesWhatATerminalWouldObey) {
  // The literal with C2 9B is in two pieces because a \x escape takes as many hex digits as follow
  // it: joined, the 31 of "31m" would be read as part of the escape.
  const struct {
    std::string name, shown;
  } rows[] = {
      {"plain/disk.trd", "plain/disk.trd"},
      {"caf\xC3\xA9 \xD0\x94.trd", "caf\xC3\xA9 \xD0\x94.trd"},
      {"red\x1b[31m.trd", "red\\x1b[31m.trd"},
      {"title\x1b]0;owned\x07.trd", "title\\x1b]0;owned\\x07.trd"},
      {"line\nbreak\r.trd", "line\\x0abreak\\x0d.trd"},
      {"del\x7f.trd", "del\\x7f.trd"},
      {"c1\xC2\x9B"
       "31m.trd",
       "c1\\xc2\\x9b31m.trd"},                // the one-character CSI
      {"latin1\xE9.trd", "latin1\\xe9.trd"},  // no UTF-8
      {"cut\xE6\x97.trd", "cut\\xe6\\x97.trd"},
      {"overlong\xC0\xAF.trd", "overlong\\xc0\\xaf.trd"},
  };
  for (const auto& row : rows) EXPECT_EQ(ShowPath(row.name), row.shown) << row.name;
}

#ifndef _WIN32
// Left out on Windows, whose file systems do not take control characters in names.
TEST(CliNames, ControlCharactersInNamesAreNeverSentRaw) {
  const std::string dir = TempFolder();
  const std::string evil = Join(dir, "red\x1b[31m\x07.trd");
  const std::string shown = Join(dir, "red\\x1b[31m\\x07.trd");
  const std::string cut = Join(dir, "cut\x1b.trd");
  CliRun run = RunFdi({"new", evil});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // 100 bytes are less than one 256-byte sector, so this file is no valid TRD and takes the
  // commands down their error messages, which must escape the name too.
  WriteBytes(cut, Bytes(100, 1));
  // The list mixes results on purpose: an output that exists, reports of good and damaged images,
  // a folder, conversions that work and that fail, and an input that is not there. The loop checks
  // the text alone, not the statuses.
  const std::vector<std::vector<std::string>> commands = {
      {"new", evil},
      {"info", evil},
      {"info", cut},
      {"check", dir},
      {"check", evil, cut},
      {"convert", evil, Join(dir, "x\x1b.fdi")},
      {"convert", cut, Join(dir, "y.fdi")},
      {"info", Join(dir, "missing\x1b.fdi")},
      {"check", "--warnings", dir},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    run = RunFdi(args);
    for (const std::string* text : {&run.Out, &run.Err}) {
      // Both streams are searched, since a name may appear in a report on one or in a message on
      // the other. The two bytes counted are those the test put into its names.
      EXPECT_EQ(std::count_if(text->begin(), text->end(),
                              [](char c) { return c == '\x1b' || c == '\x07'; }),
                0)
          << *text;
    }
    // Without this a command that printed no name would pass the count above.
    EXPECT_TRUE(Contains(run.Out + run.Err, "\\x1b")) << run.Out << run.Err;
  }
  run = RunFdi({"info", evil});
  EXPECT_EQ(run.Out.rfind(shown + "\n", 0), 0u) << run.Out.substr(0, 200);
}

TEST(CliNames, NamesThatAreNoUtf8AreEscapedInTextAndJson) {
  const std::string dir = TempFolder();
  const std::string latin1 = Join(dir, "caf\xE9.trd");  // Latin-1 bytes, as an old system wrote
  ASSERT_EQ(RunFdi({"new", latin1}).Status, 0);
  CliRun run = RunFdi({"check", dir});
  // The folder walk must find a name it cannot decode and count it like another.
  EXPECT_TRUE(Contains(run.Out, "1 image, ")) << run.Out;
  run = RunFdi({"info", latin1});
  EXPECT_EQ(run.Out.rfind(Join(dir, "caf\\xe9.trd") + "\n", 0), 0u) << run.Out.substr(0, 200);

  std::string hex;
  for (const char c : latin1) {
    char two[3];
    // The cast matters where char is signed: 0xE9 would otherwise widen to a negative int and
    // print as ffffffe9, cut short by the buffer. With it the bytes of "caf\xE9" give 636166e9.
    // The buffer holds two digits and the closing zero.
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    hex += two;
  }
  // Every command's JSON names the image "path", with its bytes beside it.
  const std::string out = Join(dir, "out");
  // The first element names its type so that the braced list has a type to deduce. Statuses are
  // not checked here: the JSON must keep its form whatever the command made of a blank disk.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--json", dir},
        {"check", "--json", latin1},
        {"info", "--json", latin1},
        {"ls", "--json", latin1},
        {"basic", "--json", latin1, "boot"},
        {"convert", "--json", latin1, "-C", out, "--to", "fdi"}}) {
    SCOPED_TRACE(args[0]);
    run = RunFdi(args);
    // check and convert print one object to a line, so their output as a whole is not one JSON
    // value and needs the checker for lines.
    const bool lines = args[0] == "check" || args[0] == "convert";
    EXPECT_EQ(lines ? test::JsonLinesProblem(run.Out) : test::JsonProblem(run.Out), "")
        << run.Out.substr(0, 300);
    EXPECT_EQ(run.Out.rfind("{\"path\":\"", 0), 0u) << run.Out.substr(0, 300);
    // JSON text must be Unicode, so the byte 0xE9 becomes the replacement character in "path" and
    // can't be recovered from there. The hex digits cover the whole path, folder included, and let
    // a reader find the file again.
    EXPECT_TRUE(Contains(run.Out, "caf\\ufffd.trd\",\"path_bytes\":\"" + hex + "\""))
        << run.Out.substr(0, 300);
  }
}
#endif

TEST(CliJson, OneObjectPerNamedFileWhateverBecameOfIt) {
  const std::string dir = TempFolder();
  const std::string good = Join(dir, "good.trd"), bad = Join(dir, "bad.fdi"),
                    missing = Join(dir, "missing.scl"), folder = Join(dir, "empty");
  ASSERT_EQ(RunFdi({"new", good}).Status, 0);
  // 500 equal bytes under an .fdi name can be read but hold no FDI, which gives "bad" with a
  // reason and not "unreadable".
  WriteBytes(bad, Bytes(500, 0x33));
  test::fs::create_directories(test::U8(folder));
  const CliRun run = RunFdi({"check", "--json", good, bad, missing, folder});
  // The run has a bad image, which alone would give 1, and a missing file, which gives 2; the
  // higher status wins.
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(test::JsonLinesProblem(run.Out), "") << run.Out;
  EXPECT_TRUE(Contains(run.Out, "{\"path\":\"" + InJson(missing) +
                                    "\",\"status\":\"unreadable\",\"reason\":\"no such file or "
                                    "folder\"}\n"))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, InJson(good) + "\",\"format\":\"TRD\",\"status\":\"good\""))
      << run.Out;
  EXPECT_TRUE(
      Contains(run.Out, InJson(bad) + "\",\"format\":\"FDI\",\"status\":\"bad\",\"reason\":"))
      << run.Out;
  // The missing file is counted as unreadable and not among the images, so images is good plus
  // bad: 1 + 1 = 2. The empty folder adds nothing.
  EXPECT_TRUE(Contains(run.Out, "\"summary\":{\"images\":2,\"good\":1,\"bad\":1,\"unreadable\":1,"))
      << run.Out;
  EXPECT_TRUE(run.Err.empty()) << run.Err;  // all of it is in the JSON

  // dupes and a batch convert give what they cannot read a line too.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } others[] = {
      {{"dupes", "--json", good, missing},
       "{\"path\":\"" + InJson(missing) +
           "\",\"status\":\"unreadable\",\"reason\":\"no such file or folder\"}\n"},
      {{"convert", "--json", good, missing, "-C", Join(dir, "out"), "--to", "fdi"},
       "{\"path\":\"" + InJson(missing) + "\",\"status\":\"failed\",\"messages\":[\"" +
           InJson(missing) + ": no such file or folder\"]}\n"},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.args[0]);
    const CliRun line = RunFdi(other.args);
    EXPECT_EQ(line.Status, 2);
    EXPECT_EQ(test::JsonLinesProblem(line.Out), "") << line.Out;
    EXPECT_TRUE(Contains(line.Out, other.line)) << line.Out;
    // An empty stderr shows that the failure was told once, in the JSON, and not a second time as
    // text.
    EXPECT_TRUE(line.Err.empty()) << line.Err;
  }
}

TEST(CliJson, InfoPrintsAnObjectForEveryFile) {
  const std::string dir = TempFolder();
  const std::string garbage = Join(dir, "garbage.bin"), missing = Join(dir, "missing.fdi"),
                    folder = Join(dir, "a folder"), voronlike = Join(dir, "plain.fdi");
  WriteBytes(garbage, Bytes(1000, 0x5A));
  test::fs::create_directories(test::U8(folder));
  // An FDI that is no TR-DOS disk: the reason is in the JSON as in the text.
  ASSERT_EQ(RunFdi({"new", voronlike}).Status, 0);
  // The sector data are the last 160 * 4096 bytes of this file, so counting back from the end
  // skips the headers. In a 674,414-byte image they start at 19,054, and the system sector, the
  // ninth of the first track, lies 8 * 256 bytes further, at 21,102.
  Bytes plain = ReadBytes(voronlike);
  // The system sector's id and disk type: nothing shows it is a TR-DOS disk.
  plain[plain.size() - 160 * 4096 + 8 * 256 + 0xE7] = 0;
  plain[plain.size() - 160 * 4096 + 8 * 256 + 0xE3] = 0;
  WriteBytes(voronlike, plain);

  const struct {
    std::string path;
    int status;
    const char* part;
  } rows[] = {
      {garbage, 1, ",\"error\":\"not an FDI, TRD"},
      {missing, 2, "\"error\":\"the file or its folder does not exist\"}"},
      {folder, 2, "\"error\":\"the name is a folder\"}"},
      {voronlike, 0, "\"trdos\":null,\"not_trdos\":\"no TR-DOS system sector"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const CliRun run = RunFdi({"info", "--json", row.path});
    EXPECT_EQ(run.Status, row.status) << run.Err;
    EXPECT_EQ(test::JsonProblem(run.Out), "") << run.Out.substr(0, 300);
    // The path is the first key also when the object carries an error, so a reader can match
    // objects to files without looking at the outcome.
    EXPECT_EQ(run.Out.rfind("{\"path\":\"" + InJson(row.path) + "\",", 0), 0u)
        << run.Out.substr(0, 300);
    // A failure prints the last 600 characters, near where these parts stand. The size is compared
    // first because the subtraction is unsigned and would wrap on a shorter text.
    EXPECT_TRUE(Contains(run.Out, row.part))
        << run.Out.substr(run.Out.size() > 600 ? run.Out.size() - 600 : 0);
  }
  const CliRun text = RunFdi({"info", voronlike});
  EXPECT_TRUE(Contains(text.Out, "not a TR-DOS disk: no TR-DOS system sector")) << text.Out;
}

TEST(CliJson, InfoOfEveryKindOfImageIsValidJson) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "demo.trd"),
                    fdi = Join(dir, "demo.fdi");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, trd}).Status, 0);
  ASSERT_EQ(RunFdi({"convert", scl, fdi}).Status, 0);
  Bytes described = ReadBytes(fdi);
  // A description of control characters and high bytes, and a label of them.
  described[8] = 14;  // the text offset: the header's own bytes from 14 on
  // The offset is 16 bits wide with the low byte first, so both bytes are set: 14 + 0 * 256.
  described[9] = 0;
  Bytes labelled = ReadBytes(trd);
  // A control character, the two characters JSON must escape, three code page 866 letters, 0xFF
  // and DEL: together they try the escaping and the decoding in one label.
  const uint8_t label[8] = {0x01, '"', '\\', 0x8F, 0xE0, 0xA8, 0xFF, 0x7F};
  // A TRD is bare sectors with no header, so the label is at 8 * 256 + 0xF5 = 2293, inside the
  // system sector. It is 8 bytes with no closing zero.
  std::memcpy(&labelled[8 * 256 + 0xF5], label, 8);
  WriteBytes(Join(dir, "described.fdi"), described);
  WriteBytes(Join(dir, "labelled.trd"), labelled);
  for (const char* name : {"demo.scl", "demo.trd", "demo.fdi", "described.fdi", "labelled.trd"}) {
    SCOPED_TRACE(name);
    const CliRun run = RunFdi({"info", "--json", Join(dir, name)});
    EXPECT_EQ(test::JsonProblem(run.Out), "") << run.Out.substr(0, 400);
  }
}

TEST(CliText, TrdosNamesAndLabelsAreDecodedFromCodePage866) {
  const std::string dir = TempFolder();
  const std::string scl = Join(dir, "demo.scl"), trd = Join(dir, "demo.trd");
  WriteBytes(scl, DemoScl());
  ASSERT_EQ(RunFdi({"convert", scl, trd}).Status, 0);
  Bytes disk = ReadBytes(trd);
  // "Игра" as the label, "Диск" as the first file's name, in code page 866.
  const uint8_t label[8] = {0x88, 0xA3, 0xE0, 0xA0, ' ', ' ', ' ', ' '};
  const uint8_t name[8] = {0x84, 0xA8, 0xE1, 0xAA, ' ', ' ', ' ', ' '};
  std::memcpy(&disk[8 * 256 + 0xF5], label, 8);
  // The catalogue starts at byte 0 and an entry begins with its 8-byte name. The type byte after
  // it is left alone, which is why the file is still listed with .B.
  std::memcpy(&disk[0], name, 8);
  WriteBytes(trd, disk);
  CliRun run = RunFdi({"info", trd});
  EXPECT_TRUE(Contains(run.Out, "label           \"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0    \"\n"))
      << run.Out;
  // Padded by the columns the name takes, not its bytes.
  EXPECT_TRUE(Contains(run.Out, "    0  \xD0\x94\xD0\xB8\xD1\x81\xD0\xBA.B           168     168"))
      << run.Out;
  run = RunFdi({"info", "--json", trd});
  // The label is given twice: once with its high bytes as \xNN, which loses nothing, and once
  // decoded. The backslash of \x88 is itself escaped in JSON, and again in this literal, hence
  // four of them.
  EXPECT_TRUE(Contains(run.Out,
                       "\"label\":\"\\\\x88\\\\xA3\\\\xE0\\\\xA0    \","
                       "\"label_text\":\"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0    \""))
      << run.Out.substr(run.Out.find("\"trdos\""));
  EXPECT_TRUE(Contains(run.Out, "\"catalogue_text\":[\"\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA.B\","))
      << run.Out.substr(run.Out.find("\"trdos\""));
}

}  // namespace
}  // namespace varnok::fdi
