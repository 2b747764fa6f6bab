// What LVX_V_Capture_InputData adds on top of the engine per 1080p RGB24
// picture: the same picture through the export and straight into the
// engine's ViECaptureIncomingFrame, on one started external capture.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "c_api_engine_up.h"
#include "lvx_v_capture_handle.h"
#include "vie_capture.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

class StartedExternal {
 public:
  StartedExternal()
  {
    char pattern[] = "/tmp/bench_capture_XXXXXX";
    dir_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    up_ = capture_test::BringUpEngine(dir_);
    if (up_ && LVX_V_Capture_Create(&handle_, nullptr, 0) == 0) {
      up_ = LVX_V_Capture_Start(handle_) == 0;
    }
    picture_.assign(static_cast<size_t>(kW) * kH * 3, 0x40);
    for (size_t i = 0; i < picture_.size(); ++i) {
      picture_[i] = static_cast<uint8_t>(i * 7);
    }
  }
  ~StartedExternal()
  {
    capture_test::TakeDownEngine();
    const std::string command = "rm -rf '" + dir_ + "'";
    if (system(command.c_str()) != 0) {
      fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
  }
  bool up_ = false;
  LVX_V_HANDLE handle_ = nullptr;
  std::vector<uint8_t> picture_;
  std::string dir_;
};

void BM_CaptureInputData(benchmark::State &state)
{
  StartedExternal capture;
  if (!capture.up_) {
    state.SkipWithError("no started external capture");
    return;
  }
  _LVX_V_FRAME frame = {LVX_V_IMAGE_RGB24, kW, kH, capture.picture_.data(),
                        static_cast<uint32_t>(capture.picture_.size())};
  for (auto _ : state) {
    benchmark::DoNotOptimize(LVX_V_Capture_InputData(capture.handle_, &frame));
  }
}
BENCHMARK(BM_CaptureInputData)->Unit(benchmark::kMicrosecond);

void BM_EngineIncomingFrame(benchmark::State &state)
{
  StartedExternal capture;
  if (!capture.up_) {
    state.SkipWithError("no started external capture");
    return;
  }
  const int id = static_cast<STRU_CAPTURE_HANDLE *>(capture.handle_)->iCaptureId;
  lvx_engine::CaptureCapability capability;
  capability.width = kW;
  capability.height = kH;
  capability.maxFPS = 0;
  capability.expectedCaptureDelay = static_cast<int32_t>(capture.picture_.size());
  RawVideoTypeConversionTo(LVX_V_IMAGE_RGB24, &capability.rawType);
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_stVideoEngineCtx.pViECapture->ViECaptureIncomingFrame(
        id, capture.picture_.data(), capability));
  }
}
BENCHMARK(BM_EngineIncomingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
