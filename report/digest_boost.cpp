// The checksums through Boost's header-only CRC, MD5 and SHA-1, for the
// builds where zlib and libgcrypt are not at hand (the browser's).
#include <boost/crc.hpp>
#include <boost/uuid/detail/md5.hpp>
#include <boost/uuid/detail/sha1.hpp>

#include "report/digest.h"

namespace varnok::report {

FileDigests DigestsOf(const uint8_t* data, size_t size) {
  FileDigests d;
  // Boost's MD5 copies even no bytes, which a null pointer may not be given to.
  static const uint8_t kNothing = 0;
  if (size == 0) data = &kNothing;
  boost::crc_32_type crc;
  crc.process_bytes(data, size);
  d.Crc32 = crc.checksum();

  boost::uuids::detail::md5 md5;
  md5.process_bytes(data, size);
  boost::uuids::detail::md5::digest_type md5_words;
  md5.get_digest(md5_words);
  // Boost gives both digests as words whose bytes, most significant first,
  // are the digest's.
  for (size_t i = 0; i < 4; ++i) {
    for (size_t b = 0; b < 4; ++b) {
      d.Md5[4 * i + b] = static_cast<uint8_t>(md5_words[i] >> (8 * (3 - b)));
    }
  }

  boost::uuids::detail::sha1 sha1;
  sha1.process_bytes(data, size);
  boost::uuids::detail::sha1::digest_type sha1_words;
  sha1.get_digest(sha1_words);
  for (size_t i = 0; i < 5; ++i) {
    for (size_t b = 0; b < 4; ++b) {
      d.Sha1[4 * i + b] = static_cast<uint8_t>(sha1_words[i] >> (8 * (3 - b)));
    }
  }
  return d;
}

}  // namespace varnok::report
