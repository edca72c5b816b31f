/*
 * Makes one RGB picture for a TR-DOS disk. PictureOfDisk tries the loading screen first and falls
 * back to DiskettePicture when none is found, its file does not read or its bytes do not decode.
 * The fallback unpacks the embedded bitmap and draws the disk's label over it.
 */
#include "report/disk_picture.h"

#include "bytes/byte_stream.h"
#include "listings/loading.h"
#include "listings/screen.h"
#include "preview/preview.h"
#include "report/png.h"
#include "report/text.h"

namespace varnok::report {

std::vector<uint8_t> DiskettePicture(const uint8_t label[8]) {
  MemoryStream bmp;
  WritePreviewPicture(bmp, EmbeddedDiskBitmap());
  std::vector<uint8_t> rgb(size_t{kPreviewWidth} * kPreviewHeight * 3, 0xFF);
  // 54 bytes of headers, then rows of 5-5-5 pixels from the bottom.
  const uint8_t* pixels = bmp.Data() + 54;
  // A bitmap of another size than expected is not read at all, and the picture stays white.
  for (size_t y = 0; y < kPreviewHeight && bmp.Size() == kPreviewFileSize; ++y) {
    for (size_t x = 0; x < kPreviewWidth; ++x) {
      // The bitmap's last row is the picture's first: with 192 rows, y = 0 reads row 191. A pixel
      // is two bytes, low byte first.
      const size_t at = ((kPreviewHeight - 1 - y) * kPreviewWidth + x) * 2;
      const unsigned v = pixels[at] | pixels[at + 1] << 8;
      uint8_t* p = &rgb[(y * kPreviewWidth + x) * 3];
      // Five bits are stretched to eight, so that 31 becomes 255 and 16 becomes 131.
      p[0] = static_cast<uint8_t>((v >> 10 & 31) * 255 / 31);
      p[1] = static_cast<uint8_t>((v >> 5 & 31) * 255 / 31);
      p[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
    }
  }
  // Control bytes (a label of zeros is none) as spaces, and no trailing ones.
  std::string bytes(reinterpret_cast<const char*>(label), 8);
  for (char& c : bytes) {
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  const std::string text =
      Cp866ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!text.empty()) {
    constexpr unsigned kScale = 2;
    const uint8_t black[3] = {0, 0, 0};
    const unsigned w = TextWidth(text, kScale);
    // Centred: a text 100 pixels wide starts at 78 of 256; one too wide starts at the left edge.
    const int x = w < kPreviewWidth ? static_cast<int>((kPreviewWidth - w) / 2) : 0;
    // Under the drawing, which is in the middle.
    const int y = static_cast<int>(kPreviewHeight) / 2 + 28;
    DrawText(&rgb, kPreviewWidth, kPreviewHeight, x, y, text, kScale, black);
  }
  return rgb;
}

DiskPicture PictureOfDisk(const TrdosVolume& volume, const TrdosCatalogue& catalogue) {
  DiskPicture picture;
  const size_t screen = FindLoadingScreen(volume, catalogue);
  if (screen != SIZE_MAX) {
    const CatalogueEntry& e = catalogue.Entries[screen];
    std::vector<uint8_t> data(size_t{e.Sectors} * kTrdosSectorSize);
    if (ReadTrdosFile(volume, e, data.data()) == TrdosStatus::Ok &&
        DecodeScreen(data.data(), HeldFileSectors(volume, e) * kTrdosSectorSize, 1,
                     &picture.Rgb)) {
      picture.What = "the loading screen " + TrdosNameForDisplay(e);
      return picture;
    }
  }
  // Replaces whatever a failed decoding may have left in Rgb.
  picture.Rgb = DiskettePicture(catalogue.System.Label);
  picture.What = "the diskette with the label \"" + Cp866ForDisplay(catalogue.System.Label, 8) +
                 "\" (no loading screen)";
  return picture;
}

}  // namespace varnok::report
