// What "MMVActiveCapture" costs its neighbours: the pacing of its frame period
// (goal 1000 / fps within 2 ms), seen from the packets it hands the media-socket
// layer when no picture is pending, and the time an application's MMVSetBitmap
// waits on the bitmap lock while the thread feeds a started engine capture.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jvm_fixture.h"
#include "mmv_bitmap_source.h"
#include "mmv_instance.h"
#include "mmv_media_socket.h"
#include "mmv_threads.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d)
{
  return std::chrono::duration<double, std::micro>(d).count();
}

// A running capture thread on an instance of its own; joined as the close does.
class CaptureThread {
 public:
  CaptureThread(uint32_t uiType, uint32_t uiFps, LVX_V_HANDLE hCapture, MMV_MEDIA_SOCKET *pstSock)
      : mmv_(new MMV_INSTANCE())
  {
    mmv_->enCaptureType = uiType;
    mmv_->uiEncFrameRate = uiFps;
    mmv_->hCapture = hCapture;
    mmv_->pstMediaSocket = pstSock;
    pthread_create(&thread_, nullptr, mmv::MMVActiveCapture, mmv_.get());
  }
  ~CaptureThread()
  {
    MmvFlagSet(&mmv_->bCaptureThreadExit, 1);
    pthread_join(thread_, nullptr);
  }

 private:
  std::unique_ptr<MMV_INSTANCE> mmv_;
  pthread_t thread_;
};

// One iteration is one frame period: the time between two packet pairs the
// thread hands the layer.
void BM_CapturePacing(benchmark::State &state)
{
  const uint32_t uiFps = static_cast<uint32_t>(state.range(0));
  MDSetBitmap(nullptr, 0, 0, 0);
  MMV_MEDIA_SOCKET sock;
  memset(&sock, 0, sizeof(sock));
  MediaSockResetSent();
  CaptureThread thread(MMV_CAPTURE_TYPE_DATA, uiFps, nullptr, &sock);
  uint64_t seen = 0;
  auto wait_next = [&]() {
    uint64_t n;
    while ((n = MediaSockGetSent(nullptr, 0, nullptr)) / 2 <= seen / 2) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    seen = n;
    return Clock::now();
  };
  Clock::time_point last = wait_next();
  std::vector<double> periods;
  for (auto _ : state) {
    Clock::time_point now = wait_next();
    periods.push_back(Micros(now - last) / 1000.0);
    last = now;
  }
  const double goal = 1000.0 / uiFps;
  double sum = 0;
  double worst = 0;
  for (double p : periods) {
    sum += p;
    worst = std::max(worst, std::fabs(p - std::floor(goal)));
  }
  state.counters["period_ms"] = sum / periods.size();
  state.counters["goal_ms"] = std::floor(goal);
  state.counters["worst_dev_ms"] = worst;
}
BENCHMARK(BM_CapturePacing)
    ->Arg(30)
    ->Arg(15)
    ->Iterations(60)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A started external capture of the engine, over the Java VM the engine needs.
class StartedCapture {
 public:
  StartedCapture()
  {
    JNIEnv *env = corvane_test::Env();
    jclass cls = env->FindClass("android/content/Context");
    jobject local = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    context_ = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    env->DeleteLocalRef(cls);
    char pattern[] = "/tmp/bench_cvcap_XXXXXX";
    dir_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    _LVX_V_INIT_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.eLogLevel = 1;
    params.uiLogSize = 8u << 20;
    snprintf(params.szLogPath, sizeof(params.szLogPath), "%s/", dir_.c_str());
    up_ = LVX_V_Engine_SetAndroidObjects(corvane_test::Jvm(), context_) == 0 &&
          LVX_V_Engine_Init(&params) == 0 && LVX_V_Capture_Create(&handle_, nullptr, 0) == 0 &&
          LVX_V_Capture_Start(handle_) == 0;
  }
  ~StartedCapture()
  {
    if (handle_ != nullptr) {
      LVX_V_Capture_Stop(handle_);
      LVX_V_Capture_Delete(handle_);
    }
    LVX_V_Engine_Exit();
    const std::string command = "rm -rf '" + dir_ + "'";
    if (system(command.c_str()) != 0) {
      fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
  }
  bool up_ = false;
  LVX_V_HANDLE handle_ = nullptr;
  jobject context_ = nullptr;
  std::string dir_;
};

// The application's MMVSetBitmap at its own pace beside the capture thread
// (argument 1) or alone (0): the difference is the wait on the bitmap lock,
// which the thread holds while the engine converts the picture.
void BM_SetBitmapBesideCapture(benchmark::State &state)
{
  const uint32_t w = static_cast<uint32_t>(state.range(0));
  const uint32_t h = static_cast<uint32_t>(state.range(1));
  StartedCapture capture;
  if (!capture.up_) {
    state.SkipWithError("no started engine capture");
    return;
  }
  std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < picture.size(); i++) {
    picture[i] = static_cast<uint8_t>(i * 7);
  }
  MDSetBitmap(picture.data(), picture.size(), w, h);
  std::unique_ptr<CaptureThread> thread;
  if (state.range(2) != 0) {
    thread.reset(new CaptureThread(MMV_CAPTURE_TYPE_AIRAUX, 30, capture.handle_, nullptr));
  }
  double worst = 0;
  double sum = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    MDSetBitmap(picture.data(), picture.size(), w, h);
    double us = Micros(Clock::now() - start);
    worst = std::max(worst, us);
    sum += us;
    // The application's own pace: a few pictures per frame period.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  thread.reset();
  state.counters["mean_us"] = sum / static_cast<double>(state.iterations());
  state.counters["worst_us"] = worst;
}
BENCHMARK(BM_SetBitmapBesideCapture)
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
