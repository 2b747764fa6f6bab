// Message bus: asynchronous messages per second between two modules and the
// round trip of a synchronous send, against a mutex and condition-variable
// queue between the same two threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "xpal_msg.h"

namespace {

// Times 64-byte messages sent from bsrc to bdst and handled by one shared receiver. The Bus
// singleton runs the daemon loop on one thread and bdst's dispatch loop on another; its handler
// counts plain messages and echoes synchronous ones. The floor benchmarks use Channel objects and
// a thread of their own per run. Asynchronous runs wait until the receiver's count has caught up
// with the sender's; round-trip runs collect microseconds per message for Percentiles.
constexpr uint32_t kLen = 64;

// The daemon and two modules for the whole program.
class Bus {
 public:
  static Bus &Get()
  {
    static Bus bus;
    return bus;
  }
  std::atomic<uint64_t> received{0};

 private:
  // The daemon must report running before the modules are set up, and the handler is registered
  // before the thread that dispatches to it starts.
  Bus()
  {
    daemon_ = std::thread([] { XPAL_MSGP_Main(); });
    while (!XPAL_MSGP_IsRuning())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    XPAL_MSG_Init("bsrc", 100000000u, 1024);
    XPAL_MSG_Init("bdst", 100000000u, 1024);
    XPAL_MSG_RegisterMIDByName("bdst", 0, &Bus::Handle);
    // stop_ is declared after dispatcher_, yet all members are initialised before this body runs,
    // so the thread can read it at once.
    dispatcher_ = std::thread([this] {
      while (!stop_.load())
        XPAL_MSG_GetAndDispatchByName("bdst", 0);
    });
  }
  ~Bus()
  {
    stop_ = true;
    const char c = 0;
    // The loop tests stop_ only between dispatch calls, so this message gives a waiting call
    // something to return for. The flag is set first; otherwise the loop could consume the
    // message, still read false and wait again.
    XPAL_MSG_AsynSend(&c, 1, "bdst", 0, "bdst", 0, 0);
    dispatcher_.join();
    XPAL_MSG_DestroyByName("bdst");
    XPAL_MSG_DestroyByName("bsrc");
    XPAL_MSGP_Uninit();
    daemon_.join();
  }
  static uint32_t Handle(XpalMsgCtxt *ctx)
  {
    if ((ctx->uiFlags & XPAL_MSG_FLAG_SYNC) != 0) {
      XPAL_MSG_SendResp(ctx, XPAL_MSG_CTXT_PAYLOAD(ctx), ctx->uiTotalLen, 2);
    } else {
      // Release pairs with the acquire load in BM_BusAsync.
      Get().received.fetch_add(1, std::memory_order_release);
    }
    return 0;
  }
  std::thread daemon_;
  std::thread dispatcher_;
  std::atomic<bool> stop_{false};
};

// Sorts the caller's samples in place and picks by index without interpolation: 200 samples give
// the median at index 100 and p99 at 198.
void Percentiles(benchmark::State &state, std::vector<double> &us)
{
  if (us.empty())
    return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_BusAsync(benchmark::State &state)
{
  Bus &bus = Bus::Get();
  unsigned char data[kLen] = {1};
  uint64_t sent = 0;
  // The counter lives as long as the bus and keeps its value between runs, so each run measures
  // from its own start.
  uint64_t base = bus.received.load();
  for (auto _ : state) {
    while (XPAL_MSG_AsynSend(data, kLen, "bsrc", 0, "bdst", 1, 3) == XPAL_MSG_ERR_QUE_SEND) {
      std::this_thread::yield();
    }
    sent++;
  }
  // The timed loop is over, so this wait is not in the figure. It keeps late messages from being
  // counted after the next run has taken its base.
  while (bus.received.load(std::memory_order_acquire) - base < sent)
    std::this_thread::yield();
  state.SetItemsProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_BusAsync)->UseRealTime()->MinTime(1.0);

void BM_BusSyncRoundTrip(benchmark::State &state)
{
  Bus::Get();
  unsigned char data[kLen] = {2};
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    XpalMsgCtxt *resp = nullptr;
    XPAL_MSG_SynSend(data, kLen, "bsrc", 0, "bdst", 1, 6000, &resp);
    // Freeing the response falls inside the sample.
    if (resp != nullptr)
      XPAL_MSG_SynRespFree(resp);
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  Percentiles(state, us);
}
BENCHMARK(BM_BusSyncRoundTrip)->UseRealTime()->MinTime(1.0);

// The floor: a plain queue of copies under a mutex and a condition variable.
class Channel {
 public:
  void Push(const unsigned char *p)
  {
    {
      std::lock_guard<std::mutex> lock(mu_);
      q_.emplace_back(p, p + kLen);
    }
    // Notifying after the lock is released lets the woken reader take the mutex at once.
    cv_.notify_one();
  }
  std::vector<unsigned char> Pop()
  {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate covers spurious wake-ups and a push that came before the wait.
    cv_.wait(lock, [&] { return !q_.empty(); });
    auto v = std::move(q_.front());
    q_.pop_front();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<unsigned char>> q_;
};

void BM_FloorAsync(benchmark::State &state)
{
  Channel ch;
  std::atomic<uint64_t> got{0};
  std::thread consumer([&] {
    for (;;) {
      auto v = ch.Pop();
      // 0xFF in the first byte ends the thread; measured messages start with 1.
      if (v[0] == 0xFF)
        break;
      got.fetch_add(1, std::memory_order_release);
    }
  });
  unsigned char data[kLen] = {1};
  uint64_t sent = 0;
  for (auto _ : state) {
    ch.Push(data);
    sent++;
  }
  while (got.load(std::memory_order_acquire) < sent)
    std::this_thread::yield();
  unsigned char stop[kLen] = {0xFF};
  ch.Push(stop);
  consumer.join();
  state.SetItemsProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_FloorAsync)->UseRealTime()->MinTime(1.0);

void BM_FloorRoundTrip(benchmark::State &state)
{
  Channel req;
  Channel resp;
  std::thread server([&] {
    for (;;) {
      auto v = req.Pop();
      resp.Push(v.data());
      // The echo goes out before this test, so the final Pop after the stop message also gets its
      // answer.
      if (v[0] == 0xFF)
        break;
    }
  });
  unsigned char data[kLen] = {2};
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    req.Push(data);
    benchmark::DoNotOptimize(resp.Pop());
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  unsigned char stop[kLen] = {0xFF};
  req.Push(stop);
  resp.Pop();
  server.join();
  Percentiles(state, us);
}
BENCHMARK(BM_FloorRoundTrip)->UseRealTime()->MinTime(1.0);

}  // namespace
