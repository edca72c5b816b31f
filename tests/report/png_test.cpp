// Text drawn on pictures: ASCII in stb_easy_font, the Cyrillic letters of
// code page 866 in glyphs of the same style, anything else as '?'.
#include "report/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/text.h"

namespace varnok::test {
namespace {

using report::DrawText;
using report::TextWidth;

constexpr unsigned kWidth = 64, kHeight = 24;

// The text drawn at (2, 6), scale 1, black on white: its pixels.
std::vector<uint8_t> Drawn(const std::string& text) {
  std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3, 0xFF);
  const uint8_t black[3] = {0, 0, 0};
  const unsigned width = DrawText(&rgb, kWidth, kHeight, 2, 6, text, 1, black);
  EXPECT_EQ(width, TextWidth(text, 1)) << text;
  return rgb;
}

TEST(PictureText, EveryCyrillicLetterHasAGlyphOfItsOwn) {
  const std::vector<uint8_t> blank = Drawn(""), unknown = Drawn("?");
  std::map<std::vector<uint8_t>, std::string> seen;
  for (unsigned byte = 0x80; byte <= 0xF7; ++byte) {
    if (byte >= 0xB0 && byte <= 0xDF) continue;  // box drawing, no letters
    const uint8_t b = static_cast<uint8_t>(byte);
    const std::string letter = report::Cp866ToUtf8(&b, 1);
    SCOPED_TRACE(letter);
    const std::vector<uint8_t> rgb = Drawn(letter);
    EXPECT_NE(rgb, blank);
    EXPECT_NE(rgb, unknown);
    EXPECT_GE(TextWidth(letter, 1), 3u);
    const auto [at, fresh] = seen.emplace(rgb, letter);
    EXPECT_TRUE(fresh) << letter << " is drawn as " << at->second;
  }
  EXPECT_EQ(seen.size(), 48u + 24u);
}

TEST(PictureText, LatinLookAlikesAsciiAndTheRest) {
  // Cyrillic letters that look like Latin ones are drawn as those.
  for (const auto& [cyrillic, latin] : std::vector<std::pair<std::string, std::string>>{
           {"АВЕКМНОРСТХ", "ABEKMHOPCTX"}, {"аеорсух", "aeopcyx"}}) {
    EXPECT_EQ(Drawn(cyrillic), Drawn(latin)) << cyrillic;
  }
  // Outside both, and bytes that are no UTF-8, as '?'; a no-break space as a space.
  EXPECT_EQ(Drawn("日"), Drawn("?"));
  EXPECT_EQ(Drawn("\xFF"), Drawn("?"));
  EXPECT_EQ(Drawn("a\xC2\xA0" "b"), Drawn("a b"));
  // Widths add up, scaled: Ж is five cells and a gap of two.
  EXPECT_EQ(TextWidth("Ж", 1), 7u);
  EXPECT_EQ(TextWidth("ДИСК", 2), 2 * (TextWidth("Д", 1) + TextWidth("ИСК", 1)));
  // Cut off at the edges, not written past them.
  std::vector<uint8_t> rgb(size_t{4} * 4 * 3, 0xFF);
  const uint8_t black[3] = {0, 0, 0};
  DrawText(&rgb, 4, 4, -3, -5, "ЖЩЁ", 3, black);
  EXPECT_EQ(rgb.size(), size_t{4} * 4 * 3);
}

}  // namespace
}  // namespace varnok::test
