#include "preview/preview.h"

#include <cstring>

#include "bytes/endian.h"

namespace varnok {

extern const uint8_t kDiskBitmap[];
extern const size_t kDiskBitmapSize;

namespace {

constexpr size_t kHeadersSize = 54;
constexpr size_t kRowBytes = kPreviewWidth * 2;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint16_t kWhite = 0x7FFF;

// A decoded packed DIB: where its rows are and the 5-5-5 word of each of the
// 256 possible indices.
struct DibPicture {
  int64_t Width = 0;
  int64_t Height = 0;
  const uint8_t* Rows = nullptr;  // first stored row
  size_t Stride = 0;
  bool BottomUp = true;
  uint16_t Words[256];
};

// Returns the 5-5-5 word of an RGBQUAD: each channel keeps its top five bits.
uint16_t RgbQuadWord(const uint8_t* quad) {
  return static_cast<uint16_t>((quad[2] >> 3) << 10 | (quad[1] >> 3) << 5 | quad[0] >> 3);
}

// Returns true when the bytes are an uncompressed 8-bit DIB whose colour
// table and rows lie within them, and fills *picture.
bool DecodeDib(ByteView dib, DibPicture* picture) {
  const uint8_t* p = dib.Data();
  const size_t size = dib.Size();
  if (p == nullptr || size < kInfoHeaderSize) return false;
  if (LoadU32(p) != kInfoHeaderSize) return false;
  const int32_t width = static_cast<int32_t>(LoadU32(p + 4));
  const int32_t height = static_cast<int32_t>(LoadU32(p + 8));
  const uint16_t planes = LoadU16(p + 12);
  const uint16_t bit_count = LoadU16(p + 14);
  const uint32_t compression = LoadU32(p + 16);
  const uint32_t size_image = LoadU32(p + 20);
  const uint32_t clr_used = LoadU32(p + 32);
  const uint32_t clr_important = LoadU32(p + 36);
  // INT32_MIN has no positive counterpart, so it cannot give a row count.
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  if (planes != 1 || bit_count != 8 || compression != 0) return false;
  if (clr_used > 256) return false;
  const uint32_t colours = clr_used == 0 ? 256 : clr_used;
  if (clr_important > colours) return false;

  // Width, rows and colours are below 2^31, so no 64-bit sum or product below
  // can wrap; each size is checked against the bytes present.
  const uint64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  const uint64_t stride = (static_cast<uint64_t>(width) * 8 + 31) / 32 * 4;
  const uint64_t table_end = kInfoHeaderSize + 4 * static_cast<uint64_t>(colours);
  if (table_end > size) return false;
  const uint64_t pixel_bytes = size - table_end;
  if (rows > pixel_bytes / stride) return false;
  // A stated image size, when there is one, must hold every row.
  if (size_image != 0 && size_image < stride * rows) return false;

  const uint8_t* table = p + kInfoHeaderSize;
  for (uint32_t i = 0; i < colours; ++i) picture->Words[i] = RgbQuadWord(table + 4 * i);
  // An index beyond the table takes its last colour, so that no pixel needs a
  // check of its own and no read leaves the table.
  for (uint32_t i = colours; i < 256; ++i) picture->Words[i] = picture->Words[colours - 1];
  picture->Width = width;
  picture->Height = static_cast<int64_t>(rows);
  picture->Rows = p + table_end;
  picture->Stride = static_cast<size_t>(stride);
  picture->BottomUp = height > 0;
  return true;
}

void WriteHeaders(uint8_t* p) {
  std::memset(p, 0, kHeadersSize);
  p[0] = 'B';
  p[1] = 'M';
  StoreU32(p + 2, static_cast<uint32_t>(kPreviewFileSize));
  StoreU32(p + 10, static_cast<uint32_t>(kHeadersSize));
  StoreU32(p + 14, static_cast<uint32_t>(kInfoHeaderSize));
  StoreU32(p + 18, static_cast<uint32_t>(kPreviewWidth));
  StoreU32(p + 22, static_cast<uint32_t>(kPreviewHeight));  // positive: bottom row first
  StoreU16(p + 26, 1);
  StoreU16(p + 28, 16);
  // biCompression 0 (BI_RGB, 5-5-5, no masks). biSizeImage carries the true
  // size of the pixel array, 98,304, as the platform's conversion fills it in;
  // 0 would describe the same picture.
  StoreU32(p + 34, static_cast<uint32_t>(kPreviewFileSize - kHeadersSize));
}

// Writes the first four words, then doubles the white part with memcpy, which
// runs at the speed of the widest stores the machine has.
void FillWhite(uint8_t* pixels) {
  const uint64_t white4 = kWhite * 0x0001000100010001ull;  // four words, bytes FF 7F
  const size_t n = kRowBytes * kPreviewHeight;
  std::memcpy(pixels, &white4, 8);
  for (size_t done = 8; done < n;) {
    const size_t step = done < n - done ? done : n - done;
    std::memcpy(pixels + done, pixels, step);
    done += step;
  }
}

// Copies the visible part of the picture, centred, onto the surface.
void Blit(const DibPicture& picture, uint8_t* pixels) {
  // Signed division truncates toward zero: a width of 259 gives -1.
  const int64_t left = (static_cast<int64_t>(kPreviewWidth) - picture.Width) / 2;
  const int64_t top = (static_cast<int64_t>(kPreviewHeight) - picture.Height) / 2;
  const int64_t u_begin = left < 0 ? -left : 0;
  const int64_t u_end = picture.Width < static_cast<int64_t>(kPreviewWidth) - left
                            ? picture.Width
                            : static_cast<int64_t>(kPreviewWidth) - left;
  const int64_t v_begin = top < 0 ? -top : 0;
  const int64_t v_end = picture.Height < static_cast<int64_t>(kPreviewHeight) - top
                            ? picture.Height
                            : static_cast<int64_t>(kPreviewHeight) - top;
  for (int64_t v = v_begin; v < v_end; ++v) {
    const int64_t stored = picture.BottomUp ? picture.Height - 1 - v : v;
    const uint8_t* src = picture.Rows + static_cast<size_t>(stored) * picture.Stride;
    const size_t y = static_cast<size_t>(top + v);
    uint8_t* dst =
        pixels + kRowBytes * (kPreviewHeight - 1 - y) + 2 * static_cast<size_t>(left + u_begin);
    for (int64_t u = u_begin; u < u_end; ++u, dst += 2) {
      StoreU16(dst, picture.Words[src[u]]);
    }
  }
}

}  // namespace

void WritePreviewPicture(MemoryStream& output, ByteView disk_bitmap) {
  uint8_t* p = output.Append(kPreviewFileSize);
  WriteHeaders(p);
  FillWhite(p + kHeadersSize);
  DibPicture picture;
  if (DecodeDib(disk_bitmap, &picture)) Blit(picture, p + kHeadersSize);
}

ByteView EmbeddedDiskBitmap() { return ByteView(kDiskBitmap, kDiskBitmapSize); }

}  // namespace varnok
