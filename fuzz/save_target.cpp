// The save path over arbitrary chunk buffers, without the file: the chunk
// scan and the in-memory FDI build. An input whose first byte is an
// upper-case letter is the chunk buffer itself; any other input describes a
// buffer with a "DISK" chunk that is generated from it (see GenerateBuffer),
// so that long bodies of many records are reached too.
//
// Checks: the writer reads nothing past the body (it sees a buffer that ends
// where the body ends); it gives exactly the file a plain reference writer
// makes, or refuses a body only for a limit the body really breaks, leaving
// the output empty; the file loads back to every record on its own track
// with its ID, sorted by sector number within each track and padded to its
// size code.
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/disk_chunk.h"
#include "fuzz/fuzz_model.h"
#include "fuzz/fuzz_support.h"
#include "host/chunk.h"
#include "bytes/endian.h"

namespace {

using varnok::ByteView;
using varnok::FdiReadStatus;
using varnok::FdiWriteStatus;
using varnok::MemoryStream;
using varnok::fuzz::Choices;
using varnok::fuzz::ExactBuffer;
using varnok::fuzz::ModelLoad;
using varnok::fuzz::ModelSave;

constexpr size_t kBodyBudget = 96 * 1024;

void AppendRecord(std::vector<uint8_t>& b, uint8_t cylinder, uint8_t phys_head, uint8_t id_head,
                  uint8_t sector, uint16_t data_length, uint32_t seed) {
  const uint8_t fixed[10] = {cylinder,
                             phys_head,
                             static_cast<uint8_t>(seed),
                             id_head,
                             sector,
                             static_cast<uint8_t>(seed >> 8),
                             static_cast<uint8_t>(seed >> 16),
                             static_cast<uint8_t>(seed >> 24),
                             static_cast<uint8_t>(data_length),
                             static_cast<uint8_t>(data_length >> 8)};
  b.insert(b.end(), fixed, fixed + 10);
  const size_t at = b.size();
  b.resize(at + data_length);
  varnok::fuzz::FillPattern(b.data() + at, data_length, seed);
}

uint16_t DataLengthFor(uint8_t kind, Choices& in) {
  static const uint16_t kLengths[7] = {256, 128, 512, 1024, 4096, 0, 200};
  if (kind < 7) return kLengths[kind];
  return static_cast<uint16_t>(in.U16() % 5001);
}

// A chunk buffer from a description: flags, the DiskHeader, then records,
// each from one op byte and its arguments, or runs of records on one track.
std::vector<uint8_t> GenerateBuffer(Choices& in) {
  const uint8_t flags = in.U8();
  std::vector<uint8_t> buffer;
  if (flags & 1) {  // another chunk first
    const uint8_t size = in.U8();
    const uint8_t header[8] = {'P', 'R', 'V', 'W', size, 0, 0, 0};
    buffer.insert(buffer.end(), header, header + 8);
    buffer.resize(buffer.size() + size, 0xEE);
  }
  std::vector<uint8_t> body;
  for (int i = 0; i < 4; ++i) body.push_back(in.U8());
  uint8_t cylinder = 0;
  uint32_t seed = 1;
  while (!in.Empty() && body.size() < kBodyBudget) {
    const uint8_t op = in.U8();
    if (op == 0xFF) {  // a run of sectors on one track: fills tracks up to 256 numbers
      const uint8_t c = in.U8() % 255;
      const uint8_t h = in.U8() % 2;
      const uint8_t first = in.U8();
      const unsigned count = 1 + in.U8();
      const uint16_t length = DataLengthFor(in.U8() % 8, in);
      for (unsigned k = 0; k < count && body.size() < kBodyBudget; ++k) {
        AppendRecord(body, c, h, h, static_cast<uint8_t>(first + k), length, ++seed);
      }
      continue;
    }
    switch (op & 3) {
      case 0:
        cylinder = in.U8() % 45;
        break;
      case 1:
        cylinder = static_cast<uint8_t>(40 + in.U8() % 50);
        break;
      case 2:
        cylinder = in.U8() % 255;
        break;
      default:
        break;  // the same cylinder as before
    }
    uint8_t head;
    switch ((op >> 2) & 3) {
      case 0:
        head = 0;
        break;
      case 1:
        head = 1;
        break;
      case 2:
        head = in.U8() % 4;
        break;
      default:
        head = in.U8();
        break;
    }
    const uint8_t id_head = op & 0x10 ? in.U8() % 3 : head;
    const uint8_t sector = in.U8();
    const uint16_t length = DataLengthFor(static_cast<uint8_t>(op >> 5), in);
    AppendRecord(body, cylinder, head, id_head, sector, length, ++seed);
  }
  if (!(flags & 2)) body.push_back(255);
  if (flags & 4 && !body.empty()) body.resize(body.size() - in.U8() % body.size());
  uint32_t length = static_cast<uint32_t>(body.size());
  if (flags & 8) length += in.U8();  // a length past the end: the body is cut to the buffer
  const uint8_t header[8] = {'D',
                             'I',
                             'S',
                             'K',
                             static_cast<uint8_t>(length),
                             static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 24)};
  buffer.insert(buffer.end(), header, header + 8);
  buffer.insert(buffer.end(), body.begin(), body.end());
  if (flags & 16 && !(flags & 8)) buffer.insert(buffer.end(), 16, 0x5A);  // bytes after the chunk
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> generated;
  const uint8_t* bytes = data;
  size_t length = size;
  if (size != 0 && !(data[0] >= 'A' && data[0] <= 'Z')) {
    Choices in(data, size);
    generated = GenerateBuffer(in);
    bytes = generated.data();
    length = generated.size();
  }
  const ExactBuffer buffer(bytes, length);
  ByteView scan(buffer.Data(), buffer.Size());
  varnok::DiskChunk chunk;
  if (!varnok::FindDiskChunk(scan, &chunk)) return 0;

  // The writer gets a buffer that ends with the body, so a read past the body
  // is a read past the buffer.
  const ExactBuffer up_to_body(buffer.Data(), chunk.BodyStart + chunk.BodyLength);
  ByteView view(up_to_body.Data(), up_to_body.Size());
  view.Seek(chunk.BodyStart);
  const ModelSave model =
      varnok::fuzz::ModelWriteFdi(up_to_body.Data() + chunk.BodyStart, chunk.BodyLength);
  MemoryStream file;
  const FdiWriteStatus status = varnok::WriteFdiImage(file, view, chunk.BodyLength);
  FUZZ_CHECK(Allows(model, status));
  if (status != FdiWriteStatus::Ok) {
    FUZZ_CHECK(file.Size() == 0);
    return 0;
  }
  FUZZ_CHECK(file.Size() == model.Image.size());
  FUZZ_CHECK(std::memcmp(file.Data(), model.Image.data(), file.Size()) == 0);

  const ExactBuffer image(file.Data(), file.Size());
  MemoryStream loaded;
  FUZZ_CHECK(varnok::LoadDiskChunk(image.Data(), image.Size(), loaded) == FdiReadStatus::Ok);
  ModelLoad expected;
  expected.Status = FdiReadStatus::Ok;
  expected.WriteProtected = model.Image[3] != 0;
  expected.Sectors = model.Sectors;
  const std::vector<uint8_t> want = ExpectedLoadBuffer(expected);
  FUZZ_CHECK(loaded.Size() == want.size());
  FUZZ_CHECK(std::memcmp(loaded.Data(), want.data(), want.size()) == 0);
  return 0;
}
