#include "preview/preview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/endian.h"
#include "tools/mkdiskbmp/disk_grid.h"

namespace varnok {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kWhite = 0x7FFF;

Bytes ReadSourceFile(const char* relative) {
  Bytes bytes;
  const std::string path = std::string(VARNOK_SOURCE_DIR) + "/" + relative;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

// The drawing's palette indices, top row first, as resources/disk.txt holds them.
std::vector<uint8_t> DrawingIndices() {
  const Bytes text = ReadSourceFile("resources/disk.txt");
  std::vector<uint8_t> indices;
  std::string error;
  EXPECT_TRUE(ParseDiskGrid(std::string(text.begin(), text.end()), &indices, &error)) << error;
  return indices;
}

Bytes Picture(ByteView dib) {
  MemoryStream out;
  WritePreviewPicture(out, dib);
  return Bytes(out.Data(), out.Data() + out.Size());
}

Bytes Picture(const Bytes& dib) { return Picture(ByteView(dib.data(), dib.size())); }

// Pixel (x, y), y from the top, of a BMP body of 256 x 192 stored bottom row first.
uint16_t PixelAt(const Bytes& bmp, int x, int y) {
  return LoadU16(bmp.data() + 54 + 512 * (191 - y) + 2 * x);
}

uint16_t GreyWord(int level) { return static_cast<uint16_t>((level >> 3) * 0x421); }

// A packed 8-bit DIB; palette entries are 0xRRGGBB; index(u, v) gives the
// pixel at column u, row v from the top. Negative heights store rows top-down.
template <typename IndexFn>
Bytes MakeDib(int32_t width, int32_t height, const std::vector<uint32_t>& palette, IndexFn index,
              uint32_t clr_used) {
  const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  Bytes dib(40 + 4 * palette.size() + stride * rows, 0);
  uint8_t* p = dib.data();
  StoreU32(p, 40);
  StoreU32(p + 4, static_cast<uint32_t>(width));
  StoreU32(p + 8, static_cast<uint32_t>(height));
  StoreU16(p + 12, 1);
  StoreU16(p + 14, 8);
  StoreU32(p + 32, clr_used);
  for (size_t i = 0; i < palette.size(); ++i) {
    p[40 + 4 * i + 0] = static_cast<uint8_t>(palette[i]);
    p[40 + 4 * i + 1] = static_cast<uint8_t>(palette[i] >> 8);
    p[40 + 4 * i + 2] = static_cast<uint8_t>(palette[i] >> 16);
  }
  uint8_t* pixels = p + 40 + 4 * palette.size();
  for (size_t v = 0; v < rows; ++v) {
    uint8_t* row = pixels + stride * (height > 0 ? rows - 1 - v : v);
    for (size_t u = 0; u < static_cast<size_t>(width); ++u) row[u] = index(u, v);
  }
  return dib;
}

std::vector<uint32_t> GreyPalette() {
  std::vector<uint32_t> palette;
  for (uint8_t g : kDiskGreyLevels) palette.push_back(g * 0x010101u);
  return palette;
}

TEST(DiskBitmap, CommittedFileIsWhatTheDrawingGives) {
  const Bytes file = ReadSourceFile("resources/disk.bmp");
  ASSERT_EQ(file.size(), kDiskFileSize);
  EXPECT_EQ(DiskBitmapFile(DrawingIndices()), file)
      << "resources/disk.bmp is out of date: regenerate it with mkdiskbmp from resources/disk.txt";
  const ByteView embedded = EmbeddedDiskBitmap();
  ASSERT_EQ(embedded.Size(), 1320u);
  EXPECT_EQ(std::memcmp(embedded.Data(), file.data() + 14, 1320), 0);
}

TEST(DiskBitmap, HeadersAndPalette) {
  const Bytes file = ReadSourceFile("resources/disk.bmp");
  ASSERT_EQ(file.size(), 1334u);
  const uint8_t* p = file.data();
  EXPECT_EQ(p[0], 'B');
  EXPECT_EQ(p[1], 'M');
  EXPECT_EQ(LoadU32(p + 2), 1334u);
  EXPECT_EQ(LoadU32(p + 6), 0u);
  EXPECT_EQ(LoadU32(p + 10), 14u + 40 + 128);

  const uint8_t* info = p + 14;
  const struct {
    const char* field;
    size_t offset;
    uint32_t value;
  } fields[] = {{"biSize", 0, 40},
                {"biWidth", 4, 35},
                {"biHeight", 8, 32},
                {"biCompression", 16, 0},
                {"biSizeImage", 20, 1152},
                {"biXPelsPerMeter", 24, 2834},
                {"biYPelsPerMeter", 28, 2834},
                {"biClrUsed", 32, 32},
                {"biClrImportant", 36, 32}};
  for (const auto& f : fields) EXPECT_EQ(LoadU32(info + f.offset), f.value) << f.field;
  EXPECT_EQ(LoadU16(info + 12), 1) << "biPlanes";
  EXPECT_EQ(LoadU16(info + 14), 8) << "biBitCount";

  const uint8_t levels[32] = {255, 246, 240, 233, 229, 224, 220, 211, 204, 200, 178,
                              170, 165, 160, 149, 144, 139, 129, 127, 113, 105, 101,
                              96,  86,  79,  71,  61,  36,  29,  26,  18,  0};
  for (int i = 0; i < 32; ++i) {
    const uint8_t* quad = info + 40 + 4 * i;
    EXPECT_EQ(quad[0], levels[i]) << "entry " << i;
    EXPECT_EQ(quad[1], levels[i]) << "entry " << i;
    EXPECT_EQ(quad[2], levels[i]) << "entry " << i;
    EXPECT_EQ(quad[3], 0) << "entry " << i;
  }
  for (int r = 0; r < 32; ++r) EXPECT_EQ(info[168 + 36 * r + 35], 0) << "padding of row " << r;
}

TEST(DiskBitmap, DrawingShowsTheDiskette) {
  const std::vector<uint8_t> indices = DrawingIndices();
  ASSERT_EQ(indices.size(), 35u * 32);
  auto level = [&](int x, int y) { return kDiskGreyLevels[indices[35 * y + x]]; };
  // Rectangles of one level, x0..x1 and y0..y1 inclusive.
  const struct {
    const char* what;
    int x0, y0, x1, y1, level;
  } areas[] = {
      {"top-left of the outline", 0, 0, 0, 0, 96},
      {"top-right of the outline", 34, 0, 34, 0, 200},
      {"left side", 0, 1, 0, 26, 86},
      {"right side", 34, 1, 34, 30, 86},
      {"write-protect window", 3, 3, 5, 5, 255},
      {"line above the window", 3, 2, 5, 2, 79},
      {"body beside the window", 6, 1, 33, 16, 0},
      {"shutter slot", 13, 21, 15, 26, 0},
      {"slot sides", 12, 21, 12, 26, 113},
      {"slot sides", 16, 21, 16, 26, 113},
      {"above the slot", 12, 20, 16, 20, 71},
      {"shutter field", 17, 20, 23, 29, 229},
      {"shutter left edge", 10, 20, 10, 29, 105},
      {"shutter right edge", 24, 20, 24, 29, 149},
      {"shutter bottom line", 11, 30, 23, 30, 200},
      {"cut corner", 0, 28, 0, 31, 255},
      {"cut corner", 0, 31, 6, 31, 255},
  };
  for (const auto& a : areas) {
    for (int y = a.y0; y <= a.y1; ++y) {
      for (int x = a.x0; x <= a.x1; ++x) {
        EXPECT_EQ(level(x, y), a.level) << a.what << " at (" << x << ", " << y << ")";
      }
    }
  }
  for (int x = 7; x < 35; ++x) {
    EXPECT_GE(level(x, 31), 229) << "bottom row at x " << x;
    EXPECT_LE(level(x, 31), 246) << "bottom row at x " << x;
  }
}

TEST(PreviewPicture, HeadersAppendedAtTheEnd) {
  // clang-format off
  const uint8_t expected[54] = {
      'B', 'M', 0x36, 0x80, 0x01, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,   // file header
      40, 0, 0, 0, 0x00, 0x01, 0, 0, 0xC0, 0, 0, 0, 1, 0, 16, 0,  // biSize, 256 x 192, planes, bits
      0, 0, 0, 0, 0x00, 0x80, 0x01, 0x00,                         // BI_RGB, 98,304
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};            // resolution, colours
  // clang-format on
  for (const ByteView dib : {EmbeddedDiskBitmap(), ByteView()}) {
    MemoryStream out;
    out.Write("PRVW\0\0\0\0", 8);
    WritePreviewPicture(out, dib);
    ASSERT_EQ(out.Size(), 8 + kPreviewFileSize);
    EXPECT_EQ(kPreviewFileSize, 98358u);
    EXPECT_EQ(std::memcmp(out.Data(), "PRVW", 4), 0);
    EXPECT_EQ(std::memcmp(out.Data() + 8, expected, 54), 0);
  }
}

TEST(PreviewPicture, WhiteWithoutBitmap) {
  const Bytes bmp = Picture(ByteView());
  ASSERT_EQ(bmp.size(), kPreviewFileSize);
  for (size_t at = 54; at < bmp.size(); at += 2) {
    ASSERT_EQ(LoadU16(bmp.data() + at), kWhite) << "byte offset " << at;
  }
}

TEST(PreviewPicture, DiskCentredAsDrawn) {
  const std::vector<uint8_t> indices = DrawingIndices();
  ASSERT_EQ(indices.size(), 35u * 32);
  const Bytes bmp = Picture(EmbeddedDiskBitmap());
  ASSERT_EQ(bmp.size(), kPreviewFileSize);

  EXPECT_EQ(PixelAt(bmp, 110, 80), GreyWord(kDiskGreyLevels[indices[0]]));
  EXPECT_NE(PixelAt(bmp, 110, 80), kWhite);
  for (const auto& xy : {std::make_pair(109, 80), std::make_pair(145, 80), std::make_pair(110, 79),
                         std::make_pair(110, 112)}) {
    EXPECT_EQ(PixelAt(bmp, xy.first, xy.second), kWhite) << xy.first << ", " << xy.second;
  }
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(LoadU16(bmp.data() + 54 + 2 * x), kWhite) << "first stored row, x " << x;
    EXPECT_EQ(LoadU16(bmp.data() + 54 + 512 * 191 + 2 * x), kWhite) << "last stored row, x " << x;
  }
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < 256; ++x) {
      const bool inside = x >= 110 && x < 145 && y >= 80 && y < 112;
      const uint16_t want =
          inside ? GreyWord(kDiskGreyLevels[indices[35 * (y - 80) + (x - 110)]]) : kWhite;
      ASSERT_EQ(PixelAt(bmp, x, y), want) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(PreviewPicture, TopDownRowsGiveTheSamePicture) {
  const std::vector<uint8_t> indices = DrawingIndices();
  ASSERT_EQ(indices.size(), 35u * 32);
  auto drawn = [&](size_t u, size_t v) { return indices[35 * v + u]; };
  const Bytes bottom_up = MakeDib(35, 32, GreyPalette(), drawn, 32);
  const Bytes top_down = MakeDib(35, -32, GreyPalette(), drawn, 32);
  EXPECT_EQ(Picture(top_down), Picture(EmbeddedDiskBitmap()));
  EXPECT_EQ(Picture(bottom_up), Picture(EmbeddedDiskBitmap()));
}

TEST(PreviewPicture, ChannelsReduceToFiveBits) {
  // Every grey of the drawing's palette, one per column.
  const Bytes greys = MakeDib(
      32, 1, GreyPalette(), [](size_t u, size_t) { return static_cast<uint8_t>(u); }, 32);
  const Bytes grey_bmp = Picture(greys);
  for (int i = 0; i < 32; ++i) {
    // 32 x 1 lands at x = 112, y = 95.
    EXPECT_EQ(PixelAt(grey_bmp, 112 + i, 95), GreyWord(kDiskGreyLevels[i])) << "level index " << i;
  }
  EXPECT_EQ(GreyWord(255), kWhite);
  EXPECT_EQ(PixelAt(grey_bmp, 143, 95), 0);

  // Red in bits 10-14, green 5-9, blue 0-4; the low three bits of each are dropped.
  const struct {
    uint32_t rgb;
    uint16_t word;
  } colours[] = {{0xF80000, 0x7C00},
                 {0x00F800, 0x03E0},
                 {0x0000F8, 0x001F},
                 {0x070707, 0x0000},
                 {0x27170F, (4 << 10) | (2 << 5) | 1},
                 {0xFFFFFF, 0x7FFF}};
  std::vector<uint32_t> palette;
  for (const auto& c : colours) palette.push_back(c.rgb);
  const Bytes colour_bmp = Picture(MakeDib(
      6, 1, palette, [](size_t u, size_t) { return static_cast<uint8_t>(u); }, 6));
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(PixelAt(colour_bmp, 125 + static_cast<int>(i), 95), colours[i].word)
        << std::hex << colours[i].rgb;
  }
}

TEST(PreviewPicture, IndexBeyondTheTableTakesItsLastColour) {
  const std::vector<uint32_t> palette = {0x000000, 0xF80000, 0x0000F8};
  const uint8_t indices[] = {0, 1, 2, 3, 200, 255};
  const uint16_t words[] = {0x0000, 0x7C00, 0x001F, 0x001F, 0x001F, 0x001F};
  const Bytes bmp = Picture(MakeDib(
      6, 1, palette, [&](size_t u, size_t) { return indices[u]; }, 3));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(PixelAt(bmp, 125 + i, 95), words[i]) << "index " << +indices[i];
  }
}

