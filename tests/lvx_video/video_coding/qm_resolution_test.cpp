// Adaptive resolution and frame rate: image types, the size and frame-rate
// choices over successive decisions, the 360p steps, the rate cap and bad input.
#include <gtest/gtest.h>

#include <vector>

#include "fake_clock.h"
#include "qm_image_type.h"
#include "qm_resolution.h"
#include "qm_robustness.h"
#include "trace_sink.h"

namespace lvx_engine {
namespace {

TEST(QmImageTypeTest, PixelCountPicksTheTypeAndRatioScalesItsRate)
{
  struct Case {
    uint32_t width, height;
    uint8_t type;
    uint32_t maxRate;
  };
  const Case cases[] = {
      {1280, 720, 6, 2400},
      {640, 360, 2, 773},
      {320, 240, 1, 420},
      {1920, 1080, 8, 3600},
      {160, 120, 0, 210},
      {96, 96, 0, 120},
      {4096, 2048, 8, 5400},
      // The first and last pixel counts of each type.
      {57599, 1, 0, 315},
      {57600, 1, 1, 378},
      {137087, 1, 1, 630},
      {137088, 1, 2, 630},
      {239999, 1, 2, 805},
      {240000, 1, 3, 759},
      {356351, 1, 3, 845},
      {356352, 1, 4, 1200},
      {548351, 1, 4, 1460},
      {548352, 1, 5, 1999},
      {806399, 1, 5, 2204},
      {806400, 1, 6, 2400},
      {1151999, 1, 6, 2699},
      {1152000, 1, 7, 3000},
      {1919999, 1, 7, 3749},
      {1920000, 1, 8, 3600},
  };
  for (const Case &c : cases) {
    const uint8_t type = ImageTypeOf(c.width, c.height);
    EXPECT_EQ(type, c.type) << c.width << "x" << c.height;
    EXPECT_EQ(MaxRateOf(type, BitrateRatioOf(c.width, c.height, type)), c.maxRate)
        << c.width << "x" << c.height;
  }
}

class QmResolutionTest : public lvx_test::TracedTest {
 protected:
  // One decision over one interval sample at the target rate.
  VCMResolutionScale Decide(float target)
  {
    qm.UpdateEnvionment(target, target * 1000.0f, 30.0f, 0, 50);
    VCMResolutionScale *scale = nullptr;
    EXPECT_EQ(qm.SelectResolution(&scale), 0);
    qm.CleanEnvionment();
    return scale != nullptr ? *scale : VCMResolutionScale();
  }

