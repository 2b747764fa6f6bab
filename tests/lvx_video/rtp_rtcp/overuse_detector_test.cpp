// The over-use detector over scripted frame arrivals, with time from a fake
// clock. Expected hypotheses and noise figures come from a separate model of
// the detector's rules, run over the same arrival sequences.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "fake_clock.h"
#include "overuse_detector.h"
#include "rtp_rtcp_defines.h"

using lvx_engine::FakeClock;
using lvx_engine::FrameSample;
using lvx_engine::OverUseDetector;
using lvx_engine::RateControlRegion;

namespace {

struct Frame {
  uint32_t tsStep;  // 90 kHz ticks after the previous frame
  int64_t gapMs;    // arrival after the previous frame
  uint16_t size;    // bytes of each packet
};

struct Leg {
  int repeats;
  std::vector<Frame> pattern;
};

// 2970 ticks are exactly 33 ms, so a 33 ms arrival gap means no delay change.
const Frame kSteady = {2970, 33, 1000};

struct ArrivalCase {
  const char *name;
  std::vector<Leg> legs;
  int packetsPerFrame;
  uint32_t firstTimestamp;
  RateControlRegion region;
  int firstOverUse;   // frame index of the first over-use, -1 none
  int firstUnderUse;  // likewise for under-use
  int finalState;
  double finalNoiseVar;
};

class LvxRTPHeaderBuilder {
 public:
  LvxRTPHeaderBuilder()
  {
    memset(&header_, 0, sizeof(header_));
  }
  const lvx_engine::LvxRTPHeader &At(uint32_t timestamp)
  {
    header_.header.timestamp = timestamp;
    return header_;
  }

 private:
  lvx_engine::LvxRTPHeader header_;
};

class ArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivalTest, HypothesisFollowsTheDelayTrend)
{
  const ArrivalCase &c = GetParam();
  FakeClock clock;
  OverUseDetector detector;
  detector.SetRateControlRegion(c.region);
  LvxRTPHeaderBuilder header;
  uint32_t timestamp = c.firstTimestamp;
  int frame = 0;
  int firstOverUse = -1;
  int firstUnderUse = -1;
  for (const Leg &leg : c.legs) {
    for (int r = 0; r < leg.repeats; ++r) {
      for (const Frame &f : leg.pattern) {
        timestamp += f.tsStep;
        clock.AdvanceMs(f.gapMs);
        for (int p = 0; p < c.packetsPerFrame; ++p) {
          detector.Update(header.At(timestamp), f.size);
        }
        if (detector.State() == lvx_engine::kBwOverusing && firstOverUse < 0) {
          firstOverUse = frame;
        }
        if (detector.State() == lvx_engine::kBwUnderUsing && firstUnderUse < 0) {
          firstUnderUse = frame;
        }
        ++frame;
      }
    }
  }
  EXPECT_EQ(firstOverUse, c.firstOverUse);
  EXPECT_EQ(firstUnderUse, c.firstUnderUse);
  EXPECT_EQ(detector.State(), c.finalState);
  EXPECT_NEAR(detector.NoiseVar(), c.finalNoiseVar, c.finalNoiseVar * 1e-9);
}

const uint32_t kWrapsAfter40 = 0xFFFFFFFFu - 2970 * 40 + 1;
const uint32_t kWrapsAfter30 = 0xFFFFFFFFu - 2970 * 30 + 1;

