// The bitmap store: which pictures it takes, when it reuses its buffer, the
// size-only mode, the size query, and pictures handed over while a capture
// closes and opens and the capture thread reads.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "mmv_api.h"
#include "mmv_bitmap_source.h"
#include "test_support.h"

namespace {

class BitmapSourceTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    MDUninit();
    ASSERT_EQ(MDInit(), 0);
  }
  void TearDown() override
  {
    MDUninit();
  }
};

std::vector<unsigned char> Picture(size_t length, unsigned seed)
{
  std::vector<unsigned char> bytes(length);
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<unsigned char>((i * 131u + seed) >> 3);
  }
  return bytes;
}

// What the size query and a copy give now: the bytes copied, and the size.
struct Stored {
  std::vector<unsigned char> bytes;
  uint64_t width = 0;
  uint64_t height = 0;
};

Stored Take(size_t room = 3000000)
{
  Stored stored;
  stored.bytes.assign(room, 0);
  const uint64_t got = MDGetData(stored.bytes.data(), &stored.width, &stored.height);
  stored.bytes.resize(got);
  return stored;
}

struct LengthCase {
  uint32_t width;
  uint32_t height;
  uint64_t length;  // as the application declares it
  bool stored;
};

// The declared length must cover width x height x 3; a longer one is taken
// whole. Sizes whose product leaves a signed 32-bit value, or whose 32-bit
// product wraps to a small number, are no pictures. The buffer behind a
// refused call is small: a store that took it would read past it.
TEST_F(BitmapSourceTest, TakesPicturesWhoseLengthCoversTheSize)
{
  const LengthCase cases[] = {
      {1280, 720, 2764800, true},        {1280, 720, 2764799, false},
      {1280, 720, 3000000, true},        {0, 720, 2764800, false},
      {1280, 0, 2764800, false},         {0x80000000u, 1, 2764800, false},  // a negative width
      {65536, 65536, 2764800, false},     // 65536 x 65536 x 3 is 0 in 32 bits
      {32768, 21846, 2147549184, false},  // just above the largest signed 32-bit value
      {1, 1, 0x80000000ull, false},       // more than one copy can take
  };
  const std::vector<unsigned char> small = Picture(3000000, 7);
  for (const LengthCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " len " << c.length);
    EXPECT_EQ(MMVSetBitmap(nullptr, 0, 16, 9), 0u);  // no picture, a size that is none of the cases
    // A refusal is the caller's to see, not only the log's.
    EXPECT_EQ(MMVSetBitmap(small.data(), c.length, c.width, c.height), c.stored ? 0u : 1u);
    const Stored stored = Take();
    if (!c.stored) {
      EXPECT_TRUE(stored.bytes.empty());
      EXPECT_EQ(stored.width, 16u);
      EXPECT_EQ(stored.height, 9u);
      continue;
    }
    const uint64_t picture = uint64_t{c.width} * c.height * 3;
    EXPECT_EQ(stored.bytes.size(), picture) << "only the picture is handed out";
    EXPECT_EQ(stored.width, c.width);
    EXPECT_EQ(stored.height, c.height);
    EXPECT_TRUE(std::equal(stored.bytes.begin(), stored.bytes.end(), small.begin()));
    // The whole declared length was taken.
    ASSERT_TRUE(MDLock());
    EXPECT_EQ(g_ulMdBufferLen, c.length);
    EXPECT_EQ(std::memcmp(g_pucMdBuffer, small.data(), c.length), 0);
    MDUnlock();
  }
}

