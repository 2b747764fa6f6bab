// Encoding speed and quality of generated sequences: screen-like (a desktop with windows,
// text and a moving pointer) and camera-like (a panning textured picture with noise).
// BM_Encode: one thread, per size, quality level and fixed QP. BM_EncodeThreads: CAVLC
// and CABAC with 1 to 4 slice threads at 720p and 1080p. BM_RateQuality: PSNR against the bit rate
// at 1080p, with the speed at each point.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "h264_session.h"
#include "ixj264e.h"
#include "sequences.h"

namespace {

using bench_h264enc::Content;
using bench_h264enc::kCamera;
using bench_h264enc::kPictures;
using bench_h264enc::kScreen;
using bench_h264enc::Sequence;

// Encodes the sequence over and over; counts pictures, bits and, when kept, PSNR.
void Run(benchmark::State &state, const example::EncoderSettings &st,
         const std::vector<std::vector<uint8_t>> &pictures)
{
  example::H264Session session;
  if (session.Open(st) != IXJ264E_OK) {
    state.SkipWithError(session.Error().c_str());
    return;
  }
  const int w = st.width;
  const int h = st.height;
  const size_t luma = static_cast<size_t>(w) * h;
  int64_t bytes = 0;
  int64_t coded = 0;
  double psnr = 0.0;
  for (auto _ : state) {
    const std::vector<uint8_t> &p = pictures[coded % kPictures];
    example::CodedPicture out;
    session.Encode(p.data(), p.data() + luma, p.data() + luma * 5 / 4, &out);
    bytes += out.bytes;
    coded++;
    if (st.keepRecon) {
      const uint8_t *a[3] = {p.data(), p.data() + luma, p.data() + luma * 5 / 4};
      const uint8_t *r = out.recon.data();
      const uint8_t *b[3] = {r, r + luma, r + luma * 5 / 4};
      double v[4];
      CalculateMBPSNRFunc(a, b, w, h, w, v);
      psnr += v[3];
    }
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(coded), benchmark::Counter::kIsRate);
  state.counters["bits_per_picture"] =
      8.0 * static_cast<double>(bytes) / static_cast<double>(coded);
  state.counters["kbps_at_fps"] = 8.0 * static_cast<double>(bytes) / coded * st.fps / 1000.0;
  if (st.keepRecon) {
    state.counters["psnr"] = psnr / static_cast<double>(coded);
  }
}

void BM_Encode(benchmark::State &state)
{
  example::EncoderSettings st;
  st.width = static_cast<int>(state.range(0));
  st.height = static_cast<int>(state.range(1));
  st.quality = static_cast<int>(state.range(2));
  st.qp = static_cast<int>(state.range(3));
  st.keyint = 60;
  st.desktop = true;
  st.keepRecon = false;
  Run(state, st, Sequence(kScreen, st.width, st.height));
}

void BM_EncodeThreads(benchmark::State &state)
{
  example::EncoderSettings st;
  st.width = static_cast<int>(state.range(3));
  st.height = st.width * 9 / 16;
  st.quality = 1;
  st.qp = 28;
  st.keyint = 60;
  st.cabac = state.range(1) != 0;
  st.threads = static_cast<int>(state.range(2));
  st.keepRecon = false;
  Run(state, st, Sequence(static_cast<Content>(state.range(0)), st.width, st.height));
}

void BM_RateQuality(benchmark::State &state)
{
  example::EncoderSettings st;
  st.width = 1920;
  st.height = 1080;
  st.quality = 1;
  st.kbps = static_cast<int>(state.range(1));
  st.rcType = 2;
  st.keyint = 60;
  Run(state, st, Sequence(static_cast<Content>(state.range(0)), st.width, st.height));
}

void Sizes(benchmark::internal::Benchmark *b)
{
  for (int q = 0; q <= 2; q++) {
    for (int qp : {22, 28, 34}) {
      b->Args({1280, 720, q, qp});
      b->Args({1920, 1080, q, qp});
    }
  }
}

void Threads(benchmark::internal::Benchmark *b)
{
  for (int content : {kScreen, kCamera}) {
    for (int cabac : {0, 1}) {
      for (int t = 1; t <= 4; t++) {
        for (int w : {1280, 1920}) {
          b->Args({content, cabac, t, w});
        }
      }
    }
  }
}

BENCHMARK(BM_Encode)
    ->Apply(Sizes)
    ->ArgNames({"w", "h", "quality", "qp"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeThreads)
    ->Apply(Threads)
    ->ArgNames({"camera", "cabac", "threads", "w"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The rate-quality curves: bd_rate.py compares two runs' curves (--benchmark_out).
BENCHMARK(BM_RateQuality)
    ->ArgsProduct({{kScreen, kCamera}, {1000, 2000, 4000, 8000}})
    ->ArgNames({"camera", "kbps"})
    ->Iterations(kPictures * 4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