INSTANTIATE_TEST_SUITE_P(
    Sequences, ArrivalTest,
    ::testing::Values(ArrivalCase{"steady",
                                  {{200, {kSteady}}},
                                  1,
                                  0,
                                  lvx_engine::kRcMaxUnknown,
                                  -1,
                                  -1,
                                  0,
                                  69.72376803325557},
                      ArrivalCase{"steady_three_packets_per_frame",
                                  {{200, {kSteady}}},
                                  3,
                                  0,
                                  lvx_engine::kRcMaxUnknown,
                                  -1,
                                  -1,
                                  0,
                                  69.72376803325557},
                      ArrivalCase{"rising_delay",
                                  {{10, {kSteady}}, {200, {{2970, 38, 1000}}}},
                                  1,
                                  0,
                                  lvx_engine::kRcMaxUnknown,
                                  73,
                                  -1,
                                  1,
                                  257.367731995951},
                      ArrivalCase{"rising_delay_fast",
                                  {{10, {kSteady}}, {200, {{2970, 53, 1000}}}},
                                  1,
                                  0,
                                  lvx_engine::kRcMaxUnknown,
                                  48,
                                  -1,
                                  1,
                                  402.90684713606},
                      ArrivalCase{"rising_delay_across_time_stamp_wrap",
                                  {{10, {kSteady}}, {200, {{2970, 38, 1000}}}},
                                  1,
                                  kWrapsAfter40,
                                  lvx_engine::kRcMaxUnknown,
                                  73,
                                  -1,
                                  1,
                                  257.367731995951},
                      // The lower threshold near the known maximum reacts sooner.
                      ArrivalCase{"rising_delay_near_max",
                                  {{10, {kSteady}}, {200, {{2970, 38, 1000}}}},
                                  1,
                                  0,
                                  lvx_engine::kRcNearMax,
                                  57,
                                  -1,
                                  1,
                                  300.5258774825175},
                      ArrivalCase{"rising_delay_above_max",
                                  {{10, {kSteady}}, {200, {{2970, 38, 1000}}}},
                                  1,
                                  0,
                                  lvx_engine::kRcAboveMax,
                                  57,
                                  -1,
                                  1,
                                  300.5258774825175},
                      // A region beyond the known ones leaves the threshold alone.
                      ArrivalCase{"rising_delay_unknown_region",
                                  {{10, {kSteady}}, {200, {{2970, 38, 1000}}}},
                                  1,
                                  0,
                                  static_cast<RateControlRegion>(3),
                                  73,
                                  -1,
                                  1,
                                  257.367731995951},
                      // Once the queue drains the filter lets the offset move faster.
                      ArrivalCase{
                          "rising_then_falling_delay",
                          {{10, {kSteady}}, {80, {{2970, 38, 1000}}}, {60, {{2970, 28, 1000}}}},
                          1,
                          0,
                          lvx_engine::kRcMaxUnknown,
                          73,
                          123,
                          2,
                          212.9773662266143},
                      ArrivalCase{"falling_delay",
                                  {{10, {kSteady}}, {200, {{2970, 28, 1000}}}},
                                  1,
                                  0,
                                  lvx_engine::kRcMaxUnknown,
                                  -1,
                                  70,
                                  2,
                                  257.367731995951},
                      ArrivalCase{"falling_delay_across_time_stamp_wrap",
                                  {{10, {kSteady}}, {200, {{2970, 28, 1000}}}},
                                  2,
                                  kWrapsAfter30,
                                  lvx_engine::kRcMaxUnknown,
                                  -1,
                                  70,
                                  2,
                                  257.367731995951},
                      // Jitter without a trend raises the noise, not an alarm.
                      ArrivalCase{"bursts_of_three_frames",
                                  {{60, {{2970, 99, 1000}, {2970, 0, 1000}, {2970, 0, 1000}}}},
                                  1,
                                  0,
                                  lvx_engine::kRcMaxUnknown,
                                  -1,
                                  -1,
                                  0,
                                  1874.0212353925112},
                      // Delay that follows the frame size is capacity, learnt by the slope.
                      ArrivalCase{"size_driven_delay",
                                  {{75, {{2970, 3, 1000}, {2970, 63, 4000}}}},
                                  1,
                                  0,
                                  lvx_engine::kRcMaxUnknown,
                                  -1,
                                  -1,
                                  0,
                                  115.31215421205967}),
    [](const ::testing::TestParamInfo<ArrivalCase> &info) { return std::string(info.param.name); });

TEST(OverUseDetectorFrames, FramePairCompletesOnlyWithANewTimeStamp)
{
  FakeClock clock;
  OverUseDetector detector;
  LvxRTPHeaderBuilder header;
  struct Step {
    uint32_t timestamp;
    bool completes;
  };
  // 3000 -> 6000 completes the first frame; 2000 is older than the current
  // frame and is dropped; 0xFFFFFF00 lies just before the wrap, so it is
  // older than 9000 too.
  const Step steps[] = {{3000, false}, {3000, false}, {6000, true},        {2000, false},
                        {6000, false}, {9000, true},  {0xFFFFFF00u, false}};
  for (const Step &s : steps) {
    clock.AdvanceMs(10);
    EXPECT_EQ(detector.Update(header.At(s.timestamp), 500), s.completes) << s.timestamp;
  }
}

// Ten steady frames, then each frame 5 ms later than the last: over-use
// within 120 frames (the "rising_delay" sequence).
uint32_t NextRampFrame(FakeClock &clock, int frame, uint32_t timestamp)
{
  clock.AdvanceMs(frame < 10 ? 33 : 38);
  return timestamp + 2970;
}

TEST(OverUseDetectorFrames, OlderPacketIsNotCounted)
{
  // Two detectors see the same ramp; one also gets stale packets with huge
  // sizes. A counted stale packet would change the frame sizes and with them
  // the filter.
  FakeClock clock;
  OverUseDetector plain;
  OverUseDetector withStale;
  LvxRTPHeaderBuilder header;
  uint32_t timestamp = 0;
  for (int i = 0; i < 120; ++i) {
    timestamp = NextRampFrame(clock, i, timestamp);
    plain.Update(header.At(timestamp), 1000);
    withStale.Update(header.At(timestamp), 1000);
    EXPECT_FALSE(withStale.Update(header.At(timestamp - 2970), 60000));
  }
  EXPECT_EQ(withStale.State(), plain.State());
  EXPECT_EQ(withStale.NoiseVar(), plain.NoiseVar());
  EXPECT_EQ(plain.State(), lvx_engine::kBwOverusing);
}

