// The message thread on the real bus: a worker posted through the post-a-worker hook
// until it has run (an empty block, the 2960-byte open block, the largest block), and
// the synchronous video control answered on the message thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "media_bind.h"
#include "message_thread.h"

namespace {

std::atomic<uint64_t> g_ran{0};

void CountingWorker(uint32_t, uint32_t, void *)
{
  g_ran.fetch_add(1, std::memory_order_release);
}

void BM_WorkerPostToRun(benchmark::State &state)
{
  msbench::MessageThread::Get();
  std::vector<unsigned char> block(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    uint64_t before = g_ran.load(std::memory_order_acquire);
    if (MediaSendAsynMsgToSelfCallBack(MEDIA_MSG_VIDEO_ASYN_CALL, CountingWorker, 1, 2,
                                       block.data(), static_cast<uint32_t>(block.size()),
                                       MEDIA_MID_VIDEO) != 0) {
      state.SkipWithError("post failed");
      break;
    }
    while (g_ran.load(std::memory_order_acquire) == before)
      std::this_thread::yield();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WorkerPostToRun)->Arg(0)->Arg(2960)->Arg(MEDIA_MSG_MAX_BODY - 16)->UseRealTime();

uint32_t AnsweringControl(MMV_HANDLE, uint32_t)
{
  return 0;
}

void BM_VideoControlSync(benchmark::State &state)
{
  msbench::MessageThread::Get();
  __atomic_store_n(&g_stMmvFuncTable.MMVVideoControl, &AnsweringControl, __ATOMIC_RELEASE);
  uint64_t handle = 0x1234;
  for (auto _ : state) {
    XpalMsgCtxt *resp = nullptr;
    if (MediaMsgSynSend(MEDIA_MSG_VIDEO_CONTROL, 0, 0, 0x31F, 0, &handle, sizeof(handle),
                        MEDIA_MSG_MODULE, MEDIA_MID_SERVICE, MEDIA_MSG_MODULE, MEDIA_MID_VIDEO,
                        MEDIA_MSG_VIDEO_CONTROL_TIMEOUT_MS, &resp) != 0) {
      state.SkipWithError("control failed");
      break;
    }
    MediaMsgSynRespFree(resp);
  }
  __atomic_store_n(&g_stMmvFuncTable.MMVVideoControl, nullptr, __ATOMIC_RELEASE);
}
BENCHMARK(BM_VideoControlSync)->UseRealTime();

}  // namespace
