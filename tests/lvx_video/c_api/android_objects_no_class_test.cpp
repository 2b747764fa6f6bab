// Java objects the engine cannot bind (a VM without the application's
// classes): refused, and the VM is not kept.
#include <gtest/gtest.h>

#include "android_log_sink.h"
#include "include/lvx_v_engine_api.h"
#include "jvm_fixture.h"
#include "lvx_v_globals.h"

namespace {

TEST(AndroidObjectsWithoutClasses, AreRefusedAndTheVmIsNotKept)
{
  ASSERT_NE(corvane_test::Jvm(), nullptr);
  int context = 0;  // never reached: the first binding fails on its class
  lvx_test::AndroidLog android;
  EXPECT_EQ(LVX_V_Engine_SetAndroidObjects(corvane_test::Jvm(), &context), -1);
  EXPECT_EQ(android.Count("SetAndroidObjects set fail in LVX_VideoEngine_SetAndroidObjects!"), 1);
  EXPECT_EQ(g_uiSetJavaObjFlag, 0u);
  EXPECT_EQ(g_JavaVM, nullptr);
  _LVX_V_INIT_PARAMS params = {};
  EXPECT_EQ(LVX_V_Engine_Init(&params), -1);
  EXPECT_EQ(LVX_V_Engine_SetAndroidObjects(nullptr, nullptr), 0);
}

}  // namespace
