// The BASIC lister on programs built here: every keyword token, numbers with
// their hidden forms, colour and position codes, the Spectrum's own
// characters, and damaged programs listed as far as they go.
#include "listings/basic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A program line as the Spectrum stores it: number big-endian, length of the
// text and its 0x0D little-endian.
Bytes Line(uint16_t number, const Bytes& text) {
  Bytes out = {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number),
               static_cast<uint8_t>((text.size() + 1) & 0xFF),
               static_cast<uint8_t>((text.size() + 1) >> 8)};
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0x0D);
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

BasicListing List(const Bytes& program) {
  BasicListing listing;
  ListBasicLines(program.data(), program.size(), &listing);
  return listing;
}

// Each token before an x lists as its keyword with the space the Spectrum
// prints after it (none after RND, INKEY$, PI, nor after one that ends in a
// sign).
TEST(BasicLister, EveryTokenOfThe48KSet) {
  const char* const keywords[] = {
      "RND", "INKEY$", "PI", "FN ", "POINT ", "SCREEN$ ", "ATTR ", "AT ", "TAB ", "VAL$ ",
      "CODE ", "VAL ", "LEN ", "SIN ", "COS ", "TAN ", "ASN ", "ACS ", "ATN ", "LN ", "EXP ",
      "INT ", "SQR ", "SGN ", "ABS ", "PEEK ", "IN ", "USR ", "STR$ ", "CHR$ ", "NOT ", "BIN ",
      "OR ", "AND ", "<=", ">=", "<>", "LINE ", "THEN ", "TO ", "STEP ", "DEF FN ", "CAT ",
      "FORMAT ", "MOVE ", "ERASE ", "OPEN #", "CLOSE #", "MERGE ", "VERIFY ", "BEEP ",
      "CIRCLE ", "INK ", "PAPER ", "FLASH ", "BRIGHT ", "INVERSE ", "OVER ", "OUT ", "LPRINT ",
      "LLIST ", "STOP ", "READ ", "DATA ", "RESTORE ", "NEW ", "BORDER ", "CONTINUE ", "DIM ",
      "REM ", "FOR ", "GO TO ", "GO SUB ", "INPUT ", "LOAD ", "LIST ", "LET ", "PAUSE ",
      "NEXT ", "POKE ", "PRINT ", "PLOT ", "RUN ", "SAVE ", "RANDOMIZE ", "IF ", "CLS ",
      "DRAW ", "CLEAR ", "RETURN ", "COPY "};
  ASSERT_EQ(std::size(keywords), 0x100u - 0xA5);
  Bytes program;
  for (unsigned t = 0xA5; t <= 0xFF; ++t) {
    const Bytes line = Line(static_cast<uint16_t>(t), {static_cast<uint8_t>(t), 'x'});
    program.insert(program.end(), line.begin(), line.end());
  }
  const BasicListing listing = List(program);
  EXPECT_EQ(listing.Problem, "");
  ASSERT_EQ(listing.Lines.size(), std::size(keywords));
  for (size_t i = 0; i < listing.Lines.size(); ++i) {
    SCOPED_TRACE(i + 0xA5);
    EXPECT_EQ(listing.Lines[i].Number, i + 0xA5);
    EXPECT_EQ(listing.Lines[i].Text, std::string(keywords[i]) + "x");
  }
  // 0xA3 and 0xA4 are the 128K's SPECTRUM and PLAY: graphics on a 48K.
  EXPECT_EQ(BasicKeyword(0xA4), nullptr);
  EXPECT_STREQ(BasicKeyword(0xA5), "RND");
}

