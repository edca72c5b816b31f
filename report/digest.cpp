// The checksums through zlib and libgcrypt, where the platform has them.
#include "report/digest.h"

#include <gcrypt.h>
#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace varnok::report {
namespace {

// libgcrypt wants its version check before any other call; once per
// process, and safe from several threads (a function-local static).
void InitGcrypt() {
  static const bool ready = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
      throw std::runtime_error("the checksum library is older than the one built against");
    }
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)ready;
}

}  // namespace

FileDigests DigestsOf(const uint8_t* data, size_t size) {
  InitGcrypt();
  FileDigests d;
  // zlib's lengths are 32 bits wide.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t done = 0; done < size;) {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(size - done, 1u << 30));
    crc = crc32(crc, data + done, chunk);
    done += chunk;
  }
  d.Crc32 = static_cast<uint32_t>(crc);
  gcry_md_hash_buffer(GCRY_MD_MD5, d.Md5.data(), data, size);
  gcry_md_hash_buffer(GCRY_MD_SHA1, d.Sha1.data(), data, size);
  return d;
}

}  // namespace varnok::report
