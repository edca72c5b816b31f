// TR-DOS disks for the tests of the TR-DOS volume and of the formats over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/trd.h"
#include "support/samples.h"
#include "trdos/volume.h"

namespace varnok::test {

using Bytes = std::vector<uint8_t>;

inline const uint8_t kTestLabel[8] = {'T', 'E', 'S', 'T', ' ', ' ', ' ', ' '};

inline CatalogueEntry EntryOf(const char* name, uint8_t type, uint8_t sectors) {
  CatalogueEntry e;
  std::memcpy(e.Name, name, std::strlen(name));
  e.Type = type;
  e.Start = 0x8000;
  e.Length = static_cast<uint16_t>(sectors * 256);
  e.Sectors = sectors;
  return e;
}

// A blank disk with files "file1", "file2", ... of the given sizes, each
// filled with its number; the disk's sectors point into Contents.
struct DiskWithFiles {
  Disk Image;
  std::vector<Bytes> Contents;

  explicit DiskWithFiles(const std::vector<uint8_t>& sizes, TrdosGeometry geometry = {80, 2}) {
    FormatTrdos(geometry, kTestLabel, &Image);
    Contents.reserve(sizes.size());
    for (const uint8_t sectors : sizes) {
      const auto n = static_cast<uint8_t>(Contents.size() + 1);
      Contents.emplace_back(size_t{sectors} * 256, n);
      const std::string name = "file" + std::to_string(n);
      std::string why;
      const TrdosFile file{EntryOf(name.c_str(), 'C', sectors), Contents.back().data()};
      EXPECT_EQ(AddTrdosFile(Image, file, &why), TrdosStatus::Ok) << why;
    }
  }
};

// The disk as a TRD image, and what that does not keep of it.
inline Bytes TrdOf(const Disk& disk, std::vector<std::string>* losses = nullptr) {
  MemoryStream out;
  WriteDetails details;
  WriteTrd(disk, out, &details);
  if (losses != nullptr) *losses = details.Losses;
  return Bytes(out.Data(), out.Data() + out.Size());
}

}  // namespace varnok::test