// The same size and length reuse the buffer; a new length or size, or a
// store started again after a capture close, takes a new one.
TEST_F(BitmapSourceTest, ReusesItsBufferWhileLengthAndSizeStay)
{
  const std::vector<unsigned char> first = Picture(2764800, 1);
  const std::vector<unsigned char> second = Picture(2764800, 2);
  MDSetBitmap(first.data(), first.size(), 1280, 720);
  ASSERT_TRUE(MDLock());
  unsigned char *const buffer = g_pucMdBuffer;
  MDUnlock();
  ASSERT_NE(buffer, nullptr);

  MDSetBitmap(second.data(), second.size(), 1280, 720);
  EXPECT_EQ(Take().bytes, second);
  ASSERT_TRUE(MDLock());
  EXPECT_EQ(g_pucMdBuffer, buffer) << "same size and length: the buffer is reused";
  MDUnlock();

  // The old buffer is freed only after the new one is made, so a new
  // buffer is always at another address.
  MDSetBitmap(second.data(), second.size(), 720, 1280);
  ASSERT_TRUE(MDLock());
  EXPECT_NE(g_pucMdBuffer, buffer);
  EXPECT_EQ(g_ulMdWidth, 720u);
  MDUnlock();

  XpalMutex *const lock = g_hMdLock;
  EXPECT_EQ(MDUninit(), 0);
  EXPECT_EQ(MDUninit(), 0) << "a second close of the store is harmless";
  EXPECT_EQ(g_hMdLock.load(), lock) << "the lock outlives the store";
  ASSERT_TRUE(MDLock());
  EXPECT_EQ(g_pucMdBuffer, nullptr);
  EXPECT_EQ(g_ulMdDataLen, 0u);
  EXPECT_EQ(g_ulMdWidth, 720u) << "the size outlives the store";
  MDUnlock();

  ASSERT_EQ(MDInit(), 0);
  MDSetBitmap(first.data(), first.size(), 720, 1280);
  EXPECT_EQ(Take().bytes, first);
}

// A null picture drops the stored one and keeps only a size; the size query
// answers with a null buffer.
TEST_F(BitmapSourceTest, SizeOnlyModeAndSizeQuery)
{
  const std::vector<unsigned char> picture = Picture(640 * 480 * 3, 3);
  MDSetBitmap(picture.data(), picture.size(), 640, 480);

  uint64_t width = 0;
  uint64_t height = 0;
  EXPECT_EQ(MDGetData(nullptr, &width, &height), 0u);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  std::vector<unsigned char> out(picture.size());
  EXPECT_EQ(MDGetData(out.data(), nullptr, &height), 0u);
  EXPECT_EQ(MDGetData(out.data(), &width, nullptr), 0u);

  MDSetBitmap(nullptr, 0, 0xFFFFFFFFu, 10);  // a negative width is refused
  EXPECT_EQ(MDGetData(out.data(), &width, &height), picture.size());

  MDSetBitmap(nullptr, 0, 0, 0);
  EXPECT_EQ(MDGetData(out.data(), &width, &height), 0u);
  EXPECT_EQ(width, 0u);
  EXPECT_EQ(height, 0u);
  ASSERT_TRUE(MDLock());
  EXPECT_EQ(g_pucMdBuffer, nullptr);
  EXPECT_EQ(g_ulMdBufferLen, 0u);
  EXPECT_EQ(g_ulMdDataLen, 0u);
  MDUnlock();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CALL_VIDEO_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CALL_VIDEO_UNDER_SANITIZER 1
#endif
#endif

#ifndef CALL_VIDEO_UNDER_SANITIZER
// In a child whose address space has no room for a new buffer: the picture
// of the failed call is dropped, and the one before stays whole with its
// own size and length.
void KeepOldPictureWhenNoRoom()
{
  const std::vector<unsigned char> old = Picture(1280 * 720 * 3, 4);
  MDSetBitmap(old.data(), old.size(), 1280, 720);
  unsigned long pages = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
    std::_Exit(2);
  }
  std::fclose(statm);
  const rlim_t room = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
  const struct rlimit limit = {room, room};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    std::_Exit(3);
  }
  const std::vector<unsigned char> small(16, 1);  // the store must not copy it
  MDSetBitmap(small.data(), 1000000000ull, 10000, 10000);
  const Stored stored = Take(old.size());
  std::_Exit(stored.width == 1280 && stored.height == 720 && stored.bytes == old ? 0 : 1);
}
#endif

