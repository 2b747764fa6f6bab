// Figures of the engine foundation: trace throughput, lock and event costs,
// and how often an idle process thread wakes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "critical_section_wrapper.h"
#include "event_wrapper.h"
#include "process_thread.h"
#include "thread_wrapper.h"
#include "trace.h"

namespace {

using namespace lvx_engine;

class CountingSink : public TraceCallback {
 public:
  void Print(int, TraceLevel, char *, int, int buffered) override
  {
    if (buffered == 1) {
      delivered.fetch_add(1, std::memory_order_relaxed);
    }
  }
  std::atomic<long> delivered{0};
};

// Records made on this thread and delivered by the writer thread "Trace"; a
// batch stays below one buffer, so nothing is dropped.
void BM_TraceThroughWriter(benchmark::State &state)
{
  ThreadWrapper::KeepSchedulingPolicy(true);
  CountingSink sink;
  Trace::CreateTrace();
  Trace::SetLevelFilter(4);
  Trace::SetTraceCallback(&sink);
  constexpr int kBatch = 500;
  long expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      Trace::Add(__FILE__, __LINE__, __FUNCTION__, 4, kTraceInfo, -1, "record %d of %s", i,
                 "the benchmark");
    }
    expected += kBatch;
    while (sink.delivered.load(std::memory_order_relaxed) < expected) {
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  Trace::SetTraceCallback(nullptr);
  Trace::ReturnTrace();
}
BENCHMARK(BM_TraceThroughWriter)->UseRealTime();

void BM_CriticalSectionEnterLeave(benchmark::State &state)
{
  std::unique_ptr<CriticalSectionWrapper> cs(CriticalSectionWrapper::CreateCriticalSection());
  for (auto _ : state) {
    cs->Enter();
    cs->Leave();
  }
}
BENCHMARK(BM_CriticalSectionEnterLeave);

// One iteration: set an event for the other thread and wait for its answer.
void BM_EventRoundTrip(benchmark::State &state)
{
  std::unique_ptr<EventWrapper> ping(EventWrapper::Create());
  std::unique_ptr<EventWrapper> pong(EventWrapper::Create());
  std::atomic<bool> run{true};
  std::thread other([&] {
    while (true) {
      ping->Wait(kEventInfinite);
      if (!run.load()) {
        break;
      }
      pong->Set();
    }
  });
  for (auto _ : state) {
    ping->Set();
    pong->Wait(kEventInfinite);
  }
  run = false;
  ping->Set();
  other.join();
}
BENCHMARK(BM_EventRoundTrip)->UseRealTime();

// A module that wants Process every 100 ms; counts the cycles of the thread.
class PeriodicModule : public Module {
 public:
  int32_t TimeUntilNextProcess() override
  {
    questions.fetch_add(1, std::memory_order_relaxed);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        next_ - std::chrono::steady_clock::now());
    return static_cast<int32_t>(left.count());
  }
  int32_t Process() override
  {
    next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    return 0;
  }
  std::atomic<long> questions{0};

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

void BM_IdleProcessThreadWakeups(benchmark::State &state)
{
  ThreadWrapper::KeepSchedulingPolicy(true);
  PeriodicModule module;
  ProcessThread *thread = ProcessThread::CreateProcessThread();
  thread->RegisterModule(&module);
  thread->Start();
  double seconds = 0;
  for (auto _ : state) {
    const long before = module.questions.load();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Two questions per cycle: one before the wait, one before processing.
    state.counters["wakeups_per_s"] = (module.questions.load() - before) / 2.0 / seconds;
  }
  thread->Stop();
  thread->DeRegisterModule(&module);
  ProcessThread::DestroyProcessThread(thread);
}
BENCHMARK(BM_IdleProcessThreadWakeups)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
