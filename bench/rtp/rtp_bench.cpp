// The RTP stack's start-up and its buffer pool on the packet path.
#include <benchmark/benchmark.h>

#include "rtp.h"

namespace {

// Builds and frees the whole pool (about 56 MiB, zero-filled).
void BM_RtpInitDeInit(benchmark::State &state)
{
  for (auto _ : state) {
    if (RtpInit() != 0) {
      state.SkipWithError("RtpInit failed");
      return;
    }
    RtpDeInit();
  }
}
BENCHMARK(BM_RtpInitDeInit)->Unit(benchmark::kMillisecond);

void BM_PoolAllocFree(benchmark::State &state)
{
  RtpInit();
  const uint32_t type = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    RtpBuffer *buf = RtpApiAllocBuffer(type);
    benchmark::DoNotOptimize(buf);
    RtpApiFreeBuffer(buf);
  }
  RtpDeInit();
}
BENCHMARK(BM_PoolAllocFree)->Arg(0)->Arg(1)->Arg(2);

void BM_QueueWriteRead(benchmark::State &state)
{
  RtpInit();
  RtpApiActivateBufferQue(0, 1);
  for (auto _ : state) {
    RtpApiWriteBufferQue(0, RtpApiAllocBuffer(0));
    RtpApiFreeBuffer(RtpApiReadBufferQue(0, 0));
  }
  RtpApiActivateBufferQue(0, 0);
  RtpDeInit();
}
BENCHMARK(BM_QueueWriteRead);

}  // namespace
