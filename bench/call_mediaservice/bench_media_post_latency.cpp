// How long a worker posted through the post-a-worker hook waits before it runs on
// "MediaMainProcess" (from the post to the worker's first instruction), as p50 and p99
// over many posts, beside the same hand-off done with a bare condition variable between
// two threads. The poster waits for each worker before it posts the next, so every
// sample is one wake-up of an idle message thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "latency_samples.h"
#include "message_thread.h"

namespace {

// A consumer asleep on a condition variable, woken for one worker at a time.
class CvHandOff {
 public:
  static CvHandOff &Get()
  {
    static CvHandOff handOff;
    return handOff;
  }

  void Post(MediaAsynFunc pfnWorker)
  {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      worker_ = pfnWorker;
    }
    cv_.notify_one();
  }

 private:
  CvHandOff()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          for (;;) {
            cv_.wait(lock, [this] { return worker_ != nullptr || stop_; });
            if (stop_)
              return;
            MediaAsynFunc pfnWorker = worker_;
            worker_ = nullptr;
            lock.unlock();
            pfnWorker(0, 0, nullptr);
            lock.lock();
          }
        })
  {
  }
  ~CvHandOff()
  {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  MediaAsynFunc worker_ = nullptr;
  bool stop_ = false;
  std::thread thread_;
};

std::atomic<int64_t> g_ranAtNs{0};
std::atomic<uint64_t> g_runs{0};

void StampingWorker(uint32_t, uint32_t, void *)
{
  g_ranAtNs.store(msbench::NowNs(), std::memory_order_relaxed);
  g_runs.fetch_add(1, std::memory_order_release);
}

// Posts one worker per iteration and waits until it has run; the sample is the time
// from just before the post to the worker's stamp.
template <typename Post>
void MeasurePostToRun(benchmark::State &state, Post post)
{
  msbench::LatencySamples samples;
  for (auto _ : state) {
    const uint64_t before = g_runs.load(std::memory_order_acquire);
    const int64_t postedAt = msbench::NowNs();
    if (!post()) {
      state.SkipWithError("post failed");
      break;
    }
    while (g_runs.load(std::memory_order_acquire) == before)
      std::this_thread::yield();
    samples.Add(state, g_ranAtNs.load(std::memory_order_relaxed) - postedAt);
  }
  samples.Report(state);
}

// range(0): the argument block's size (0, or the 2960-byte block of a channel open).
void BM_ServicePostToRun(benchmark::State &state)
{
  msbench::MessageThread::Get();
  const std::vector<unsigned char> block(static_cast<size_t>(state.range(0)), 0x5A);
  MeasurePostToRun(state, [&block] {
    return MediaSendAsynMsgToSelfCallBack(MEDIA_MSG_VIDEO_ASYN_CALL, StampingWorker, 0, 0,
                                          block.empty() ? nullptr : block.data(),
                                          static_cast<uint32_t>(block.size()),
                                          MEDIA_MID_VIDEO) == 0;
  });
}
BENCHMARK(BM_ServicePostToRun)->Arg(0)->Arg(2960)->UseManualTime()->MinTime(2.0);

void BM_CvHandOffPostToRun(benchmark::State &state)
{
  CvHandOff &handOff = CvHandOff::Get();
  MeasurePostToRun(state, [&handOff] {
    handOff.Post(StampingWorker);
    return true;
  });
}
BENCHMARK(BM_CvHandOffPostToRun)->UseManualTime()->MinTime(2.0);

}  // namespace
