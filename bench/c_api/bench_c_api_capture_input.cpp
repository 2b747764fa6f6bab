// What LVX_V_Capture_InputData adds on top of the engine per RGB24 picture:
// the same picture through the export and straight into the engine's
// ViECaptureIncomingFrame, on one started external capture. At 1080p the
// engine's conversion hides the layer; the 96 x 96 picture shows its cost.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "c_api_engine_up.h"
#include "lvx_v_capture_handle.h"
#include "vie_capture.h"

namespace {

// Fixture for one benchmark run: the constructor brings the engine up, creates and starts one
// external capture, and fills an RGB24 picture of the requested size. Callers check up_ before
// using handle_. The picture stays owned here, so the object must outlive every frame that points
// into it.
class StartedExternal {
 public:
  StartedExternal(int width, int height) : width_(width), height_(height)
  {
    char pattern[] = "/tmp/bench_capture_XXXXXX";
    dir_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    up_ = capture_test::BringUpEngine(dir_);
    if (up_ && LVX_V_Capture_Create(&handle_, nullptr, 0) == 0) {
      up_ = LVX_V_Capture_Start(handle_) == 0;
    }
    // Three bytes a pixel with no row padding: 96 x 96 gives 27648 bytes. Widening width first
    // keeps the whole product in size_t.
    picture_.assign(static_cast<size_t>(width) * height * 3, 0x40);
    for (size_t i = 0; i < picture_.size(); ++i) {
      // The cast keeps the low eight bits, so byte 37 holds 259 - 256 = 3 and the pattern repeats
      // every 256 bytes.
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
  int width_;
  int height_;
  bool up_ = false;
  LVX_V_HANDLE handle_ = nullptr;
  std::vector<uint8_t> picture_;
  std::string dir_;
};

void BM_CaptureInputData(benchmark::State &state)
{
  StartedExternal capture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!capture.up_) {
    state.SkipWithError("no started external capture");
    return;
  }
  // Built once outside the timed loop; it borrows the fixture's pixels and copies none.
  _LVX_V_FRAME frame = {LVX_V_IMAGE_RGB24, static_cast<uint32_t>(capture.width_),
                        static_cast<uint32_t>(capture.height_), capture.picture_.data(),
                        static_cast<uint32_t>(capture.picture_.size())};
  for (auto _ : state) {
    benchmark::DoNotOptimize(LVX_V_Capture_InputData(capture.handle_, &frame));
  }
}
BENCHMARK(BM_CaptureInputData)->Args({96, 96})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_EngineIncomingFrame(benchmark::State &state)
{
  StartedExternal capture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!capture.up_) {
    state.SkipWithError("no started external capture");
    return;
  }
  // The engine call takes the capture's number, not the C handle, so it is read out before timing
  // starts.
  const int id = static_cast<STRU_CAPTURE_HANDLE *>(capture.handle_)->iCaptureId;
  int rawType = 0;
  // Translates the C interface's format into the engine's raw type outside the loop, which keeps
  // that cost out of the direct figure.
  RawVideoTypeConversionTo(LVX_V_IMAGE_RGB24, &rawType);
  lvx_engine::RawImage picture;
  picture.buffer = capture.picture_.data();
  picture.length = static_cast<uint32_t>(capture.picture_.size());
  picture.width = static_cast<uint32_t>(capture.width_);
  picture.height = static_cast<uint32_t>(capture.height_);
  picture.rawType = static_cast<uint32_t>(rawType);
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_stVideoEngineCtx.pViECapture->ViECaptureIncomingFrame(id, picture));
  }
}
// Same sizes and unit as BM_CaptureInputData, so the rows can be subtracted pair by pair.
BENCHMARK(BM_EngineIncomingFrame)
    ->Args({96, 96})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
