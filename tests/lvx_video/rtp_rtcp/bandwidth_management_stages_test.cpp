// The later stages of a bandwidth cycle: the run detectors, the ceiling with
// its hold, the jitter rule with its alternation and the immediate cut of the
// APP jitter intake, and quick upward estimation.
#include <gtest/gtest.h>

#include <vector>

#include "bandwidth_management.h"
#include "bandwidth_management_probe.h"
#include "fake_clock.h"

using lvx_engine::BandwidthManagement;
using lvx_engine::BandwidthManagementProbe;
using lvx_engine::FakeClock;

namespace {

// One trend history and the answer of one run detector. The end position is checked in both
// outcomes, since the walk reports where it stopped even when it finds no run.
struct RunCase {
  const char *name;
  std::vector<int32_t> trend;  // newest first; 1 up, 2 same, 3 down
  bool increase;
  uint8_t start;
  bool rapid;
  uint8_t end;
};

class RapidRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RapidRunTest, Walk)
{
  const RunCase &c = GetParam();
  FakeClock clock;
  BandwidthManagement bwm(5);
  BandwidthManagementProbe probe(bwm);
  probe.SetChangeTrend(c.trend);
  uint8_t end = 0xEE;
  const bool rapid =
      c.increase ? bwm.IsRapidIncrease(c.start, end) : probe.IsRapidDecrease(c.start, end);
  EXPECT_EQ(rapid, c.rapid);
  EXPECT_EQ(end, c.end);
}

