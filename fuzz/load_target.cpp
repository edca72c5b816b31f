// The load path over arbitrary bytes. An input whose first byte is an
// upper-case letter is the FDI image itself (so real or crafted .FDI files
// replay as they are); any other input describes a regular image that is
// generated and then patched (see GenerateImage), which reaches deep, valid
// images that mutation alone seldom finds.
//
// Checks: the load gives exactly what a plain reference reading of the image
// gives (status, records, checksums, end marker), through LoadDiskChunk,
// BuildLoadBuffer and the single steps (CheckFdiSignature, ConvertFdiTracks,
// whose output on failure is checked too); a loaded body saves to exactly the
// file the reference writer makes, or is refused for a limit it really
// breaks; that file loads back, track by track, to the same records sorted
// by sector number; and saving that load again gives the same file byte for
// byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/disk_body.h"
#include "formats/fdi_format.h"
#include "host/disk_chunk.h"
#include "fuzz/fuzz_model.h"
#include "fuzz/fuzz_support.h"
#include "host/host_exchange.h"
#include "bytes/endian.h"

namespace {

using varnok::ByteView;
using varnok::FdiReadStatus;
using varnok::FdiWriteStatus;
using varnok::MemoryStream;
using varnok::fuzz::Allows;
using varnok::fuzz::Choices;
using varnok::fuzz::ExactBuffer;
using varnok::fuzz::ExpectedConversion;
using varnok::fuzz::ExpectedLoadBuffer;
using varnok::fuzz::ModelLoad;
using varnok::fuzz::ModelReadFdi;
using varnok::fuzz::ModelSave;
using varnok::fuzz::ModelSector;
using varnok::fuzz::ModelWriteFdi;

constexpr size_t kDataBudget = 64 * 1024;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// An FDI image from a description: flags, geometry, per-sector variations,
// then byte patches (position, value to XOR) applied to the finished image.
std::vector<uint8_t> GenerateImage(Choices& in) {
  const uint8_t flags = in.U8();
  const unsigned heads = flags & 8 ? 3 : 1 + in.U8() % 2;  // head 2 is kept like any other
  const uint8_t spt_byte = in.U8();
  const unsigned sectors = spt_byte & 0x80 ? spt_byte : spt_byte % 21;
  const uint8_t code = in.U8() % 5;
  const uint8_t vary = in.U8();
  const unsigned extra = flags & 2 ? in.U8() : 0;
  unsigned cylinders = in.U8() % 90;
  const size_t track_bytes = size_t{sectors} * varnok::SectorSizeTable[code] * heads;
  if (track_bytes != 0) {
    cylinders = static_cast<unsigned>(std::min<size_t>(cylinders, kDataBudget / track_bytes));
  }

  const size_t tracks = size_t{cylinders} * heads;
  const size_t headers_end = 14 + extra + tracks * (7 + 7 * size_t{sectors});
  if (headers_end > 0xFFFF) return {};  // DataOffset is 16 bits
  std::vector<uint8_t> image(headers_end, 0);
  image[0] = 'F';
  image[1] = 'D';
  image[2] = 'I';
  image[3] = flags & 1;
  Put16(image, 4, cylinders);
  Put16(image, 6, heads);
  Put16(image, 10, static_cast<uint32_t>(headers_end));
  Put16(image, 12, extra);

  size_t at = 14 + extra;
  uint32_t track_offset = 0;
  uint32_t seed = 1;
  for (unsigned c = 0; c < cylinders; ++c) {
    for (unsigned h = 0; h < heads; ++h) {
      varnok::StoreU32(image.data() + at, track_offset);
      image[at + 6] = static_cast<uint8_t>(sectors);
      at += 7;
      uint32_t sector_offset = 0;
      for (unsigned s = 0; s < sectors; ++s) {
        uint8_t* p = image.data() + at;
        p[0] = static_cast<uint8_t>(vary & 4 ? in.U8() : c);
        p[1] = static_cast<uint8_t>(vary & 4 ? in.U8() : h);
        p[2] = static_cast<uint8_t>(vary & 1 ? in.U8() : (vary & 16 ? sectors - s : s + 1));
        p[3] = vary & 2 ? static_cast<uint8_t>(in.U8() % 6) : code;
        p[4] = static_cast<uint8_t>(1u << (p[3] & 7));
        const uint32_t size = varnok::SectorSize(p[3]);
        // Shared data: every sector of the track reads the same bytes.
        const uint32_t offset = vary & 8 ? 0 : sector_offset;
        varnok::StoreU16(p + 5, static_cast<uint16_t>(offset));
        at += 7;
        const size_t data_at = headers_end + track_offset + offset;
        if (image.size() < data_at + size) image.resize(data_at + size, 0);
        varnok::fuzz::FillPattern(image.data() + data_at, size, ++seed);
        if (!(vary & 8)) sector_offset += size;
        if (sector_offset > 0xFFFF) sector_offset = 0;
      }
      track_offset += vary & 8 ? 4096 : sector_offset;
    }
  }
  while (in.Remaining() >= 3 && !image.empty()) {
    const size_t pos = in.U16() % image.size();
    image[pos] ^= in.U8();
  }
  if (flags & 4 && !image.empty()) image.resize(image.size() - in.U8() % image.size());
  return image;
}

// The chunk buffer of a model load, compared byte for byte.
void CheckLoad(const uint8_t* buffer, size_t size, const ModelLoad& expected) {
  const std::vector<uint8_t> want = ExpectedLoadBuffer(expected);
  FUZZ_CHECK(size == want.size());
  FUZZ_CHECK(std::memcmp(buffer, want.data(), size) == 0);
}

// Saves the body of the chunk buffer and checks the file against the model.
// Returns the file, empty when the body is (rightly) refused. Every record
// reaches the file, so saving its load gives the file again.
std::vector<uint8_t> CheckSave(const uint8_t* loaded, size_t size) {
  const ExactBuffer chunk_buffer(loaded, size);
  ByteView view(chunk_buffer.Data(), size);
  view.Seek(8);
  const uint32_t body_length = varnok::LoadU32(chunk_buffer.Data() + 4);
  const ModelSave model = ModelWriteFdi(chunk_buffer.Data() + 8, body_length);
  MemoryStream file;
  const FdiWriteStatus status = varnok::WriteFdiImage(file, view, body_length);
  FUZZ_CHECK(Allows(model, status));
  if (status != FdiWriteStatus::Ok) {
    FUZZ_CHECK(file.Size() == 0);
    return {};
  }
  FUZZ_CHECK(file.Size() == model.Image.size());
  FUZZ_CHECK(std::memcmp(file.Data(), model.Image.data(), file.Size()) == 0);

  // The file loads back to the indexed sectors; the write-protect bit the
  // writer reads (DiskHeader byte 1) is 0 in every loaded body.
  ModelLoad reloaded;
  reloaded.Status = FdiReadStatus::Ok;
  reloaded.WriteProtected = model.Image[3] != 0;
  reloaded.Sectors = model.Sectors;
  MemoryStream again;
  FUZZ_CHECK(varnok::LoadDiskChunk(file.Data(), file.Size(), again) == FdiReadStatus::Ok);
  CheckLoad(again.Data(), again.Size(), reloaded);

  // Saving what the file loads to gives the file again.
  const ExactBuffer again_buffer(again.Data(), again.Size());
  ByteView second_view(again_buffer.Data(), again_buffer.Size());
  second_view.Seek(8);
  MemoryStream second;
  FUZZ_CHECK(varnok::WriteFdiImage(second, second_view, static_cast<uint32_t>(again.Size() - 8)) ==
             FdiWriteStatus::Ok);
  FUZZ_CHECK(second.Size() == file.Size());
  FUZZ_CHECK(std::memcmp(second.Data(), file.Data(), file.Size()) == 0);
  return std::vector<uint8_t>(file.Data(), file.Data() + file.Size());
}

// The steps the entry point takes, one by one: CheckFdiSignature, then
// ConvertFdiTracks after the chunk and disk headers, which on failure keeps
// what it wrote up to the failure.
void CheckConversion(const ExactBuffer& image, const ModelLoad& expected) {
  ByteView input(image.Data(), image.Size());
  const varnok::FdiSignature signature = varnok::CheckFdiSignature(input);
  FUZZ_CHECK(signature.IsFdi == (expected.Status != FdiReadStatus::NotFdi));
  if (!signature.IsFdi) return;
  FUZZ_CHECK(signature.WriteProtected == expected.WriteProtected);
  FUZZ_CHECK(input.Position() == 4);
  MemoryStream output;
  const uint8_t prefix[12] = {'D', 'I', 'S', 'K', 0, 0, 0, 0, 0x41, 0, 0, 0};
  output.Write(prefix, sizeof prefix);
  FUZZ_CHECK(varnok::ConvertFdiTracks(output, input) == expected.Status);
  const std::vector<uint8_t> want = ExpectedConversion(expected);
  FUZZ_CHECK(output.Size() == sizeof prefix + want.size());
  FUZZ_CHECK(std::memcmp(output.Data(), prefix, sizeof prefix) == 0);
  FUZZ_CHECK(want.empty() ||
             std::memcmp(output.Data() + sizeof prefix, want.data(), want.size()) == 0);
  for (const ModelSector& s : expected.Sectors) {
    FUZZ_CHECK(varnok::SectorChecksum(s.Data, s.Length) ==
               varnok::fuzz::PlainChecksum(s.Data, s.Length));
  }
}

bool SameRecord(const ModelSector& a, const ModelSector& b) {
  return a.TrackCylinder == b.TrackCylinder && a.TrackHead == b.TrackHead &&
         a.Cylinder == b.Cylinder && a.Head == b.Head && a.Sector == b.Sector &&
         a.SizeCode == b.SizeCode && a.Length == b.Length;
}

bool FileOrderBefore(const ModelSector& a, const ModelSector& b) {
  if (a.TrackCylinder != b.TrackCylinder) return a.TrackCylinder < b.TrackCylinder;
  if (a.TrackHead != b.TrackHead) return a.TrackHead < b.TrackHead;
  return a.Sector < b.Sector;
}

// Load, save, load of any image that loads gives back, track by track, the
// same records (IDs, sizes, data), sorted by sector number within each track
// with records of the same number in their first order.
void CheckRoundTrip(const ModelLoad& loaded, const std::vector<uint8_t>& file) {
  std::vector<ModelSector> sorted = loaded.Sectors;
  std::stable_sort(sorted.begin(), sorted.end(), FileOrderBefore);
  const ModelLoad again = ModelReadFdi(file.data(), file.size());
  FUZZ_CHECK(again.Status == FdiReadStatus::Ok);
  FUZZ_CHECK(again.Sectors.size() == sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const ModelSector& a = sorted[i];
    const ModelSector& b = again.Sectors[i];
    FUZZ_CHECK(SameRecord(a, b));
    FUZZ_CHECK(std::memcmp(a.Data, b.Data, a.Length) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> generated;
  const uint8_t* bytes = data;
  size_t length = size;
  if (size != 0 && !(data[0] >= 'A' && data[0] <= 'Z')) {
    Choices in(data, size);
    generated = GenerateImage(in);
    bytes = generated.data();
    length = generated.size();
  }
  const ExactBuffer image(bytes, length);
  const ModelLoad expected = varnok::fuzz::ModelReadFdi(image.Data(), image.Size());

  MemoryStream output;
  const FdiReadStatus status = varnok::LoadDiskChunk(image.Data(), image.Size(), output);
  FUZZ_CHECK(status == expected.Status);
  CheckConversion(image, expected);
  uint32_t handed_size = 0;
  uint8_t* handed = varnok::BuildLoadBuffer(image.Data(), static_cast<uint32_t>(image.Size()),
                                            false, ByteView(), &handed_size);
  if (status != FdiReadStatus::Ok) {
    FUZZ_CHECK(output.Size() == 0);
    FUZZ_CHECK(handed == nullptr);
    return 0;
  }
  CheckLoad(output.Data(), output.Size(), expected);
  FUZZ_CHECK(output.Capacity() == output.Size());  // handed over without a copy or a shrink
  FUZZ_CHECK(handed != nullptr && handed_size == output.Size());
  FUZZ_CHECK(std::memcmp(handed, output.Data(), output.Size()) == 0);
  std::free(handed);

  const std::vector<uint8_t> file = CheckSave(output.Data(), output.Size());
  if (!file.empty()) CheckRoundTrip(expected, file);
  return 0;
}
