/* The part of zlib's interface that the libraries use, for the browser
   build, where zlib itself is not at hand: crc32 through Boost's CRC, and
   inflate of a whole zlib stream at once through stb_image's decoder. */
#ifndef VARNOK_WEB_ZLIB_H
#define VARNOK_WEB_ZLIB_H

#include <stddef.h>

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;

#define Z_NULL 0
#define Z_OK 0
#define Z_STREAM_END 1
#define Z_STREAM_ERROR (-2)
#define Z_DATA_ERROR (-3)
#define Z_MEM_ERROR (-4)
#define Z_BUF_ERROR (-5)
#define Z_NO_FLUSH 0
#define Z_FINISH 4

typedef struct z_stream_s {
  const Bytef* next_in;
  uInt avail_in;
  uLong total_in;
  Bytef* next_out;
  uInt avail_out;
  uLong total_out;
  const char* msg;
  void* state; /* the unpacked stream and how much of it was handed out */
} z_stream;

#ifdef __cplusplus
extern "C" {
#endif

uLong crc32(uLong crc, const Bytef* buf, uInt len);
int inflateInit(z_stream* strm);
int inflate(z_stream* strm, int flush);
int inflateEnd(z_stream* strm);

#ifdef __cplusplus
}
#endif

#endif
