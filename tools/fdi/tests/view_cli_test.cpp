// basic and screen end to end on disks made here, the screen's PNG decoded
// back with stb_image; and the kind of each file in ls.
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include "tools/fdi/tests/tool_test_support.h"
#include "listings/screen.h"

namespace varnok::fdi {
namespace {

using test::Bytes;
using test::Contains;
using test::Join;
using test::ReadBytes;
using test::RunFdi;
using test::TempFolder;
using test::WriteBytes;

// Builds one stored BASIC line: the number high byte first, then the length low byte first, the
// text, and the closing 0x0D. The length counts the text and the 0x0D but not the four header
// bytes. Its high byte is fixed at 0, so text may hold at most 254 bytes.
Bytes Line(uint16_t number, const Bytes& text) {
  Bytes out = {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number),
               static_cast<uint8_t>(text.size() + 1), 0};
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0x0D);
  return out;
}

// A program of two lines: 10 BORDER 1: PRINT AT 2,3;INK 4;"hi" and
// 20 GO TO 10 (with its hidden number).
Bytes Program() {
  // After the digits of a number come 0x0E and five bytes with its binary value; here 0, 0, 1, 0,
  // 0 is the whole number 1, low byte third. The text has 21 bytes, so this line takes 4 + 21 + 1
  // = 26; the second takes 4 + 9 + 1 = 14. Together they give the 40 bytes that the listings and
  // ls expect.
  Bytes program = Line(10, {0xE7, '1', 0x0E, 0, 0, 1, 0, 0, ':', 0xF5, 0x16, 2, 3, ';', 0x10, 4,
                            ';', '"', 'h', 'i', '"'});
  const Bytes second = Line(20, {0xEC, '1', '0', 0x0E, 0, 0, 10, 0, 0});
  program.insert(program.end(), second.begin(), second.end());
  return program;
}

// A screen: vertical stripes of ink, every cell's attribute its own.
Bytes Screen() {
  Bytes screen(kScreenBytes, 0);
  for (size_t i = 0; i < kScreenBitmapBytes; ++i) screen[i] = i % 3 == 0 ? 0xF0 : 0x3C;
  // The product is cut to a byte, and 11 is odd, so each run of 256 cells takes every attribute
  // value once. Every ink, paper, bright and flash combination is therefore in the picture. Cell 1
  // gets 11, which the pixel checks rely on.
  for (size_t i = 0; i < 768; ++i) screen[kScreenBitmapBytes + i] = static_cast<uint8_t>(i * 11);
  return screen;
}

// Dir is the working folder of one test and Path the image inside it. Tests put their output files
// in Dir too.
struct Disk {
  std::string Dir, Path;
};

// A TRD with the program (autostart 20), the screen, a damaged program, a
// code file and a second file named "scr" of another type.
Disk MakeDisk() {
  // The order of the add calls fixes the catalogue order and the sectors, which later tests spell
  // out: prog.B is entry 0, scr.C 1, bad.B 2, code.C 3 and scr.B 4. The checks here are EXPECT
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  Disk d;
  d.Dir = TempFolder();
  d.Path = Join(d.Dir, "view.trd");
  EXPECT_EQ(RunFdi({"new", d.Path}).Status, 0);
  const std::string prog = Join(d.Dir, "prog.bin"), scr = Join(d.Dir, "scr.bin"),
                    bad = Join(d.Dir, "bad.bin"), code = Join(d.Dir, "code.bin");
  WriteBytes(prog, Program());
  WriteBytes(scr, Screen());
  Bytes broken = Program();
  broken.resize(broken.size() - 3);  // the last line cut short
  WriteBytes(bad, broken);
  WriteBytes(code, Bytes(100, 0xC9));
  EXPECT_EQ(RunFdi({"add", d.Path, prog, "--name", "prog.B", "--start", "20"}).Status, 0);
  EXPECT_EQ(RunFdi({"add", d.Path, scr, "--name", "scr.C", "--start", "16384"}).Status, 0);
  EXPECT_EQ(RunFdi({"add", d.Path, bad, "--name", "bad.B"}).Status, 0);
  EXPECT_EQ(RunFdi({"add", d.Path, code, "--name", "code.C", "--start", "32768"}).Status, 0);
  // No --start is given, so this copy has no autostart line, unlike prog.B. It shares its name
  // with scr.C, so basic and screen must each pick the type they can use.
  EXPECT_EQ(RunFdi({"add", d.Path, prog, "--name", "scr.B"}).Status, 0);
  return d;
}

