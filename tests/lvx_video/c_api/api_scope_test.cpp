// The API mutex: taken only by a running engine, given back exactly once on
// every way out of an export.
#include <gtest/gtest.h>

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
  // The caller holds the mutex once already: an extra unlock would free it.
  pthread_mutex_lock(&gstGlobalInfo.stApiMutex);
  for (int result : {0, LVX_V_ERR_PARAM}) {
    EXPECT_EQ(ExportThatLeaves(result), result);
    EXPECT_FALSE(ApiMutexFree()) << result;
  }
  EXPECT_EQ(ExportThatReturnsEarly(), LVX_V_ERR_HANDLE);
  EXPECT_FALSE(ApiMutexFree());
  pthread_mutex_unlock(&gstGlobalInfo.stApiMutex);
  EXPECT_TRUE(ApiMutexFree());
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
  pthread_mutex_lock(&gstGlobalInfo.stApiMutex);
  int result = 0;
  std::thread caller([&] { result = ExportThatLeaves(0); });
  // glibc marks the mutex contended once a second thread waits on it.
  while (__atomic_load_n(&gstGlobalInfo.stApiMutex.__data.__lock, __ATOMIC_ACQUIRE) != 2) {
    std::this_thread::yield();
  }
  LVX_Video_SetInited(0);
  pthread_mutex_unlock(&gstGlobalInfo.stApiMutex);
  caller.join();
  EXPECT_EQ(result, LVX_V_ERR_NOT_INITED);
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
