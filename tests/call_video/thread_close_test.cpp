// The close's end of the inspection and key-frame threads: a thread that
// misses the 2000 ms wait still ends before the close lets the instance go.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "mmv_instance.h"
#include "mmv_thread_close.h"
#include "mmv_threads.h"
#include "xpal_mem.h"
#include "xpal_sem.h"
#include "xpal_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A worker as the instance's threads are: it polls its stop flag, and once
// told to stop it lingers for a while (a call into the engine or the event
// callback), reads the instance and posts its semaphore last.
struct Worker {
  MMV_INSTANCE *pstMmv;
  bool bNet;
  milliseconds linger;
  std::atomic<bool> bPosted{false};
};

void *WorkerBody(void *pArg)
{
  auto *pstWorker = static_cast<Worker *>(pArg);
  (void)XPAL_PthreadDetach(pthread_self());
  MMV_INSTANCE *pstMmv = pstWorker->pstMmv;
  uint32_t *pbExit = pstWorker->bNet ? &pstMmv->bNetThreadExit : &pstMmv->bIFrameThreadExit;
  while (mmv::MmvFlagGet(pbExit) == 0) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  std::this_thread::sleep_for(pstWorker->linger);
  XpalSem *pstSem = pstWorker->bNet ? pstMmv->hNetThreadSem : pstMmv->hIFrameThreadSem;
  pstWorker->bPosted = true;
  (void)XPAL_SemPost(pstSem);
  return nullptr;
}

XpalSem *NewSem()
{
  auto *pstSem = static_cast<XpalSem *>(
      XPAL_MemTypeMallocS(sizeof(XpalSem), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  EXPECT_EQ(0, XPAL_SemInit(pstSem, 0, 0));
  return pstSem;
}

struct LateCase {
  const char *name;
  milliseconds netLinger;
  milliseconds iframeLinger;
  bool bMissesWait;
};

void PrintTo(const LateCase &c, std::ostream *os)
{
  *os << c.name;
}

class DeleteThreadTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(DeleteThreadTest, EndsBothThreadsBeforeTheInstanceGoes)
{
  const LateCase &c = GetParam();
  auto pstMmv = std::make_unique<MMV_INSTANCE>();
  Worker net{pstMmv.get(), true, c.netLinger};
  Worker iframe{pstMmv.get(), false, c.iframeLinger};
  pstMmv->hNetThreadSem = NewSem();
  pstMmv->hIFrameThreadSem = NewSem();
  ASSERT_EQ(0, XPAL_PthreadCreate(&pstMmv->hNetThread, nullptr, WorkerBody, &net));
  ASSERT_EQ(0, XPAL_PthreadCreate(&pstMmv->hIFrameThread, nullptr, WorkerBody, &iframe));

  const Clock::time_point start = Clock::now();
  mmv::DeleteThread(pstMmv.get());
  const milliseconds took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);

  EXPECT_TRUE(net.bPosted);
  EXPECT_TRUE(iframe.bPosted);
  EXPECT_EQ(nullptr, pstMmv->hNetThreadSem);
  EXPECT_EQ(nullptr, pstMmv->hIFrameThreadSem);
  EXPECT_EQ(pthread_t{}, pstMmv->hNetThread);
  EXPECT_EQ(pthread_t{}, pstMmv->hIFrameThread);
  EXPECT_EQ(1u, pstMmv->bNetThreadExit);
  EXPECT_EQ(1u, pstMmv->bIFrameThreadExit);
  if (c.bMissesWait) {
    EXPECT_GE(took.count(), 2000);
  } else {
    EXPECT_LT(took.count(), 2000);
  }
  // The workers read the instance before their post: freeing it now is safe
  // only because the close waited for both posts.
  pstMmv.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Threads, DeleteThreadTest,
    ::testing::Values(LateCase{"prompt", milliseconds(0), milliseconds(0), false},
                      LateCase{"late_inspection", milliseconds(2300), milliseconds(0), true},
                      LateCase{"late_key_frame", milliseconds(0), milliseconds(2300), true}),
    [](const ::testing::TestParamInfo<LateCase> &info) { return std::string(info.param.name); });

TEST(DeleteThread, LeavesAnInstanceWithoutThreadsAlone)
{
  auto pstMmv = std::make_unique<MMV_INSTANCE>();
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
  auto pstMmv = std::make_unique<MMV_INSTANCE>();
  mmv::mmvStopRTPKeepAliveThread(pstMmv.get());
  EXPECT_EQ(1u, pstMmv->bKeepAliveExit) << "raised also without a thread";

  pstMmv->bKeepAliveExit = 0;
  ASSERT_EQ(0, XPAL_PthreadCreate(&pstMmv->hKeepAliveThread, nullptr, KeepAliveBody, pstMmv.get()));
  mmv::mmvStopRTPKeepAliveThread(pstMmv.get());
  EXPECT_EQ(pthread_t{}, pstMmv->hKeepAliveThread);
  EXPECT_EQ(1u, pstMmv->bKeepAliveExit);
}

}  // namespace
