// The adapter's hot paths against the platform: typed allocation, mutexes,
// relative-timer lateness and a named-queue round trip.
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "keb_queue.h"
#include "malloc_free_loops.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"
#include "xpal_timer.h"

namespace {

void BM_TypedMallocFree(benchmark::State &state)
{
  TypedMallocFreeLoop(state);
}
BENCHMARK(BM_TypedMallocFree)->Arg(64)->Arg(4096);
BENCHMARK(BM_PlatformMallocFree)->Arg(64)->Arg(4096);

void BM_XpalMutexLockUnlock(benchmark::State &state)
{
  static XpalMutex s_mutex = XPAL_MUTEX_INITIALIZER;
  for (auto _ : state) {
    XPAL_MutexLock(&s_mutex);
    XPAL_MutexUnLock(&s_mutex);
  }
}
BENCHMARK(BM_XpalMutexLockUnlock);

void BM_PthreadMutexLockUnlock(benchmark::State &state)
{
  static pthread_mutex_t s_mutex = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    pthread_mutex_lock(&s_mutex);
    pthread_mutex_unlock(&s_mutex);
  }
}
BENCHMARK(BM_PthreadMutexLockUnlock);

struct Firings {
  std::vector<std::chrono::steady_clock::time_point> at;
  std::atomic<size_t> count{0};
};

void OnFire(void *arg)
{
  auto *firings = static_cast<Firings *>(arg);
  size_t i = firings->count.load();
  if (i < firings->at.size()) {
    firings->at[i] = std::chrono::steady_clock::now();
    firings->count = i + 1;
  }
}

// A periodic 10 ms timer fires every 20 ms (one tick for the re-arm). The
// lateness of a firing is its distance from its predecessor less 20 ms; the
// drift is how far the last firing lies from the first one's grid.
void BM_RelTimerLateness(benchmark::State &state)
{
  constexpr size_t kPeriods = 1000;
  constexpr double kSpacingUs = 20000.0;
  for (auto _ : state) {
    Firings firings;
    firings.at.resize(kPeriods + 1);
    XpalRelTimer timer = XPAL_CreateRelTimerM(OnFire, XPAL_TIMER_PERIODIC, __LINE__, __FILE__);
    XPAL_StartRelTimer(timer, 10, &firings);
    while (firings.count.load() < kPeriods + 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XPAL_FreeRelTimer(timer);
    XPAL_StopTimerTask();  // no callback can run once the thread has gone
    std::vector<double> late;
    for (size_t i = 1; i <= kPeriods; i++) {
      late.push_back(
          std::chrono::duration<double, std::micro>(firings.at[i] - firings.at[i - 1]).count() -
          kSpacingUs);
    }
    double sum = 0;
    for (double v : late) {
      sum += v;
    }
    std::sort(late.begin(), late.end());
    state.counters["mean_late_us"] = sum / static_cast<double>(late.size());
    state.counters["p99_late_us"] = late[late.size() * 99 / 100];
    state.counters["max_late_us"] = late.back();
    state.counters["drift_us"] =
        std::chrono::duration<double, std::micro>(firings.at[kPeriods] - firings.at[0]).count() -
        kSpacingUs * kPeriods;
  }
}
BENCHMARK(BM_RelTimerLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

// One message to an echo thread and its answer back.
void BM_QueueRoundTrip(benchmark::State &state)
{
  uint32_t ping = 0;
  uint32_t pong = 0;
  KEB_QueueCreate("ping", 16, &ping, 0, 64);
  KEB_QueueCreate("pong", 16, &pong, 0, 64);
  std::thread echo([&] {
    char buf[64];
    for (;;) {
      uint32_t len = KEB_QueueRead(ping, 0, buf, sizeof(buf));
      if (len > sizeof(buf)) {
        return;
      }
      KEB_QueueWrite(pong, buf, len, 0);
      if (buf[0] == 'q') {
        return;
      }
    }
  });
  char msg[32] = "round trip";
  char back[64];
  for (auto _ : state) {
    KEB_QueueWrite(ping, msg, sizeof(msg), 0);
    benchmark::DoNotOptimize(KEB_QueueRead(pong, 0, back, sizeof(back)));
  }
  msg[0] = 'q';
  KEB_QueueWrite(ping, msg, sizeof(msg), 0);
  echo.join();
  KEB_QueueDelete(ping);
  KEB_QueueDelete(pong);
}
BENCHMARK(BM_QueueRoundTrip)->UseRealTime();

}  // namespace
