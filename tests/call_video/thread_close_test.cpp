// The close's end of the inspection and key-frame threads: the close waits at
// most 2000 ms, and a thread that misses the wait still ends on its own stop
// flag without touching a freed instance or semaphore, even when a later open
// starts its successor and the instance is released under it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bare_instance.h"
#include "mmv_instance.h"
#include "mmv_thread_close.h"
#include "mmv_threads.h"
#include "task_names.h"
#include "xpal_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char *kWorkerName = "LateWorker";

// How long each kind of worker lingers once told to stop (a call into the
// engine or the event callback), and how many finished.
std::atomic<int> g_netLingerMs{0};
std::atomic<int> g_iframeLingerMs{0};
std::atomic<int> g_finished{0};

void Linger(MMV_INSTANCE *pstMmv, const uint32_t *pbExit, const std::atomic<int> &lingerMs)
{
  XPAL_PthreadSetName(kWorkerName);
  const int iLinger = lingerMs.load();
  while (mmv::MmvFlagGet(pbExit) == 0) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  std::this_thread::sleep_for(milliseconds(iLinger));
  // The instance is read last, as the real threads read it on their way out.
  volatile uint32_t uiId = pstMmv->uiId;
  (void)uiId;
  g_finished.fetch_add(1);
}

void NetLoop(MMV_INSTANCE *pstMmv, const uint32_t *pbExit)
{
  Linger(pstMmv, pbExit, g_netLingerMs);
}

void IFrameLoop(MMV_INSTANCE *pstMmv, const uint32_t *pbExit)
{
  Linger(pstMmv, pbExit, g_iframeLingerMs);
}

void StartBoth(MMV_INSTANCE *pstMmv)
{
  mmv::MmvFlagSet(&pstMmv->bNetThreadExit, 0);
  mmv::MmvFlagSet(&pstMmv->bIFrameThreadExit, 0);
  ASSERT_TRUE(
      mmv::StartPostingThread(pstMmv, &pstMmv->hNetThread, &pstMmv->hNetThreadSem, NetLoop));
  ASSERT_TRUE(mmv::StartPostingThread(pstMmv, &pstMmv->hIFrameThread, &pstMmv->hIFrameThreadSem,
                                      IFrameLoop));
}

milliseconds TimedDelete(MMV_INSTANCE *pstMmv)
{
  const Clock::time_point start = Clock::now();
  mmv::DeleteThread(pstMmv);
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

struct LateCase {
  const char *name;
  int netLingerMs;
  int iframeLingerMs;
  bool bMissesWait;
};

void PrintTo(const LateCase &c, std::ostream *os)
{
  *os << c.name;
}

class DeleteThreadTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(DeleteThreadTest, ReturnsAfterTheWaitAndTheLateThreadOutlivesNothing)
{
  const LateCase &c = GetParam();
  g_finished = 0;
  g_netLingerMs = c.netLingerMs;
  g_iframeLingerMs = c.iframeLingerMs;
  mmv_test::BareInstance pstMmv = mmv_test::NewBareInstance();
  ASSERT_NE(pstMmv, nullptr);
  StartBoth(pstMmv.get());

  const milliseconds took = TimedDelete(pstMmv.get());
  EXPECT_EQ(nullptr, pstMmv->hNetThreadSem);
  EXPECT_EQ(nullptr, pstMmv->hIFrameThreadSem);
  EXPECT_EQ(pthread_t{}, pstMmv->hNetThread);
  EXPECT_EQ(pthread_t{}, pstMmv->hIFrameThread);
  EXPECT_EQ(1u, pstMmv->bNetThreadExit);
  EXPECT_EQ(1u, pstMmv->bIFrameThreadExit);
  if (!c.bMissesWait) {
    EXPECT_LT(took.count(), 2000);
    EXPECT_EQ(2, g_finished.load());
    return;
  }
  // One wait of 2000 ms, not the thread's whole linger.
  EXPECT_GE(took.count(), 2000);
  EXPECT_LT(took.count(), 2000 + 3000 - 300);
  EXPECT_EQ(1, g_finished.load()) << "the late one still runs";

  // A later open starts the successors with the instance's flags cleared: the
  // late thread still ends on its own flag, and the new ones end promptly.
  g_netLingerMs = 0;
  g_iframeLingerMs = 0;
  StartBoth(pstMmv.get());
  EXPECT_LT(TimedDelete(pstMmv.get()).count(), 2000);
  EXPECT_EQ(3, g_finished.load()) << "the late one still runs";

  // The instance goes while the late thread runs; it is freed by that thread.
  pstMmv.reset();
  EXPECT_TRUE(corvane_test::WaitForNoTaskNamed(kWorkerName, milliseconds(6000)));
  EXPECT_EQ(4, g_finished.load());
}

INSTANTIATE_TEST_SUITE_P(Threads, DeleteThreadTest,
                         ::testing::Values(LateCase{"prompt", 0, 0, false},
                                           LateCase{"late_inspection", 3000, 0, true},
                                           LateCase{"late_key_frame", 0, 3000, true}),
                         [](const ::testing::TestParamInfo<LateCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(DeleteThread, LeavesAnInstanceWithoutThreadsAlone)
{
  mmv_test::BareInstance pstMmv = mmv_test::NewBareInstance();
  mmv::DeleteThread(pstMmv.get());
  EXPECT_EQ(0u, pstMmv->bNetThreadExit);
  EXPECT_EQ(0u, pstMmv->bIFrameThreadExit);
  mmv::DeleteThread(nullptr);
}

void *KeepAliveBody(void *pArg)
{
  auto *pstMmv = static_cast<MMV_INSTANCE *>(pArg);
  while (mmv::MmvFlagGet(&pstMmv->bKeepAliveExit) == 0) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  return nullptr;
}

TEST(KeepAliveStop, RaisesTheFlagAndJoins)
{
  mmv_test::BareInstance pstMmv = mmv_test::NewBareInstance();
  mmv::mmvStopRTPKeepAliveThread(pstMmv.get());
  EXPECT_EQ(1u, pstMmv->bKeepAliveExit) << "raised also without a thread";

  pstMmv->bKeepAliveExit = 0;
  ASSERT_EQ(0, XPAL_PthreadCreate(&pstMmv->hKeepAliveThread, nullptr, KeepAliveBody, pstMmv.get()));
  mmv::mmvStopRTPKeepAliveThread(pstMmv.get());
  EXPECT_EQ(pthread_t{}, pstMmv->hKeepAliveThread);
  EXPECT_EQ(1u, pstMmv->bKeepAliveExit);
}

// An instance released with its threads still running (never closed): they
// are told to stop, and the last of them frees it.
TEST(ReleaseInstance, StopsThreadsStillRunning)
{
  g_finished = 0;
  g_netLingerMs = 200;
  g_iframeLingerMs = 0;
  mmv_test::BareInstance pstMmv = mmv_test::NewBareInstance();
  StartBoth(pstMmv.get());
  ASSERT_EQ(0, XPAL_PthreadCreate(&pstMmv->hKeepAliveThread, nullptr, KeepAliveBody, pstMmv.get()));
  pstMmv.reset();
  // Both workers finish first: a worker that has not named itself yet is no
  // task of that name either.
  const Clock::time_point end = Clock::now() + milliseconds(3000);
  while (g_finished.load() < 2 && Clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(2, g_finished.load());
  EXPECT_TRUE(corvane_test::WaitForNoTaskNamed(kWorkerName, milliseconds(3000)));
}

}  // namespace
