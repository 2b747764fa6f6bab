// Per-picture cost of the screen projection: an RGBA picture in a Java direct
// buffer handed to the native "provideScreenFrame" until the I420 frame
// reaches the sink. Pictures are spaced 17 ms apart on the wall clock (the
// capture module's rate decimator keeps at most 60 per second), and only the
// native call is timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "corvane_platform.h"
#include "jvm_fixture.h"
#include "screen_projection_quenra.h"

namespace {

using lvx_engine::ScreenProjectionQuenra;
using lvx_engine::VideoCaptureModule;

// Drives a capture module and its Java screen object by hand, one picture at a time, and times the
// path from the native call to the sink. Automatic delivery is switched off and the Java VM
// registered before the module is created, and the sink is registered before capture starts. Four
// untimed pictures come first; then each iteration sleeps, hands over the same picture and reports
// its own time. The sink's frame count, taken before and after the loop, shows how many timed
// pictures came through.
constexpr char kScreen[] = "com/corvane/videoengine/QuenraCaptureScreen";

// Notes the count and size of what arrives and copies no pixels, so the sink adds next to nothing
// to the timed call.
class CountingSink : public lvx_engine::VideoCaptureDataCallback {
 public:
  void OnIncomingCapturedFrame(int32_t, lvx_engine::VideoFrame &frame,
                               lvx_engine::VideoCodecType) override
  {
    ++frames;
    bytes = frame._bufferLength;
  }
  int32_t capGetEncFrameRate(int &rate) override
  {
    rate = 0;
    return 0;
  }
  int32_t IncomingFrameRemind(int &, lvx_engine::VFrameInfo &) override
  {
    return 0;
  }
  int64_t frames = 0;
  uint32_t bytes = 0;
};

void SetAutoDeliver(JNIEnv *env, bool on)
{
  jclass cls = env->FindClass(kScreen);
  env->SetStaticBooleanField(cls, env->GetStaticFieldID(cls, "autoDeliver", "Z"), on);
  env->DeleteLocalRef(cls);
}

void BM_ScreenPictureToI420(benchmark::State &state)
{
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int padding = static_cast<int>(state.range(2));
  // Bytes from one row to the next: 720 pixels with padding 64 give 720 * 4 + 64 = 2944.
  const int rowStride = width * 4 + padding;
  JNIEnv *env = corvane_test::Env();
  CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
  CorvanePlatform_SetProperty("ro.board.platform", "kona");
  SetAutoDeliver(env, false);
  ScreenProjectionQuenra::SetJavaObjects(corvane_test::Jvm(), nullptr);
  VideoCaptureModule *module = VideoCaptureModule::Create(1, nullptr, nullptr, 0);
  if (module == nullptr) {
    state.SkipWithError("no screen module");
    return;
  }
  CountingSink sink;
  module->RegisterCaptureDataCallback(sink);
  lvx_engine::VideoCaptureCapability request;
  request.width = height;  // landscape request, portrait projection
  request.height = width;
  request.maxFPS = 30;
  module->StartCapture(request);

  std::vector<uint8_t> picture(static_cast<size_t>(rowStride) * height);
  for (size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<uint8_t>(i * 7);
  }
  // The direct buffer refers to the vector's memory without copying it, so the vector must stay
  // alive and keep its size while the buffer is in use.
  jobject buffer = env->NewDirectByteBuffer(picture.data(), static_cast<jlong>(picture.size()));
  jclass cls = env->FindClass(kScreen);
  jobject object = env->GetStaticObjectField(
      cls, env->GetStaticFieldID(cls, "newest", "Lcom/corvane/videoengine/QuenraCaptureScreen;"));
  jmethodID native = env->GetMethodID(cls, "provideScreenFrame", "(IILjava/nio/ByteBuffer;IIJI)V");
  // The signature takes the module as a J, so the pointer travels as a jlong; a variadic call
  // would not widen it.
  const jlong context = reinterpret_cast<jlong>(module);
  // The decimator's start-up pictures.
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(17));
    env->CallVoidMethod(object, native, width, height, buffer, 4, rowStride, context, 0);
  }
  const int64_t before = sink.frames;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(17));
    const auto start = std::chrono::steady_clock::now();
    env->CallVoidMethod(object, native, width, height, buffer, 4, rowStride, context, 0);
    const auto end = std::chrono::steady_clock::now();
    // With UseManualTime this value, in seconds, is the iteration's whole time, so the 17 ms sleep
    // is left out.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  // Frames per timed picture: 1.0 when each one reached the sink, 0.5 when every second one was
  // dropped.
  state.counters["delivered"] =
      static_cast<double>(sink.frames - before) / static_cast<double>(state.iterations());
  // Counts pixels only, without row padding, so the runs with padding 0 and 64 both report 720 *
  // 1280 * 4 = 3686400 bytes a picture.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(width) * height * 4);
  // The sink is a local that the module was given by reference, so the module is stopped and
  // destroyed before this function returns.
  module->StopCapture();
  VideoCaptureModule::Destroy(module);
  env->DeleteLocalRef(object);
  env->DeleteLocalRef(cls);
  env->DeleteLocalRef(buffer);
  ScreenProjectionQuenra::SetJavaObjects(nullptr, nullptr);
}

// The count is fixed because the library would otherwise pick it from the short manual times; 120
// iterations already sleep for about 2 seconds.
BENCHMARK(BM_ScreenPictureToI420)
    ->Args({720, 1280, 0})
    ->Args({720, 1280, 64})
    ->Args({1080, 1920, 0})
    ->UseManualTime()
    ->Iterations(120)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
