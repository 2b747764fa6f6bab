// The bandwidth manager's estimation cycle: the interval's loss (first cycle
// from the RR fraction, then from the cumulative loss, across the sequence
// wrap), the deferral, heavy losses, and the loss and RTT rule with its state
// machine, its gates, the speed check and the receiver floor.
#include <gtest/gtest.h>

#include <vector>

#include "bandwidth_management.h"
#include "bandwidth_management_probe.h"
#include "fake_clock.h"

using lvx_engine::BandwidthManagement;
using lvx_engine::BandwidthManagementProbe;
using lvx_engine::FakeClock;
using lvx_engine::STRU_ExtendRRBlockInfo;

namespace {

const STRU_ExtendRRBlockInfo kNoBlock = {0, 0, 0, 0};

// Outputs of one cycle, preset to recognizable values: a cycle that leaves its reference arguments
// alone still shows a rate of 12345 and a loss of 77.
struct CycleOut {
  int32_t result = 0;
  uint32_t rate = 12345;
  uint8_t loss = 77;
  uint16_t rtt = 0;
  uint8_t resiP = 0;
  uint16_t conti = 0;
  uint16_t in2 = 0;
  uint16_t in3 = 0;
  uint8_t resiF = 0;
};

// Members are constructed in declaration order, so the fake clock exists before the manager and
// outlives it, and the probe is bound to a manager that is already built.
class CycleTest : public ::testing::Test {
 protected:
  CycleTest() : bwm(3), probe(bwm) {}

  CycleOut Cycle()
  {
    CycleOut o;
    o.result =
        bwm.ProcessBWEstimate(o.rate, o.loss, o.rtt, o.resiP, o.conti, o.in2, o.in3, o.resiF);
    return o;
  }

  // Reports just sequence, loss and the changed flag; the other numeric fields stay zero. The
  // result matters to callers, since a report can be refused with -1 and yet move the sequence, as
  // the wrap test shows.
  int32_t RR(uint32_t seq, uint32_t cumulativeLost, uint8_t fraction = 0, int32_t changed = 0)
  {
    return bwm.UpdatePacketLoss(seq, cumulativeLost, fraction, 0, 0, 0, 0, 0, kNoBlock, changed);
  }

  FakeClock clock;
  BandwidthManagement bwm;
  BandwidthManagementProbe probe;
};

// The second report's fraction of 99 must be ignored in favour of the difference between the two
// reports: 30 - 10 = 20 lost of 300 - 100 = 200. The cycle rounds, giving 26, whereas the total
// loss truncates 25.5 to 25.
TEST_F(CycleTest, FirstCycleTakesTheRRFractionLaterTheCumulativeLoss)
{
  bwm.SetStartBitrate(500);
  ASSERT_EQ(RR(100, 10, 30), 0);
  CycleOut o = Cycle();
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.loss, 30);
  clock.AdvanceMs(600);
  ASSERT_EQ(RR(300, 30, 99), 0);
  o = Cycle();
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.loss, 26);  // 20 x 255 / 200 + 0.5
  uint16_t maxRtt = 1;
  uint8_t total = 0;
  bwm.GetLossAndRtt(maxRtt, total);
  EXPECT_EQ(maxRtt, 0);
  EXPECT_EQ(total, 25);  // 30 x 255 / 300
}

// A deferred cycle returns 0 like a normal one, so a caller can tell it just by the outputs, which
// stay as they were passed in. Only 20 packets lie between the reports at 100 and 120.
TEST_F(CycleTest, TooFewPacketsDeferOnce)
{
  bwm.SetStartBitrate(500);
  ASSERT_EQ(RR(100, 0), 0);
  ASSERT_EQ(Cycle().result, 0);
  clock.AdvanceMs(600);
  ASSERT_EQ(RR(120, 5), 0);
  const uint32_t before = bwm.AvailableBandwidth();
  CycleOut o = Cycle();
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.rate, 12345u);  // untouched
  EXPECT_EQ(o.loss, 77);
  EXPECT_EQ(bwm.AvailableBandwidth(), before);
  // The next cycle goes on with the same 20 packets.
  clock.AdvanceMs(600);
  o = Cycle();
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.loss, 64);  // 5 x 255 / 20 + 0.5
}

