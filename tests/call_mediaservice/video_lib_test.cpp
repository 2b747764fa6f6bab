// The real video call library, found by its bare name on the library path, offers every
// name the service binds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "fake_video.h"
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

}  // namespace
