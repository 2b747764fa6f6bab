// The engine's Java set-up on a VM without the application's classes: the
// camera binder, the first, fails and the later components are left alone.
#include <gtest/gtest.h>

#include "android_log_sink.h"
#include "jvm_fixture.h"
#include "video_engine.h"

namespace {

TEST(EngineAndroidObjectsNoClassTest, TheFirstFailingBinderEndsTheCall)
{
  ASSERT_NE(corvane_test::Jvm(), nullptr);
  lvx_test::AndroidLog log;
  int context = 0;
  EXPECT_EQ(lvx_engine::VideoEngine::SetAndroidObjects(corvane_test::Jvm(), &context), -1);
  EXPECT_EQ(log.Count("could not find java class"), 1);
  EXPECT_EQ(log.Count("TazorMediaCodecEncoder"), 0);
  EXPECT_EQ(log.Count("sys_info_get_android.cpp:SetAndroidObjects"), 0);
}

}  // namespace
