// One-thread encoding speed of generated desktop sequences at 720p and 1080p, per
// quality level and fixed QP: milliseconds and bits per picture.
#include <benchmark/benchmark.h>

#include <vector>

#include "desktop_scene.h"
#include "h264_session.h"

namespace {

constexpr int kPictures = 8;

void BM_Encode(benchmark::State &state)
{
  example::EncoderSettings st;
  st.width = static_cast<int>(state.range(0));
  st.height = static_cast<int>(state.range(1));
  st.quality = static_cast<int>(state.range(2));
  st.qp = static_cast<int>(state.range(3));
  st.desktop = true;
  st.keepRecon = false;
  example::DesktopScene scene(st.width, st.height);
  std::vector<std::vector<uint8_t>> pictures(kPictures);
  for (int n = 0; n < kPictures; n++) {
    scene.DrawI420(n * 3, &pictures[n]);
  }
  example::H264Session session;
  if (session.Open(st) != IXJ264E_OK) {
    state.SkipWithError(session.Error().c_str());
    return;
  }
  const size_t luma = static_cast<size_t>(st.width) * st.height;
  int64_t bytes = 0;
  int64_t coded = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> &p = pictures[coded % kPictures];
    example::CodedPicture out;
    session.Encode(p.data(), p.data() + luma, p.data() + luma * 5 / 4, &out);
    bytes += out.bytes;
    coded++;
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(coded), benchmark::Counter::kIsRate);
  state.counters["bits_per_picture"] =
      8.0 * static_cast<double>(bytes) / static_cast<double>(coded);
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

BENCHMARK(BM_Encode)
    ->Apply(Sizes)
    ->ArgNames({"w", "h", "quality", "qp"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
