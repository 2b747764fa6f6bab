// The encoder's module-thread callbacks against the control thread's
// switches: run under ThreadSanitizer, no oracle on the order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "encoder_fixture.h"
#include "vie_encoder_observer.h"
#include "vie_send_target_bitrate.h"

namespace lvx_engine {
namespace encoder_test {
namespace {

// Two threads drive one encoder at the same time. The module thread feeds it network estimates,
// intra-frame requests and send statistics, while the test thread attaches and detaches the target
// and observer, toggles ARS and reads the rates. The callback counters are atomic because they are
// bumped inside encoder calls made on the other thread. The checks hold for any interleaving, so
// the counts are only bounded.
class CountingTarget : public SendTargetBitrate {
 public:
  void SetTargetBitrate(uint32_t, int32_t, int32_t) override
  {
    calls.fetch_add(1);
  }
  std::atomic<int> calls{0};
};

class CountingObserver : public ViEEncoderObserver {
 public:
  void OutgoingRate(int32_t, uint32_t, uint32_t) override
  {
    reports.fetch_add(1);
  }
  std::atomic<int> reports{0};
};

using FeedbackThreadsTest = EncoderTest;

TEST_F(FeedbackThreadsTest, ModuleCallbacksRunBesideTheControlThread)
{
  SetUpRecordingEncoder(Codec(320, 240));
  CountingTarget target;
  CountingObserver observer;
  constexpr int kRounds = 200;
  std::thread module([&] {
    for (int i = 0; i < kRounds; ++i) {
      encoder_->OnNetworkChanged(0, 300000, 600000, 10, 5, 1, 1, 1, 2, 50, 0, 0, 0);
      encoder_->OnReceivedIntraFrameRequest(0, 255);
      encoder_->SendStatistics(300000, 25);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    // The periods of two and three drift apart, so within six rounds each callback state meets ARS
    // both on and off.
    encoder_->SetTargetBitrateCb(i % 2 == 0 ? &target : nullptr);
    encoder_->EnableARS(i % 3 == 0 ? 0 : 1);
    encoder_->RegisterCodecObserver(i % 2 == 0 ? &observer : nullptr);
    uint8_t frameRate = 0;
    uint16_t bitRate = 0;
    uint16_t acknowledged = 0;
    encoder_->GetEncodingFpsAndRate(1000, frameRate, bitRate, acknowledged);
  }
  module.join();
  encoder_->SetTargetBitrateCb(nullptr);
  encoder_->RegisterCodecObserver(nullptr);
  // Each round can reach a callback at most once, so 200 is the ceiling, and zero is allowed too.
  EXPECT_LE(target.calls.load(), kRounds);
  EXPECT_LE(observer.reports.load(), kRounds);
  uint8_t frameRate = 0;
  uint16_t bitRate = 0;
  uint16_t acknowledged = 0;
  encoder_->GetEncodingFpsAndRate(1000, frameRate, bitRate, acknowledged);
  EXPECT_GE(acknowledged, 1);
}

}  // namespace
}  // namespace encoder_test
}  // namespace lvx_engine
