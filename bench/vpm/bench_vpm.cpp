// PreprocessFrame of the video processing module on 1080p frames: scaled to
// 720p, and at the aligned 1920x1088 target where only alignment and the
// 16-bit crop act (or, without the crop, the fit into 1920x1088). Anchors: libyuv's box scale for
// the same job and a copy of one picture.
#include <benchmark/benchmark.h>
#include <libyuv/scale.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "video_frame.h"
#include "video_processing.h"

using namespace lvx_engine;

namespace {

const unsigned kWidth = 1920, kHeight = 1080;
// A target rate above any real one: the decimator keeps every frame.
const unsigned kUnlimitedRate = 1000000;

size_t I420(unsigned w, unsigned h)
{
  return static_cast<size_t>(w) * h * 3 / 2;
}

void FillNoise(VideoFrame &frame)
{
  const uint32_t size = static_cast<uint32_t>(I420(kWidth, kHeight));
  frame.VerifyAndAllocate(size);
  std::mt19937 rng(7);
  for (uint32_t i = 0; i < size; ++i) {
    frame._buffer[i] = static_cast<uint8_t>(rng());
  }
  frame._bufferLength = size;
  frame.SetSize(kWidth, kHeight);
}

void Preprocess(benchmark::State &state, unsigned targetWidth, unsigned targetHeight,
                unsigned outWidth, unsigned outHeight, int8_t crop16 = 1)
{
  VideoProcessingModule *module = VideoProcessingModule::Create(0);
  module->SetEnable16BitCrop(crop16);
  module->SetMaxFrameRate(kUnlimitedRate);
  module->SetTargetResolution(targetWidth, targetHeight, kUnlimitedRate);
  VideoFrame in;
  FillNoise(in);
  for (auto _ : state) {
    VideoFrame *out = &in;
    if (module->PreprocessFrame(&in, &out, 1) != 0 || out->_width != outWidth ||
        out->_height != outHeight) {
      state.SkipWithError("frame not delivered at the expected size");
      break;
    }
    benchmark::DoNotOptimize(out->_buffer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * I420(kWidth, kHeight)));
  VideoProcessingModule::Destroy(module);
}

void BM_PreprocessFrame_1080pTo720p(benchmark::State &state)
{
  Preprocess(state, 1280, 720, 1280, 720);
}
BENCHMARK(BM_PreprocessFrame_1080pTo720p)->Unit(benchmark::kMicrosecond);

void BM_PreprocessFrame_1080pAligned1088Crop(benchmark::State &state)
{
  Preprocess(state, 1920, 1088, 1920, 1080);
}
BENCHMARK(BM_PreprocessFrame_1080pAligned1088Crop)->Unit(benchmark::kMicrosecond);

// The same without 16-bit crop: the real size is fitted into 1920x1088.
void BM_PreprocessFrame_1080pAligned1088Stretch(benchmark::State &state)
{
  Preprocess(state, 1920, 1088, 1920, 1088, 0);
}
BENCHMARK(BM_PreprocessFrame_1080pAligned1088Stretch)->Unit(benchmark::kMicrosecond);

void BM_Anchor_LibyuvBoxScale1080pTo720p(benchmark::State &state)
{
  std::vector<uint8_t> src(I420(kWidth, kHeight), 77), dst(I420(1280, 720));
  const unsigned w = kWidth, h = kHeight;
  for (auto _ : state) {
    libyuv::I420Scale(src.data(), w, src.data() + w * h, w / 2, src.data() + w * h * 5 / 4, w / 2,
                      w, h, dst.data(), 1280, dst.data() + 1280 * 720, 640,
                      dst.data() + 1280 * 720 * 5 / 4, 640, 1280, 720, libyuv::kFilterBox);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Anchor_LibyuvBoxScale1080pTo720p)->Unit(benchmark::kMicrosecond);

void BM_Anchor_Memcpy1080p(benchmark::State &state)
{
  std::vector<uint8_t> src(I420(kWidth, kHeight), 77), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Anchor_Memcpy1080p)->Unit(benchmark::kMicrosecond);

}  // namespace
