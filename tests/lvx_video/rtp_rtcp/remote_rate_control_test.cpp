// The remote rate control's state machine (hold, increase, decrease), its
// regions and bounds, over scripted inputs with time from a fake clock.
// Expected rates come from a separate model of the control's rules (with its
// single-precision members) run over the same scripts, or by hand where noted.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "fake_clock.h"
#include "remote_rate_control.h"
#include "trace_sink.h"

using lvx_engine::FakeClock;
using lvx_engine::RateControlInput;
using lvx_engine::RemoteRateControl;

namespace {

const lvx_engine::BandwidthUsage N = lvx_engine::kBwNormal;
const lvx_engine::BandwidthUsage O = lvx_engine::kBwOverusing;
const lvx_engine::BandwidthUsage U = lvx_engine::kBwUnderUsing;

struct Step {
  int64_t advanceMs;
  lvx_engine::BandwidthUsage state;
  uint32_t incoming;
  double noiseVar;
  uint32_t rttMs;
  uint32_t target;  // TargetBitRate after this input
};

struct ScriptCase {
  const char *name;
  std::vector<Step> steps;
};

class RateScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(RateScriptTest, TargetFollowsTheInputs)
{
  FakeClock clock;
  RemoteRateControl control;
  int i = 0;
  for (const Step &s : GetParam().steps) {
    clock.AdvanceMs(s.advanceMs);
    bool firstOverUse = false;
    control.Update(RateControlInput(s.state, s.incoming, s.noiseVar), firstOverUse);
    EXPECT_EQ(control.TargetBitRate(s.rttMs), s.target) << "step " << i;
    ++i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RateScriptTest,
    ::testing::Values(
        // The first increase would leave the incoming rate far behind, so the
        // rate stays; a second estimate over 1 s later becomes the start rate.
        ScriptCase{"initialise_then_increase",
                   {{0, N, 400000, 1.0, 0, 30000000},
                    {1001, N, 400000, 1.0, 0, 419674},
                    {1000, N, 400000, 1.0, 0, 440022},
                    {1000, N, 420000, 1.0, 50, 459825},
                    {1000, N, 440000, 1.0, 200, 476622}}},
        // Noisier paths grow more gently.
        ScriptCase{"noisy_increase",
                   {{0, N, 400000, 1.0, 0, 30000000},
                    {1001, N, 400000, 1.0, 0, 419674},
                    {1000, N, 400000, 50.0, 0, 432403}}},
        // Over-use: 0.9 x 500000; then near the known maximum, where the
        // first increase adds the fixed 1000 only (by hand), and a second
        // over-use backs off by 0.95.
        ScriptCase{"decrease_then_increase",
                   {{0, O, 500000, 1.0, 0, 450000},
                    {100, N, 480000, 1.0, 0, 451000},
                    {1000, N, 480000, 1.0, 0, 485081},
                    {1000, N, 480000, 1.0, 0, 490125},
                    {1000, O, 470000, 1.0, 0, 446500},
                    {1000, N, 470000, 1.0, 0, 447500}}},
        // 0.95 x 600000 would exceed the granted rate: 0.95 x the remembered
        // maximum of 500 kbit/s instead.
        ScriptCase{"decrease_capped_by_the_known_maximum",
                   {{0, O, 500000, 1.0, 0, 450000},
                    {100, N, 480000, 1.0, 0, 451000},
                    {1000, N, 480000, 1.0, 0, 485081},
                    {1000, N, 480000, 1.0, 0, 490125},
                    {1000, O, 600000, 1.0, 0, 475000}}},
        // With the maximum unknown the granted rate caps the decrease.
        ScriptCase{"decrease_capped_by_the_current_rate", {{0, O, 40000000, 1.0, 0, 30000000}}},
        ScriptCase{"decrease_below_the_minimum", {{0, O, 20000, 1.0, 0, 30000}}},
        // Under-use holds; the rate held at returns as 0.95 x 400000 on the
        // next increase, even above 1.5 x the incoming rate.
        ScriptCase{"hold_rate_recovery",
                   {{0, O, 100000, 1.0, 0, 90000},
                    {100, U, 400000, 1.0, 0, 90000},
                    {100, N, 100000, 1.0, 0, 380000}}},
        ScriptCase{"under_use_holds",
                   {{0, O, 500000, 1.0, 0, 450000},
                    {100, U, 500000, 1.0, 0, 450000},
                    {100, U, 600000, 1.0, 0, 450000}}},
        // A computed 200870 is above 1.5 x 120000: the rate stays at 199870.
        ScriptCase{"sanity_check_keeps_the_rate",
                   {{0, N, 190000, 1.0, 0, 30000000},
                    {1001, N, 190000, 1.0, 0, 199870},
                    {0, N, 120000, 1.0, 0, 199870}}},
        ScriptCase{"sanity_check_passes",
                   {{0, N, 190000, 1.0, 0, 30000000},
                    {1001, N, 190000, 1.0, 0, 199870},
                    {0, N, 140000, 1.0, 0, 200870}}},
        // Hours without a change raise the factor past any 32-bit rate; the
        // increase saturates and the sanity check keeps the rate.
        ScriptCase{"long_silence_does_not_overflow",
                   {{0, N, 400000, 1.0, 0, 30000000},
                    {1001, N, 400000, 1.0, 0, 419674},
                    {20000000, N, 400000, 1.0, 0, 419674}}}),
    [](const ::testing::TestParamInfo<ScriptCase> &info) { return std::string(info.param.name); });

TEST(RemoteRateControlInput, OverUseStaysUntilARateChangeActsOnIt)
{
  FakeClock clock;
  RemoteRateControl control;
  bool firstOverUse = false;
  control.Update(RateControlInput(O, 500000, 1.0), firstOverUse);
  EXPECT_TRUE(firstOverUse);
  // Normal arrives before the rate change: the over-use is kept, the rate
  // of 600000 taken over: 0.9 x 600000.
  control.Update(RateControlInput(N, 600000, 2.0), firstOverUse);
  EXPECT_FALSE(firstOverUse);
  EXPECT_EQ(control.TargetBitRate(0), 540000u);
  clock.AdvanceMs(10);
  control.Update(RateControlInput(O, 500000, 1.0), firstOverUse);
  EXPECT_FALSE(firstOverUse);  // the current input is still the over-use
  EXPECT_EQ(control.TargetBitRate(0), 475000u);
  clock.AdvanceMs(10);
  control.Update(RateControlInput(N, 500000, 1.0), firstOverUse);
  EXPECT_FALSE(firstOverUse);
  control.Update(RateControlInput(O, 500000, 1.0), firstOverUse);
  EXPECT_TRUE(firstOverUse);
}

TEST(RemoteRateControlInput, UpdateReturnsTheRegion)
{
  FakeClock clock;
  RemoteRateControl control;
  bool firstOverUse = false;
  EXPECT_EQ(control.Update(RateControlInput(O, 500000, 1.0), firstOverUse),
            lvx_engine::kRcMaxUnknown);
  control.TargetBitRate(0);
  EXPECT_EQ(control.Update(RateControlInput(N, 500000, 1.0), firstOverUse), lvx_engine::kRcNearMax);
  control.Reset();
  EXPECT_EQ(control.Update(RateControlInput(N, 500000, 1.0), firstOverUse),
            lvx_engine::kRcMaxUnknown);
}

class RemoteRateControlTraced : public lvx_test::TracedTest {};

TEST_F(RemoteRateControlTraced, ConfiguredBitRates)
{
  struct Case {
    uint32_t minBps, maxBps;
    int32_t result;
    uint32_t rate;  // the held rate afterwards, read without a new input
  };
  const Case cases[] = {
      {50000, 40000, -1, 30000000},      {50000, 60000, 0, 60000},      {30000, 30000, 0, 30000},
      {40000000, 50000000, 0, 40000000}, {0, 0xFFFFFFFFu, 0, 30000000},
  };
  for (const Case &c : cases) {
    FakeClock clock;
    RemoteRateControl control;
    sink_.Clear();
    EXPECT_EQ(control.SetConfiguredBitRates(c.minBps, c.maxBps), c.result) << c.minBps;
    EXPECT_EQ(control.TargetBitRate(0), c.rate) << c.minBps;
    Flush();
    EXPECT_EQ(sink_.Count("minBitRateBps 50000  > maxBitRateBps 40000", 0), c.result < 0 ? 1 : 0);
  }
}

TEST_F(RemoteRateControlTraced, SecondChangeWithoutInputKeepsTheRate)
{
  FakeClock clock;
  RemoteRateControl control;
  bool firstOverUse = false;
  control.Update(RateControlInput(O, 500000, 1.0), firstOverUse);
  EXPECT_EQ(control.TargetBitRate(0), 450000u);
  // The stored rate, not the one handed in.
  EXPECT_EQ(control.ChangeBitRate(123456, 500000, 1.0, 0), 450000u);
  Flush();
  EXPECT_EQ(sink_.Count("_updated == 0, return _currentBitRate 450000"), 1);
}

TEST(RemoteRateControlFactor, StaysInsideItsBoundsBeforeAdjustments)
{
  struct Case {
    uint32_t reactionMs;
    double noiseVar;
    double alpha;
  };
  // 1.001 + 0.0407 / (1 + e^(0.0025 (0.85 r - (-6.1524334 n + 800)))), by hand
  // for the first row: 1.001 + 0.0407 / (1 + e^-2).
  const Case cases[] = {
      {0, 0.0, 1.001 + 0.0407 / (1 + exp(-2.0))},
      {1000, 1.0, 1.0199239635962152},
      {300, -1000.0, 1.0416999978225487},
      {1000000000u, 1.0, 1.001},  // the sigmoid's tail
      {0, 1e9, 1.001},
      {0, -1e9, 1.0417},
  };
  FakeClock clock;
  RemoteRateControl control;
  control.ChangeRegion(lvx_engine::kRcAboveMax);  // the one region without an adjustment
  for (const Case &c : cases) {
    const double alpha = control.RateIncreaseFactor(5000, -1, c.reactionMs, c.noiseVar);
    EXPECT_NEAR(alpha, c.alpha, 1e-12) << c.reactionMs << " " << c.noiseVar;
    EXPECT_GE(alpha, 1.001);
    EXPECT_LE(alpha, 1.3);
  }
}

TEST(RemoteRateControlFactor, TimeAndRegionAdjustments)
{
  FakeClock clock;
  RemoteRateControl control;
  const double base = 1.001 + 0.0407 / (1 + exp(-2.0));
  struct Case {
    lvx_engine::RateControlRegion region;
    int64_t lastMs;
    double alpha;
  };
  const Case cases[] = {
      {lvx_engine::kRcAboveMax, 3000, base * base},  // two seconds since the last change
      {lvx_engine::kRcAboveMax, 5000, 1.0},
      {lvx_engine::kRcMaxUnknown, -1, base + 2 * (base - 1)},
      {lvx_engine::kRcNearMax, -1, base - (base - 1) / 2},
  };
  for (const Case &c : cases) {
    control.ChangeRegion(c.region);
    EXPECT_NEAR(control.RateIncreaseFactor(5000, c.lastMs, 0, 0.0), c.alpha, 1e-12);
  }
}

TEST(RemoteRateControlMaximum, DecreaseNearTheMaximumUsesTheAverage)
{
  // 0.95 x 40 Mbit/s is above the granted rate: 0.95 x the 500 kbit/s average.
  FakeClock clock;
  RemoteRateControl control;
  control.UpdateMaxBitRateEstimate(500.0f);
  control.ChangeRegion(lvx_engine::kRcNearMax);
  bool firstOverUse = false;
  control.Update(RateControlInput(O, 40000000, 1.0), firstOverUse);
  EXPECT_EQ(control.TargetBitRate(0), 475000u);
}

TEST(RemoteRateControlMaximum, VarianceBoundsSetTheRegionEdges)
{
  // By hand. Estimates 500, 500: average 500, variance 0.95 x 0.4 raised to
  // its floor 0.4, std = sqrt(200) = 14.14: above max past 535.4 kbit/s,
  // unknown past 542.4 (at 0.38 the first edge would be 534.5).
  // Estimates 500, 5000: average 725, variance far above 2.5 and cut to it,
  // std = sqrt(1812.5) = 42.57: edges 831.4 and 852.7.
  struct Case {
    float second;
    uint32_t incoming;
    lvx_engine::RateControlRegion region;
  };
  const Case cases[] = {
      {500.0f, 535000, lvx_engine::kRcNearMax},    {500.0f, 538000, lvx_engine::kRcAboveMax},
      {500.0f, 543000, lvx_engine::kRcMaxUnknown}, {5000.0f, 830000, lvx_engine::kRcNearMax},
      {5000.0f, 840000, lvx_engine::kRcAboveMax},  {5000.0f, 860000, lvx_engine::kRcMaxUnknown},
  };
  for (const Case &c : cases) {
    FakeClock clock;
    RemoteRateControl control;
    control.UpdateMaxBitRateEstimate(500.0f);
    control.UpdateMaxBitRateEstimate(c.second);
    control.ChangeRegion(lvx_engine::kRcNearMax);
    bool firstOverUse = false;
    control.Update(RateControlInput(N, c.incoming, 1.0), firstOverUse);
    control.TargetBitRate(0);
    EXPECT_EQ(control.Update(RateControlInput(N, c.incoming, 1.0), firstOverUse), c.region)
        << c.second << " " << c.incoming;
  }
}

}  // namespace
