// Jitter estimator: start-up, floor and cap, delay outliers, the learned line
// and the RTT share.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "jitter_estimator.h"

namespace lvx_engine {
namespace {

struct Sample {
  int64_t delayMs;
  uint32_t sizeBytes;
  int32_t incomplete;
};

std::vector<Sample> Steady(int count, uint32_t sizeBytes)
{
  return std::vector<Sample>(count, Sample{0, sizeBytes, 0});
}

void Feed(VCMJitterEstimator &estimator, const std::vector<Sample> &samples)
{
  for (const Sample &s : samples) {
    estimator.UpdateEstimate(s.delayMs, s.sizeBytes, s.incomplete);
  }
}

TEST(VCMJitterEstimator, EstimateFloorAndCap)
{
  const struct {
    uint32_t peakFrameSize;
    double estimateMs;
  } cases[] = {
      {0, 1.0},                      // the peak never falls: 500 stays
      {500, 1.0},     {64500, 2.0},  // 64000 bytes above the mean at 1/64000 ms per byte
      {640500, 11.0}, {0xFFFFFFFFu, 10000.0},
  };
  for (const auto &c : cases) {
    VCMJitterEstimator estimator(1, 0);
    estimator.UpdateMaxFrameSize(c.peakFrameSize);
    EXPECT_DOUBLE_EQ(estimator.GetJitterEstimate(1.0), c.estimateMs) << c.peakFrameSize;
  }
}

TEST(VCMJitterEstimator, StartupAverageTakesTheFirstFiveSizes)
{
  // 3000-byte frames are size outliers for the initial 500-byte average, so
  // only the start-up average of the first five brings it to 3000, on the
  // sixth frame; the estimate is slope x (peak - mean) + 1 throughout.
  const struct {
    int frames;
    double estimateMs;
  } cases[] = {{1, 1.0 + 2500.0 / 64000}, {5, 1.0 + 2500.0 / 64000}, {6, 1.0}, {40, 1.0}};
  for (const auto &c : cases) {
    VCMJitterEstimator estimator;
    Feed(estimator, Steady(c.frames, 3000));
    EXPECT_NEAR(estimator.GetJitterEstimate(1.0), c.estimateMs, 1e-9) << c.frames;
  }
}

TEST(VCMJitterEstimator, FirstFrameAndEmptyFramesDoNotMoveTheModel)
{
  std::vector<Sample> later;
  for (int i = 0; i < 60; i++) {
    later.push_back({(i % 3) * 7, static_cast<uint32_t>(800 + (i % 4) * 300), i % 5 == 0});
  }
  VCMJitterEstimator reference;
  Feed(reference, {{0, 1000, 0}});
  Feed(reference, later);

  // A first frame with any delay only seeds the size statistics.
  VCMJitterEstimator firstLate;
  Feed(firstLate, {{5000, 1000, 0}});
  Feed(firstLate, later);
  EXPECT_DOUBLE_EQ(firstLate.GetJitterEstimate(1.0), reference.GetJitterEstimate(1.0));

  // Frames of size 0 change nothing.
  VCMJitterEstimator withEmpty;
  Feed(withEmpty, {{0, 0, 0}, {0, 1000, 0}});
  for (const Sample &s : later) {
    Feed(withEmpty, {s, {9999, 0, 0}, {-9999, 0, 1}});
  }
  EXPECT_DOUBLE_EQ(withEmpty.GetJitterEstimate(1.0), reference.GetJitterEstimate(1.0));
}

TEST(VCMJitterEstimator, DelayOutliersCountOnlyAsTheClampedValue)
{
  // After 40 steady frames the noise sits at its floor; outliers of either
  // size and the same sign must leave the same model behind.
  const std::vector<Sample> tail = {{3, 1400, 0}, {-2, 900, 0}, {5, 1200, 0}, {0, 1000, 0}};
  const int64_t outliers[][2] = {{1000, 1000000}, {-1000, -1000000}};
  for (const auto &pair : outliers) {
    double estimates[2];
    for (int k = 0; k < 2; k++) {
      VCMJitterEstimator estimator;
      Feed(estimator, Steady(40, 1000));
      const double before = estimator.GetJitterEstimate(1.0);
      Feed(estimator, std::vector<Sample>(3, Sample{pair[k], 1000, 0}));
      // Three clamped outliers in a row lift the noise above the floor.
      EXPECT_GT(estimator.GetJitterEstimate(1.0), before) << pair[k];
      Feed(estimator, tail);
      estimates[k] = estimator.GetJitterEstimate(1.0);
    }
    EXPECT_DOUBLE_EQ(estimates[0], estimates[1]) << pair[0];
  }
}

TEST(VCMJitterEstimator, LearnsDelayProportionalToSizeChange)
{
  // Sizes alternate 2000 and 10000 bytes and each frame arrives 1 ms per
  // 1000 bytes of size change late: the slope converges to 1/1000 ms per
  // byte, so the estimate is near slope x (peak - mean) + 1 = 4 + 1.
  VCMJitterEstimator estimator;
  uint32_t last = 2000;
  Feed(estimator, {{0, last, 0}});
  for (int i = 0; i < 600; i++) {
    const uint32_t size = last == 2000 ? 10000 : 2000;
    const int64_t delay = (static_cast<int64_t>(size) - last) / 1000;
    Feed(estimator, {{delay, size, 0}});
    last = size;
  }
  EXPECT_NEAR(estimator.GetJitterEstimate(1.0), 5.0, 0.5);
}

TEST(VCMJitterEstimator, RttCountsOnceThreeFramesWereNacked)
{
  const struct {
    int nacks;
    double multiplier;
    double estimateMs;
  } cases[] = {{0, 1.0, 1.0}, {2, 1.0, 1.0}, {3, 1.0, 101.0}, {10, 0.5, 51.0}};
  for (const auto &c : cases) {
    VCMJitterEstimator estimator;
    estimator.UpdateRtt(100);
    for (int i = 0; i < c.nacks; i++) {
      estimator.FrameNacked();
    }
    EXPECT_DOUBLE_EQ(estimator.GetJitterEstimate(c.multiplier), c.estimateMs) << c.nacks;
    estimator.ResetNackCount();
    EXPECT_DOUBLE_EQ(estimator.GetJitterEstimate(c.multiplier), 1.0) << c.nacks;
  }
  VCMJitterEstimator estimator;
  estimator.UpdateRtt(100);
  for (int i = 0; i < 3; i++) {
    estimator.FrameNacked();
  }
  estimator.Reset();
  for (int i = 0; i < 3; i++) {
    estimator.FrameNacked();
  }
  // The reset also cleared the RTT.
  EXPECT_DOUBLE_EQ(estimator.GetJitterEstimate(1.0), 1.0);
}

}  // namespace
}  // namespace lvx_engine
