// The exponential filter and the frame dropper's bucket, drop ratio, key-frame
// payback and drop cadence, seen through the dropper's own decisions.
#include <gtest/gtest.h>

#include <string>

#include "exp_filter.h"
#include "frame_dropper.h"

namespace lvx_engine {
namespace {

TEST(ExpFilterTest, FirstSampleFillsThenExponentWeighsTheOldValue)
{
  VCMExpFilter filter(0.9f);
  EXPECT_FLOAT_EQ(filter.Apply(1.0f, 5.0f), 5.0f);
  EXPECT_FLOAT_EQ(filter.Apply(2.0f, 10.0f), 0.19f * 10.0f + 0.81f * 5.0f);
  EXPECT_FLOAT_EQ(filter.Apply(1.0f, 0.0f), 0.9f * 5.95f);
  filter.Reset(0.5f);
  EXPECT_FLOAT_EQ(filter.Value(), VCMExpFilter::kEmpty);
  EXPECT_FLOAT_EQ(filter.Apply(1.0f, 4.0f), 4.0f);
  filter.UpdateBase(0.25f);
  EXPECT_FLOAT_EQ(filter.Apply(1.0f, 8.0f), 0.75f * 8.0f + 0.25f * 4.0f);
}

TEST(ExpFilterTest, CeilingHoldsAcrossReset)
{
  VCMExpFilter filter(0.5f, 0.99f);
  EXPECT_FLOAT_EQ(filter.Apply(1.0f, 3.0f), 0.99f);
  filter.Reset(0.9f);
  EXPECT_FLOAT_EQ(filter.Apply(1.0f, 2.0f), 0.99f);
  EXPECT_FLOAT_EQ(filter.Apply(1.0f, 0.0f), 0.9f * 0.99f);
}

// One incoming frame as media optimisation drives the dropper: leak, decide,
// and pour in what the encoder made of a kept frame.
bool Frame(VCMFrameDropper &dropper, uint32_t frameRate, uint32_t deltaBytes)
{
  dropper.Leak(frameRate);
  const bool drop = dropper.DropFrame();
  if (!drop) {
    dropper.Fill(deltaBytes, 1);
  }
  return drop;
}

TEST(FrameDropperTest, FramesOfTheTargetSizeNeverDrop)
{
  // 300 kbit/s at 30 frames/s: each frame drains 10 kbit, 1250 bytes refill it.
  VCMFrameDropper dropper(1);
  for (int i = 0; i < 300; ++i) {
    ASSERT_FALSE(Frame(dropper, 30, 1250)) << "frame " << i;
  }
  EXPECT_FLOAT_EQ(dropper.ActualFrameRate(30), 30.0f);
}

TEST(FrameDropperTest, KeyFrameIsPaidBackOverEightFrames)
{
  // A key frame of 80 kbit right after a reset goes in as its own average: nothing
  // at once, then 80 / 7.5 kbit more on each of the next eight frames at 15
  // frames/s. The frames drain exactly what they bring, so the bucket ends 85.3
  // kbit up: over a limit of 75 on the eighth frame, never over 87 (a ninth
  // payback step would reach 89.9).
  struct Case {
    float rate;
    uint32_t deltaBytes;  // rate / 15 frames
    int firstDrop;        // -1: none in 40 frames
  };
  const Case cases[] = {{75.0f, 625, 8}, {87.0f, 725, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rate);
    VCMFrameDropper dropper(1);
    dropper.SetRates(c.rate, 0.0f);
    dropper.Fill(10000, 0);
    int firstDrop = -1;
    for (int i = 1; i <= 40 && firstDrop < 0; ++i) {
      if (Frame(dropper, 15, c.deltaBytes)) {
        firstDrop = i;
      }
    }
    EXPECT_EQ(firstDrop, c.firstDrop);
  }
}

// A dropper whose bucket stayed between its limit and 1.3 times it for the
// given number of leaks: 400 kbit against 300, refilled after every leak.
void HoldOverLimit(VCMFrameDropper &dropper, int leaks)
{
  dropper.Fill(50000, 1);
  for (int i = 0; i < leaks; ++i) {
    dropper.Leak(30);
    dropper.Fill(1250, 1);
  }
}

TEST(FrameDropperTest, DropCadenceFollowsTheRatio)
{
  // After n leaks over the limit the ratio is 1 - 0.9^n: 0.90 after 22 (nine
  // drops per kept frame), 0.27 after 3 (one drop per three kept), 0 without.
  struct Case {
    int leaks;
    const char *pattern;  // D dropped, K kept
  };
  const Case cases[] = {
      {22, "DDDDDDDDDKDDDDDDDDDK"},
      {3, "DKKKDKKKDKKK"},
      {0, "KKKK"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.leaks);
    VCMFrameDropper dropper(1);
    HoldOverLimit(dropper, c.leaks);
    std::string pattern;
    for (size_t i = 0; c.pattern[i] != '\0'; ++i) {
      pattern += dropper.DropFrame() ? 'D' : 'K';
    }
    EXPECT_EQ(pattern, c.pattern);
  }
}

TEST(FrameDropperTest, NewOverflowRestartsTheSeries)
{
  // A keep series in progress is cut short when the bucket goes over its limit
  // again: the next decision starts a new series and drops.
  VCMFrameDropper dropper(1);
  HoldOverLimit(dropper, 3);
  EXPECT_TRUE(dropper.DropFrame());
  EXPECT_FALSE(dropper.DropFrame());
  // Back below the limit, then over it once more.
  for (int i = 0; i < 12; ++i) {
    dropper.Leak(30);
  }
  dropper.Fill(40000, 1);
  dropper.Leak(30);
  EXPECT_TRUE(dropper.DropFrame());
}

TEST(FrameDropperTest, FarOverTheLimitTheRatioRisesFaster)
{
  // One leak over the limit: ratio 0.1, or 0.2 above 1.3 times the limit.
  struct Case {
    uint32_t bytes;
    float actualOf30;
  };
  const Case cases[] = {{50000, 27.0f}, {62500, 24.0f}, {25000, 30.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    VCMFrameDropper dropper(1);
    dropper.Fill(c.bytes, 1);
    dropper.Leak(30);
    EXPECT_NEAR(dropper.ActualFrameRate(30), c.actualOf30, 1e-4);
  }
}

TEST(FrameDropperTest, LowerRateScalesTheBucketDown)
{
  // 400 kbit against 300; at 150 kbit/s the bucket becomes 200 against 150 and
  // drains 5 kbit a frame: nine leaks over the limit, the tenth at it. Unscaled it
  // would stay over for fifty.
  VCMFrameDropper dropper(1);
  dropper.Fill(50000, 1);
  dropper.SetRates(150.0f, 0.0f);
  float previous = dropper.ActualFrameRate(100);
  for (int leak = 1; leak <= 9; ++leak) {
    dropper.Leak(30);
    const float actual = dropper.ActualFrameRate(100);
    EXPECT_LT(actual, previous) << "leak " << leak;
    previous = actual;
  }
  dropper.Leak(30);
  EXPECT_GT(dropper.ActualFrameRate(100), previous);
}

TEST(FrameDropperTest, DisabledKeepsEveryFrameAndItsState)
{
  VCMFrameDropper dropper(1);
  HoldOverLimit(dropper, 22);
  dropper.Enable(0);
  EXPECT_FLOAT_EQ(dropper.ActualFrameRate(30), 30.0f);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(Frame(dropper, 30, 50000));
  }
  dropper.Enable(1);
  EXPECT_NEAR(dropper.ActualFrameRate(30), 30.0f * 0.0985f, 0.01f);
  EXPECT_TRUE(dropper.DropFrame());
  // Reset brings back an empty bucket, a zero ratio and the dropper enabled.
  dropper.Enable(0);
  dropper.Reset();
  EXPECT_FLOAT_EQ(dropper.ActualFrameRate(30), 30.0f);
  EXPECT_FALSE(dropper.DropFrame());
}

TEST(FrameDropperTest, NoFrameRateOrNegativeRateLeaksNothing)
{
  struct Case {
    float rate;
    uint32_t frameRate;
  };
  const Case cases[] = {{300.0f, 0}, {-1.0f, 30}};
  for (const Case &c : cases) {
    VCMFrameDropper dropper(1);
    dropper.SetRates(c.rate, 0.0f);
    dropper.Fill(50000, 1);
    dropper.Leak(c.frameRate);
    EXPECT_FLOAT_EQ(dropper.ActualFrameRate(30), 30.0f) << c.rate << " " << c.frameRate;
  }
}

}  // namespace
}  // namespace lvx_engine
