// The preview picture: a white 256 x 192 BMP of 16 bits per pixel with the
// diskette drawing in its middle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/byte_stream.h"

namespace varnok {

constexpr size_t kPreviewWidth = 256;
constexpr size_t kPreviewHeight = 192;
constexpr size_t kPreviewFileSize = 54 + kPreviewWidth * kPreviewHeight * 2;  // 98,358

// Appends the BMP file to the output. disk_bitmap is the packed DIB of the
// "DISK" resource (info header, colour table, pixels); an empty or malformed
// one gives the plain white picture.
void WritePreviewPicture(MemoryStream& output, ByteView disk_bitmap);

// The "DISK" bitmap embedded at build time, for builds without resources.
ByteView EmbeddedDiskBitmap();

}  // namespace varnok
