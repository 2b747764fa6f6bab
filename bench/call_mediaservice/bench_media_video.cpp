// The media service bound to the real video call library, brought up as an application
// does (the bus daemon on a thread, the SDK's JNI entry in a Java VM, MEDIA_Init) with
// one session whose second video sends through an air-aux send function:
// - MEDIA_SetBitmap against MMVSetBitmap called directly (the name the service bound),
//   on a started channel of the picture's size: both store the picture in the library's
//   bitmap buffer, which the capture thread reads every frame period;
// - MEDIA_CloseChannel of an opened and started second-video channel, whose close waits
//   for its worker on the message thread in 10 ms steps; "wait_ms" is the wait the
//   service logs, "worker_ms" the worker's own run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "jvm_fixture.h"
#include "latency_samples.h"
#include "media_api.h"
#include "xpal_msg.h"

namespace {

typedef uint32_t (*SetBitmapFn)(const uint8_t *, uint64_t, uint32_t, uint32_t);

std::atomic<uint64_t> g_frames{0};
std::atomic<int> g_lastCloseWaitMs{-1};
std::atomic<bool> g_bLoadFailed{false};
// The close worker's run on the message thread, from its trace lines.
std::atomic<int64_t> g_closeWorkerAtNs{0};
std::atomic<int64_t> g_closeWorkerNs{0};

int TakeFrame(const uint8_t *, uint32_t, MEDIA_AIR_AUX_FRAME_INFO *, void *)
{
  g_frames.fetch_add(1, std::memory_order_release);
  return 0;
}

void LogLine(unsigned uiLevel, const char *, const char *pcFormat, ...)
{
  char acLine[1024];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(acLine, sizeof(acLine), pcFormat, args);
  va_end(args);
  // MSBENCH_LOG=1 shows the service's log.
  static const bool bShow = getenv("MSBENCH_LOG") != nullptr;
  if (bShow)
    fprintf(stderr, "%u %s\n", uiLevel, acLine);
  if (strstr(acLine, "Enter vidCloseChn") != nullptr)
    g_closeWorkerAtNs.store(msbench::NowNs());
  if (strstr(acLine, "Leave vidCloseChn") != nullptr)
    g_closeWorkerNs.store(msbench::NowNs() - g_closeWorkerAtNs.load());
  if (strstr(acLine, "load Video lib") != nullptr && strstr(acLine, "fail") != nullptr)
    g_bLoadFailed.store(true);
  static const char kCloseWait[] = "wait for close end (";
  if (const char *pcAt = strstr(acLine, kCloseWait)) {
    g_lastCloseWaitMs.store(atoi(pcAt + sizeof(kCloseWait) - 1));
  }
}

// By the first 15 characters of its name, as the kernel keeps them.
bool ThreadRuns(const std::string &name)
{
  const std::string comm15 = name.substr(0, 15);
  bool found = false;
  DIR *pDir = opendir("/proc/self/task");
  while (pDir != nullptr && !found) {
    struct dirent *pEntry = readdir(pDir);
    if (pEntry == nullptr)
      break;
    std::ifstream comm(std::string("/proc/self/task/") + pEntry->d_name + "/comm");
    std::string line;
    found = std::getline(comm, line) && line == comm15;
  }
  if (pDir != nullptr)
    closedir(pDir);
  return found;
}

template <typename F>
bool WaitUntil(F done, std::chrono::milliseconds bound)
{
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The service with one session, for the whole program.
class RealService {
 public:
  static RealService &Get()
  {
    static RealService service;
    return service;
  }

  const std::string &Error() const
  {
    return error_;
  }
  SetBitmapFn DirectSetBitmap() const
  {
    return pfnDirect_;
  }

  // A second-video channel of that picture size, opened and started, sending frames.
  bool OpenAndStart(uint32_t uiWidth, uint32_t uiHeight)
  {
    MEDIA_CHANNEL_PARAMS stChannel{};
    stChannel.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
    stChannel.enMediaDir = MEDIA_DIR_OUT;
    stChannel.StreamSrcType = 3;
    stChannel.uiBandwidth = 1500;
    stChannel.uiMinDataRate = 200;
    stChannel.uiMaxDataRate = 2000;
    stChannel.pt = 106;
    stChannel.profile = 66;
    stChannel.width = uiWidth;
    stChannel.height = uiHeight;
    stChannel.rate = 30;
    stChannel.uiMinFrameRate = 5;
    if (MEDIA_OpenChannel(uiSsd_, &stChannel) != MEDIA_OK ||
        MEDIA_StartChannel(uiSsd_, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT) != MEDIA_OK) {
      return false;
    }
    open_ = true;
    // Started once a frame of its pictures has left through the send function.
    const std::vector<uint8_t> picture(static_cast<size_t>(uiWidth) * uiHeight * 3, 0x40);
    const uint64_t before = g_frames.load(std::memory_order_acquire);
    return WaitUntil(
        [&] {
          MEDIA_SetBitmap(picture.data(), picture.size(), uiWidth, uiHeight);
          return g_frames.load(std::memory_order_acquire) > before;
        },
        std::chrono::seconds(10));
  }

  uint32_t Close()
  {
    open_ = false;
    return MEDIA_CloseChannel(uiSsd_, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT);
  }

  bool IsOpen() const
  {
    return open_;
  }

  // The channel of this size, reopened when the open one has another size.
  bool EnsureOpen(uint32_t uiWidth, uint32_t uiHeight)
  {
    if (open_ && uiWidth == uiOpenWidth_ && uiHeight == uiOpenHeight_)
      return true;
    if (open_ && Close() != MEDIA_OK)
      return false;
    uiOpenWidth_ = uiWidth;
    uiOpenHeight_ = uiHeight;
    return OpenAndStart(uiWidth, uiHeight);
  }

 private:
  RealService()
  {
    // main() put the library's folder on the library path before the process started.
    void *pLib = dlopen(CALL_VIDEO_SO, RTLD_NOW | RTLD_GLOBAL);
    pfnDirect_ =
        pLib != nullptr ? reinterpret_cast<SetBitmapFn>(dlsym(pLib, "MMVSetBitmap")) : nullptr;
    if (pfnDirect_ == nullptr) {
      error_ = "the video call library did not load";
      return;
    }
    daemon_ = std::thread([] { XPAL_MSGP_Main(); });
    if (!WaitUntil([] { return XPAL_MSGP_IsRuning() != 0; }, std::chrono::seconds(10))) {
      error_ = "the bus daemon did not start";
      return;
    }
    MEDIA_LOG_PARAMS stLog{};
    stLog.uiSwitch = 1;
    stLog.ucMode = 1;
    stLog.pfnLogFunc = &LogLine;
    stLog.ucLevel = 3;
    char acDir[] = "/tmp/corvane_bench_XXXXXX";
    if (mkdtemp(acDir) == nullptr) {
      error_ = "no folder for the engine's logs";
      return;
    }
    logDir_ = acDir;
    MEDIA_SUPPORT_LOG_PARAMS stVideoLog{};
    snprintf(stVideoLog.acVideoLogDir, sizeof(stVideoLog.acVideoLogDir), "%s", logDir_.c_str());
    stVideoLog.iVideoLogLevel = 1;
    stVideoLog.iVideoLogSize = 4;
    MEDIA_INIT_PARAMS stInit = {0, 1, 1, 0, {}, {}};
    if (MEDIA_SetLog(&stLog) != MEDIA_OK || MEDIA_SetSupportLog(&stVideoLog) != MEDIA_OK) {
      error_ = "the service's logs were refused";
    } else if (corvane_test::CallJniEntry() != 0) {
      error_ = "the JNI entry failed";
    } else if (MEDIA_Init(&stInit) != MEDIA_OK || g_bLoadFailed.load()) {
      error_ = "MEDIA_Init did not bind the video call library";
    } else if (!WaitUntil([] { return ThreadRuns("MediaMainProcess"); },
                          std::chrono::seconds(10))) {
      error_ = "no message thread";
    }
    if (!error_.empty())
      return;
    MEDIA_SECOND_VIDEO_CAPS stCaps{};
    if (MEDIA_CreateSession(1, 1, 0, &uiSsd_) != MEDIA_OK) {
      error_ = "no session";
      return;
    }
    stCaps.m_uiSsd = uiSsd_;
    stCaps.uiParamMask = MEDIA_CAPS_DEVICE;
    stCaps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_AUX_SEND;
    stCaps.stSecondVideoDevice.pAirAuxSendFunc = &TakeFrame;
    if (MEDIA_SetSecondVideoCaps(&stCaps) != MEDIA_OK) {
      error_ = "the second video's capabilities were refused";
    }
  }

  ~RealService()
  {
    if (!daemon_.joinable())
      return;
    if (open_)
      Close();
    MEDIA_DeleteSession(uiSsd_);
    MEDIA_Uninit();
    XPAL_MSGP_Uninit();
    daemon_.join();
    if (logDir_.empty())
      return;
    const std::string command = "rm -rf '" + logDir_ + "'";
    if (std::system(command.c_str()) != 0)
      fprintf(stderr, "could not remove %s\n", logDir_.c_str());
  }

  std::string error_;
  std::string logDir_;
  SetBitmapFn pfnDirect_ = nullptr;
  std::thread daemon_;
  uint32_t uiSsd_ = 0;
  bool open_ = false;
  uint32_t uiOpenWidth_ = 0;
  uint32_t uiOpenHeight_ = 0;
};

// The two calls in turn on the same picture, each timed by itself, the one that goes
// first swapped every iteration: both see the same capture and encoder load.
// "overhead_ns" is the mean of MEDIA_SetBitmap's time less MMVSetBitmap's, which the
// copy's rare long waits blur; "overhead_p50_ns" the same of their medians.
void BM_SetBitmapPaired(benchmark::State &state)
{
  RealService &service = RealService::Get();
  const auto uiWidth = static_cast<uint32_t>(state.range(0));
  const auto uiHeight = static_cast<uint32_t>(state.range(1));
  if (!service.Error().empty() || !service.EnsureOpen(uiWidth, uiHeight)) {
    state.SkipWithError(service.Error().empty() ? "the channel did not start"
                                                : service.Error().c_str());
    return;
  }
  const SetBitmapFn apfnSet[2] = {&MEDIA_SetBitmap, service.DirectSetBitmap()};
  std::vector<uint8_t> picture(static_cast<size_t>(uiWidth) * uiHeight * 3);
  for (size_t i = 0; i < picture.size(); i++)
    picture[i] = static_cast<uint8_t>(i * 7);
  msbench::LatencySamples aSamples[2];
  int64_t alSumNs[2] = {0, 0};
  size_t uiTurn = 0;
  for (auto _ : state) {
    int64_t pairNs = 0;
    for (size_t k = 0; k < 2; k++) {
      const size_t which = (uiTurn + k) % 2;
      const int64_t startedAt = msbench::NowNs();
      benchmark::DoNotOptimize(apfnSet[which](picture.data(), picture.size(), uiWidth, uiHeight));
      const int64_t ns = msbench::NowNs() - startedAt;
      aSamples[which].Add(ns);
      alSumNs[which] += ns;
      pairNs += ns;
    }
    uiTurn++;
    state.SetIterationTime(static_cast<double>(pairNs) / 1e9);
  }
  const double n = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["service_us"] = static_cast<double>(alSumNs[0]) / n / 1e3;
  state.counters["direct_us"] = static_cast<double>(alSumNs[1]) / n / 1e3;
  state.counters["overhead_ns"] = static_cast<double>(alSumNs[0] - alSumNs[1]) / n;
  aSamples[0].Report(state, "service_");
  aSamples[1].Report(state, "direct_");
  state.counters["overhead_p50_ns"] =
      (state.counters["service_p50_us"] - state.counters["direct_p50_us"]) * 1e3;
}
BENCHMARK(BM_SetBitmapPaired)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1280, 720})
    ->UseManualTime();