TEST(CliBasic, ListsAProgramInTextAndJson) {
  const Disk d = MakeDisk();
  const test::CliRun text = RunFdi({"basic", d.Path, "prog"});
  EXPECT_EQ(text.Status, 0) << text.Err;
  // The whole output is compared, so spacing counts. The hidden number bytes must not show, and
  // the control codes 0x16 and 0x10 appear with their operands as {AT 2,3} and {INK 4}.
  EXPECT_EQ(text.Out,
            "prog.B: BASIC program, 40 bytes, variables 0 bytes, autostart line 20\n"
            "  10 BORDER 1: PRINT {AT 2,3};{INK 4};\"hi\"\n"
            "  20 GO TO 10\n");
  EXPECT_EQ(text.Err, "");
  const test::CliRun json = RunFdi({"basic", d.Path, "prog.B", "--json"});
  EXPECT_EQ(json.Status, 0) << json.Err;
  EXPECT_TRUE(Contains(json.Out, "\"autostart\":20,\"lines\":[{\"line\":10,\"text\":\"BORDER 1: "
                                 "PRINT {AT 2,3};{INK 4};\\\"hi\\\"\"},{\"line\":20,\"text\":"
                                 "\"GO TO 10\"}],\"problem\":null}"))
      << json.Out;
}

// Refusals: each with its reason and exit status; a damaged program is
// listed as far as it goes.
TEST(CliBasic, DamagedProgramsAndRefusals) {
  const Disk d = MakeDisk();
  const test::CliRun bad = RunFdi({"basic", d.Path, "bad"});
  // The status is 1 even though a listing is printed: the lines go to standard output and the
  // complaint to standard error.
  EXPECT_EQ(bad.Status, 1);
  EXPECT_TRUE(Contains(bad.Out, "  10 BORDER 1: PRINT")) << bad.Out;
  EXPECT_TRUE(Contains(bad.Out, "  20 GO TO 10\n")) << bad.Out;  // its number's form is cut
  EXPECT_TRUE(Contains(bad.Err, "bad.B is damaged: line 20")) << bad.Err;
  EXPECT_TRUE(Contains(bad.Err, "listed as far as it goes")) << bad.Err;
  const test::CliRun bad_json = RunFdi({"basic", d.Path, "bad", "--json"});
  EXPECT_EQ(bad_json.Status, 1);
  // In JSON the damage is a string under "problem", where a sound program has null.
  EXPECT_TRUE(Contains(bad_json.Out, "\"problem\":\"line 20")) << bad_json.Out;

  // Status 1 goes with an answer about the disk's contents, status 2 with a missing image or
  // argument. The pattern * matches 3 files though the disk holds five, because just the BASIC
  // ones, prog.B, bad.B and scr.B, are counted.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* why;
  } rows[] = {
      {{"basic", d.Path, "code"}, 1, "code.C is not a BASIC program"},
      {{"basic", d.Path, "nothing"}, 1, "no file matches nothing"},
      {{"basic", d.Path, "*"}, 1, "matches 3 files"},
      {{"basic", Join(d.Dir, "missing.trd"), "prog"}, 2, "missing.trd"},
      {{"basic", d.Path}, 2, "NAME"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    const test::CliRun run = RunFdi(row.args);
    EXPECT_EQ(run.Status, row.status);
    EXPECT_TRUE(Contains(run.Err, row.why)) << run.Err;
  }
  // A name of several types takes the BASIC one.
  EXPECT_EQ(RunFdi({"basic", d.Path, "scr"}).Status, 0);
}

