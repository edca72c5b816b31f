#include "preview/preview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "host.h"
#include "bytes/endian.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kWhite = 0x7FFF;
constexpr size_t kBufferSize = 98366;

// The chunk buffer LoadSpectrum hands over with the preview flag, copied and released.
Bytes LoadPreview(const uint8_t* source, uint32_t size, uint32_t preview_slot) {
  HostStateBox box;
  EXPECT_TRUE(Load(source, size, box, preview_slot));
  EXPECT_TRUE(box.HostBytesUntouched());
  Bytes buffer = Received(box);
  Release(varnok::HostStateDataAddress(box.State()));
  return buffer;
}

// Pixel (x, y), y from the top, of the picture in a "PRVW" buffer.
uint16_t PixelAt(const Bytes& buffer, int x, int y) {
  return varnok::LoadU16(buffer.data() + 8 + 54 + 512 * (191 - y) + 2 * x);
}

class PreviewFromDll : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(LoadedPlugin().Module, nullptr) << "LoadLibrary failed for " << DllPath();
    // Looks like an FDI image; the preview must not care.
    Bytes fdi(4096, 0);
    std::memcpy(fdi.data(), "FDI", 3);
    fdi[4] = 80;
    fdi[6] = 2;
    Bytes garbage(777);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    from_fdi_ = new Bytes(LoadPreview(fdi.data(), static_cast<uint32_t>(fdi.size()), 1));
    from_garbage_ =
        new Bytes(LoadPreview(garbage.data(), static_cast<uint32_t>(garbage.size()), 1));
    from_nothing_ = new Bytes(LoadPreview(nullptr, 0, 1));
  }
  static void TearDownTestSuite() {
    delete from_fdi_;
    delete from_garbage_;
    delete from_nothing_;
  }

  static Bytes* from_fdi_;
  static Bytes* from_garbage_;
  static Bytes* from_nothing_;
};

Bytes* PreviewFromDll::from_fdi_ = nullptr;
Bytes* PreviewFromDll::from_garbage_ = nullptr;
Bytes* PreviewFromDll::from_nothing_ = nullptr;

TEST_F(PreviewFromDll, ChunkAndHeadersForEveryInput) {
  // clang-format off
  const uint8_t expected[8 + 54] = {
      'P', 'R', 'V', 'W', 0x36, 0x80, 0x01, 0x00,                   // tag, length 98,358
      'B', 'M', 0x36, 0x80, 0x01, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,   // file header
      40, 0, 0, 0, 0x00, 0x01, 0, 0, 0xC0, 0, 0, 0, 1, 0, 16, 0,  // biSize, 256 x 192, planes, bits
      0, 0, 0, 0, 0x00, 0x80, 0x01, 0x00,                         // BI_RGB, 98,304
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};            // resolution, colours
  // clang-format on
  ASSERT_EQ(from_fdi_->size(), kBufferSize);
  EXPECT_EQ(std::memcmp(from_fdi_->data(), expected, sizeof expected), 0);
  EXPECT_EQ(*from_garbage_, *from_fdi_);
  EXPECT_EQ(*from_nothing_, *from_fdi_);
}

TEST_F(PreviewFromDll, DisketteCentredOnWhite) {
  const Bytes& buffer = *from_fdi_;
  ASSERT_EQ(buffer.size(), kBufferSize);
  EXPECT_EQ(PixelAt(buffer, 110, 80), 0x318C);  // the outline's top-left, level 96
  EXPECT_EQ(PixelAt(buffer, 109, 80), kWhite);
  EXPECT_EQ(PixelAt(buffer, 145, 80), kWhite);
  EXPECT_EQ(PixelAt(buffer, 110, 79), kWhite);
  EXPECT_EQ(PixelAt(buffer, 110, 112), kWhite);
  EXPECT_NE(PixelAt(buffer, 144, 111), kWhite);  // the diskette's bottom-right
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(PixelAt(buffer, x, 191), kWhite) << "first stored row, x " << x;
    EXPECT_EQ(PixelAt(buffer, x, 0), kWhite) << "last stored row, x " << x;
  }
}

TEST_F(PreviewFromDll, ResourceGivesTheEmbeddedPicture) {
  varnok::MemoryStream expected;
  varnok::WritePreviewPicture(expected, varnok::EmbeddedDiskBitmap());
  ASSERT_EQ(from_fdi_->size(), 8 + expected.Size());
  EXPECT_EQ(std::memcmp(from_fdi_->data() + 8, expected.Data(), expected.Size()), 0);

  varnok::MemoryStream white;
  varnok::WritePreviewPicture(white, varnok::ByteView());
  EXPECT_NE(std::memcmp(from_fdi_->data() + 8, white.Data(), white.Size()), 0);
}

TEST(PreviewSlot, OnlyTheLowByteAsksForAPreview) {
  const uint8_t garbage[16] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  for (uint32_t slot : {0x100u, 0xFF00u, 0xFFFFFF00u}) {
    SCOPED_TRACE(slot);
    HostStateBox box;
    const Bytes before = box.Bytes;
    EXPECT_FALSE(Load(garbage, sizeof garbage, box, slot));
    EXPECT_EQ(box.Bytes, before);
  }
  for (uint32_t slot : {0x101u, 0xFFFFFF01u, 0x80u}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(LoadPreview(garbage, sizeof garbage, slot).size(), kBufferSize);
  }
}

// The picture is kept in the DLL after the first preview; each preview must
// still hand over a block of its own, which the host may change and frees.
TEST(PreviewCopies, EveryPreviewIsABlockOfItsOwn) {
  const Bytes expected = LoadPreview(nullptr, 0, 1);
  ASSERT_EQ(expected.size(), kBufferSize);
  HostStateBox first;
  ASSERT_TRUE(Load(nullptr, 0, first, 1));
  const uint32_t first_address = varnok::HostStateDataAddress(first.State());
  std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(first_address)), 0xAB, kBufferSize);
  HostStateBox second;
  ASSERT_TRUE(Load(nullptr, 0, second, 1));
  EXPECT_NE(varnok::HostStateDataAddress(second.State()), first_address);
  EXPECT_EQ(Received(second), expected);
  Release(first_address);
  Release(varnok::HostStateDataAddress(second.State()));
  EXPECT_EQ(LoadPreview(nullptr, 0, 1), expected);
}

TEST(PreviewCopies, HostThreadsAtOnce) {
  const Bytes expected = LoadPreview(nullptr, 0, 1);
  constexpr int kThreads = 6;
  std::atomic<bool> go{false};
  std::vector<int> wrong(kThreads, 0);  // previews unlike the picture, per thread
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 25; ++i) {
        if (LoadPreview(nullptr, 0, 1) != expected) ++wrong[t];
      }
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace host
