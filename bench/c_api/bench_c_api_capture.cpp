// What the C interface adds per picture and what its log files take, on an
// engine brought up through the exported calls in a real Java VM:
// - the same RGB24 picture through LVX_V_Capture_InputData and straight to
//   the capture interface's ViECaptureIncomingFrame, on one started external
//   capture handle with nothing connected (no encoder runs). Both include the
//   engine's conversion to I420; the difference is the C layer's checks,
//   table search and API mutex, which copy nothing and so cost the same at
//   any size: the small picture shows them without the conversion's noise;
// - API trace lines a second at log level 4, through an export that writes
//   a fixed number of them per call.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "api_java_objects.h"
#include "lvx_v_capture_handle.h"
#include "lvx_v_engine_api.h"
#include "lvx_v_frame.h"
#include "video_type.h"
#include "vie_capture.h"

namespace {

// The engine up at level 4 with its logs in a scratch directory, one external
// capture handle started.
class Engine {
 public:
  Engine()
  {
    char pattern[] = "/tmp/corvane_bench_XXXXXX";
    const char *made = mkdtemp(pattern);
    dir_ = made != nullptr ? made : "";
    const _LVX_V_INIT_PARAMS init = lvx_test::InitParams(4, dir_);
    inited_ = !dir_.empty() && lvx_test::SetJavaObjects() == 0 && LVX_V_Engine_Init(&init) == 0;
    ok_ = inited_ && LVX_V_Capture_Create(&capture_, nullptr, 0) == 0 &&
          LVX_V_Capture_Start(capture_) == 0;
  }
  ~Engine()
  {
    if (capture_ != nullptr) {
      LVX_V_Capture_Delete(capture_);
    }
    if (inited_) {
      LVX_V_Engine_Exit();
    }
    if (!dir_.empty()) {
      const std::string command = "rm -rf '" + dir_ + "'";
      if (system(command.c_str()) != 0) {
        fprintf(stderr, "could not remove %s\n", dir_.c_str());
      }
    }
  }
  bool Ok() const
  {
    return ok_;
  }
  LVX_V_HANDLE Capture() const
  {
    return capture_;
  }
  int CaptureId() const
  {
    return static_cast<STRU_CAPTURE_HANDLE *>(capture_)->iCaptureId;
  }
  size_t ApiLines() const
  {
    std::ifstream in(dir_ + "/lvx_v_log_api.txt");
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
      ++lines;
    }
    return lines;
  }

 private:
  std::string dir_;
  bool inited_ = false;
  bool ok_ = false;
  LVX_V_HANDLE capture_ = nullptr;
};

// One picture of the benchmark's size, handed in by feed until the state
// stops; feed returns what its call returned.
void FeedPictures(benchmark::State &state,
                  const std::function<int(const Engine &, std::vector<uint8_t> &, int, int)> &feed)
{
  Engine engine;
  if (!engine.Ok()) {
    state.SkipWithError("no engine");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3, 0x80);
  for (auto _ : state) {
    if (feed(engine, picture, width, height) != 0) {
      state.SkipWithError("the picture was refused");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CapiInputData(benchmark::State &state)
{
  FeedPictures(state,
               [](const Engine &engine, std::vector<uint8_t> &picture, int width, int height) {
                 const _LVX_V_FRAME frame = {LVX_V_IMAGE_RGB24, static_cast<uint32_t>(width),
                                             static_cast<uint32_t>(height), picture.data(),
                                             static_cast<uint32_t>(picture.size())};
                 return LVX_V_Capture_InputData(engine.Capture(), &frame);
               });
}

void BM_EngineIncomingFrame(benchmark::State &state)
{
  FeedPictures(state,
               [](const Engine &engine, std::vector<uint8_t> &picture, int width, int height) {
                 // The capability LVX_V_Capture_InputData builds for the picture.
                 lvx_engine::CaptureCapability capability;
                 capability.width = width;
                 capability.height = height;
                 capability.maxFPS = 0;
                 capability.expectedCaptureDelay = static_cast<int32_t>(picture.size());
                 capability.rawType = lvx_engine::kVideoRGB24;
                 capability.codecType = static_cast<decltype(capability.codecType)>(23);  // none
                 return g_stVideoEngineCtx.pViECapture->ViECaptureIncomingFrame(
                     engine.CaptureId(), picture.data(), capability);
               });
}

void BM_ApiLinesAtLevel4(benchmark::State &state)
{
  Engine engine;
  if (!engine.Ok()) {
    state.SkipWithError("no engine");
    return;
  }
  // The lines of one call, counted in the file before the budget can wrap it.
  int32_t count = 0;
  const size_t before = engine.ApiLines();
  constexpr int kCalibration = 16;
  for (int i = 0; i < kCalibration; ++i) {
    LVX_V_Engine_GetInitCount(&count);
  }
  const size_t perCall = (engine.ApiLines() - before) / kCalibration;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LVX_V_Engine_GetInitCount(&count));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(perCall));
  state.counters["lines_per_call"] = static_cast<double>(perCall);
}

// 1920x1080 and the smallest size the C layer takes (area 8100 and more).
BENCHMARK(BM_CapiInputData)
    ->Args({1920, 1080})
    ->Args({128, 72})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3);
BENCHMARK(BM_EngineIncomingFrame)
    ->Args({1920, 1080})
    ->Args({128, 72})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3);
BENCHMARK(BM_ApiLinesAtLevel4);

}  // namespace
