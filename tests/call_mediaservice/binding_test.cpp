// The video call library is bound all or nothing: every name in, or the library closed
// again with every slot empty, so that a later load tries again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "fake_video.h"
#include "media_bind.h"

namespace {

// How many slots are bound; each bound slot must hold the library's own address.
size_t BoundSlots(void *hLib)
{
  size_t n = 0;
#define COUNT_SLOT(name)                                                               \
  if (MEDIA_MMV(name) != nullptr) {                                                    \
    n++;                                                                               \
    EXPECT_EQ(reinterpret_cast<void *>(MEDIA_MMV(name)), dlsym(hLib, #name)) << #name; \
  }
  MEDIA_MMV_NAMES(COUNT_SLOT)
#undef COUNT_SLOT
  return n;
}

TEST(VideoBinding, EveryNameBoundOnceAndUnloadClearsAll)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  mstest::LogCapture log;
  ASSERT_EQ(MediaLoadVideo(), 0u);
  EXPECT_EQ(BoundSlots(fake.Handle()), 105u);
  void *hFirst = hLibVideo;
  EXPECT_NE(hFirst, nullptr);
  EXPECT_EQ(log.Count("---now load libcorvane_call_video.so lib--- succ!"), 1u);

  // Loaded already: nothing is rebound.
  EXPECT_EQ(MediaLoadVideo(), 0u);
  EXPECT_EQ(hLibVideo, hFirst);
  EXPECT_EQ(log.Count("already load Video lib"), 1u);

  EXPECT_EQ(MediaUnloadVideo(), 0u);
  EXPECT_EQ(hLibVideo, nullptr);
  EXPECT_EQ(BoundSlots(fake.Handle()), 0u);
  EXPECT_EQ(MediaUnloadVideo(), 0u);
  EXPECT_TRUE(fake.Calls().empty());  // binding calls nothing
}

TEST(VideoBinding, AMissingNameFailsTheLoadClosesItAndALaterLoadRetries)
{
  const struct {
    const char *pcPath;
    const char *pcMissing;
  } cases[] = {
      {FAKE_VIDEO_no_last, "MMVSetDesktopCaptureMouseShape"},
      {FAKE_VIDEO_no_trace, "MMVTraceSample"},  // never called, still required
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pcMissing);
    {
      mstest::FakeVideo fake(c.pcPath);
      mstest::LogCapture log;
      EXPECT_EQ(MediaLoadVideo(), 1u);
      EXPECT_EQ(log.Count(std::string("can not get address of function ") + c.pcMissing), 1u)
          << log.All();
      EXPECT_EQ(log.Count("can not get address of function"), 1u);
      EXPECT_EQ(hLibVideo, nullptr);
      EXPECT_EQ(BoundSlots(fake.Handle()), 0u);
    }
    // The service closed its reference: with the test's gone the library is unloaded.
    EXPECT_EQ(dlopen(c.pcPath, RTLD_NOW | RTLD_NOLOAD), nullptr);

    mstest::FakeVideo full(FAKE_VIDEO_full);
    EXPECT_EQ(MediaLoadVideo(), 0u);
    EXPECT_EQ(BoundSlots(full.Handle()), 105u);
    EXPECT_EQ(MediaUnloadVideo(), 0u);
  }
}

TEST(VideoBinding, NoLibraryLeavesTheTableEmpty)
{
  mstest::LogCapture log;
  EXPECT_EQ(MediaLoadVideo(), 1u);
  EXPECT_EQ(hLibVideo, nullptr);
  EXPECT_EQ(log.Count("load Video lib libcorvane_call_video.so fail: "), 2u) << log.All();
  EXPECT_EQ(MEDIA_MMV(MMVInit), nullptr);
  EXPECT_EQ(MediaUnloadVideo(), 0u);
}

}  // namespace