TEST(PreviewPicture, CentredWithOffsetsHalvedTowardZeroAndCut) {
  // 256 colours, every index a different word, so each pixel shows where it came from.
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; ++i) palette.push_back(((i & 31) << 3) | ((i >> 5) << 11));
  auto word = [](uint32_t i) { return static_cast<uint16_t>((i & 31) | ((i >> 5) << 5)); };
  auto index = [](size_t u, size_t v) { return static_cast<uint8_t>(u + 7 * v); };
  const struct {
    int32_t width, height;
    int left, top;
  } cases[] = {
      {259, 195, -1, -1},  // -1.5 truncates to -1, not -2
      {260, 192, -2, 0},  {257, 193, 0, 0},  {1000, 3, -372, 94}, {3, 400, 126, -104},
      {1, 1, 127, 95},    {35, 32, 110, 80}, {256, 192, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    for (uint32_t clr_used : {0u, 256u}) {
      const Bytes bmp = Picture(MakeDib(c.width, c.height, palette, index, clr_used));
      ASSERT_EQ(bmp.size(), kPreviewFileSize);
      for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
          const int u = x - c.left, v = y - c.top;
          const bool inside = u >= 0 && u < c.width && v >= 0 && v < c.height;
          const uint16_t want = inside ? word(index(u, v)) : kWhite;
          ASSERT_EQ(PixelAt(bmp, x, y), want) << "(" << x << ", " << y << ")";
        }
      }
    }
  }
}