// The reports go from 0xFFF0 to 0x0100 past the wrap: 16 packets up to the wrap and 256 after it
// make 272, where a plain difference of the two numbers would be negative.
TEST_F(CycleTest, ExpectedPacketsAcrossTheWrap)
{
  bwm.SetStartBitrate(500);
  ASSERT_EQ(RR(0xFFF0, 0, 0, 1), -1);  // adopted through the changed flag
  ASSERT_EQ(Cycle().result, 0);        // 0xFFF0 expected, nothing lost
  clock.AdvanceMs(600);
  ASSERT_EQ(RR(0x0010, 0), -1);  // the wrap is adopted, the report refused
  ASSERT_EQ(RR(0x0100, 8), 0);
  const CycleOut o = Cycle();
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.loss, 8);  // 8 lost of 0x110: 8 x 255 / 272 + 0.5
}

// The loss of 179 is stored as 128 in the raw history, and the filter is fed 76, averaged with the
// previous filtered value. The cycle still hands out the earlier raw loss of 26.
TEST_F(CycleTest, HeavyLossIsRecordedAtTheCap)
{
  bwm.SetStartBitrate(500);
  ASSERT_EQ(RR(100, 0), 0);
  ASSERT_EQ(Cycle().result, 0);
  clock.AdvanceMs(600);
  ASSERT_EQ(RR(200, 10), 0);
  CycleOut o = Cycle();
  EXPECT_EQ(o.loss, 26);
  const uint8_t filtered = probe.filteredLoss(0);
  clock.AdvanceMs(600);
  ASSERT_EQ(RR(300, 80), 0);  // 70 of 100: 179
  o = Cycle();
  EXPECT_EQ(probe.rawLoss(0), 128);
  EXPECT_EQ(probe.filteredLoss(0), (filtered + 76) / 2);
  EXPECT_EQ(probe.avgLoss(), (filtered + 76) / 2);
  EXPECT_EQ(o.loss, 26);  // the raw loss before this one
}

// 1000 lost of 60 expected would be 4250 on the 255 scale, which cut to a byte would leave 154.
// The loss must be clamped instead, so the filtered value becomes (48 + 76) / 2 = 62.
TEST_F(CycleTest, MoreLostThanExpectedSaturates)
{
  bwm.SetStartBitrate(500);
  ASSERT_EQ(RR(100, 0), 0);
  ASSERT_EQ(Cycle().result, 0);
  clock.AdvanceMs(600);
  // A peer's cumulative loss can jump past the packets we sent.
  ASSERT_EQ(RR(160, 1000), 0);
  const CycleOut o = Cycle();
  EXPECT_EQ(probe.rawLoss(0), 128);
  EXPECT_EQ(probe.filteredLoss(0), (48 + 76) / 2);  // a full loss, not a wrapped one
  EXPECT_EQ(o.loss, 0);
  uint16_t maxRtt = 0;
  uint8_t total = 0;
  bwm.GetLossAndRtt(maxRtt, total);
  EXPECT_EQ(total, 255);  // 1000 lost of 160
}

// Cycles must be 500 ms apart: 499 gives -2 and one more millisecond is enough. Both refusals, too
// soon and switched off, still write the current rate to the output, unlike a deferred cycle.
TEST_F(CycleTest, OffTooSoonAndNoLossBeforeACycle)
{
  uint16_t maxRtt = 9;
  uint8_t total = 9;
  bwm.GetLossAndRtt(maxRtt, total);
  EXPECT_EQ(total, 0);
  bwm.SetStartBitrate(500);
  ASSERT_EQ(Cycle().result, 0);
  clock.AdvanceMs(499);
  CycleOut o = Cycle();
  EXPECT_EQ(o.result, -2);
  EXPECT_EQ(o.rate, bwm.AvailableBandwidth());
  clock.AdvanceMs(1);
  EXPECT_EQ(Cycle().result, 0);
  bwm.EnableBandWidth(0);
  clock.AdvanceMs(1000);
  o = Cycle();
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.rate, bwm.AvailableBandwidth());
}