// Keywords amid the rest of a statement: a space before a statement or an
// operator spelled in letters unless one is there, none before a function.
TEST(BasicLister, KeywordsSpacedAsTheSpectrumListsThem) {
  const struct {
    Bytes text;
    const char* listed;
  } rows[] = {
      {Cat({{0xF1}, Text("a="), {0xBA}, Text("("), {0xA5}, Text("*6)")}), "LET a=INT (RND*6)"},
      {Cat({{0xFA}, Text("a"), {0xC7}, Text("b"), {0xCB, 0xEC}, Text("10")}),
       "IF a<=b THEN GO TO 10"},
      {Cat({Text("a"), {0xC6}, Text("b"), {0xC5}, {0xC3}, Text("c")}), "a AND b OR NOT c"},
      {Cat({{0xEB}, Text("i=1"), {0xCC}, Text("9"), {0xCD}, Text("2")}), "FOR i=1 TO 9 STEP 2"},
      {Cat({{0xF5}, {0xA6}, Text("+"), {0xC2}, Text("65;"), {0xA7}}), "PRINT INKEY$+CHR$ 65;PI"},
      {Cat({{0xD3}, Text("4;\"s\"")}), "OPEN #4;\"s\""},
      {Cat({{0xEA}, Text(" keep "), {0xF5}, Text(" it")}), "REM  keep PRINT  it"},
      {Cat({{0xEF}, Text("\"\""), {0xAF}}), "LOAD \"\"CODE"},  // no space ends a line
      {Cat({{0xFB}, {0xEA}}), "CLS REM"},
      {Cat({{0xF5}, Text("\""), {0xF5}, Text("\"")}), "PRINT \" PRINT \""},
      {Cat({{0xF9}, {0xC0}, Text("15619:"), {0xEA}, Text(":"), {0xF8}, Text("\"x\""), {0xCA},
            Text("1")}),
       "RANDOMIZE USR 15619: REM : SAVE \"x\" LINE 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.listed);
    const BasicListing listing = List(Line(10, row.text));
    EXPECT_EQ(listing.Problem, "");
    ASSERT_EQ(listing.Lines.size(), 1u);
    EXPECT_EQ(listing.Lines[0].Text, row.listed);
  }
}

// Numbers as typed: the five bytes after 0x0E are passed over whatever they
// hold (even 0x0D or a code that would take an operand), and are not what
// is shown when they disagree with the digits.
TEST(BasicLister, NumbersAsTypedWithoutTheirHiddenForms) {
  const struct {
    const char* name;
    Bytes text;
    const char* listed;
  } rows[] = {
      {"fraction", Cat({Text("1.5"), {0x0E, 0x81, 0x40, 0, 0, 0}}), "1.5"},
      {"small integer", Cat({Text("10"), {0x0E, 0, 0, 10, 0, 0}}), "10"},
      {"integer form with a sign byte", Cat({Text("65535"), {0x0E, 0, 0xFF, 1, 0, 0}}), "65535"},
      {"hidden form disagrees", Cat({Text("1"), {0x0E, 0, 0, 7, 0, 0}}), "1"},
      {"hidden bytes look like codes", Cat({Text("2"), {0x0E, 0x0D, 0x10, 0x16, 0x0E, 0xF5}}),
       "2"},
      {"exponent", Cat({Text("1E10"), {0x0E, 0xA2, 0x15, 0x02, 0xF9, 0x00}}), "1E10"},
      {"BIN", Cat({{0xC4}, Text("101"), {0x0E, 0, 0, 5, 0, 0}}), "BIN 101"},
      {"two in a row",
       Cat({{0xE4}, Text("1"), {0x0E, 0, 0, 1, 0, 0}, Text(","), Text("2"), {0x0E, 0, 0, 2, 0, 0}}),
       "DATA 1,2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const BasicListing listing = List(Cat({Line(1, row.text), Line(2, Text("x"))}));
    EXPECT_EQ(listing.Problem, "");
    ASSERT_EQ(listing.Lines.size(), 2u);
    EXPECT_EQ(listing.Lines[0].Text, row.listed);
    EXPECT_EQ(listing.Lines[1].Text, "x");  // the next line is where it should be
  }
}

// Colour and position codes with their operands, graphics and the
// Spectrum's own characters, shown readably.
TEST(BasicLister, ControlCodesAndCharactersShownReadably) {
  const struct {
    Bytes text;
    const char* listed;
  } rows[] = {
      {{0x10, 2}, "{INK 2}"},
      {{0x11, 7}, "{PAPER 7}"},
      {{0x12, 1}, "{FLASH 1}"},
      {{0x13, 1}, "{BRIGHT 1}"},
      {{0x14, 1}, "{INVERSE 1}"},
      {{0x15, 0}, "{OVER 0}"},
      {{0x16, 3, 21}, "{AT 3,21}"},
      {{0x17, 10, 0}, "{TAB 10}"},
      {{0x17, 0x2C, 0x01}, "{TAB 300}"},
      {{0x10, 0x0D}, "{INK 13}"},  // an operand that is the end mark's value
      {{0x11, 0xF5}, "{PAPER 245}"},  // and one that is a token's
      {Cat({{0xF5, '"', 0x13, 1}, Text("hi"), {0x13, 0, '"'}}), "PRINT \"{BRIGHT 1}hi{BRIGHT 0}\""},
      {{0x06, 0x08, 0x00, 0x1F}, "{0x06}{0x08}{0x00}{0x1F}"},
      {{0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}, " ▝▘▀▗▐▚▜"},
      {{0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F}, "▖▞▌▛▄▟▙█"},
      {{0x90, 0x91, 0xA4}, "{UDG A}{UDG B}{UDG U}"},
      {{0x60, 0x7F, 0x5E, '~', '|'}, "£©↑~|"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.listed);
    const BasicListing listing = List(Line(5, row.text));
    EXPECT_EQ(listing.Problem, "");
    ASSERT_EQ(listing.Lines.size(), 1u);
    EXPECT_EQ(listing.Lines[0].Text, row.listed);
  }
}

TEST(BasicLister, LineNumbersAreBigEndian) {
  const BasicListing listing =
      List(Cat({Line(0, Text("a")), Line(256, Text("b")), Line(9999, Text("c")),
                Line(16383, Text("d"))}));
  EXPECT_EQ(listing.Problem, "");
  ASSERT_EQ(listing.Lines.size(), 4u);
  EXPECT_EQ(listing.Lines[0].Number, 0);
  EXPECT_EQ(listing.Lines[1].Number, 256);
  EXPECT_EQ(listing.Lines[2].Number, 9999);
  EXPECT_EQ(listing.Lines[3].Number, 16383);
}

// A program whose bytes run out inside a line: the lines before it listed,
// the one it is in as far as its bytes go, and the reason.
TEST(BasicLister, BytesThatRunOutInsideALineAreTheOnlyDamage) {
  const Bytes good = Line(10, Text("ok"));
  Bytes open_line = Line(20, Text("open"));
  open_line.back() = ' ';
  const struct {
    const char* name;
    Bytes program;
    std::vector<std::string> texts;  // of the lines listed
    const char* why;
  } rows[] = {
      {"cut in a line's header", Cat({good, {0, 20, 5}}), {"ok"}, "ends inside a line's number"},
      {"no 0x0D before the end", Cat({good, open_line}), {"ok", "open "},
       "line 20 at byte 7: the program's bytes end before its 0x0D"},
      {"empty line", Cat({good, {0, 20, 0, 0}}), {"ok", ""}, "end before its 0x0D"},
      {"hidden number cut short", Cat({good, Line(20, Cat({Text("12"), {0x0E, 0, 0, 12}}))}),
       {"ok", "12"}, "line 20: a number's hidden five-byte form is cut short"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const BasicListing listing = List(row.program);
    EXPECT_NE(listing.Problem.find(row.why), std::string::npos) << listing.Problem;
    std::vector<std::string> texts;
    for (const BasicLine& line : listing.Lines) texts.push_back(line.Text);
    EXPECT_EQ(texts, row.texts);
  }
}

// Programs the Spectrum lists though they are not as BASIC stores them:
// the listing ends where the Spectrum's ends, each line is listed to its
// 0x0D, and the next line is where the length says, or after the 0x0D when
// the length leads past the program.
TEST(BasicLister, OddProgramsListedAsTheSpectrumListsThem) {
  const Bytes good = Line(10, Text("ok"));
  Bytes long_line = Line(20, Text("cut"));
  long_line[2] = 40;  // its length says 40 bytes; 4 are there
  Bytes protected_line = Line(20, Text("x"));
  protected_line[2] = 0xFF;  // a length of 65535
  protected_line[3] = 0xFF;
  // A length that ends before the 0x0D: the next line is in this one's text.
  const Bytes short_length = Cat({{0, 30, 2, 0, 'a', 'b'}, Line(40, Text("in"))});
  // A length past the 0x0D: the bytes after it are passed over.
  Bytes past_end_mark = Cat({Line(50, Text("cd")), Text("junk")});
  past_end_mark[2] = 3 + 4;
  const struct {
    const char* name;
    Bytes program;
    std::vector<uint16_t> numbers;
    std::vector<std::string> texts;
  } rows[] = {
      {"line number 16384 ends it", Cat({good, Line(16384, Text("x")), Line(20, Text("y"))}),
       {10}, {"ok"}},
      {"the variables end it", Cat({good, {0x61, 0, 0, 0x0E}}), {10}, {"ok"}},
      {"a length past the program's end", Cat({good, long_line}), {10, 20}, {"ok", "cut"}},
      // Such a length leads nowhere: the listing goes on after the 0x0D.
      {"a length of 65535", Cat({good, protected_line, Line(30, Text("shown"))}), {10, 20, 30},
       {"ok", "x", "shown"}},
      {"a length before the 0x0D", Cat({short_length, good}), {30, 40, 10},
       {"ab{0x00}({0x03}{0x00}in", "in", "ok"}},
      {"a length past the 0x0D", Cat({past_end_mark, good}), {50, 10}, {"cd", "ok"}},
      {"INK without its operand", Line(30, {'a', 0x10}), {30}, {"a{INK}"}},
      {"AT with one operand", Line(30, {0x16, 1}), {30}, {"{AT}"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const BasicListing listing = List(row.program);
    EXPECT_EQ(listing.Problem, "");
    std::vector<uint16_t> numbers;
    std::vector<std::string> texts;
    for (const BasicLine& line : listing.Lines) {
      numbers.push_back(line.Number);
      texts.push_back(line.Text);
    }
    EXPECT_EQ(numbers, row.numbers);
    EXPECT_EQ(texts, row.texts);
  }
}

CatalogueEntry BasicEntry(uint16_t program_and_variables, uint16_t program, uint8_t sectors) {
  CatalogueEntry e;
  e.Type = 'B';
  e.Start = program_and_variables;
  e.Length = program;
  e.Sectors = sectors;
  return e;
}

// A file: its program, the variables after it and the autostart line after
// those, and catalogue lengths the data cannot hold.
TEST(BasicLister, FilesWithVariablesAutostartAndBadLengths) {
  const Bytes program = Cat({Line(10, Text("a")), Line(20, Text("b"))});  // 12 bytes
  Bytes data = Cat({program, Bytes(9, 0x41), {0x80, 0xAA, 20, 0}});
  data.resize(256, 0);
  const struct {
    const char* name;
    CatalogueEntry entry;
    size_t lines;
    uint16_t autostart;
    size_t variables;
    const char* why;  // "" for none
  } rows[] = {
      {"whole", BasicEntry(21, 12, 1), 2, 20, 9, ""},
      {"no variables, no autostart", BasicEntry(12, 12, 1), 2, kNoAutostart, 0, ""},
      // Lengths the data cannot hold, or that disagree: the Spectrum lists
      // the lines all the same, up to the variables.
      {"past its data", BasicEntry(300, 12, 1), 2, kNoAutostart, 288, ""},
      {"program longer than with variables", BasicEntry(10, 12, 1), 2, kNoAutostart, 0, ""},
      {"program cut by its length", BasicEntry(21, 9, 1), 2, 20, 12, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const BasicListing listing = ListBasicFile(row.entry, data.data(), data.size());
    EXPECT_EQ(listing.Lines.size(), row.lines);
    EXPECT_EQ(listing.Autostart, row.autostart);
    EXPECT_EQ(listing.ProgramBytes, row.entry.Length);
    EXPECT_EQ(listing.VariablesBytes, row.variables);
    if (*row.why == '\0') {
      EXPECT_EQ(listing.Problem, "");
    } else {
      EXPECT_NE(listing.Problem.find(row.why), std::string::npos) << listing.Problem;
    }
  }
  // A program longer than its sectors is listed from the bytes there are,
  // up to where they run out inside a line.
  const BasicListing cut = ListBasicFile(BasicEntry(300, 300, 1), data.data(), 8);
  EXPECT_EQ(cut.Lines.size(), 1u);
  EXPECT_NE(cut.Problem.find("ends inside a line's number and length, at byte 6"),
            std::string::npos)
      << cut.Problem;
}

// Fewer bytes than the file's sectors: what of the file an image holds. A
// listing that they end short of the program is cut, even between lines.
TEST(BasicLister, FilesTheImageHoldsInPartAreCutWhereItEnds) {
  const Bytes program = Cat({Line(10, Text("a")), Line(20, Text("b"))});  // 12 bytes
  Bytes data = Cat({program, {0x80, 0xAA, 10, 0}});
  data.resize(512, 0);
  const CatalogueEntry entry = BasicEntry(12, 12, 2);
  BasicListing listing = ListBasicFile(entry, data.data(), 6);  // line 20 not there
  ASSERT_EQ(listing.Lines.size(), 1u);
  EXPECT_EQ(listing.Problem,
            "the image holds the program's first 6 bytes only; the listing ends there");
  listing = ListBasicFile(entry, data.data(), 256);  // the program whole, its second sector not
  EXPECT_EQ(listing.Lines.size(), 2u);
  EXPECT_EQ(listing.Problem, "");
  EXPECT_EQ(listing.Autostart, 10);
}

}  // namespace
}  // namespace varnok::test
