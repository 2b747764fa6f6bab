// The API mutex: taken only by a running engine, given back exactly once on
// every way out of an export.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "android_log_sink.h"
#include "api_mutex_probe.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "trace_sink.h"

namespace {

using lvx_test::ApiMutexFree;

int ExportThatLeaves(int result)
{
  LvxApiScope scope("LVX_V_Test_Export", 7);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  EXPECT_FALSE(ApiMutexFree());
  return scope.Leave(result);
}

int ExportThatReturnsEarly()
{
  LvxApiScope scope("LVX_V_Test_Early", 9);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  return LVX_V_ERR_HANDLE;  // leaves without Leave
}

TEST(ApiScope, RefusedBeforeInitWithoutTheMutex)
{
  lvx_test::AndroidLog android;
  LVX_Video_SetInited(0);
  EXPECT_EQ(ExportThatLeaves(0), LVX_V_ERR_NOT_INITED);
  EXPECT_EQ(android.Count("enter func:LVX_V_Test_Export, line:7"), 1);
  EXPECT_EQ(android.Count("leave func:"), 0);
}

TEST(ApiScope, UnlocksExactlyOnceOnEveryPath)
{
  LVX_Video_MakeMutexes();
  LVX_Video_SetInited(1);
  // Counted: an extra leave would free the mutex under another caller.
  lvx_test::ApiMutexSpy spy;
  const struct Case {
    int result;
    std::function<int()> call;
  } cases[] = {{0, [] { return ExportThatLeaves(0); }},
               {LVX_V_ERR_PARAM, [] { return ExportThatLeaves(LVX_V_ERR_PARAM); }},
               {LVX_V_ERR_HANDLE, ExportThatReturnsEarly}};
  for (const Case &c : cases) {
    spy.enters = 0;
    spy.leaves = 0;
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(spy.enters.load(), 1) << c.result;
    EXPECT_EQ(spy.leaves.load(), 1) << c.result;
    EXPECT_TRUE(ApiMutexFree()) << c.result;
  }
  LVX_Video_SetInited(0);
}

TEST(ApiScope, MirrorsEntryAndSuccessfulExitToTheAndroidLog)
{
  LVX_Video_MakeMutexes();
  LVX_Video_SetInited(1);
  struct Case {
    int mirror;
    int result;
    int enter;
    int leave;
  } cases[] = {{1, 0, 1, 1}, {1, LVX_V_ERR_PARAM, 1, 0}, {0, 0, 0, 0}};
  for (const Case &c : cases) {
    lvx_test::AndroidLog android;
    g_bOpenLogcat = c.mirror;
    EXPECT_EQ(ExportThatLeaves(c.result), c.result);
    EXPECT_EQ(android.Count("enter func:LVX_V_Test_Export, line:7"), c.enter);
    EXPECT_EQ(android.Count("leave func:LVX_V_Test_Export, line:7, iRet:0"), c.leave);
  }
  g_bOpenLogcat = 1;
  LVX_Video_SetInited(0);
}

// An export that passed the first check while an exit held the mutex finds
// the flag cleared under it and gives the mutex back.
TEST(ApiScope, ExitBetweenTheTwoChecksRefusesTheCall)
{
  lvx_test::AndroidLog android;
  LVX_Video_MakeMutexes();
  LVX_Video_SetInited(1);
  lvx_test::ApiMutexSpy spy;
  std::promise<void> asking;
  // The caller asks for the mutex only once past the first check.
  spy.beforeEnter = [&asking] { asking.set_value(); };
  spy.Real().Enter();
  int result = 0;
  std::thread caller([&] { result = ExportThatLeaves(0); });
  asking.get_future().wait();
  LVX_Video_SetInited(0);
  spy.Real().Leave();
  caller.join();
  EXPECT_EQ(result, LVX_V_ERR_NOT_INITED);
  EXPECT_EQ(spy.leaves.load(), 1);
  EXPECT_TRUE(ApiMutexFree());
  EXPECT_EQ(android.Count("leave func:"), 0);
}

using ApiScopeTrace = lvx_test::TracedTest;

// Statistics calls are polled: their entry and exit lines only go through
// the buffers to the io file, where the other exports' lines are also
// delivered at once.
TEST_F(ApiScopeTrace, TheStatisticsFormIsBufferedOnly)
{
  LVX_Video_MakeMutexes();
  LVX_Video_SetInited(1);
  const struct {
    LvxApiScope::Form form;
    int immediate;
  } cases[] = {{LvxApiScope::kApi, 1}, {LvxApiScope::kChr, 0}};
  for (const auto &c : cases) {
    sink_.Clear();
    {
      LvxApiScope scope("LVX_V_Test_Statistics", 3, c.form);
      ASSERT_EQ(scope.Status(), 0);
      EXPECT_EQ(scope.Leave(0), 0);
    }
    Flush();
    EXPECT_EQ(sink_.Count("Fxn IN: LVX_V_Test_Statistics", 0), c.immediate) << c.form;
    EXPECT_EQ(sink_.Count("Fxn Out", 0), c.immediate) << c.form;
    EXPECT_EQ(sink_.Count("Fxn IN: LVX_V_Test_Statistics", 1), 1) << c.form;
  }
  LVX_Video_SetInited(0);
}

}  // namespace
