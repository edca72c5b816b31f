#include "host/chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytes/endian.h"

namespace varnok {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends a chunk with the given tag, stored length and body size.
void AddChunk(Bytes& buf, const char* tag, uint32_t length, size_t body_size) {
  const size_t at = buf.size();
  buf.resize(at + 8 + body_size, 0xAA);
  std::memcpy(buf.data() + at, tag, 4);
  StoreU32(buf.data() + at + 4, length);
}

void AddChunk(Bytes& buf, const char* tag, uint32_t length) { AddChunk(buf, tag, length, length); }

struct FindCase {
  const char* name;
  Bytes buffer;
  bool found;
  size_t body_start;
  uint32_t body_length;
};

Bytes Make(void (*build)(Bytes&)) {
  Bytes b;
  build(b);
  return b;
}

TEST(FindDiskChunk, Cases) {
  const FindCase cases[] = {
      {"empty buffer", {}, false, 0, 0},
      {"disk at offset 0", Make([](Bytes& b) { AddChunk(b, "DISK", 5); }), true, 8, 5},
      {"skips a preview chunk",
       Make([](Bytes& b) { AddChunk(b, "PRVW", 1000); AddChunk(b, "DISK", 5); }), true, 1016, 5},
      {"lower-case tag is another kind", Make([](Bytes& b) { AddChunk(b, "disk", 5); }), false, 0, 0},
      {"one letter changed", Make([](Bytes& b) { AddChunk(b, "DISC", 5); AddChunk(b, "DISK", 1); }),
       true, 21, 1},
      {"header with no body byte", Make([](Bytes& b) { AddChunk(b, "DISK", 5, 0); }), false, 0, 0},
      {"length 0 then another chunk",
       Make([](Bytes& b) { AddChunk(b, "DISK", 0); AddChunk(b, "PRVW", 3); }), true, 8, 0},
      {"first of two disks",
       Make([](Bytes& b) { AddChunk(b, "DISK", 2); AddChunk(b, "DISK", 7); }), true, 8, 2},
      {"length past the end is cut", Make([](Bytes& b) { AddChunk(b, "DISK", 100, 10); }), true, 8,
       10},
      {"length near 2^32 is cut", Make([](Bytes& b) { AddChunk(b, "DISK", 0xFFFFFFFF, 3); }), true,
       8, 3},
      {"other chunk runs past the end",
       Make([](Bytes& b) { AddChunk(b, "PRVW", 0xFFFFFFF8, 4); AddChunk(b, "DISK", 1); }), false, 0,
       0},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    ByteView view(c.buffer.data(), c.buffer.size());
    DiskChunk chunk;
    ASSERT_EQ(FindDiskChunk(view, &chunk), c.found);
    if (c.found) {
      EXPECT_EQ(chunk.BodyStart, c.body_start);
      EXPECT_EQ(chunk.BodyLength, c.body_length);
      EXPECT_EQ(view.Position(), c.body_start);
    }
  }
}

TEST(FindDiskChunk, TrailingBytesAfterLastChunk) {
  for (size_t extra = 1; extra <= 7; ++extra) {
    SCOPED_TRACE(extra);
    Bytes b;
    AddChunk(b, "PRVW", 4);
    const uint8_t tail[7] = {'D', 'I', 'S', 'K', 1, 0, 0};
    b.insert(b.end(), tail, tail + extra);
    ByteView view(b.data(), b.size());
    DiskChunk chunk;
    EXPECT_FALSE(FindDiskChunk(view, &chunk));
  }
}

TEST(Chunk, BeginAndFinishFrameOneChunk) {
  MemoryStream out;
  BeginChunk(out, kDiskTag);
  ASSERT_EQ(out.Size(), 8u);
  EXPECT_EQ(std::memcmp(out.Data(), "DISK\0\0\0\0", 8), 0);
  const Bytes body(100, 7);
  out.Write(body.data(), body.size());
  FinishChunk(out);
  ASSERT_EQ(out.Size(), 108u);
  const uint8_t expected[4] = {0x64, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out.Data() + 4, expected, 4), 0);
}

}  // namespace
}  // namespace varnok
