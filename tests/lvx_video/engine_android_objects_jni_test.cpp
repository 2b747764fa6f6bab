// The engine's Java set-up on a VM with the application's classes: every
// Java-backed component is bound in turn with the same objects, and two
// nulls release them all.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "android_log_sink.h"
#include "jvm_fixture.h"
#include "video_engine.h"

namespace {

using lvx_engine::VideoEngine;

// The system-information binder is the last; its entry lines show the
// objects it was given.
int SysInfoEntries(lvx_test::AndroidLog &log, const void *vm, const void *context)
{
  char entry[128];
  snprintf(entry, sizeof(entry), "): Enter. javaVM=%p javaContext=%p", vm, context);
  int n = 0;
  for (const std::string &line : log.Lines()) {
    n += line.find("sys_info_get_android.cpp:SetAndroidObjects") != std::string::npos &&
                 line.find(entry) != std::string::npos
             ? 1
             : 0;
  }
  return n;
}

TEST(EngineAndroidObjectsTest, EveryComponentIsBoundAndReleased)
{
  ASSERT_NE(corvane_test::Jvm(), nullptr);
  jobject context = corvane_test::NewContext();
  ASSERT_NE(context, nullptr);

  lvx_test::AndroidLog log;
  EXPECT_EQ(VideoEngine::SetAndroidObjects(corvane_test::Jvm(), context), 0);
  EXPECT_EQ(SysInfoEntries(log, corvane_test::Jvm(), context), 1);
  EXPECT_EQ(log.Count("failed"), 0);
  EXPECT_EQ(VideoEngine::SetAndroidObjects(nullptr, nullptr), 0);
  EXPECT_EQ(SysInfoEntries(log, nullptr, nullptr), 1);
  corvane_test::Env()->DeleteGlobalRef(context);
}

}  // namespace