// Each iteration opens and starts a channel (not timed) and times its close.
void BM_CloseStartedChannel(benchmark::State &state)
{
  RealService &service = RealService::Get();
  if (!service.Error().empty()) {
    state.SkipWithError(service.Error().c_str());
    return;
  }
  if (service.IsOpen() && service.Close() != MEDIA_OK) {
    state.SkipWithError("the open channel did not close");
    return;
  }
  msbench::LatencySamples samples;
  int iWaitedMs = 0;
  int64_t workerNs = 0;
  for (auto _ : state) {
    if (!service.EnsureOpen(640, 480)) {
      state.SkipWithError("the channel did not start");
      break;
    }
    g_lastCloseWaitMs.store(-1);
    const int64_t startedAt = msbench::NowNs();
    const uint32_t uiClosed = service.Close();
    samples.Add(state, msbench::NowNs() - startedAt);
    if (uiClosed != MEDIA_OK) {
      state.SkipWithError("close failed");
      break;
    }
    iWaitedMs += g_lastCloseWaitMs.load();
    workerNs += g_closeWorkerNs.load();
  }
  samples.Report(state);
  state.counters["worker_ms"] =
      benchmark::Counter(static_cast<double>(workerNs) / 1e6, benchmark::Counter::kAvgIterations);
  state.counters["wait_ms"] =
      benchmark::Counter(static_cast<double>(iWaitedMs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CloseStartedChannel)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The service loads the library by its bare name and the Java side from the library path,
// as on a phone: the program runs again with the library's folder on that path.
int main(int argc, char **argv)
{
  const std::string so = CALL_VIDEO_SO;
  const std::string dir = so.substr(0, so.rfind('/'));
  const char *pcPath = getenv("LD_LIBRARY_PATH");
  const std::string path = pcPath != nullptr ? pcPath : "";
  if ((":" + path + ":").find(":" + dir + ":") == std::string::npos) {
    setenv("LD_LIBRARY_PATH", (path.empty() ? dir : dir + ":" + path).c_str(), 1);
    execv("/proc/self/exe", argv);
    perror("execv");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
