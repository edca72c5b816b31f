// The preview picture: a white 256 x 192 BMP of 16 bits per pixel with the
// diskette drawing in its middle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/byte_stream.h"

namespace varnok {

constexpr size_t kPreviewWidth = 256;
constexpr size_t kPreviewHeight = 192;
constexpr size_t kPreviewFileSize = 54 + kPreviewWidth * kPreviewHeight * 2;  // 98,358

// Appends the 98,358-byte BMP file (16 bits per pixel, 5-5-5, bottom row
// first) to the output: a white field with disk_bitmap centred on it and cut
// off at the edges. disk_bitmap is a packed DIB as the "DISK" resource holds
// it (40-byte info header, colour table, rows): 8 bits per pixel, BI_RGB,
// rows bottom-up or top-down; an index beyond its colour table takes the
// table's last colour. An empty one, one of any other kind or one cut short
// gives the plain white picture.
void WritePreviewPicture(MemoryStream& output, ByteView disk_bitmap);

// The "DISK" bitmap embedded at build time, for builds without resources.
ByteView EmbeddedDiskBitmap();

}  // namespace varnok
