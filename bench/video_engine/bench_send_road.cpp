// The engine's send road at 1920x1080 on one core, each picture timed from
// the moment the application hands it in to the frame's last packet at the
// transport: once with an external encoder that replays a stream (the road's
// own cost apart from encoding: intake, delivery, preprocessing, packetising,
// sending) and once with our encoder at its default quality level (the whole
// road). libyuv's RGB24ToI420 is the anchor of the intake.
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "null_transport.h"
#include "replay_encoder.h"
#include "road_pictures.h"
#include "send_road.h"
#include "taken_frames.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPictures = 8;
constexpr int kWarmUp = 6;
// No faster than the codec's 30 frames a second, so that preprocessing keeps
// every picture.
constexpr std::chrono::milliseconds kFramePeriod(34);
constexpr std::chrono::seconds kFrameWait(2);

using Clock = std::chrono::steady_clock;

// Counts the frames that left, by their marker packets.
class MarkerTransport : public lvx_test::NullTransport {
 public:
  int SendPacket(int, const void *data, int length, int, int, int) override
  {
    if (length > 1 && (static_cast<const uint8_t *>(data)[1] & 0x80) != 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++frames_;
      changed_.notify_all();
    }
    return length;
  }
  bool WaitFrames(size_t count)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kFrameWait, [&] { return frames_ >= count; });
  }
  size_t Frames()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t frames_ = 0;
};

// Pins the calling thread, and every thread it starts meanwhile, to one core.
class OneCore {
 public:
  OneCore()
  {
    sched_getaffinity(0, sizeof(saved_), &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof(one), &one);
  }
  ~OneCore()
  {
    sched_setaffinity(0, sizeof(saved_), &saved_);
  }

 private:
  cpu_set_t saved_;
};

const std::vector<std::vector<uint8_t>> &Pictures()
{
  static const std::vector<std::vector<uint8_t>> pictures = [] {
    std::vector<std::vector<uint8_t>> all;
    for (int i = 0; i < kPictures; ++i) {
      all.push_back(lvx_test::ScreenPicture(kWidth, kHeight, i));
    }
    return all;
  }();
  return pictures;
}

// Hands in one picture and waits for its frame to leave; the time the frame
// took, or a negative time when it never left.
double SendOne(lvx_test::SendRoad &road, MarkerTransport &transport, size_t index,
               double *intakeSeconds)
{
  const size_t before = transport.Frames();
  const Clock::time_point start = Clock::now();
  road.Feed(Pictures()[index % Pictures().size()]);
  const Clock::time_point fed = Clock::now();
  const bool sent = transport.WaitFrames(before + 1);
  const Clock::time_point end = Clock::now();
  std::this_thread::sleep_until(start + kFramePeriod);
  *intakeSeconds = std::chrono::duration<double>(fed - start).count();
  return sent ? std::chrono::duration<double>(end - start).count() : -1.0;
}

// The frames our encoder made of the pictures, taken at its output hook.
const std::vector<std::vector<uint8_t>> &EncodedStream()
{
  static const std::vector<std::vector<uint8_t>> stream = [] {
    MarkerTransport transport;
    lvx_test::TakenFrames output;
    lvx_test::SendRoad road({kWidth, kHeight, &transport, nullptr, &output});
    double intake = 0.0;
    for (size_t i = 0; i < 2 * Pictures().size(); ++i) {
      SendOne(road, transport, i, &intake);
    }
    return output.Frames();
  }();
  return stream;
}

void RunRoad(benchmark::State &state, lvx_engine::VideoEncoder *externalEncoder)
{
  OneCore pin;
  MarkerTransport transport;
  lvx_test::SendRoad road({kWidth, kHeight, &transport, nullptr, nullptr, externalEncoder});
  if (!road.Failure().empty()) {
    state.SkipWithError(("road: " + road.Failure()).c_str());
    return;
  }
  double intake = 0.0;
  // Preprocessing holds back the first pictures.
  for (int i = 0; i < kWarmUp; ++i) {
    SendOne(road, transport, static_cast<size_t>(i), &intake);
  }
  size_t index = kWarmUp;
  int64_t frames = 0;
  int64_t lost = 0;
  double intakeSum = 0.0;
  for (auto _ : state) {
    const double seconds = SendOne(road, transport, index++, &intake);
    intakeSum += intake;
    if (seconds < 0) {
      ++lost;
      state.SetIterationTime(std::chrono::duration<double>(kFrameWait).count());
    } else {
      ++frames;
      state.SetIterationTime(seconds);
    }
  }
  state.SetItemsProcessed(frames);
  state.counters["intake_ms"] =
      benchmark::Counter(intakeSum * 1000.0 / static_cast<double>(state.iterations()));
  state.counters["lost"] = benchmark::Counter(static_cast<double>(lost));
}

// The road apart from the encoder.
void BM_RoadWithReplayedStream(benchmark::State &state)
{
  if (EncodedStream().size() < 2) {
    state.SkipWithError("no stream to replay");
    return;
  }
  lvx_bench::ReplayEncoder replay(EncodedStream());
  RunRoad(state, &replay);
}
BENCHMARK(BM_RoadWithReplayedStream)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// The whole road, our encoder included.
void BM_RoadWithOurEncoder(benchmark::State &state)
{
  RunRoad(state, nullptr);
}
BENCHMARK(BM_RoadWithOurEncoder)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// The anchor of the intake: libyuv's conversion of the same pictures.
void BM_LibyuvRGB24ToI420(benchmark::State &state)
{
  OneCore pin;
  std::vector<uint8_t> i420(kWidth * kHeight * 3 / 2);
  uint8_t *u = i420.data() + kWidth * kHeight;
  uint8_t *v = u + kWidth * kHeight / 4;
  size_t index = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> &picture = Pictures()[index++ % Pictures().size()];
    libyuv::RGB24ToI420(picture.data(), kWidth * 3, i420.data(), kWidth, u, kWidth / 2, v,
                        kWidth / 2, kWidth, kHeight);
    benchmark::DoNotOptimize(i420.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibyuvRGB24ToI420)->Unit(benchmark::kMillisecond);

}  // namespace
