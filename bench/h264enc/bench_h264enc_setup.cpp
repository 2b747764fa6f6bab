// The per-picture set-up on the caller's thread at 1080p: the time from IXJ264E_Encode's
// entry to the start of the handle's own band (input, references, pre-analysis, picture
// QP and, with slice threads, starting the workers), and the workers' start alone. The
// encoder's own calls are wrapped at link time (--wrap), so it carries no timer.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "h264_session.h"
#include "ixj264e.h"
#include "sequences.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SetUpTimes {
  pthread_t caller;
  Clock::time_point entry;
  bool waiting = false;
  double toBand = 0.0;        // seconds, summed over the pictures
  double startWorkers = 0.0;  // seconds, summed over the pictures
};

SetUpTimes g_times;

double Since(Clock::time_point t)
{
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

extern "C" {

uint32_t __real_IXJ264E_Encode(IXJ264E_HANDLE h, const tagIXJ264E_IN_ARGS *in,
                               tagIXJ264E_OUT_ARGS *out);
void __real_XJ264E_StartSliceWorkers(void *h);
int32_t __real_XJ264E_EncodeSlices(void *ctx);

uint32_t __wrap_IXJ264E_Encode(IXJ264E_HANDLE h, const tagIXJ264E_IN_ARGS *in,
                               tagIXJ264E_OUT_ARGS *out)
{
  g_times.caller = pthread_self();
  g_times.entry = Clock::now();
  g_times.waiting = true;
  return __real_IXJ264E_Encode(h, in, out);
}

void __wrap_XJ264E_StartSliceWorkers(void *h)
{
  const Clock::time_point t = Clock::now();
  __real_XJ264E_StartSliceWorkers(h);
  g_times.startWorkers += Since(t);
}

// Workers run their bands on pool threads; only the caller's first band ends the set-up.
int32_t __wrap_XJ264E_EncodeSlices(void *ctx)
{
  if (g_times.waiting && pthread_equal(pthread_self(), g_times.caller) != 0) {
    g_times.waiting = false;
    g_times.toBand += Since(g_times.entry);
  }
  return __real_XJ264E_EncodeSlices(ctx);
}

}  // extern "C"

namespace {

void BM_PictureSetUp(benchmark::State &state)
{
  example::EncoderSettings st;
  st.width = 1920;
  st.height = 1080;
  st.qp = 28;
  st.keyint = 60;
  st.threads = static_cast<int>(state.range(1));
  st.keepRecon = false;
  const auto pictures =
      bench_h264enc::Sequence(static_cast<bench_h264enc::Content>(state.range(0)), 1920, 1080);
  example::H264Session session;
  if (session.Open(st) != IXJ264E_OK) {
    state.SkipWithError(session.Error().c_str());
    return;
  }
  const size_t luma = 1920u * 1080u;
  g_times = SetUpTimes();
  int64_t coded = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> &p = pictures[coded % bench_h264enc::kPictures];
    example::CodedPicture out;
    session.Encode(p.data(), p.data() + luma, p.data() + luma * 5 / 4, &out);
    coded++;
  }
  const double n = static_cast<double>(coded);
  state.counters["setup_us"] = 1e6 * g_times.toBand / n;
  state.counters["start_workers_us"] = 1e6 * g_times.startWorkers / n;
}

BENCHMARK(BM_PictureSetUp)
    ->ArgsProduct({{bench_h264enc::kScreen, bench_h264enc::kCamera}, {1, 2, 3, 4}})
    ->ArgNames({"camera", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
