// The jitter buffer on the receive path: the cost per packet of filing it in order, of
// filing packets that arrive late by a given depth, and of a tick's forgetting.
#include <benchmark/benchmark.h>

#include <vector>

#include "rtp_jb.h"

namespace {

// A receive cache as a session holds it: keep-back 128, about 1000 packets held, the
// oldest freed as the newest arrives.
class Cache {
 public:
  Cache()
  {
    for (RtpList *list : {&data_, &recovery_}) {
      list->pstNext = list;
      list->pstPrev = list;
      list->pstHead = list;
      list->uiCount = 0;
    }
    ok_ = RtpInit() == 0 && RtpCreateJitterBuffer(0, &data_, &recovery_, nullptr, 128, &jb_) == 0;
  }
  ~Cache()
  {
    RtpFreeJitterBuffer(&jb_);
    RtpDeInit();
  }
  bool ok() const
  {
    return ok_;
  }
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
  RtpJitterBuffer *jb() const
  {
    return jb_;
  }

 private:
  RtpList data_, recovery_;
  RtpJitterBuffer *jb_ = nullptr;
  bool ok_ = false;
};

void BM_JbAddInOrder(benchmark::State &state)
{
  Cache cache;
  if (!cache.ok()) {
    state.SkipWithError("no jitter buffer");
    return;
  }
  uint32_t seq = 1;
  for (auto _ : state) {
    cache.Add(seq++);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JbAddInOrder);

// In every block of n packets the last one comes first; each of the others then scans
// forward to the next number present, so a packet costs about n / 2 table lookups.
void BM_JbAddReordered(benchmark::State &state)
{
  Cache cache;
  if (!cache.ok()) {
    state.SkipWithError("no jitter buffer");
    return;
  }
  const uint32_t depth = static_cast<uint32_t>(state.range(0));
  std::vector<uint32_t> order;
  order.push_back(depth - 1);
  for (uint32_t i = 0; i + 1 < depth; i++) {
    order.push_back(i);
  }
  uint32_t base = 1;
  size_t pos = 0;
  for (auto _ : state) {
    cache.Add(base + order[pos]);
    if (++pos == order.size()) {
      pos = 0;
      base += depth;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JbAddReordered)->Arg(2)->Arg(16)->Arg(128)->Arg(1024);

// Ten packets and a tick of 5 ms, in a 60 ms buffer that forgets what is older: against
// ten packets in order, the cost of the tick.
void BM_JbTenPacketsAndATick(benchmark::State &state)
{
  Cache cache;
  if (!cache.ok()) {
    state.SkipWithError("no jitter buffer");
    return;
  }
  uint32_t seq = 1;
  for (auto _ : state) {
    for (int i = 0; i < 10; i++) {
      cache.Add(seq++);
    }
    RtpFlushJitterBuffer(cache.jb(), 5000);
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_JbTenPacketsAndATick);

}  // namespace
