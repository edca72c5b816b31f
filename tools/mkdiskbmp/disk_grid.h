// The diskette drawing as text (resources/disk.txt) and the BMP file made from
// it (resources/disk.bmp). Shared by mkdiskbmp and the test that keeps the two
// files in step.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes/endian.h"

namespace varnok {

constexpr int kDiskWidth = 35;
constexpr int kDiskHeight = 32;
constexpr int kDiskColours = 32;
constexpr size_t kDiskStride = 36;                             // 35 indices and one zero byte
constexpr size_t kDiskPixelBytes = kDiskStride * kDiskHeight;  // 1,152
constexpr size_t kDiskDibSize = 40 + 4 * kDiskColours + kDiskPixelBytes;  // 1,320
constexpr size_t kDiskFileSize = 14 + kDiskDibSize;                       // 1,334

// Grey level of each palette index, white (0) to black (31).
constexpr uint8_t kDiskGreyLevels[kDiskColours] = {
    255, 246, 240, 233, 229, 224, 220, 211, 204, 200, 178, 170, 165, 160, 149, 144,
    139, 129, 127, 113, 105, 101, 96,  86,  79,  71,  61,  36,  29,  26,  18,  0};

// Reads the grid: kDiskHeight lines of kDiskWidth palette indices (decimal,
// separated by blanks), top row first; '#' starts a comment that runs to the
// end of its line, and lines without numbers are skipped. Returns false with
// a message naming the line when the text is not such a grid.
inline bool ParseDiskGrid(const std::string& text, std::vector<uint8_t>* indices,
                          std::string* error) {
  indices->clear();
  int line_number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);

    int count = 0;
    size_t i = 0;
    while (i < line.size()) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (std::isspace(c)) {
        ++i;
        continue;
      }
      if (!std::isdigit(c)) {
        *error = "line " + std::to_string(line_number) + ": not a palette index: " + line.substr(i);
        return false;
      }
      int value = 0;
      while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && value < 1000) {
        value = value * 10 + (line[i] - '0');
        ++i;
      }
      if (value >= kDiskColours) {
        *error = "line " + std::to_string(line_number) + ": index " + std::to_string(value) +
                 " is beyond the " + std::to_string(kDiskColours) + " greys";
        return false;
      }
      indices->push_back(static_cast<uint8_t>(value));
      ++count;
    }
    if (count == 0) continue;
    if (count != kDiskWidth) {
      *error = "line " + std::to_string(line_number) + ": " + std::to_string(count) +
               " indices, expected " + std::to_string(kDiskWidth);
      return false;
    }
    if (indices->size() > static_cast<size_t>(kDiskWidth) * kDiskHeight) {
      *error = "line " + std::to_string(line_number) + ": more than " +
               std::to_string(kDiskHeight) + " rows";
      return false;
    }
  }
  if (indices->size() != static_cast<size_t>(kDiskWidth) * kDiskHeight) {
    *error = std::to_string(indices->size() / kDiskWidth) + " rows, expected " +
             std::to_string(kDiskHeight);
    return false;
  }
  return true;
}

// Returns the BMP file of a parsed grid: file header, info header, the grey
// colour table and the rows bottom first. The resource compiler keeps all of
// it but the 14-byte file header.
inline std::vector<uint8_t> DiskBitmapFile(const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> file(kDiskFileSize, 0);
  uint8_t* p = file.data();
  p[0] = 'B';
  p[1] = 'M';
  StoreU32(p + 2, static_cast<uint32_t>(kDiskFileSize));
  StoreU32(p + 10, static_cast<uint32_t>(14 + 40 + 4 * kDiskColours));
  uint8_t* info = p + 14;
  StoreU32(info + 0, 40);
  StoreU32(info + 4, kDiskWidth);
  StoreU32(info + 8, kDiskHeight);
  StoreU16(info + 12, 1);
  StoreU16(info + 14, 8);
  StoreU32(info + 16, 0);  // BI_RGB
  StoreU32(info + 20, static_cast<uint32_t>(kDiskPixelBytes));
  StoreU32(info + 24, 2834);  // 72 dots per inch
  StoreU32(info + 28, 2834);
  StoreU32(info + 32, kDiskColours);
  StoreU32(info + 36, kDiskColours);
  uint8_t* table = info + 40;
  for (int i = 0; i < kDiskColours; ++i) {
    table[4 * i + 0] = table[4 * i + 1] = table[4 * i + 2] = kDiskGreyLevels[i];
  }
  uint8_t* rows = table + 4 * kDiskColours;
  for (int y = 0; y < kDiskHeight; ++y) {
    uint8_t* row = rows + kDiskStride * static_cast<size_t>(kDiskHeight - 1 - y);
    for (int x = 0; x < kDiskWidth; ++x) row[x] = indices[static_cast<size_t>(y) * kDiskWidth + x];
  }
  return file;
}

}  // namespace varnok