TEST(OverUseDetectorFrames, ResetForgetsTheTrend)
{
  FakeClock clock;
  OverUseDetector detector;
  LvxRTPHeaderBuilder header;
  uint32_t timestamp = 0;
  for (int i = 0; i < 120; ++i) {
    timestamp = NextRampFrame(clock, i, timestamp);
    detector.Update(header.At(timestamp), 1000);
  }
  ASSERT_EQ(detector.State(), lvx_engine::kBwOverusing);
  detector.Reset();
  EXPECT_EQ(detector.State(), lvx_engine::kBwNormal);
  EXPECT_EQ(detector.NoiseVar(), 500.0);
  // After the reset an older time stamp starts a frame again.
  EXPECT_FALSE(detector.Update(header.At(100), 1000));
  clock.AdvanceMs(33);
  EXPECT_TRUE(detector.Update(header.At(3070), 1000));
}

struct TimestampCase {
  uint32_t newTimestamp;
  uint32_t existing;
  bool old;
  bool wrapped;
};

TEST(OverUseDetectorTimestamps, OldAndWrapped)
{
  const TimestampCase cases[] = {
      {200, 100, false, false},
      {100, 200, true, false},
      {5, 5, false, false},
      {16, 4294967280u, false, true},  // forward across the wrap
      {4294967280u, 16, true, true},   // backward across the wrap
      {0xFFFE, 0xFFFF0001u, false, true},
      {0xFFFF, 0xFFFF0001u, true, false},  // not near enough the ends to wrap
      {0xFFFF0001u, 0xFFFE, true, true},
  };
  OverUseDetector detector;
  for (const TimestampCase &c : cases) {
    bool wrapped = !c.wrapped;
    EXPECT_EQ(detector.OldTimestamp(c.newTimestamp, c.existing, wrapped), c.old)
        << c.newTimestamp << " vs " << c.existing;
    EXPECT_EQ(wrapped, c.wrapped) << c.newTimestamp << " vs " << c.existing;
  }
}

TEST(OverUseDetectorTimestamps, CompensatedDeltaAcrossTheWrap)
{
  struct Case {
    int64_t prevTs, curTs;
    bool wrapped;
    double tsDelta;
  };
  const Case cases[] = {
      {4294967280LL, 16, true, 32 / 90.0},
      {3000, 6000, false, 3000 / 90.0},
      {0, 0, false, 0.0},
  };
  OverUseDetector detector;
  for (const Case &c : cases) {
    FrameSample prev;
    FrameSample cur;
    prev.timestamp = c.prevTs;
    prev.completeTimeMs = 1000;
    cur.timestamp = c.curTs;
    cur.completeTimeMs = 1041;
    int64_t tDelta = 0;
    double tsDelta = -1;
    detector.CompensatedTimeDelta(cur, prev, tDelta, tsDelta, c.wrapped);
    EXPECT_DOUBLE_EQ(tsDelta, c.tsDelta);
    EXPECT_EQ(tDelta, 41);
  }
}

TEST(OverUseDetectorHistory, MinimumFramePeriodOverTheLastSixty)
{
  OverUseDetector detector;
  // 1.0 is the minimum while it is one of the 60 kept periods.
  EXPECT_EQ(detector.UpdateMinFramePeriod(1.0), 1.0);
  for (int i = 0; i < 59; ++i) {
    EXPECT_EQ(detector.UpdateMinFramePeriod(10.0), 1.0) << i;
  }
  // The 61st period pushes 1.0 out.
  EXPECT_EQ(detector.UpdateMinFramePeriod(10.0), 10.0);
  EXPECT_EQ(detector.UpdateMinFramePeriod(20.0), 10.0);
  EXPECT_EQ(detector.UpdateMinFramePeriod(5.0), 5.0);
}

TEST(OverUseDetectorNoise, VarianceFloorAndStability)
{
  OverUseDetector detector;
  // Not stable: nothing changes.
  detector.UpdateNoiseEstimate(100.0, 33.0, false);
  EXPECT_EQ(detector.NoiseVar(), 500.0);
  // One step at 33 ms: beta = 0.99^0.99, the average moves to (1 - beta) x 100.
  detector.UpdateNoiseEstimate(100.0, 33.0, true);
  const double beta = pow(0.99, 33.0 * 30 / 1000);
  const double avg = (1 - beta) * 100.0;
  EXPECT_NEAR(detector.NoiseVar(), beta * 500.0 + (1 - beta) * (avg - 100.0) * (avg - 100.0), 1e-6);
  // A very long period forgets everything: a zero residual drives the
  // variance to its floor.
  for (int i = 0; i < 3; ++i) {
    detector.UpdateNoiseEstimate(0.0, 1e7, true);
  }
  EXPECT_EQ(detector.NoiseVar(), 1e-7);
}

TEST(OverUseDetectorDetect, NeedsTwoFramePairs)
{
  OverUseDetector detector;
  EXPECT_EQ(detector.Detect(33.0), lvx_engine::kBwNormal);
}

}  // namespace
