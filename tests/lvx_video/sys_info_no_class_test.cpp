// Runs with a class path that lacks the application's classes.
#include <gtest/gtest.h>

#include <string>

#include "corvane_platform.h"
#include "jvm_fixture.h"
#include "sys_info_get_wrapper.h"

namespace {

std::string g_log;

void Sink(int, const char *, const char *text, void *)
{
  g_log += text;
  g_log += '\n';
}

TEST(SysInfoNoClassTest, MissingDeviceInfoFailsTheBinding)
{
  ASSERT_NE(corvane_test::Jvm(), nullptr);
  CorvanePlatform_SetLogSink(Sink, nullptr);
  int context = 0;
  EXPECT_EQ(lvx_engine::SysInfoGetAndroid::SetAndroidObjects(corvane_test::Jvm(), &context), -1);
  EXPECT_NE(g_log.find("): find class com/corvane/videoengine/DeviceInfo failed"),
            std::string::npos)
      << g_log;
  EXPECT_EQ(lvx_engine::SysInfoGetAndroid::NumOfCpuCores(), 0);
  EXPECT_EQ(lvx_engine::SysInfoGetAndroid::NumOfAvailableCpuCores(), 0);
  // Nothing was kept: a release has nothing to do.
  EXPECT_EQ(lvx_engine::SysInfoGetAndroid::SetAndroidObjects(nullptr, nullptr), 0);
  CorvanePlatform_SetLogSink(nullptr, nullptr);
  // The VM itself still answers.
  EXPECT_NE(corvane_test::Env()->FindClass("java/lang/String"), nullptr);
}

}  // namespace