// Rgb holds three bytes a pixel, red first, with the top row first. Both decoders below fill it
// this way, so a PNG and a BMP of the same picture compare equal.
struct Picture {
  int Width = 0, Height = 0;
  Bytes Rgb;
};

// Asks stb_image for 3 channels whatever the file holds, so Rgb has Width * Height * 3 bytes. On a
// failed decode Rgb stays empty, which makes the callers' comparisons fail instead of reading a
// null pointer.
Picture DecodePng(const Bytes& png) {
  Picture p;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &p.Width,
                                          &p.Height, &channels, 3);
  if (pixels == nullptr) return p;
  p.Rgb.assign(pixels, pixels + size_t(p.Width) * size_t(p.Height) * 3);
  // The pixels are stb_image's own allocation, so they are copied into Rgb first and then handed
  // back to it.
  stbi_image_free(pixels);
  return p;
}

// The PNG, decoded back, is the library's picture pixel for pixel, at each
// scale.
TEST(CliScreen, WritesThePictureAsPng) {
  const Disk d = MakeDisk();
  const Bytes screen = Screen();
  for (const unsigned scale : {1u, 2u, 8u}) {
    SCOPED_TRACE(scale);
    // Each scale has its own file, as an existing one would be refused without --force. The checks
    // after the loop read s1.png again.
    const std::string out = Join(d.Dir, "s" + std::to_string(scale) + ".png");
    const test::CliRun run =
        RunFdi({"screen", d.Path, "scr", out, "--scale", std::to_string(scale)});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string size =
        std::to_string(256 * scale) + " x " + std::to_string(192 * scale);
    EXPECT_TRUE(Contains(run.Out, "PNG picture of scr.C, " + size)) << run.Out;
    const Picture picture = DecodePng(ReadBytes(out));
    EXPECT_EQ(picture.Width, static_cast<int>(256 * scale));
    EXPECT_EQ(picture.Height, static_cast<int>(192 * scale));
    std::vector<uint8_t> expected;
    // The expected pixels come straight from the library, with no disk or PNG between. At scale 8
    // that is 2048 * 1536 * 3 = 9437184 bytes.
    ASSERT_TRUE(DecodeScreen(screen.data(), screen.size(), scale, &expected));
    EXPECT_TRUE(picture.Rgb == expected);
  }
  // The cell at column 1 of row 0 has attribute 11: ink 3 (magenta), paper 1
  // (blue); its bitmap byte 0x3C has pixel 8 paper, pixel 10 ink.
  const Picture one = DecodePng(ReadBytes(Join(d.Dir, "s1.png")));
  // The size must be right before the slices below are taken. Pixel x of the top row starts at
  // byte x * 3, so pixel 10 is bytes 30 to 32. These fixed colours do not depend on DecodeScreen,
  // unlike the comparison in the loop.
  ASSERT_EQ(one.Rgb.size(), 256u * 192 * 3);
  EXPECT_EQ(Bytes(one.Rgb.begin() + 8 * 3, one.Rgb.begin() + 9 * 3), (Bytes{0, 0, 0xD7}));
  EXPECT_EQ(Bytes(one.Rgb.begin() + 10 * 3, one.Rgb.begin() + 11 * 3), (Bytes{0xD7, 0, 0xD7}));
}

