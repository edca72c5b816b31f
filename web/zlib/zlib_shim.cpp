// zlib's crc32 and inflate for the browser build (see zlib.h): the work is
// Boost's and stb_image's; this only fits them to zlib's calls.
#include "zlib.h"

#include <boost/crc.hpp>
#include <cstdlib>
#include <cstring>
#include <new>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

struct Unpacked {
  bool Done = false;  // the stream was unpacked (on the first inflate)
  int Result = Z_OK;  // what unpacking it gave
  char* Data = nullptr;
  size_t Size = 0, Given = 0;
  size_t Used = 0;  // the stream's bytes, its Adler-32 included
};

}  // namespace

extern "C" {

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == nullptr) return 0;
  // zlib's CRC-32 goes on from the value it gave before: that value, its
  // final XOR undone, is the register, which Boost holds reflected.
  uint32_t reg = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  uint32_t reflected = 0;
  for (int bit = 0; bit < 32; ++bit) reflected |= ((reg >> bit) & 1u) << (31 - bit);
  boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, true, true> c(reflected);
  c.process_bytes(buf, len);
  return c.checksum();
}

int inflateInit(z_stream* strm) {
  strm->state = new (std::nothrow) Unpacked;
  strm->total_in = strm->total_out = 0;
  return strm->state == nullptr ? Z_MEM_ERROR : Z_OK;
}

int inflate(z_stream* strm, int) {
  auto* u = static_cast<Unpacked*>(strm->state);
  if (u == nullptr) return Z_STREAM_ERROR;
  if (!u->Done) {
    u->Done = true;
    stbi__zbuf z;
    z.zbuffer = const_cast<stbi_uc*>(strm->next_in);
    z.zbuffer_end = z.zbuffer + strm->avail_in;
    char* out = static_cast<char*>(std::malloc(16384));
    if (out == nullptr) return u->Result = Z_MEM_ERROR;
    const int ok = stbi__do_zlib(&z, out, 16384, 1, 1);
    // The bytes taken: those read less the whole bytes still in the bit
    // buffer, then the Adler-32 after the last block.
    const size_t read = static_cast<size_t>(z.zbuffer - strm->next_in);
    const size_t unread = static_cast<size_t>(z.num_bits / 8);
    const size_t used = (read > unread ? read - unread : 0) + 4;
    if (!ok) {
      std::free(z.zout_start);
      // Input that ends inside the stream reads as zeros past its end.
      u->Result = z.zbuffer >= z.zbuffer_end ? Z_BUF_ERROR : Z_DATA_ERROR;
    } else if (used > strm->avail_in) {
      std::free(z.zout_start);
      u->Result = Z_BUF_ERROR;
    } else {
      u->Data = z.zout_start;
      u->Size = static_cast<size_t>(z.zout - z.zout_start);
      u->Used = used;
      u->Result = Z_STREAM_END;
    }
    if (u->Result == Z_BUF_ERROR) {
      strm->total_in += strm->avail_in;
      strm->next_in += strm->avail_in;
      strm->avail_in = 0;
      return Z_BUF_ERROR;
    }
    if (u->Result != Z_STREAM_END) return u->Result;
    strm->next_in += u->Used;
    strm->avail_in -= static_cast<uInt>(u->Used);
    strm->total_in += u->Used;
  }
  if (u->Result != Z_STREAM_END) return u->Result;
  const size_t n = u->Size - u->Given < strm->avail_out ? u->Size - u->Given : strm->avail_out;
  if (n != 0) std::memcpy(strm->next_out, u->Data + u->Given, n);
  u->Given += n;
  strm->next_out += n;
  strm->avail_out -= static_cast<uInt>(n);
  strm->total_out += n;
  return u->Given == u->Size ? Z_STREAM_END : Z_BUF_ERROR;
}

int inflateEnd(z_stream* strm) {
  auto* u = static_cast<Unpacked*>(strm->state);
  if (u != nullptr) std::free(u->Data);
  delete u;
  strm->state = nullptr;
  return Z_OK;
}

}  // extern "C"
