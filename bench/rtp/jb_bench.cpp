// The jitter buffer on the receive path: the cost per packet of filing it in order, of
// filing packets that arrive late by a given depth, and of a tick's forgetting.
#include <benchmark/benchmark.h>

#include <vector>

#include "rtp_jb.h"

namespace {

// A receive cache as a session holds it: keep-back 128, about 1000 packets held, the
// oldest freed as the newest arrives.
class JbCache : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State &state) override
  {
    for (RtpList *list : {&data_, &recovery_}) {
      list->pstNext = list;
      list->pstPrev = list;
      list->pstHead = list;
      list->uiCount = 0;
    }
    if (RtpInit() != 0 || RtpCreateJitterBuffer(0, &data_, &recovery_, nullptr, 128, &jb_) != 0) {
      state.SkipWithError("no jitter buffer");
    }
  }
  void TearDown(benchmark::State &) override
  {
    RtpFreeJitterBuffer(&jb_);
    RtpDeInit();
  }

 protected:
  void Add(uint32_t seq)
  {
    RtpBuffer *b = RtpAllocBufferType(0);
    b->uiSeqNum = seq;
    b->uiLen = 1200;
    if (RtpAddData2SeqBuff(jb_, b) != 0) {
      RtpFreeBuffer(b);
    }
    if (RtpDataNumInJb(jb_) > 1000) {
      RtpFreeSpecifcIdx(jb_, RtpGetDataHeader(jb_));
    }
  }

  RtpList data_, recovery_;
  RtpJitterBuffer *jb_ = nullptr;
};

BENCHMARK_DEFINE_F(JbCache, AddInOrder)(benchmark::State &state)
{
  uint32_t seq = 1;
  for (auto _ : state) {
    Add(seq++);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(JbCache, AddInOrder);

// In every block of n packets the last one comes first; each of the others then scans
// forward to the next number present, so a packet costs about n / 2 table lookups.
BENCHMARK_DEFINE_F(JbCache, AddReordered)(benchmark::State &state)
{
  const uint32_t depth = static_cast<uint32_t>(state.range(0));
  std::vector<uint32_t> order;
  order.push_back(depth - 1);
  for (uint32_t i = 0; i + 1 < depth; i++) {
    order.push_back(i);
  }
  uint32_t base = 1;
  size_t pos = 0;
  for (auto _ : state) {
    Add(base + order[pos]);
    if (++pos == order.size()) {
      pos = 0;
      base += depth;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(JbCache, AddReordered)->Arg(2)->Arg(16)->Arg(128)->Arg(1024);

// Ten packets and a tick of 5 ms, in a 60 ms buffer that forgets what is older: against
// ten packets in order, the cost of the tick.
BENCHMARK_DEFINE_F(JbCache, TenPacketsAndATick)(benchmark::State &state)
{
  uint32_t seq = 1;
  for (auto _ : state) {
    for (int i = 0; i < 10; i++) {
      Add(seq++);
    }
    RtpFlushJitterBuffer(jb_, 5000);
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK_REGISTER_F(JbCache, TenPacketsAndATick);

}  // namespace
