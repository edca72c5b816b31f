#include "preview/preview.h"

namespace varnok {

extern const uint8_t kDiskBitmap[];
extern const size_t kDiskBitmapSize;

void WritePreviewPicture(MemoryStream& output, ByteView) {
  uint8_t* p = output.Append(kPreviewFileSize);
  for (size_t i = 0; i < kPreviewFileSize; ++i) p[i] = 0;
}

ByteView EmbeddedDiskBitmap() { return ByteView(kDiskBitmap, kDiskBitmapSize); }

}  // namespace varnok