TEST(BitmapSourceNoRoom, FailedBufferKeepsThePicture)
{
#ifdef CALL_VIDEO_UNDER_SANITIZER
  GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#else
  // The emulator itself needs address space beyond the child's limit.
  SKIP_UNDER_EMULATOR();
  corvane_test::UseThreadsafeDeathTests();
  EXPECT_EXIT(KeepOldPictureWhenNoRoom(), ::testing::ExitedWithCode(0), "");
#endif
}

// The store starts on demand: a picture handed over before any capture open
// is kept.
TEST(BitmapSourceStart, PictureBeforeAnyOpenIsKept)
{
  MDUninit();
  const std::vector<unsigned char> picture = Picture(4 * 4 * 3, 9);
  MDSetBitmap(picture.data(), picture.size(), 4, 4);
  EXPECT_EQ(g_bMdInited.load(), 1);
  EXPECT_EQ(Take().bytes, picture);
  MDUninit();
}

// Pictures of two sizes handed over while the store is closed and opened
// again and while two readers (the size query and the capture thread's way)
// take them: every picture read is whole, of one size and its own bytes.
TEST(BitmapSourceRace, PicturesStayWholeWhileTheStoreClosesAndOpens)
{
  MDUninit();
  const std::vector<unsigned char> small(16 * 16 * 3, 0x11);
  const std::vector<unsigned char> large(32 * 32 * 3, 0x22);
  std::atomic<bool> stop{false};
  std::atomic<unsigned> torn{0};
  std::atomic<unsigned> seen{0};

  // Each reader checks what it took, under the lock the capture thread uses.
  auto whole = [&](const unsigned char *data, uint64_t length, uint64_t width) {
    const unsigned char expected = width == 16 ? 0x11 : 0x22;
    const uint64_t size = width == 16 ? small.size() : large.size();
    bool ok = length == size;
    for (uint64_t i = 0; ok && i < length; ++i) {
      ok = data[i] == expected;
    }
    if (!ok) {
      torn.fetch_add(1);
    }
    seen.fetch_add(1);
  };

  std::thread writer([&] {
    for (unsigned i = 0; i < 4000; ++i) {
      const std::vector<unsigned char> &p = (i & 1) != 0 ? small : large;
      const uint32_t side = (i & 1) != 0 ? 16 : 32;
      MDSetBitmap(p.data(), p.size(), side, side);
    }
    stop.store(true);
  });
  std::thread closer([&] {
    while (!stop.load()) {
      MDUninit();
      MDInit();
    }
  });
  std::thread query([&] {
    std::vector<unsigned char> out(large.size());
    while (!stop.load()) {
      uint64_t width = 0;
      uint64_t height = 0;
      const uint64_t got = MDGetData(out.data(), &width, &height);
      if (got != 0) {
        whole(out.data(), got, width);
      }
    }
  });
  std::thread capture([&] {
    while (!stop.load()) {
      if (!MDLock()) {
        continue;
      }
      if (g_ulMdDataLen > 0 && g_pucMdBuffer != nullptr) {
        whole(g_pucMdBuffer, g_ulMdDataLen, g_ulMdWidth);
        g_ulMdDataLen = 0;  // each picture is fed once
      }
      MDUnlock();
    }
  });
  writer.join();
  closer.join();
  query.join();
  capture.join();
  EXPECT_EQ(torn.load(), 0u) << "of " << seen.load() << " pictures read";

  // Afterwards the store works as before.
  ASSERT_EQ(MDInit(), 0);
  MDSetBitmap(large.data(), large.size(), 32, 32);
  EXPECT_EQ(Take().bytes, large);
  MDUninit();
}

}  // namespace