// Each refusal leaves what is there as it was.
TEST(CliScreen, RefusalsWithTheirReasons) {
  const Disk d = MakeDisk();
  const std::string existing = Join(d.Dir, "there.png");
  // Three bytes that are no PNG: they must survive the refusal, and a later successful decode
  // shows that --force replaced them.
  WriteBytes(existing, Bytes(3, 1));
  const struct {
    std::vector<std::string> args;
    int status;
    const char* why;
  } rows[] = {
      {{"screen", d.Path, "scr", existing}, 1, "already exists"},
      {{"screen", d.Path, "scr", Join(d.Dir, "s.gif")}, 2, "neither .png nor .bmp"},
      {{"screen", d.Path, "code", Join(d.Dir, "c.png")}, 1, "code.C is not a screen: 100 bytes"},
      {{"screen", d.Path, "prog", Join(d.Dir, "p.png")}, 1, "not a screen: a BASIC program"},
      {{"screen", d.Path, "nothing", Join(d.Dir, "n.png")}, 1, "no file matches"},
      {{"screen", d.Path, "scr", Join(d.Dir, "z.png"), "--scale", "9"}, 2, "--scale"},
      {{"screen", d.Path, "scr", Join(d.Dir, "z.png"), "--scale", "0"}, 2, "--scale"},
      {{"screen", d.Path, "scr", d.Path, "--force"}, 2, "is the input file"},
  };
  // Taken before the refusals and compared after them, mainly for the last row, which names the
  // image itself as output and adds --force.
  const Bytes image = ReadBytes(d.Path);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    const test::CliRun run = RunFdi(row.args);
    EXPECT_EQ(run.Status, row.status);
    EXPECT_TRUE(Contains(run.Err, row.why)) << run.Err;
  }
  EXPECT_EQ(ReadBytes(existing), Bytes(3, 1));
  EXPECT_EQ(ReadBytes(d.Path), image);
  // These are the outputs of the refused rows that did not exist beforehand; z.png stands for both
  // bad scales.
  for (const char* name : {"s.gif", "c.png", "p.png", "n.png", "z.png"}) {
    EXPECT_FALSE(test::fs::exists(test::U8(Join(d.Dir, name)))) << name;
  }
  // --force writes over a file; .bmp gives a BMP.
  EXPECT_EQ(RunFdi({"screen", d.Path, "scr", existing, "--force"}).Status, 0);
  // With no --scale the picture has its plain size, 256 by 192.
  EXPECT_EQ(DecodePng(ReadBytes(existing)).Width, 256);
  EXPECT_EQ(RunFdi({"screen", d.Path, "scr", Join(d.Dir, "s.bmp")}).Status, 0);
  const Bytes bmp = ReadBytes(Join(d.Dir, "s.bmp"));
  // 54 bytes are the 14 of the file header and the 40 of the info header, so every offset read
  // below is inside the data.
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  // The field has four bytes, low byte first; the lower two are enough here, 0 | 1 << 8 being 256.
  EXPECT_EQ(bmp[18] | bmp[19] << 8, 256);  // width
  EXPECT_EQ(bmp[22] | bmp[23] << 8, 192);  // height
  EXPECT_EQ(bmp[28], 24);                  // bits per pixel
}

TEST(CliLs, SaysWhatEachFileProbablyIs) {
  const Disk d = MakeDisk();
  // The entry stays in the catalogue, marked deleted, and the files after it keep their sectors,
  // which the position of scr.B below depends on.
  ASSERT_EQ(RunFdi({"rm", d.Path, "bad"}).Status, 0);  // deleted, not last
  const test::CliRun text = RunFdi({"ls", d.Path});
  EXPECT_EQ(text.Status, 0) << text.Err;
  EXPECT_TRUE(Contains(text.Out, "  kind\n")) << text.Out;
  // The line ends matter: "  basic\n" can match just scr.B, since prog.B goes on with its line
  // number and bad.B with "deleted".
  const char* const rows[] = {"prog.B          40     40       1     1      0  basic line 20\n",
                              "scr.C        16384   6912      27     1      1  screen\n",
                              "  basic         deleted\n", "  code\n", "  basic\n"};
  for (const char* row : rows) EXPECT_TRUE(Contains(text.Out, row)) << row << "\n" << text.Out;
  const test::CliRun json = RunFdi({"ls", d.Path, "--json"});
  EXPECT_EQ(json.Status, 0);
  // For a BASIC file "start" is 40, the program's length, and not the 20 passed to --start; that
  // one comes back as "autostart".
  EXPECT_TRUE(Contains(json.Out, "\"name\":\"prog\",\"type\":\"B\",\"start\":40,\"length\":40,"
                                 "\"sectors\":1,\"track\":1,\"sector\":0,\"deleted\":false,"
                                 "\"kind\":\"basic\",\"autostart\":20}"))
      << json.Out;
  EXPECT_TRUE(Contains(json.Out, "\"kind\":\"screen\"}")) << json.Out;
  // The position follows from the sizes at 16 sectors a track, starting at track 1, sector 0: 1 +
  // 27 + 1 + 1 = 30 sectors lie before scr.B, and 30 is one track and 14 sectors, so track 2,
  // sector 14.
  EXPECT_TRUE(Contains(json.Out, "\"name\":\"scr\",\"type\":\"B\",\"start\":40,\"length\":40,"
                                 "\"sectors\":1,\"track\":2,\"sector\":14,\"deleted\":false,"
                                 "\"kind\":\"basic\",\"autostart\":null}"))
      << json.Out;
}

