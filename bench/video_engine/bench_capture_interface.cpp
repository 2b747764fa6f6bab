// What the capture interface's ViECaptureIncomingFrame adds to the
// capturer's own intake: the same 1920x1080 RGB24 picture handed to the
// interface (device lookup under the input manager's read lock, hook lock)
// and straight to the capturer, with nothing connected so no encoder runs.
// The pair on a device that is not started leaves only the intake's first
// check, so it shows the interface's share without the conversion's noise.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "road_pictures.h"
#include "vie_capture_impl.h"
#include "vie_capturer.h"
#include "vie_input_manager.h"
#include "video_type.h"

namespace {

using namespace lvx_engine;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The capture interface as the engine object holds it.
class Engine : public ViECaptureImpl {
 public:
  ViECapturer *Capturer(int captureId)
  {
    ViEInputManagerScoped inputs(*_inputManager);
    return inputs.Capture(captureId);
  }
};

struct Road {
  explicit Road(bool started)
  {
    engine->SetInitialized();
    ViEExternalCapture *external = nullptr;
    ok = engine->AllocateExternalCaptureDevice(captureId, external) == 0 &&
         (!started || engine->StartCapture(captureId) == 0);
    capturer = ok ? engine->Capturer(captureId) : nullptr;
    frame.buffer = picture.data();
    frame.length = static_cast<uint32_t>(picture.size());
    frame.width = kWidth;
    frame.height = kHeight;
    frame.rawType = kVideoRGB24;
  }

  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  int captureId = 4097;  // the first id of the capture block
  bool ok = false;
  ViECapturer *capturer = nullptr;
  std::vector<uint8_t> picture = lvx_test::ScreenPicture(kWidth, kHeight, 0);
  RawImage frame;
};

void Run(benchmark::State &state, bool started, bool throughInterface)
{
  Road road(started);
  if (!road.ok || road.capturer == nullptr) {
    state.SkipWithError("no app-fed capture device");
    return;
  }
  const int expected = started ? 0 : 1;
  for (auto _ : state) {
    const int result = throughInterface
                           ? road.engine->ViECaptureIncomingFrame(road.captureId, road.frame)
                           : road.capturer->ViECaptureIncomingFrame(road.frame);
    if (result != expected) {
      state.SkipWithError("the intake refused the picture");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_InterfaceIntake(benchmark::State &state)
{
  Run(state, true, true);
}
void BM_CapturerIntake(benchmark::State &state)
{
  Run(state, true, false);
}
void BM_InterfaceIntakeNotStarted(benchmark::State &state)
{
  Run(state, false, true);
}
void BM_CapturerIntakeNotStarted(benchmark::State &state)
{
  Run(state, false, false);
}

BENCHMARK(BM_InterfaceIntake)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapturerIntake)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceIntakeNotStarted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapturerIntakeNotStarted)->Unit(benchmark::kMicrosecond);

}  // namespace
