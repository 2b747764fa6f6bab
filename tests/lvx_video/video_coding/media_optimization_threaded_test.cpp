// Media optimisation between the encoder's output thread and the facade's
// threads: every call is serialised, nothing is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media_optimization.h"

namespace lvx_engine {
namespace {

// Three threads share one optimiser: the output thread counts frames, the process thread reads
// estimates, and the main thread stands for the facade and sets targets.
TEST(MediaOptimizationThreads, OutputThreadAndFacadeCallsAreSerialised)
{
  VCMMediaOptimization opt(0);
  opt.SetEncodingData(kVideoCodecH264, 30000, 30, 800, 640, 480, 0, 0);
  opt.EnableNack(1);
  constexpr int kFrames = 20000;
  std::atomic<bool> done(false);

  std::thread output([&] {
    for (int i = 0; i < kFrames; ++i) {
      opt.UpdateWithEncodedData(1200, i % 30 == 0 ? kVideoFrameKey : kVideoFrameDelta);
      opt.DropFrame();
      opt.SetDropFrameNew(i & 1);
    }
    // Set after the last frame has been counted; it ends both other loops, so they keep calling
    // for as long as frames come in.
    done = true;
  });
  std::thread process([&] {
    while (!done) {
      uint32_t period = 0;
      opt.UpdateBitRateEstimate(-2, 0);
      opt.ProcessIncomingFrameRate(0, 1);
      opt.SentBitRate(period, kVieStatusCurrent);
      opt.SentFrameRate(kVieStatusAverage, 0);
    }
  });
  int reports = 0;
  while (!done) {
    uint8_t loss = static_cast<uint8_t>(reports * 7);
    opt.SetTargetRates(500 + reports % 300, loss, 0, 3, 3, 3, 0, 20);
    opt.UpdateIncomingFrameRate();
    opt.GetDropFrameNew();
    ++reports;
  }
  // Both threads hold opt and done by reference, so they must end before the counts are read and
  // the locals go.
  output.join();
  process.join();

  VCMFrameCount count = {};
  opt.SentFrameCount(count);
  EXPECT_EQ(count.numKeyFrames + count.numDeltaFrames, static_cast<uint32_t>(kFrames));
  // Key frames fall on i = 0, 30, ... 19980, so the share is rounded up: (20000 + 29) / 30 = 667.
  EXPECT_EQ(count.numKeyFrames, static_cast<uint32_t>((kFrames + 29) / 30));
}

}  // namespace
}  // namespace lvx_engine