// An uncompressed BMP of 24 bits (BGR) or 16 (5-5-5) per pixel, rows from
// the bottom, each padded to 4 bytes.
Picture DecodeBmp(const Bytes& bmp) {
  Picture p;
  // Anything refused here or by the size check below gives an empty picture, which cannot equal a
  // real one.
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return p;
  const auto u32 = [&](size_t at) {
    return uint32_t{bmp[at]} | uint32_t{bmp[at + 1]} << 8 | uint32_t{bmp[at + 2]} << 16 |
           uint32_t{bmp[at + 3]} << 24;
  };
  const size_t offset = u32(10), width = u32(18), height = u32(22), bits = bmp[28];
  // The bytes of a row rounded up to a multiple of 4: 256 pixels of 24 bits take 768 as they are,
  // while 3 pixels would take 9 and be stored as 12.
  const size_t row = (width * bits / 8 + 3) / 4 * 4;
  if ((bits != 24 && bits != 16) || offset + row * height > bmp.size()) return p;
  for (size_t y = 0; y < height; ++y) {
    // Row 0 of the picture is the last one stored, so reading backwards puts the top row first, as
    // DecodePng does.
    const uint8_t* r = bmp.data() + offset + (height - 1 - y) * row;
    for (size_t x = 0; x < width; ++x) {
      if (bits == 24) {
        p.Rgb.insert(p.Rgb.end(), {r[x * 3 + 2], r[x * 3 + 1], r[x * 3]});
      } else {
        // Low byte first, with red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4. Each 0 to
        // 31 is stretched to 0 to 255, rounding down: 31 gives 255 and 16 gives 131.
        const unsigned v = r[x * 2] | r[x * 2 + 1] << 8;
        p.Rgb.insert(p.Rgb.end(), {static_cast<uint8_t>((v >> 10 & 31) * 255 / 31),
                                   static_cast<uint8_t>((v >> 5 & 31) * 255 / 31),
                                   static_cast<uint8_t>((v & 31) * 255 / 31)});
      }
    }
  }
  p.Width = static_cast<int>(width);
  p.Height = static_cast<int>(height);
  return p;
}

