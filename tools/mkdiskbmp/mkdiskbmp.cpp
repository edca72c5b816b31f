// Makes resources/disk.bmp from the drawing in resources/disk.txt, and writes
// the preview picture around a diskette bitmap so that people can look at it.
//
//   mkdiskbmp GRID.txt OUT.bmp              the "DISK" bitmap of a drawing
//   mkdiskbmp --preview DISK.bmp OUT.bmp    the 256 x 192 preview around it
//   mkdiskbmp --preview - OUT.bmp           the preview without a diskette
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "preview/preview.h"
#include "tools/mkdiskbmp/disk_grid.h"

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteFile(const char* path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

int Usage() {
  std::fprintf(stderr,
               "usage: mkdiskbmp GRID.txt OUT.bmp\n"
               "       mkdiskbmp --preview DISK.bmp|- OUT.bmp\n");
  return 2;
}

int MakeDiskBitmap(const char* grid_path, const char* out_path) {
  std::vector<uint8_t> text;
  if (!ReadFile(grid_path, text)) {
    std::fprintf(stderr, "mkdiskbmp: cannot read %s\n", grid_path);
    return 1;
  }
  std::vector<uint8_t> indices;
  std::string error;
  if (!varnok::ParseDiskGrid(std::string(text.begin(), text.end()), &indices, &error)) {
    std::fprintf(stderr, "mkdiskbmp: %s: %s\n", grid_path, error.c_str());
    return 1;
  }
  const std::vector<uint8_t> file = varnok::DiskBitmapFile(indices);
  if (!WriteFile(out_path, file.data(), file.size())) {
    std::fprintf(stderr, "mkdiskbmp: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}

int MakePreview(const char* disk_path, const char* out_path) {
  std::vector<uint8_t> disk;
  if (std::strcmp(disk_path, "-") != 0) {
    if (!ReadFile(disk_path, disk)) {
      std::fprintf(stderr, "mkdiskbmp: cannot read %s\n", disk_path);
      return 1;
    }
    // The picture takes the packed form, as it sits in the resources.
    if (disk.size() < 14 || disk[0] != 'B' || disk[1] != 'M') {
      std::fprintf(stderr, "mkdiskbmp: %s is not a BMP file\n", disk_path);
      return 1;
    }
  }
  varnok::ByteView dib;
  if (!disk.empty()) dib = varnok::ByteView(disk.data() + 14, disk.size() - 14);
  varnok::MemoryStream picture;
  varnok::WritePreviewPicture(picture, dib);
  if (!WriteFile(out_path, picture.Data(), picture.Size())) {
    std::fprintf(stderr, "mkdiskbmp: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && argv[1][0] != '-') return MakeDiskBitmap(argv[1], argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--preview") == 0) return MakePreview(argv[2], argv[3]);
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkdiskbmp: %s\n", e.what());
    return 1;
  }
}
