#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/host_exchange.h"
#include "preview/preview.h"

namespace varnok {
namespace {

using Bytes = std::vector<uint8_t>;

std::atomic<int> g_asked{0};

ByteView CountedDiskBitmap() {
  ++g_asked;
  return EmbeddedDiskBitmap();
}

ByteView NoBitmap() {
  ++g_asked;
  return ByteView();
}

Bytes Composed(ByteView bitmap) {
  uint32_t size = 0;
  uint8_t* buffer = BuildLoadBuffer(nullptr, 0, true, bitmap, &size);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// A copy from the preview, freed as the host frees it.
Bytes Take(PreviewBuffer& preview, ByteView (*disk_bitmap)()) {
  uint32_t size = 0;
  uint8_t* buffer = preview.Copy(disk_bitmap, &size);
  EXPECT_NE(buffer, nullptr);
  if (buffer == nullptr) return {};
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

TEST(PreviewBuffer, ComposedOnceAndEveryCallItsOwnCopy) {
  const Bytes expected = Composed(EmbeddedDiskBitmap());
  ASSERT_EQ(expected.size(), kChunkHeaderSize + kPreviewFileSize);
  g_asked = 0;
  const auto kept = std::make_unique<PreviewBuffer>();  // too large for the stack
  PreviewBuffer& preview = *kept;
  uint32_t first_size = 0;
  uint8_t* first = preview.Copy(CountedDiskBitmap, &first_size);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first_size, expected.size());
  EXPECT_EQ(std::memcmp(first, expected.data(), expected.size()), 0);
  // The host may write into what it got: the next copy is whole all the same.
  std::memset(first, 0xAB, first_size);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Take(preview, CountedDiskBitmap), expected);
  std::free(first);
  EXPECT_EQ(g_asked, 1) << "the bitmap is looked up for the first picture only";
}

TEST(PreviewBuffer, PictureOfTheBitmapItWasGiven) {
  const Bytes white = Composed(ByteView());
  ASSERT_NE(white, Composed(EmbeddedDiskBitmap()));
  const auto kept = std::make_unique<PreviewBuffer>();  // too large for the stack
  PreviewBuffer& preview = *kept;
  EXPECT_EQ(Take(preview, NoBitmap), white);
}

TEST(PreviewBuffer, ThreadsAskingAtOnceAllGetThePicture) {
  const Bytes expected = Composed(EmbeddedDiskBitmap());
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    g_asked = 0;
    const auto kept = std::make_unique<PreviewBuffer>();  // too large for the stack
    PreviewBuffer& preview = *kept;
    std::atomic<bool> go{false};
    std::vector<int> wrong(kThreads, 0);  // copies unlike the picture, per thread
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 4; ++i) {
          if (Take(preview, CountedDiskBitmap) != expected) ++wrong[t];
        }
      });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    // A call that finds no picture kept yet (another thread may still be
    // keeping its own) composes one for itself; once one is kept, none does.
    EXPECT_GE(g_asked, 1);
    EXPECT_LE(g_asked, kThreads * 4);
    const int asked = g_asked;
    EXPECT_EQ(Take(preview, CountedDiskBitmap), expected);
    EXPECT_EQ(g_asked, asked) << "the kept picture is copied, the bitmap not looked up";
  }
}

}  // namespace
}  // namespace varnok
