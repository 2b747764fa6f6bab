// An init whose engine cannot be built gives back the reference it took: the
// engine object's creation is made to fail at the link.
#include <gtest/gtest.h>

#include "android_log_sink.h"
#include "engine_fixture.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "video_engine.h"

namespace {
bool gRefuseCreate = false;
}  // namespace

extern "C" lvx_engine::VideoEngine *__real__ZN10lvx_engine11VideoEngine6CreateEv();
extern "C" lvx_engine::VideoEngine *__wrap__ZN10lvx_engine11VideoEngine6CreateEv()
{
  return gRefuseCreate ? nullptr : __real__ZN10lvx_engine11VideoEngine6CreateEv();
}

namespace lvx_capi_test {
namespace {

class InitFailure : public EngineTest {};

TEST_F(InitFailure, AFailedInitHoldsNoReference)
{
  gRefuseCreate = true;
  EXPECT_EQ(Start(), -1);
  gRefuseCreate = false;
  EXPECT_FALSE(LVX_Video_IsInited());
  EXPECT_EQ(gstGlobalInfo.iInitCount.load(), 0);
  EXPECT_EQ(g_uiSetJavaObjFlag, 0u);  // the teardown gave the objects back
  EXPECT_EQ(g_stVideoEngineCtx.pViEBase, nullptr);

  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(gstGlobalInfo.iInitCount.load(), 1);
  EXPECT_EQ(LVX_V_Engine_Exit(), 0);
  EXPECT_FALSE(LVX_Video_IsInited());  // one exit for the one successful init
}

}  // namespace
}  // namespace lvx_capi_test