// No report arrives, so the filtered loss decays from cycle to cycle. The means are truncated: 48,
// then 86 / 2 = 43, then 116 / 3 = 38. The fourth value, 24, no longer moves the background.
TEST_F(CycleTest, StartUpSetsTheBackgroundLossFromTheFirstCycles)
{
  bwm.SetStartBitrate(500);
  // Filtered losses 48, 38, 30, 24: means of the 1, 2, 3 newest, then kept.
  const uint8_t expected[] = {48, 43, 38, 38};
  for (uint8_t e : expected) {
    ASSERT_EQ(Cycle().result, 0);
    EXPECT_EQ(probe.constantPacketLoss(), e);
    clock.AdvanceMs(600);
  }
}

// The loss/RTT rule on its own: the action table, then the state machine.
struct RuleCase {
  // Becomes part of the gtest test name, so it must be unique within its table and hold just
  // letters, digits and underscores.
  const char *name;
  uint32_t lastState;
  int lossRise;                // l0 - l1 with l1 = l2
  std::vector<uint16_t> rtts;  // avg RTT history newest first; empty: extended reports
  bool gatesOpen;
  uint32_t bitRateKbps;
  uint32_t remoteAvg;
  uint32_t candidate;
  uint32_t state;
};

class LossRttRuleTest : public ::testing::TestWithParam<RuleCase> {};

// Puts the manager into a known state through the probe, runs the rule once and checks the
// returned rate and the new state. No cycle or report is involved, so a row depends on nothing but
// its own columns and the fixed values set here.
TEST_P(LossRttRuleTest, ActionAndState)
{
  const RuleCase &c = GetParam();
  FakeClock clock;
  BandwidthManagement bwm(3);
  BandwidthManagementProbe probe(bwm);
  const int64_t now = clock.RealTimeMs();
  bwm.SetStartBitrate(c.bitRateKbps);
  probe.avgSentBitRate() = c.bitRateKbps * 1000;
  probe.remoteAvgRevBitRate() = c.remoteAvg;
  // Marks the start-up phase as done; otherwise the background loss of 10 could be replaced by a
  // mean of the filtered history. With the average loss also at 10, the branch for a loss above
  // the background is not taken.
  probe.constantLossInitCount() = 3;
  probe.constantPacketLoss() = 10;
  probe.avgLoss() = 10;
  for (int i = 0; i < 4; ++i) {
    probe.PushFilteredLoss(10);
  }
  // Pushed last and therefore the newest entry, which makes the rise over the two entries before
  // it equal to lossRise.
  probe.PushFilteredLoss(static_cast<uint8_t>(10 + c.lossRise));
  probe.extendRRReceived() = c.rtts.empty() ? 1 : 0;
  // Pushed from the oldest to the newest, so that rtts[0] ends up as the newest entry of the
  // history.
  for (size_t i = c.rtts.size(); i > 0; --i) {
    probe.PushAvgRtt(c.rtts[i - 1]);
  }
  probe.lastState() = c.lastState;
  // 500 ms is less than the second needed between increases and 100 ms less than the 300 ms needed
  // between decreases, so these times close both gates.
  if (!c.gatesOpen) {
    probe.lastIncreaseTime() = now - 500;
    probe.lastDecreaseTime() = now - 100;
  }
  EXPECT_EQ(probe.LossAndRttRule(now), c.candidate);
  EXPECT_EQ(probe.lastState(), c.state);
}

// Values of the stored state. From hold, an increase needs its gate but a decrease does not. From
// increasing, a keep or decrease action first moves to hold at the same rate; from decreasing, an
// increase action does the same. A closed gate in the increasing or decreasing state keeps both
// rate and state.
const uint32_t kInc = 0, kHold = 1, kDec = 2;
const std::vector<uint16_t> kExt;