  FakeClock clock;
  VCMQmResolution qm;
};

TEST_F(QmResolutionTest, SizeMovesByTheRateOfTheSizesAround)
{
  // At 1280 x 720 the native size is left below 400 kbit/s; at 640 x 360 (773)
  // the quarter below 128.8 and the native size returns above 193.25; at 320 x 180
  // (378) the half returns above 94.5. From half the native rate on the native
  // size returns at once.
  struct Step {
    float target;
    uint16_t factor;
  };
  struct Case {
    uint32_t width, height;
    int32_t sizeCtrl;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {1280, 720, 1, {{350, 2}, {300, 1}}},
      {1280, 720, 1, {{350, 2}, {150, 2}, {100, 4}}},
      {1280, 720, 1, {{100, 4}, {90, 4}, {150, 2}, {200, 1}}},
      {1280, 720, 1, {{100, 4}, {200, 1}}},
      {1280, 720, 1, {{1300, 1}, {410, 1}, {399, 2}}},
      {1280, 720, 0, {{100, 1}}},
      // A type-0 size is never divided.
      {192, 144, 1, {{10, 1}}},
  };
  for (const Case &c : cases) {
    VCMQmResolution adaptation;
    ASSERT_EQ(adaptation.Initialize(500, 15, c.width, c.height, 0, 0), 0);
    adaptation.EnableARSCtrlFrameSize(c.sizeCtrl);
    for (const Step &s : c.steps) {
      adaptation.UpdateEnvionment(s.target, s.target * 1000.0f, 15.0f, 0, 50);
      VCMResolutionScale *scale = nullptr;
      ASSERT_EQ(adaptation.SelectResolution(&scale), 0);
      adaptation.CleanEnvionment();
      EXPECT_EQ(scale->heightFactor, s.factor) << c.width << " target " << s.target;
      EXPECT_EQ(scale->widthFactor, s.factor) << c.width << " target " << s.target;
    }
  }
}

TEST_F(QmResolutionTest, DecisionAveragesTheIntervalSinceTheLast)
{
  ASSERT_EQ(qm.Initialize(500, 15, 1280, 720, 0, 0), 0);
  qm.EnableARSCtrlFrameSize(1);
  // 200 and 600 average 400: not below the native size's 400.
  qm.UpdateEnvionment(200, 200000, 15, 0, 50);
  qm.UpdateEnvionment(600, 600000, 15, 0, 50);
  VCMResolutionScale *scale = nullptr;
  ASSERT_EQ(qm.SelectResolution(&scale), 0);
  EXPECT_EQ(scale->heightFactor, 1);
  qm.CleanEnvionment();
  // No new sample: the average of the last interval stands.
  ASSERT_EQ(qm.SelectResolution(&scale), 0);
  EXPECT_EQ(scale->heightFactor, 1);
  EXPECT_EQ(Decide(390).heightFactor, 2);
}

TEST_F(QmResolutionTest, FrameRateFollowsTheRateOfTheSize)
{
  // 1280 x 720 can use 2400 kbit/s, a thirtieth of it is 80: between 640 and 960
  // the frame rate is 8; otherwise the rate over a frame size of 80 to 120, plus
  // one, at most two away from the last frame rate and within the user's range.
  struct Case {
    uint32_t codecMode;
    float lastFrameRate;
    float target;
    uint32_t maxFrameRate, minFrameRate;  // 0: no range set
    uint16_t frameRate;
  };
  const Case cases[] = {
      {0, 10, 800, 0, 0, 8},    {0, 25, 1900, 0, 0, 23}, {0, 15, 1900, 0, 0, 17},
      {0, 8, 500, 0, 0, 7},     {0, 10, 500, 0, 0, 8},   {0, 30, 3000, 0, 0, 30},
      {2, 10, 400, 0, 0, 8},    {1, 20, 1500, 0, 0, 22}, {0, 10, 800, 12, 10, 10},
      {0, 25, 1900, 20, 5, 20}, {0, 10, 800, 5, 6, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.codecMode << " last " << c.lastFrameRate
                                    << " target " << c.target);
    VCMQmResolution adaptation;
    ASSERT_EQ(adaptation.Initialize(c.target, c.lastFrameRate, 1280, 720, c.codecMode, 0), 0);
    adaptation.EnableARSCtrlFrameRate(1);
    if (c.maxFrameRate != 0) {
      adaptation.SetARSFramerateRange(c.maxFrameRate, c.minFrameRate);
    }
    adaptation.UpdateEnvionment(c.target, c.target * 1000.0f, 15.0f, 0, 50);
    VCMResolutionScale *scale = nullptr;
    ASSERT_EQ(adaptation.SelectResolution(&scale), 0);
    EXPECT_EQ(scale->frameRate, c.frameRate);
  }
}

TEST_F(QmResolutionTest, WithoutFrameRateControlTheUserRateStands)
{
  ASSERT_EQ(qm.Initialize(800, 24.7f, 1280, 720, 0, 0), 0);
  // The range is taken only while frame-rate control is on.
  qm.SetARSFramerateRange(10, 5);
  EXPECT_EQ(Decide(800).frameRate, 24);
  qm.EnableARSCtrlFrameRate(1);
  EXPECT_EQ(Decide(2400).frameRate, 26);
}

TEST_F(QmResolutionTest, ComplementVideoKeepsItsSizeAndAtMostEightFrames)
{
  // Complement video at 1280 x 720 may use 420 kbit/s: 8 frames from 1120 on,
  // below that the rate over a frame size of 140 to 182, rounded.
  struct Case {
    float target;
    uint32_t minFrameRate;
    uint16_t frameRate;
  };
  const Case cases[] = {{2000, 1, 8}, {1000, 1, 7}, {300, 1, 2}, {300, 5, 5}, {10, 1, 1}};
  for (const Case &c : cases) {
    VCMQmResolution adaptation;
    ASSERT_EQ(adaptation.Initialize(c.target, 30, 1280, 720, 0, 0), 0);
    adaptation.EnableComplementVideoARS(1);
    adaptation.EnableARSCtrlFrameSize(1);
    adaptation.EnableARSCtrlFrameRate(1);
    adaptation.SetARSFramerateRange(30, c.minFrameRate);
    adaptation.UpdateEnvionment(c.target, c.target * 1000.0f, 15.0f, 0, 50);
    VCMResolutionScale *scale = nullptr;
    ASSERT_EQ(adaptation.SelectResolution(&scale), 0);
    EXPECT_EQ(scale->heightFactor, 1) << c.target;
    EXPECT_EQ(scale->frameRate, c.frameRate) << c.target;
  }
}

TEST_F(QmResolutionTest, The360pModeHoldsTheHigherStepForThirtySeconds)
{
  ASSERT_EQ(qm.Initialize(500, 15, 640, 360, 0, 1), 0);
  qm.EnableARSCtrlFrameSize(1);
  struct Step {
    int64_t advanceMs;
    float target;
    uint32_t changeTo240P;
    uint8_t imageType;
  };
  const Step steps[] = {
      {0, 500, 1, 1},      // good rate from now on, the lower step holds
      {29999, 500, 1, 1},  // not yet thirty seconds
      {1, 500, 0, 2},      // thirty seconds at the good rate: the higher step
      {5000, 400, 0, 2},   // below the good mark, above the low mark
      {5000, 350, 1, 1},   // at the low mark: the lower step at once
      {0, 460, 1, 1},      // the good time starts anew
      {29000, 440, 1, 1},  // a dip below the good mark clears it
      {1000, 460, 1, 1},  {30000, 460, 0, 2},
  };
  for (const Step &s : steps) {
    clock.AdvanceMs(s.advanceMs);
    const VCMResolutionScale scale = Decide(s.target);
    EXPECT_EQ(scale.bUsing360p, 1u);
    EXPECT_EQ(scale.changeTo240P, s.changeTo240P) << "target " << s.target;
    EXPECT_EQ(qm.getNewImageType(), s.imageType) << "target " << s.target;
  }
}

TEST_F(QmResolutionTest, UsableRateIsCappedByTheSizeAndFrameRate)
{
  // The size's maximum rate from 15 frames/s on, a fifteenth of it per frame below.
  struct Case {
    uint32_t complement;
    float frameRate;
    uint32_t usable;
    uint32_t result;
  };
  const Case cases[] = {
      {0, 10, 3000, 1600}, {0, 15, 3000, 2400}, {0, 30, 3000, 2400},
      {0, 10, 1000, 1000}, {1, 10, 5000, 4200}, {1, 1, 5000, 2800},
  };
  for (const Case &c : cases) {
    VCMQmResolution adaptation;
    ASSERT_EQ(adaptation.Initialize(1000, c.frameRate, 1280, 720, 0, 0), 0);
    adaptation.EnableComplementVideoARS(c.complement);
    EXPECT_EQ(adaptation.checkRateOnceMore(c.usable), c.result)
        << c.complement << " " << c.frameRate << " " << c.usable;
  }
  // At half size the cap is 640 x 360's 773.
  ASSERT_EQ(qm.Initialize(350, 15, 1280, 720, 0, 0), 0);
  qm.EnableARSCtrlFrameSize(1);
  ASSERT_EQ(Decide(350).heightFactor, 2);
  EXPECT_EQ(qm.checkRateOnceMore(3000), 773u);
  EXPECT_EQ(qm.getNewImageType(), 2);
  EXPECT_EQ(qm.GetInitialImageType(), 6);
}

TEST_F(QmResolutionTest, BadStartIsRefusedAndKeepsTheState)
{
  struct Case {
    float frameRate;
    uint32_t width, height;
    int32_t result;
  };
  const Case cases[] = {
      {31, 1280, 720, -4}, {0.5f, 1280, 720, -4}, {15, 95, 720, -4}, {15, 4097, 720, -4},
      {15, 1280, 95, -4},  {15, 1280, 2049, -4},  {30, 96, 96, 0},   {1, 4096, 2048, 0},
  };
  for (const Case &c : cases) {
    VCMQmResolution adaptation;
    ASSERT_EQ(adaptation.Initialize(500, 15, 640, 360, 0, 0), 0);
    EXPECT_EQ(adaptation.Initialize(500, c.frameRate, c.width, c.height, 0, 0), c.result)
        << c.frameRate << " " << c.width << "x" << c.height;
    EXPECT_EQ(adaptation.GetInitialImageType(), c.result == 0 ? ImageTypeOf(c.width, c.height) : 2);
  }
  Flush();
  EXPECT_EQ(sink_.Count("---ARS--- paras error"), 6);
}

TEST_F(QmResolutionTest, BeforeStartNoDecisionIsTaken)
{
  VCMResolutionScale *scale = nullptr;
  EXPECT_EQ(qm.SelectResolution(&scale), -7);
  EXPECT_EQ(scale, nullptr);
  EXPECT_EQ(qm.GetInitialImageType(), 0);
  Flush();
  EXPECT_EQ(sink_.Count("#ARS# ars is not initialized!!", 1), 1);
}

TEST(QmResolutionCpuTest, ThresholdBelongsToTheClass)
{
  EXPECT_EQ(VCMQmResolution::GetCpuThreshold(), 90u);
  {
    VCMQmResolution temporary;
    temporary.SetCpuThreshold(60);
  }
  VCMQmResolution later;
  EXPECT_EQ(later.GetCpuThreshold(), 60u);
  VCMQmResolution::SetCpuThreshold(90);
}

TEST(QmRobustnessTest, CodeRateChangeComesBackUnchanged)
{
  VCMQmRobustness robustness;
  VideoContentMetrics metrics = {};
  metrics.motionMagnitude = 0.1f;
  metrics.spatialPredErr = 0.05f;
  for (uint8_t delta : {0, 1, 37, 255}) {
    EXPECT_EQ(robustness.AdjustFecFactor(delta, 500.0f, 15.0f, 40, 12), delta);
    robustness.UpdateContent(&metrics);
    robustness.UpdateContent(nullptr);
  }
  EXPECT_TRUE(robustness.SetUepProtection(10, 500.0f, 12, 0));
  robustness.Reset();
  EXPECT_EQ(robustness.AdjustFecFactor(9, 0.0f, 0.0f, 0, 0), 9);
}

}  // namespace
}  // namespace lvx_engine
