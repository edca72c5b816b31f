// Checksums of files as collection catalogues list them (CRC-32, MD5,
// SHA-1), and the fast hash that groups duplicates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok::report {

struct FileDigests {
  uint32_t Crc32 = 0;
  std::array<uint8_t, 16> Md5{};
  std::array<uint8_t, 20> Sha1{};
};

// The three checksums of the bytes, in one pass of each.
FileDigests DigestsOf(const uint8_t* data, size_t size);

// Lower-case hexadecimal, as md5sum and sha1sum print them; the CRC-32 as
// eight digits.
std::string Crc32Text(uint32_t crc);
std::string HexText(const uint8_t* data, size_t size);
template <size_t N>
std::string HexText(const std::array<uint8_t, N>& bytes) {
  return HexText(bytes.data(), N);
}

// A 128-bit hash for telling files apart quickly (not a checksum to
// publish): equal bytes give equal hashes; a collision is checked for by
// comparing the bytes.
struct Hash128 {
  uint64_t Low = 0, High = 0;
  bool operator==(const Hash128& o) const { return Low == o.Low && High == o.High; }
  bool operator<(const Hash128& o) const {
    return High != o.High ? High < o.High : Low < o.Low;
  }
};

// Feeds bytes into one Hash128, piece by piece.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void Add(const void* data, size_t size);
  Hash128 Result() const;

 private:
  void* state_;
};

Hash128 HashOf(const uint8_t* data, size_t size);

}  // namespace varnok::report