TEST(PreviewPicture, MalformedBitmapGivesWhitePicture) {
  const ByteView embedded = EmbeddedDiskBitmap();
  const Bytes good(embedded.Data(), embedded.Data() + embedded.Size());
  const Bytes white = Picture(ByteView());
  ASSERT_NE(Picture(good), white);

  // Each case writes value (of width bytes) at offset into a copy of the
  // resource, then keeps its first size bytes (all of them when size is 0).
  const struct {
    const char* name;
    size_t offset, width;
    uint32_t value;
    size_t size;
    bool drawn;
  } cases[] = {
      {"core header size", 0, 4, 12, 0, false},
      {"header size 39", 0, 4, 39, 0, false},
      {"header size 41", 0, 4, 41, 0, false},
      {"larger header", 0, 4, 124, 0, false},
      {"width 0", 4, 4, 0, 0, false},
      {"negative width", 4, 4, static_cast<uint32_t>(-35), 0, false},
      {"width past the rows", 4, 4, 37, 0, false},
      {"width 2^31 - 1", 4, 4, 0x7FFFFFFF, 0, false},
      {"width 2^30, stride x rows wraps 32 bits", 4, 4, 0x40000000, 0, false},
      {"height 0", 8, 4, 0, 0, false},
      {"height past the rows", 8, 4, 33, 0, false},
      {"height 2^31 - 1", 8, 4, 0x7FFFFFFF, 0, false},
      {"height -2^31", 8, 4, 0x80000000, 0, false},
      {"height -(2^31 - 1)", 8, 4, 0x80000001, 0, false},
      {"planes 0", 12, 2, 0, 0, false},
      {"planes 2", 12, 2, 2, 0, false},
      {"4 bits per pixel", 14, 2, 4, 0, false},
      {"24 bits per pixel", 14, 2, 24, 0, false},
      {"RLE8", 16, 4, 1, 0, false},
      {"bit fields", 16, 4, 3, 0, false},
      {"image size short of the rows", 20, 4, 1151, 0, false},
      {"33 colours, table pushing the rows past the end", 32, 4, 33, 0, false},
      {"257 colours", 32, 4, 257, 0, false},
      {"2^30 colours, table size wraps 32 bits", 32, 4, 0x40000000, 0, false},
      {"2^32 - 1 colours", 32, 4, 0xFFFFFFFF, 0, false},
      {"0 colours means 256, pushing the rows past the end", 32, 4, 0, 0, false},
      {"more important colours than colours", 36, 4, 33, 0, false},
      {"cut inside the header", 0, 0, 0, 39, false},
      {"cut inside the colour table", 0, 0, 0, 167, false},
      {"no rows", 0, 0, 0, 168, false},
      {"last row one byte short", 0, 0, 0, 1319, false},
      // Variations that are still a drawable bitmap.
      {"image size 0", 20, 4, 0, 0, true},
      {"image size larger", 20, 4, 5000, 0, true},
      {"resolution 0", 24, 4, 0, 0, true},
      {"important colours 0", 36, 4, 0, 0, true},
      {"width 36 takes the padding byte", 4, 4, 36, 0, true},
      {"height 31 leaves a row over", 8, 4, 31, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes dib = good;
    if (c.width == 4) StoreU32(dib.data() + c.offset, c.value);
    if (c.width == 2) StoreU16(dib.data() + c.offset, static_cast<uint16_t>(c.value));
    if (c.width == 1) dib[c.offset] = static_cast<uint8_t>(c.value);
    if (c.size != 0) dib.resize(c.size);
    const Bytes exact(dib.begin(), dib.end());  // no slack, so that a read past the end shows
    const Bytes bmp = Picture(exact);
    ASSERT_EQ(bmp.size(), kPreviewFileSize);
    if (c.drawn) {
      EXPECT_NE(bmp, white);
    } else {
      EXPECT_EQ(bmp, white);
    }
  }
  EXPECT_EQ(Picture(ByteView(nullptr, 1320)), white);
}

}  // namespace
}  // namespace varnok