// preview: the loading screen the boot program names, else the first
// screen-sized code file, else the diskette with the label; PNG or BMP by
// the name, beside the image by default, never over it.
TEST(CliPreview, PicturesTheLoadingScreenOrTheDiskette) {
  const Disk d = MakeDisk();
  const std::string loader = Join(d.Dir, "loader.trd"), blank = Join(d.Dir, "blank.trd"),
                    unnamed = Join(d.Dir, "unnamed.trd");
  ASSERT_EQ(RunFdi({"new", loader}).Status, 0);
  Bytes other = Screen();
  // Inverting just the bitmap swaps ink and paper in every cell and leaves the attributes, so the
  // file is still a full screen but a different picture.
  for (size_t i = 0; i < 6144; ++i) other[i] = static_cast<uint8_t>(~other[i]);
  const std::string first = Join(d.Dir, "first.bin"), title = Join(d.Dir, "title.bin"),
                    boot = Join(d.Dir, "boot.bin");
  WriteBytes(first, other);
  WriteBytes(title, Screen());
  // 10 LOAD "ttl"CODE
  WriteBytes(boot, {0, 10, 8, 0, 0xEF, '"', 't', 't', 'l', '"', 0xAF, 0x0D});
  // aaa.C goes in ahead of ttl.C on purpose of the check: a preview that just took the first
  // screen-sized file would show aaa.C and fail.
  ASSERT_EQ(RunFdi({"add", loader, first, "--name", "aaa.C", "--start", "16384"}).Status, 0);
  ASSERT_EQ(RunFdi({"add", loader, title, "--name", "ttl.C", "--start", "16384"}).Status, 0);
  ASSERT_EQ(RunFdi({"add", loader, boot, "--name", "boot.B", "--start", "10"}).Status, 0);
  ASSERT_EQ(RunFdi({"new", blank, "--label", "GAMES 1"}).Status, 0);
  ASSERT_EQ(RunFdi({"new", unnamed}).Status, 0);
  // What each picture must be: the screens as screen writes them.
  ASSERT_EQ(RunFdi({"screen", loader, "ttl", Join(d.Dir, "ttl.png")}).Status, 0);
  ASSERT_EQ(RunFdi({"screen", loader, "aaa", Join(d.Dir, "aaa.png")}).Status, 0);
  const Picture ttl = DecodePng(ReadBytes(Join(d.Dir, "ttl.png")));
  const Picture aaa = DecodePng(ReadBytes(Join(d.Dir, "aaa.png")));
  // If the two pictures were equal, the comparisons below could not tell which file preview had
  // chosen.
  ASSERT_NE(ttl.Rgb, aaa.Rgb);

  // Rows whose args name no output expect the image's own name with .png, beside it. Labels are
  // shown at their full eight characters, so "GAMES 1" gains one space and no label is eight
  // spaces.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    const char* said;
  } rows[] = {
      {"the screen the boot program loads", {"preview", loader}, Join(d.Dir, "loader.png"),
       "PNG picture of the loading screen ttl.C"},
      {"as BMP", {"preview", loader, Join(d.Dir, "l.bmp")}, Join(d.Dir, "l.bmp"),
       "BMP picture of the loading screen ttl.C"},
      {"the first screen-sized code file", {"preview", d.Path, Join(d.Dir, "v.png")},
       Join(d.Dir, "v.png"), "PNG picture of the loading screen scr.C"},
      {"the diskette with its label", {"preview", blank}, Join(d.Dir, "blank.png"),
       "PNG picture of the diskette with the label \"GAMES 1 \" (no loading screen)"},
      {"the diskette without a label", {"preview", unnamed}, Join(d.Dir, "unnamed.png"),
       "PNG picture of the diskette with the label \"        \" (no loading screen)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const test::CliRun run = RunFdi(row.args);
    // Stops the test on failure, since the pictures written by these rows are read after the loop.
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, row.out + ": " + row.said)) << run.Out;
  }
  EXPECT_EQ(DecodePng(ReadBytes(Join(d.Dir, "loader.png"))).Rgb, ttl.Rgb);
  EXPECT_EQ(DecodeBmp(ReadBytes(Join(d.Dir, "l.bmp"))).Rgb, ttl.Rgb);
  const Picture labelled = DecodePng(ReadBytes(Join(d.Dir, "blank.png")));
  const Picture plain = DecodePng(ReadBytes(Join(d.Dir, "unnamed.png")));
  EXPECT_EQ(labelled.Width, 256);
  EXPECT_EQ(labelled.Height, 192);
  EXPECT_NE(labelled.Rgb, plain.Rgb);  // the label is drawn
  // A Cyrillic label in its letters, not as question marks.
  const std::string cyrillic = Join(d.Dir, "cyr.trd"), marks = Join(d.Dir, "marks.trd");
  ASSERT_EQ(RunFdi({"new", cyrillic, "--label", "ДИСК"}).Status, 0);
  // Four question marks for four letters: if the Cyrillic label were drawn as question marks, both
  // pictures would be the same. The comparison with the unlabelled picture also rules out a label
  // that is not drawn at all.
  ASSERT_EQ(RunFdi({"new", marks, "--label", "????"}).Status, 0);
  ASSERT_EQ(RunFdi({"preview", cyrillic}).Status, 0);
  ASSERT_EQ(RunFdi({"preview", marks}).Status, 0);
  const Picture cyr = DecodePng(ReadBytes(Join(d.Dir, "cyr.png")));
  EXPECT_NE(cyr.Rgb, DecodePng(ReadBytes(Join(d.Dir, "marks.png"))).Rgb);
  EXPECT_NE(cyr.Rgb, plain.Rgb);
  // The unlabelled one is the plug-in's own bitmap, pixel for pixel.
  ASSERT_EQ(RunFdi({"preview", "--plugin", Join(d.Dir, "plugin.bmp")}).Status, 0);
  EXPECT_EQ(DecodeBmp(ReadBytes(Join(d.Dir, "plugin.bmp"))).Rgb, plain.Rgb);

  // Never over the image, whatever it is named.
  const std::string png_image = Join(d.Dir, "disk.png");
  test::fs::copy_file(test::U8(blank), test::U8(png_image));
  // The first run names no output, and the default for disk.png is disk.png itself; the second
  // names it outright and adds -f, which must not help. The first element spells out its type
  // because a bare braced list gives the loop nothing to deduce it from.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"preview", png_image}, {"preview", png_image, png_image, "-f"}}) {
    const test::CliRun run = RunFdi(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, "is the input file")) << run.Err;
  }
  EXPECT_EQ(ReadBytes(png_image), ReadBytes(blank));
  EXPECT_EQ(RunFdi({"preview"}).Status, 2);
  // --plugin draws without a disk image, so giving both is refused.
  EXPECT_EQ(RunFdi({"preview", blank, "--plugin", Join(d.Dir, "p.bmp")}).Status, 2);
}