// Steps at 600000: quiet adds a twentieth, 30000, kept between 10000 and 30000, so 100000 gains
// 10000 and 1000000 gains 30000. A loss rise of 20 takes a fifth but at most 50000, giving 550000,
// while 100000 falls to 80000. Rises of 13 and 15 cost 30000 and a rise of 9 costs 15000. An RTT
// trend of 200 acts like the strongest loss, a trend of 60 like the weakest. In the last row
// 920000 - 50000 = 870000 is lifted to the receiver floor of 900000.
INSTANTIATE_TEST_SUITE_P(
    Table, LossRttRuleTest,
    ::testing::Values(
        RuleCase{"loss_above_15_fifth", kHold, 20, kExt, true, 600, 0, 550000, kDec},
        RuleCase{"loss_15_tenth", kHold, 15, kExt, true, 600, 0, 570000, kDec},
        RuleCase{"loss_13_tenth", kHold, 13, kExt, true, 600, 0, 570000, kDec},
        RuleCase{"loss_9_twentieth", kHold, 9, kExt, true, 600, 0, 585000, kDec},
        RuleCase{"loss_5_keep", kHold, 5, kExt, true, 600, 0, 600000, kHold},
        RuleCase{"loss_4_quiet", kHold, 4, kExt, true, 600, 0, 630000, kInc},
        RuleCase{"quiet_increase", kHold, 0, kExt, true, 600, 0, 630000, kInc},
        RuleCase{"small_step_at_least_10000", kHold, 0, kExt, true, 100, 0, 110000, kInc},
        RuleCase{"step_at_most_30000", kHold, 0, kExt, true, 1000, 0, 1030000, kInc},
        RuleCase{"fifth_of_a_small_rate", kHold, 20, kExt, true, 100, 0, 80000, kDec},
        RuleCase{"rtt_above_150", kHold, 0, {400, 200, 200, 200}, true, 600, 0, 550000, kDec},
        RuleCase{"rtt_above_50", kHold, 0, {160, 100, 100, 100}, true, 600, 0, 585000, kDec},
        RuleCase{"rtt_trend_signed", kHold, 0, {0x8000, 0, 0, 0}, true, 600, 0, 630000, kInc},
        // (r0 - r1) + 0.8 x (r1 - r3): 80, though r2 shows no rise
        RuleCase{
            "rtt_trend_uses_entry_3", kHold, 0, {100, 100, 100, 0}, true, 600, 0, 585000, kDec},
        RuleCase{"hold_increase_gated", kHold, 0, kExt, false, 600, 0, 600000, kHold},
        RuleCase{"hold_decrease_not_gated", kHold, 20, kExt, false, 600, 0, 550000, kDec},
        RuleCase{"increasing_then_decrease_holds", kInc, 20, kExt, true, 600, 0, 600000, kHold},
        RuleCase{"increasing_keep_holds", kInc, 5, kExt, true, 600, 0, 600000, kHold},
        RuleCase{"increasing_increase", kInc, 0, kExt, true, 600, 0, 630000, kInc},
        RuleCase{"increasing_gated", kInc, 0, kExt, false, 600, 0, 600000, kInc},
        RuleCase{"decreasing_decrease", kDec, 20, kExt, true, 600, 0, 550000, kDec},
        RuleCase{"decreasing_gated", kDec, 20, kExt, false, 600, 0, 600000, kDec},
        RuleCase{"decreasing_then_increase_holds", kDec, 0, kExt, true, 600, 0, 600000, kHold},
        RuleCase{"receiver_floor", kHold, 20, kExt, true, 920, 1000000, 900000, kDec}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

// An average loss of 30 stands 20 above the background of 10. The rule then holds the rate and
// counts checks, and at the third check it accepts the long-term mean, (20 + 21 + 22 + 23 + 24) /
// 5 = 22, as the new background.
TEST(LossRttRule, LossAboveTheBackgroundProbesThenAdoptsTheLongLoss)
{
  FakeClock clock;
  BandwidthManagement bwm(3);
  BandwidthManagementProbe probe(bwm);
  bwm.SetStartBitrate(600);
  probe.avgSentBitRate() = 600000;
  probe.extendRRReceived() = 1;
  probe.constantLossInitCount() = 3;
  probe.constantPacketLoss() = 10;
  probe.avgLoss() = 30;
  for (int i = 0; i < 5; ++i) {
    probe.PushFilteredLoss(static_cast<uint8_t>(20 + i));  // long loss 22
  }
  // Each waiting time is tried one millisecond early and then exactly on time, so 4999 leaves the
  // count at 1 and the next millisecond raises it to 2. Adopting the new background resets the
  // count to 0.
  struct Step {
    int64_t advanceMs;
    uint8_t checks;  // _improveCheckTimes after the step
    uint8_t constant;
  };
  // Check times 5 s, 5 s, then 10 s; the third check takes the long loss.
  const Step steps[] = {{0, 1, 10}, {4999, 1, 10}, {1, 2, 10}, {9999, 2, 10}, {1, 0, 22}};
  for (const Step &s : steps) {
    clock.AdvanceMs(s.advanceMs);
    EXPECT_EQ(probe.LossAndRttRule(clock.RealTimeMs()), 600000u);
    EXPECT_EQ(probe.lastState(), 1u);
    EXPECT_EQ(probe.improveCheckTimes(), s.checks);
    EXPECT_EQ(probe.constantPacketLoss(), s.constant);
  }
  // Against the new background the loss of 30 is quiet.
  EXPECT_EQ(probe.LossAndRttRule(clock.RealTimeMs()), 630000u);
  EXPECT_EQ(probe.lastState(), 0u);
}

struct FloorCase {
  uint32_t remoteAvg;
  uint32_t floor;
};

class ReceiverFloorTest : public ::testing::TestWithParam<FloorCase> {};

TEST_P(ReceiverFloorTest, Floor)
{
  FakeClock clock;
  BandwidthManagement bwm(3);
  BandwidthManagementProbe probe(bwm);
  probe.remoteAvgRevBitRate() = GetParam().remoteAvg;
  EXPECT_EQ(probe.ReceiverFloor(), GetParam().floor);
}

// Up to 32000 the floor is 32000. Above that it is the received rate minus 10000, and from 100000
// on nine tenths of it, truncated: 100001 gives 90000. The floor drops at the first edge, from
// 32000 to 22001, so it does not rise steadily with the received rate.
INSTANTIATE_TEST_SUITE_P(Table, ReceiverFloorTest,
                         ::testing::Values(FloorCase{0, 32000}, FloorCase{32000, 32000},
                                           FloorCase{32001, 22001}, FloorCase{100000, 90000},
                                           FloorCase{100001, 90000}, FloorCase{1000000, 900000}));

struct GateCase {
  const char *name;
  std::vector<uint32_t> history;  // newest first
  int64_t sinceLastMs;
  uint32_t quickUpward;
  uint32_t avgSent;
  int32_t cntIncrease;
  bool allowed;
};

class CanIncreaseTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(CanIncreaseTest, Gate)
{
  const GateCase &c = GetParam();
  FakeClock clock;
  BandwidthManagement bwm(3);
  BandwidthManagementProbe probe(bwm);
  const int64_t now = clock.RealTimeMs();
  probe.SetBitRateHistory(c.history);
  // The current rate must agree with the newest history entry, because the gate compares the
  // sender with one and the growth with the other.
  probe.bitRate() = c.history[0];
  probe.avgSentBitRate() = c.avgSent;
  probe.quickUpward() = c.quickUpward;
  probe.cntIncrease() = c.cntIncrease;
  // Counted back from the fake clock, so 999 and 1000 ms hit the limit exactly.
  probe.lastIncreaseTime() = now - c.sinceLastMs;
  EXPECT_EQ(probe.CanIncrease(now), c.allowed);
}

const std::vector<uint32_t> kRising = {600000, 560000, 550000, 540000, 530000};

// A sender more than 50000 behind blocks an increase: 600000 - 549999 = 50001. A small rate has a
// tighter limit, as 60000 exceeds one and a half times 39999. An increase count of 3 lifts the lag
// check. Without quick upward, the growth from entry 4 to entry 0 may be at most 50000, so a
// history ending in 549999 fails by one.
INSTANTIATE_TEST_SUITE_P(
    Table, CanIncreaseTest,
    ::testing::Values(GateCase{"within_a_second", kRising, 999, 1, 600000, 0, false},
                      GateCase{"a_second_on", kRising, 1000, 1, 600000, 0, true},
                      GateCase{"sender_lags", kRising, 1000, 1, 549999, 0, false},
                      GateCase{"sender_lags_by_half", {60000}, 1000, 1, 39999, 0, false},
                      GateCase{"sender_lags_three_increases", kRising, 1000, 1, 500000, 3, true},
                      GateCase{"history_rose_70000", kRising, 1000, 0, 600000, 0, false},
                      GateCase{"history_rose_50000",
                               {600000, 560000, 550000, 550000, 550000},
                               1000,
                               0,
                               600000,
                               0,
                               true},
                      GateCase{"history_entry_4_counts",
                               {600000, 600000, 600000, 600000, 549999},
                               1000,
                               0,
                               600000,
                               0,
                               false}),
    [](const ::testing::TestParamInfo<GateCase> &info) { return std::string(info.param.name); });

struct DecreaseCase {
  const char *name;
  // Ten entries are supplied because the gate looks back over the whole history, not just the five
  // entries the increase gate is tested with.
  std::vector<uint32_t> history;  // newest first, ten entries
  int64_t sinceLastMs;
  bool allowed;
};

class CanDecreaseTest : public ::testing::TestWithParam<DecreaseCase> {};

TEST_P(CanDecreaseTest, Gate)
{
  const DecreaseCase &c = GetParam();
  FakeClock clock;
  BandwidthManagement bwm(3);
  BandwidthManagementProbe probe(bwm);
  const int64_t now = clock.RealTimeMs();
  probe.SetBitRateHistory(c.history);
  probe.lastDecreaseTime() = now - c.sinceLastMs;
  EXPECT_EQ(probe.CanDecrease(now), c.allowed);
}

// A decrease needs 300 ms since the last one and a limited recent fall. The last step and the walk
// over the four newest entries may each fall by 50000, the walk over ten by 70000; one more
// refuses. Going back in time, a walk continues over equal or higher rates. In the case that ends
// at a rise, 520000 is followed by the older 510000, so the near walk counts 20000 and never
// reaches 560000.
INSTANTIATE_TEST_SUITE_P(
    Table, CanDecreaseTest,
    ::testing::Values(
        DecreaseCase{
            "within_300ms", {500, 400, 400, 400, 400, 400, 400, 400, 400, 400}, 299, false},
        DecreaseCase{"last_went_up", {500, 400, 400, 400, 400, 400, 400, 400, 400, 400}, 300, true},
        DecreaseCase{
            "last_fell_too_far",
            {500000, 550001, 550001, 550001, 550001, 550001, 550001, 550001, 550001, 550001},
            300,
            false},
        DecreaseCase{
            "flat",
            {500000, 500000, 500000, 500000, 500000, 500000, 500000, 500000, 500000, 500000},
            300,
            true},
        DecreaseCase{
            "fell_50000_in_four",
            {500000, 520000, 540000, 550000, 550000, 550000, 550000, 550000, 550000, 550000},
            300,
            true},
        DecreaseCase{
            "fell_more_in_four",
            {500000, 520000, 540000, 550001, 550001, 550001, 550001, 550001, 550001, 550001},
            300,
            false},
        // The near walk stops at a rise; the far walk allows at its first rise.
        DecreaseCase{
            "near_walk_ends_at_a_rise",
            {500000, 520000, 510000, 560000, 560000, 560000, 560000, 560000, 560000, 560000},
            300,
            true},
        DecreaseCase{
            "near_walk_goes_on_over_equal",
            {500000, 510000, 510000, 550001, 550001, 550001, 550001, 550001, 550001, 550001},
            300,
            false},
        DecreaseCase{
            "fell_more_than_70000_in_ten",
            {500000, 510000, 520000, 530000, 540000, 550000, 560000, 570000, 570001, 570001},
            300,
            false},
        DecreaseCase{
            "fell_70000_in_ten",
            {500000, 510000, 520000, 530000, 540000, 550000, 560000, 570000, 570000, 570000},
            300,
            true}),
    [](const ::testing::TestParamInfo<DecreaseCase> &info) {
      return std::string(info.param.name);
    });

// One speed check: h0 fills the four newest history entries and h4 the fifth, so the difference
// between rate and h4 is the change over five values.
struct SpeedCase {
  const char *name;
  uint32_t bitRate;
  uint32_t h0;
  uint32_t h4;
  uint32_t rate;
  uint32_t quickUpward;
  uint32_t avgSent;
  uint32_t result;
};

class SpeedCheckTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedCheckTest, Check)
{
  const SpeedCase &c = GetParam();
  FakeClock clock;
  BandwidthManagement bwm(3);
  BandwidthManagementProbe probe(bwm);
  probe.SetBitRateHistory({c.h0, c.h0, c.h0, c.h0, c.h4});
  probe.bitRate() = c.bitRate;
  probe.quickUpward() = c.quickUpward;
  probe.avgSentBitRate() = c.avgSent;
  uint32_t rate = c.rate;
  // The candidate is corrected in place: it either passes unchanged or is set back to the current
  // rate.
  probe.CheckNewBitrate(rate, clock.RealTimeMs());
  EXPECT_EQ(rate, c.result);
}

// Rises and falls are measured against h4. 530000 - 450000 = 80000 passes and 80001 does not,
// unless quick upward is on; a fall of 200000 passes and 200001 does not. When the sender is
// 100000 behind, a rise is refused even if it is just 20000. A fall then passes without the fall
// limit, here from 800000 to 400000.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeedCheckTest,
    ::testing::Values(
        SpeedCase{"rise_80000_in_five", 500000, 500000, 450000, 530000, 0, 500000, 530000},
        SpeedCase{"rise_above_80000", 500000, 500000, 450000, 530001, 0, 500000, 500000},
        SpeedCase{"quick_upward_lets_rises_pass", 500000, 500000, 400000, 600000, 1, 500000,
                  600000},
        SpeedCase{"fall_200000", 800000, 800000, 900000, 700000, 1, 800000, 700000},
        SpeedCase{"fall_above_200000", 800000, 800000, 900000, 699999, 1, 800000, 800000},
        SpeedCase{"sender_lags_no_rise", 500000, 500000, 500000, 520000, 0, 400000, 500000},
        SpeedCase{"sender_lags_fall_passes", 500000, 500000, 800000, 400000, 0, 400000, 400000}),
    [](const ::testing::TestParamInfo<SpeedCase> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Quiet reports every 1.5 s from a receiver that gets all we send; the
// estimates of 40 cycles.
std::vector<uint32_t> QuietRun(uint32_t quickUpward)
{
  FakeClock clock;
  BandwidthManagement bwm(3);
  BandwidthManagementProbe probe(bwm);
  bwm.SetSendBitrate(500, 0, 0);
  probe.quickUpward() = quickUpward;
  std::vector<uint32_t> rates;
  uint32_t seq = 1000;
  for (int i = 0; i < 40; ++i) {
    // 1500 ms clears both the 500 ms between cycles and the second between increases, so neither
    // timer holds the growth back.
    clock.AdvanceMs(1500);
    // 150 new packets per cycle, well above the 20 that make a cycle wait for more.
    seq += 150;
    // Read before the report, so the receiver claims exactly the rate in force and gives no reason
    // for a decrease.
    const uint32_t rate = bwm.AvailableBandwidth();
    const STRU_ExtendRRBlockInfo block = {1, 0, 0, rate};
    EXPECT_EQ(bwm.UpdatePacketLoss(seq, 0, 0, 40, 0, 0, rate, 450, block, 0), 0);
    uint32_t out = 0;
    uint8_t loss = 0, resiP = 0, resiF = 0;
    uint16_t rtt = 0, conti = 0, in2 = 0, in3 = 0;
    EXPECT_EQ(bwm.ProcessBWEstimate(out, loss, rtt, resiP, conti, in2, in3, resiF), 0);
    rates.push_back(bwm.AvailableBandwidth());
  }
  return rates;
}

}  // namespace

// Cycles without a change are accepted, since the history gate and the speed check may pause the
// growth. Each change, however, must be exactly one step.
TEST(QuietNetwork, GrowsByTheStepWithinTheSpeedCheck)
{
  const std::vector<uint32_t> slow = QuietRun(0);
  // Must match the 500 kbps that QuietRun sets, as the first estimate is compared with it.
  uint32_t previous = 500000;
  int increases = 0;
  for (size_t i = 0; i < slow.size(); ++i) {
    if (slow[i] != previous) {
      ++increases;
      // A twentieth of the rate, held between 10000 and 30000: from 500000 the step is 25000.
      const uint32_t step = std::min(std::max(previous / 20, 10000u), 30000u);
      EXPECT_EQ(slow[i], previous + step) << "cycle " << i;
    }
    if (i >= 4) {
      // The rates are unsigned, so a fall would wrap to a huge difference and fail here too.
      EXPECT_LE(slow[i] - slow[i - 4], 80000u) << "cycle " << i;
    }
    previous = slow[i];
  }
  // Guards against a rate that never moves, which would satisfy the checks in the loop.
  EXPECT_GT(increases, 10);
  // Quick upward adds its larger steps.
  const std::vector<uint32_t> quick = QuietRun(1);
  EXPECT_GT(quick.back(), slow.back() + 100000);
}
