// Checksums as text, and the fast hash of duplicates (xxHash).
#include <new>

#include "report/digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace varnok::report {

// Two digits a byte, high half first: the byte 0xAF becomes "af".
std::string HexText(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    s[2 * i] = kDigits[data[i] >> 4];
    s[2 * i + 1] = kDigits[data[i] & 15];
  }
  return s;
}

// Takes the bytes from the top down, so the text does not depend on the machine's byte order and
// keeps leading zeros: 0x00C0FFEE gives "00c0ffee".
std::string Crc32Text(uint32_t crc) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                            static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  return HexText(bytes, 4);
}

Hasher::Hasher() : state_(XXH3_createState()) {
  if (state_ == nullptr) throw std::bad_alloc();
  // A new state must be reset before the first Add.
  XXH3_128bits_reset(static_cast<XXH3_state_t*>(state_));
}

Hasher::~Hasher() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void Hasher::Add(const void* data, size_t size) {
  // An empty piece changes nothing, and its pointer is not passed on.
  if (size != 0) XXH3_128bits_update(static_cast<XXH3_state_t*>(state_), data, size);
}

Hash128 Hasher::Result() const {
  // Taking the digest leaves the state as it was, so more data may follow.
  const XXH128_hash_t h = XXH3_128bits_digest(static_cast<XXH3_state_t*>(state_));
  return {h.low64, h.high64};
}

Hash128 HashOf(const uint8_t* data, size_t size) {
  const XXH128_hash_t h = XXH3_128bits(data, size);
  return {h.low64, h.high64};
}

}  // namespace varnok::report
