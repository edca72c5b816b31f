// FindDiskChunk over chunk buffers, checked against a plain scan in 64-bit
// arithmetic. An even first byte takes the rest of the input as the buffer;
// an odd one builds a sequence of chunks from it, so that long chains of
// consistent lengths are reached too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/chunk.h"
#include "bytes/endian.h"

namespace {

using varnok::fuzz::Choices;

struct Expected {
  bool Found = false;
  uint64_t BodyStart = 0;
  uint64_t BodyLength = 0;
};

Expected ReferenceScan(const uint8_t* data, uint64_t size) {
  Expected e;
  uint64_t pos = 0;
  while (pos < size) {
    if (size - pos < 8) return e;
    const uint64_t length = varnok::LoadU32(data + pos + 4);
    const uint64_t body = pos + 8;
    if (std::memcmp(data + pos, "DISK", 4) == 0) {
      if (body >= size) return e;
      e.Found = true;
      e.BodyStart = body;
      e.BodyLength = length < size - body ? length : size - body;
      return e;
    }
    if (body + length > size) return e;
    pos = body + length;
  }
  return e;
}

void AppendChunk(std::vector<uint8_t>& buf, const uint8_t tag[4], uint32_t length, size_t body_size,
                 uint8_t fill) {
  uint8_t header[8];
  std::memcpy(header, tag, 4);
  varnok::StoreU32(header + 4, length);
  buf.insert(buf.end(), header, header + 8);
  buf.insert(buf.end(), body_size, fill);
}

std::vector<uint8_t> GenerateChunks(Choices& in) {
  static const uint8_t kTags[7][4] = {
      {'D', 'I', 'S', 'K'}, {'D', 'I', 'S', 'K'}, {'P', 'R', 'V', 'W'}, {'d', 'i', 's', 'k'},
      {'D', 'I', 'S', 'C'}, {' ', 'D', 'I', 'S'}, {0, 0, 0, 0}};
  std::vector<uint8_t> buf;
  while (!in.Empty() && buf.size() < (1u << 16)) {
    const uint8_t op = in.U8();
    uint8_t tag[4];
    if ((op & 7) == 7) {
      for (uint8_t& t : tag) t = in.U8();
    } else {
      std::memcpy(tag, kTags[op & 7], 4);
    }
    switch ((op >> 3) & 7) {
      case 0:  // length matches the body
      case 1: {
        const size_t body = in.U8();
        AppendChunk(buf, tag, static_cast<uint32_t>(body), body, op);
        break;
      }
      case 2: {  // a longer body, length matching
        const size_t body = in.U16() & 0xFFF;
        AppendChunk(buf, tag, static_cast<uint32_t>(body), body, op);
        break;
      }
      case 3:  // any length over a short body
        AppendChunk(buf, tag, in.U32(), in.U8() & 0x1F, op);
        break;
      case 4:  // lengths near 2^32, which wrap a 32-bit sum
        AppendChunk(buf, tag, 0xFFFFFFFFu - in.U8(), in.U8() & 0x1F, op);
        break;
      case 5: {  // a header cut short
        const size_t keep = in.U8() % 8;
        AppendChunk(buf, tag, in.U32(), 0, op);
        buf.resize(buf.size() - 8 + keep);
        break;
      }
      case 6: {  // the buffer's end cuts into what came before
        const size_t cut = buf.empty() ? 0 : in.U16() % buf.size();
        buf.resize(buf.size() - cut);
        break;
      }
      default: {  // raw bytes
        size_t got = 0;
        const uint8_t* p = in.Bytes(in.U8() & 0x1F, &got);
        buf.insert(buf.end(), p, p + got);
        break;
      }
    }
  }
  return buf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> generated;
  const uint8_t* bytes = data + 1;
  size_t length = size - 1;
  if (data[0] & 1) {
    Choices in(data + 1, size - 1);
    generated = GenerateChunks(in);
    bytes = generated.data();
    length = generated.size();
  }
  const varnok::fuzz::ExactBuffer buffer(bytes, length);
  const Expected expected = ReferenceScan(buffer.Data(), buffer.Size());

  varnok::ByteView view(buffer.Data(), buffer.Size());
  varnok::DiskChunk chunk;
  const bool found = varnok::FindDiskChunk(view, &chunk);
  FUZZ_CHECK(found == expected.Found);
  if (found) {
    FUZZ_CHECK(chunk.BodyStart == expected.BodyStart);
    FUZZ_CHECK(chunk.BodyLength == expected.BodyLength);
    FUZZ_CHECK(view.Position() == chunk.BodyStart);
    FUZZ_CHECK(chunk.BodyLength <= buffer.Size() - chunk.BodyStart);
  }
  return 0;
}
