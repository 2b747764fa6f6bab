// The coding module's own cost: one frame through AddVideoFrame with an
// encoder that returns at once, and the periodic jobs of thirty modules as the
// process thread runs them. AddVideoFrame holds the send lock for the whole
// call, so its time per frame is also how long that lock is held.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bare_encoder.h"
#include "fake_clock.h"
#include "video_coding_impl.h"

namespace {

using lvx_engine::VideoCodingModuleImpl;

std::unique_ptr<VideoCodingModuleImpl> StartedModule(lvx_engine::BareEncoder &encoder, int32_t id)
{
  std::unique_ptr<VideoCodingModuleImpl> module(new VideoCodingModuleImpl(id, 2));
  lvx_engine::VideoCodec codec = {};
  lvx_engine::VCMCodecDataBase::Codec(uint8_t{0}, &codec);
  codec.width = 640;
  codec.height = 480;
  codec.codecSpecific.H264.maxWidth = 640;
  codec.codecSpecific.H264.maxHeight = 480;
  module->RegisterExternalEncoder(&encoder, codec.plType, 0);
  module->RegisterSendCodec(&codec, 1, 1200);
  module->SetSessionStarting(1);
  return module;
}

void BM_AddVideoFrame(benchmark::State &state)
{
  lvx_engine::FakeClock clock;
  lvx_engine::BareEncoder encoder;
  std::unique_ptr<VideoCodingModuleImpl> module = StartedModule(encoder, 1);
  module->SetChannelParameters(800, 5, 0, 1, 1, 1, 0, 40, 1, 0);
  lvx_engine::VideoFrame frame;
  frame.VerifyAndAllocate(640 * 480 * 3 / 2);
  frame._bufferLength = 640 * 480 * 3 / 2;
  frame.SetSize(640, 480);
  for (auto _ : state) {
    benchmark::DoNotOptimize(module->AddVideoFrame(frame, nullptr, nullptr));
    clock.AdvanceMs(33);
  }
}
BENCHMARK(BM_AddVideoFrame);

// One 10 ms round of the process thread over thirty modules; the share of a
// core is the round's time over the 10 ms it stands for.
void BM_Process30Modules(benchmark::State &state)
{
  lvx_engine::FakeClock clock;
  constexpr int kModules = 30;
  std::vector<lvx_engine::BareEncoder> encoders(kModules);
  std::vector<std::unique_ptr<VideoCodingModuleImpl>> modules;
  for (int i = 0; i < kModules; ++i) {
    modules.push_back(StartedModule(encoders[static_cast<size_t>(i)], i + 1));
    modules.back()->SetVideoProtection(lvx_engine::kProtectionNackReceiver, 1);
  }
  for (auto _ : state) {
    for (std::unique_ptr<VideoCodingModuleImpl> &module : modules) {
      if (module->TimeUntilNextProcess() < 1) {
        module->Process();
      }
    }
    clock.AdvanceMs(10);
  }
  state.counters["core_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Process30Modules);

}  // namespace