// Two falls next to each other make a run: {3, 3, 1} ends at 2. An entry of same between falls
// does not stop the walk but asks for a third fall, so {3, 2, 3, 1} fails at the rise and {3, 2,
// 3, 2, 3} passes at 5. The walk for falls covers seven entries, the one for rises fifteen; from
// 45 it still fits the 60 entries of the history, and from 46 it does not begin.
INSTANTIATE_TEST_SUITE_P(
    Table, RapidRunTest,
    ::testing::Values(RunCase{"dec_331", {3, 3, 1}, false, 0, true, 2},
                      RunCase{"dec_3231", {3, 2, 3, 1}, false, 0, false, 3},
                      RunCase{"dec_32323", {3, 2, 3, 2, 3}, false, 0, true, 5},
                      RunCase{"dec_none_walks_seven", {}, false, 0, false, 7},
                      RunCase{
                          "dec_only_seven_entries", {2, 2, 2, 2, 2, 2, 3, 3}, false, 0, false, 7},
                      RunCase{"inc_111", {1, 1, 1}, true, 0, true, 2},
                      RunCase{"inc_first_counts_one", {3, 3, 1, 1}, true, 2, true, 4},
                      RunCase{"inc_stops_at_a_fall", {1, 2, 3, 1, 1}, true, 0, false, 2},
                      RunCase{"inc_walks_fifteen",
                              {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1},
                              true,
                              0,
                              false,
                              15},
                      RunCase{"inc_start_45_to_the_end", {}, true, 45, false, 60},
                      RunCase{"inc_start_above_45", {1, 1, 1}, true, 46, false, 46}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

class CeilingTest : public ::testing::Test {
 protected:
  CeilingTest() : bwm(5), probe(bwm) {}

  // An estimate, the smoothed send and remote received rates as one
  // extended report sets them.
  void Setup(uint32_t bitRate, uint32_t send, uint32_t recv)
  {
    // The start rate is set in kbit/s, so bitRate should be a multiple of 1000. On a fresh
    // controller the first report becomes the average as it stands, with no smoothing.
    bwm.SetStartBitrate(bitRate / 1000);
    bwm.UpdateAPPEtendRRAndSendBitrate(send, 0, 0, 0, 0, 0, recv);
  }

  FakeClock clock;
  BandwidthManagement bwm;
  BandwidthManagementProbe probe;
};

TEST_F(CeilingTest, SendAboveReceiveIsCutThenBoundedByTheMaximumDecrease)
{
  // The cut aims at 90 % of the received rate, 0.9 x 500000 = 450000, and is then held to one
  // maximum step, which is 60000 for an incoming rate of 1000000. With no peak in the trend the
  // ceiling stays at 6000000.
  Setup(1000000, 1200000, 500000);
  uint32_t rate = 1000000;
  bwm.UpdateBwCeiling(rate);
  EXPECT_EQ(rate, 940000u);  // 450000 lifted to 1000000 - 60000
  EXPECT_EQ(probe.maxDownBitrate(), 60000u);
  EXPECT_EQ(probe.quickUpwardBandwidth(), 90000u);
  EXPECT_EQ(probe.ceilingBitRate(), 6000000u);
}

struct StepCase {
  uint32_t rate;
  uint32_t maxDown;
  uint32_t quickUp;
};

class AdjustingStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(AdjustingStepTest, ByIncomingRate)
{
  FakeClock clock;
  BandwidthManagement bwm(5);
  BandwidthManagementProbe probe(bwm);
  bwm.SetStartBitrate(300);
  bwm.UpdateAPPEtendRRAndSendBitrate(300000, 0, 0, 0, 0, 0, 300000);
  uint32_t rate = GetParam().rate;
  bwm.UpdateBwCeiling(rate);
  EXPECT_EQ(probe.maxDownBitrate(), GetParam().maxDown);
  EXPECT_EQ(probe.quickUpwardBandwidth(), GetParam().quickUp);
}

// Rows sit on both sides of 600000 and 1200000; the limit itself already belongs to the larger
// step.
INSTANTIATE_TEST_SUITE_P(Table, AdjustingStepTest,
                         ::testing::Values(StepCase{599999, 30000, 60000},
                                           StepCase{600000, 60000, 90000},
                                           StepCase{1199999, 60000, 90000},
                                           StepCase{1200000, 90000, 120000}));

TEST_F(CeilingTest, SkippedWhenTheSenderLagsOrNothingWasReceived)
{
  // No remote rate: the stage leaves the rate alone.
  bwm.SetStartBitrate(1000);
  probe.avgSentBitRate() = 1000000;
  uint32_t rate = 700000;
  bwm.UpdateBwCeiling(rate);
  EXPECT_EQ(rate, 700000u);
  // The sender lags: even a cut that would apply is skipped, and a hold ends.
  Setup(1000000, 600000, 300000);
  probe.stopUpwardFlag() = 1;
  probe.wifiBandwidthLimit() = 400000;
  rate = 1000000;
  bwm.UpdateBwCeiling(rate);
  EXPECT_EQ(rate, 1000000u);
  EXPECT_EQ(probe.stopUpwardFlag(), 0u);
  EXPECT_EQ(probe.wifiBandwidthLimit(), 6000000u);
}

TEST_F(CeilingTest, PeaksSetTheCeilingAndAStablePeakHolds)
{
  Setup(550000, 540000, 500000);
  // Two cycles down after two up: a peak.
  probe.SetChangeTrend({3, 3, 1, 1});
  uint32_t rate = 700000;
  bwm.UpdateBwCeiling(rate);
  EXPECT_EQ(probe.ceilingBitRate(), 500000u);  // send 540000 > 1.05 x recv
  EXPECT_EQ(probe.stopUpwardFlag(), 0u);       // one peak is no limit yet
  // Above the ceiling: at most 3 % over it.
  EXPECT_EQ(rate, 515000u);
  EXPECT_EQ(probe.attemptTimes(), 1u);

  // The same peak again: a limit, held for 2 x 30 s, at 90 % of it.
  rate = 700000;
  // The trend is unchanged, so this pass finds the peak again at the same 500000 and turns it into
  // a limit. The estimate is still 550000, as the stage returns its result only in rate, and
  // 550000 - 60000 gives 490000.
  bwm.UpdateBwCeiling(rate);
  EXPECT_EQ(probe.stopUpwardFlag(), 1u);
  EXPECT_EQ(probe.wifiBandwidthLimit(), 500000u);
  EXPECT_EQ(probe.stopUpwardTimeInternal(), 2u);
  EXPECT_EQ(rate, 490000u);  // 450000, no more than 60000 below the estimate
  // The peak is removed first, or it could be found again while the hold runs out. 2 x 30 s is
  // 60000 ms: the hold stands at 59999 and ends at exactly 60000.
  probe.SetChangeTrend({});
  clock.AdvanceMs(59999);
  rate = 700000;
  bwm.UpdateBwCeiling(rate);
  EXPECT_EQ(probe.stopUpwardFlag(), 1u);
  clock.AdvanceMs(1);
  rate = 450000;
  bwm.UpdateBwCeiling(rate);
  EXPECT_EQ(probe.stopUpwardFlag(), 0u);
  EXPECT_EQ(probe.wifiBandwidthLimit(), 6000000u);
}

TEST_F(CeilingTest, AboveTheCeilingGrowsEveryOtherCycleByThreePercent)
{
  Setup(400000, 420000, 500000);
  probe.ceilingBitRate() = 400000;
  // Growth comes in the second and fourth pass: 400000 x 1.03 = 412000, then 412000 x 1.03 =
  // 424360.
  const uint32_t expected[] = {400000, 412000, 412000, 424360};
  for (uint32_t e : expected) {
    uint32_t rate = 600000;
    bwm.UpdateBwCeiling(rate);
    EXPECT_EQ(rate, e);
    // Writes the result back as the new estimate, which the stage itself does not do, so that the
    // next pass starts from it.
    probe.bitRate() = rate;
  }
}

TEST_F(CeilingTest, ThreeGNetworkSkipsTheStage)
{
  struct Case {
    uint32_t netType;
    uint32_t rate;
  };
  for (const Case &c : {Case{0, 940000}, Case{1, 1000000}}) {
    FakeClock clock;
    BandwidthManagement bwm(5);
    BandwidthManagementProbe probe(bwm);
    bwm.SetNetworkType(c.netType);
    bwm.SetStartBitrate(1000);
    bwm.UpdateAPPEtendRRAndSendBitrate(1200000, 0, 0, 0, 0, 0, 500000);
    // Sets the loss state so that the loss stage keeps 1000000; the difference between the two
    // results then comes from the ceiling stage alone.
    probe.constantLossInitCount() = 3;
    probe.avgLoss() = 60;  // the filtered history is 60 throughout: keep
    probe.constantPacketLoss() = 0;
    probe.PushFilteredLoss(65);
    EXPECT_EQ(probe.ShapeSimple(clock.RealTimeMs()), c.rate) << c.netType;
  }
}

class JitterTest : public ::testing::Test {
 protected:
  JitterTest() : bwm(5), probe(bwm)
  {
    bwm.SetStartBitrate(1000);
    probe.lastProcessTime() = clock.RealTimeMs();  // no immediate cut
    // 400 ms lies inside the 500 ms after a change in which no immediate cut is made, so a report
    // waits for the cycle's jitter rule.
    clock.AdvanceMs(400);
  }

  int32_t Report(uint16_t jitter)
  {
    uint32_t out = 0;
    return bwm.UpdateRTPExtendInfo(0, jitter, 32, 500, out);
  }

  FakeClock clock;
  BandwidthManagement bwm;
  BandwidthManagementProbe probe;
};

struct JitterCase {
  uint16_t jitter;
  uint32_t incoming;
  uint32_t rate;
};

class JitterTableTest : public ::testing::TestWithParam<JitterCase> {};

TEST_P(JitterTableTest, Candidate)
{
  FakeClock clock;
  BandwidthManagement bwm(5);
  BandwidthManagementProbe probe(bwm);
  bwm.SetStartBitrate(1000);
  probe.lastProcessTime() = clock.RealTimeMs();
  clock.AdvanceMs(400);
  uint32_t out = 0;
  ASSERT_EQ(bwm.UpdateRTPExtendInfo(0, GetParam().jitter, 0, 0, out), 0);
  uint32_t rate = GetParam().incoming;
  bwm.UpdateBitrateByJitter(rate);
  EXPECT_EQ(rate, GetParam().rate);
}

// With an estimate of 1000000, values of 30 and 39 bound the rate at 80 %, 40 and 59 at 90 %, 60
// and 79 at 95 %; 80 and 85 give the estimate itself, and 100 and 120 leave the rate alone. The
// rule only lowers: in the last row 700000 is already under the 800000 bound.
INSTANTIATE_TEST_SUITE_P(
    Table, JitterTableTest,
    ::testing::Values(JitterCase{30, 1200000, 800000}, JitterCase{39, 1200000, 800000},
                      JitterCase{40, 1200000, 900000}, JitterCase{59, 1200000, 900000},
                      JitterCase{60, 1200000, 950000}, JitterCase{79, 1200000, 950000},
                      JitterCase{80, 1200000, 1000000}, JitterCase{85, 1200000, 1000000},
                      JitterCase{100, 1200000, 1200000}, JitterCase{120, 1200000, 1200000},
                      JitterCase{30, 700000, 700000}));

TEST_F(JitterTest, NoReportLeavesTheRateAndForgetsTheLastJitter)
{
  // State as an earlier cycle may leave it. A cycle without a report has to drop it, or the next
  // report would be judged against an outdated jitter.
  probe.lastJitter() = 50;
  probe.jitterCheckNext() = 1;
  uint32_t rate = 900000;
  bwm.UpdateBitrateByJitter(rate);
  EXPECT_EQ(rate, 900000u);
  EXPECT_EQ(probe.lastJitter(), 0xFFFF);
  EXPECT_EQ(probe.jitterCheckNext(), 0u);
}

TEST(JitterAlternation, AfterACutAJitterNoBetterPinsTheEstimate)
{
  struct Case {
    const char *name;
    uint32_t quickUpward;
    uint16_t second;
    uint32_t rate;  // after the second cycle, from 800000
  };
  const Case cases[] = {
      {"not_better_pins", 0, 30, 800000},
      {"worse_pins", 0, 35, 800000},
      {"better_keeps_the_cut", 0, 29, 640000},
      {"quick_upward_keeps_the_cut", 1, 30, 640000},
  };
  for (const Case &c : cases) {
    FakeClock clock;
    BandwidthManagement bwm(5);
    BandwidthManagementProbe probe(bwm);
    bwm.SetStartBitrate(1000);
    probe.lastProcessTime() = clock.RealTimeMs();
    probe.quickUpward() = c.quickUpward;
    uint32_t out = 0;
    clock.AdvanceMs(400);
    bwm.UpdateRTPExtendInfo(0, 30, 0, 0, out);
    uint32_t rate = 1000000;
    bwm.UpdateBitrateByJitter(rate);
    EXPECT_EQ(rate, 800000u) << c.name;
    // The cycle went down; the next report comes in the next cycle.
    probe.SetChangeTrend({3});
    probe.bitRate() = 800000;
    // Moves the last cycle to now, so that the second report is kept for the rule and not used up
    // by an immediate cut.
    probe.lastProcessTime() = clock.RealTimeMs();
    clock.AdvanceMs(400);
    bwm.UpdateRTPExtendInfo(0, c.second, 0, 0, out);
    rate = 800000;
    // The second value is compared with the first, 30. At 30 or 35 the rate stays at the estimate;
    // at 29 the 80 % bound applies again, 800000 x 0.8 = 640000. With quick upward on, the
    // comparison does not hold the cut back.
    bwm.UpdateBitrateByJitter(rate);
    EXPECT_EQ(rate, c.rate) << c.name;
  }
}

TEST(ImmediateJitterCut, OncePerArming)
{
  FakeClock clock;
  BandwidthManagement bwm(5);
  BandwidthManagementProbe probe(bwm);
  bwm.SetStartBitrate(1000);
  uint32_t out = 1;
  // Long after the last cycle: the first lowering report cuts at once.
  ASSERT_EQ(bwm.UpdateRTPExtendInfo(0, 30, 0, 0, out), 0);
  EXPECT_EQ(out, 800000u);
  EXPECT_EQ(bwm.AvailableBandwidth(), 800000u);
  EXPECT_EQ(bwm.GetAppReportTimes(), 0);  // consumed
  EXPECT_EQ(probe.changeTrend(0), 3);
  EXPECT_EQ(probe.bitRateHistory(0), 800000u);
  clock.AdvanceMs(1000);
  ASSERT_EQ(bwm.UpdateRTPExtendInfo(0, 30, 0, 0, out), 0);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(bwm.AvailableBandwidth(), 800000u);
  // Armed again, but within 500 ms of the last change: no cut.
  bwm.ArmImmediateJitterCheck();
  // 200 ms back plus 300 ms forward makes exactly 500 ms, which is still too soon.
  probe.lastProcessTime() = clock.RealTimeMs() - 200;
  clock.AdvanceMs(300);
  ASSERT_EQ(bwm.UpdateRTPExtendInfo(0, 30, 0, 0, out), 0);
  EXPECT_EQ(out, 0u);
  // A report that would not lower the estimate keeps the arming.
  clock.AdvanceMs(400);
  ASSERT_EQ(bwm.UpdateRTPExtendInfo(0, 120, 0, 0, out), 0);
  EXPECT_EQ(out, 0u);
  clock.AdvanceMs(400);
  ASSERT_EQ(bwm.UpdateRTPExtendInfo(0, 50, 0, 0, out), 0);
  EXPECT_EQ(out, 720000u);
}

TEST_F(JitterTest, ReportsRefusedTooCloseOrTooMany)
{
  // A value of 120 lowers nothing, so no immediate cut uses up the reports and their count can
  // grow to its limit.
  EXPECT_EQ(Report(120), 0);
  clock.AdvanceMs(299);
  EXPECT_EQ(Report(120), -1);
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceMs(300);
    EXPECT_EQ(Report(120), 0) << i;
  }
  EXPECT_EQ(bwm.GetAppReportTimes(), 10);  // 11 recorded, 10 reported
  clock.AdvanceMs(300);
  // 300 ms is enough spacing, so this refusal comes from the 11 reports already recorded.
  EXPECT_EQ(Report(120), -1);
}

TEST(QuickUpward, JumpsOnEveryOtherCycleAfterThreeSeconds)
{
  FakeClock clock;
  BandwidthManagement bwm(5);
  BandwidthManagementProbe probe(bwm);
  bwm.SetStartBitrate(300);
  struct Step {
    int64_t advanceMs;
    uint32_t candidate;
    uint32_t result;
  };
  // The estimate stays at 300000, so each jump gives 300000 + 60000 = 360000 and does not build on
  // the candidate of 320000. The first phase ends at exactly 2999 + 1 = 3000 ms. After the pass at
  // 290000 a jump follows at once, with no double check in between.
  const Step steps[] = {
      {0, 320000, 320000},     // starts the first phase
      {2999, 320000, 320000},  // still in it
      {1, 320000, 360000},     // + 60000
      {1500, 320000, 320000},  // the double check lets it pass
      {1500, 320000, 360000}, {1500, 320000, 320000},
      {1500, 290000, 290000},  // not rising: no jump, and no double check due
      {1500, 320000, 360000},
  };
  for (const Step &s : steps) {
    clock.AdvanceMs(s.advanceMs);
    uint32_t rate = s.candidate;
    probe.QuickUpward(rate, clock.RealTimeMs());
    EXPECT_EQ(rate, s.result) << s.advanceMs;
  }
}

}  // namespace
