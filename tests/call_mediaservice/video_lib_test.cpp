// The real video call library, found by its bare name on the library path, offers every
// name the service binds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_bind.h"

namespace {

TEST(RealVideoLibrary, BoundByItsBareName)
{
  // Every name the library lacks, not only the first the load stops at.
  void *hLib = dlopen(CALL_VIDEO_SO, RTLD_LAZY);
  ASSERT_NE(hLib, nullptr) << dlerror();
  std::string missing;
#define FIND_NAME(name)              \
  if (dlsym(hLib, #name) == nullptr) \
    missing += " " #name;
  MEDIA_MMV_NAMES(FIND_NAME)
#undef FIND_NAME
  dlclose(hLib);
  EXPECT_EQ(missing, "") << "missing from libcorvane_call_video.so";

  mstest::LogCapture log;
  ASSERT_EQ(MediaLoadVideo(), 0u) << log.All();
  EXPECT_NE(hLibVideo, nullptr);
  size_t bound = 0;
#define COUNT_SLOT(name) bound += MEDIA_MMV(name) != nullptr ? 1 : 0;
  MEDIA_MMV_NAMES(COUNT_SLOT)
#undef COUNT_SLOT
  EXPECT_EQ(bound, 105u);
  EXPECT_EQ(MediaUnloadVideo(), 0u);
  EXPECT_EQ(MEDIA_MMV(MMVInit), nullptr);
}

// An application thread hands pictures in while another shuts the service down: the
// library's unload waits for the picture in flight and never for a lock left taken.
// Main video on without the Java objects: the library is bound, its start refused.
TEST(RealVideoLibrary, UninitBesideAPictureFeederEndsEveryTime)
{
  mstest::LogCapture log;
  const std::vector<uint8_t> picture(64 * 48 * 3, 0x80);
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    MEDIA_INIT_PARAMS stInit = {0, 1, 0, 0, {}, {}};
    ASSERT_EQ(MEDIA_Init(&stInit), 1u);
    ASSERT_NE(MEDIA_MMV(MMVSetBitmap), nullptr);
    std::atomic<bool> fed{false};
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      while (!stop.load()) {
        (void)MEDIA_SetBitmap(picture.data(), picture.size(), 64, 48);
        fed.store(true);
      }
    });
    while (!fed.load()) {
      std::this_thread::yield();
    }
    std::packaged_task<uint32_t()> uninit([] { return MEDIA_Uninit(); });
    std::future<uint32_t> done = uninit.get_future();
    std::thread closer(std::move(uninit));
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "MEDIA_Uninit hangs beside the feeder";
      std::_Exit(1);
    }
    closer.join();
    stop.store(true);
    feeder.join();
    EXPECT_EQ(done.get(), 0u);
  }
}

// The library bound (its start refused: no Java objects), pictures through the export:
// one shorter than its size needs, or whose size does not fit, is refused with 1 by
// the library, the first layer that knows the size; nothing past the given bytes is read.
TEST(RealVideoLibrary, APictureShorterThanItsSizeIsRefused)
{
  mstest::LogCapture log;
  MEDIA_INIT_PARAMS stInit = {0, 1, 0, 0, {}, {}};
  ASSERT_EQ(MEDIA_Init(&stInit), 1u);
  ASSERT_NE(MEDIA_MMV(MMVSetBitmap), nullptr);
  const std::vector<uint8_t> picture(64 * 48 * 3, 0x80);
  struct Case {
    const char *name;
    const uint8_t *pucData;
    uint64_t ulLength;
    uint32_t uiWidth, uiHeight, uiResult;
  };
  const Case cases[] = {
      {"size only", nullptr, 0, 1920, 1080, 0},
      {"12 bytes for 1920x1080", picture.data(), 12, 1920, 1080, 1},
      {"a length that lies", picture.data(), picture.size() - 1, 64, 48, 1},
      {"a size that overflows", picture.data(), picture.size(), 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
      {"a size too large for 32 bits", picture.data(), picture.size(), 65536, 65536, 1},
      {"the whole picture", picture.data(), picture.size(), 64, 48, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MEDIA_SetBitmap(c.pucData, c.ulLength, c.uiWidth, c.uiHeight), c.uiResult);
  }
  EXPECT_EQ(MEDIA_Uninit(), 0u);
}

}  // namespace