// A command on some files of a disk says the catalogue's problems in one
// line that counts them, before its answer; --warnings says each.
TEST(CliSomeFiles, CatalogueProblemsInOneLineUnlessWarnings) {
  const Disk d = MakeDisk();
  // The two edits below touch the totals in the system sector and no file entry, so the commands
  // still find their files while the catalogue has exactly two problems.
  Bytes disk = ReadBytes(d.Path);
  disk[0x8E4] = 0;                    // the file count
  disk[0x8E5] = disk[0x8E6] = 0;      // the free sectors
  WriteBytes(d.Path, disk);
  const std::string out = Join(d.Dir, "out");
  // Every command runs twice, so -f lets the second run write over the first one's output. #1
  // counts entries from 0 and means scr.C; prog.B would be refused as not a screen.
  const std::vector<std::vector<std::string>> commands = {
      {"basic", d.Path, "prog"},
      {"screen", d.Path, "#1", Join(d.Dir, "s.png"), "-f"},
      {"extract", d.Path, "code", "-C", out, "-f"},
      {"preview", d.Path, Join(d.Dir, "p.png"), "-f"},
  };
  const auto warnings = [](const std::string& err) {
    size_t count = 0;
    for (size_t at = err.find("warning: "); at != std::string::npos;
         at = err.find("warning: ", at + 1))
      ++count;
    return count;
  };
  // A copy of each command, because --warnings is added to it for the second run.
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[0]);
    test::CliRun run = RunFdi(args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(warnings(run.Err), 1u) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "warning: " + d.Path + ": the catalogue has 2 problems (first: "))
        << run.Err;
    EXPECT_TRUE(Contains(run.Err, "--warnings or fdi ls shows them all")) << run.Err;
    args.push_back("--warnings");
    run = RunFdi(args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Two and not three: the problems are told one by one and the summary line is gone.
    EXPECT_EQ(warnings(run.Err), 2u) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "the system sector counts 0 files")) << run.Err;
  }
}

}  // namespace
}  // namespace varnok::fdi
