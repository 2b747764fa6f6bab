// The sender's rate from the peer's net-state reports: reductions, paced
// rises, their limits, the loss margin and the link-type ceilings.
#include <gtest/gtest.h>

#include <vector>

#include "../video_coding/fake_clock.h"
#include "sender_bitrate_estimator.h"

using lvx_engine::FakeClock;
using lvx_engine::SenderBitrateEstimator;

namespace {

// Peer reports are fed to a SenderBitrateEstimator through reciveNetState, and the rate, rise
// count and ceilings are read after each. A Report holds that call's arguments: in these cases
// state 0 is good, 1 means room to rise, and 5, 10 or 20 is the percentage to cut. The estimator
// keeps a history of received and lost rates, so the order and number of reports matter, and many
// tests send two good ones before the report they are about.
struct Report {
  int32_t state;
  int32_t lostRate;
  int32_t rec;
  int32_t maxRec;
};

const Report kGood = {0, 0, 1000, 1200};

class Sender : public ::testing::Test {
 protected:
  void Start(int32_t cur, int32_t max = 2000)
  {
    est.SetSendBitrate(cur, 32, max);
  }
  void Send(const Report &r)
  {
    est.reciveNetState(r.state, r.lostRate, r.rec, r.maxRec);
  }
  // Declared before `est`, so the test clock exists when the estimator is built and until after it
  // is destroyed.
  FakeClock clock;
  SenderBitrateEstimator est{4};
};

TEST_F(Sender, RangeSelectsTheLinkType)
{
  struct Case {
    int32_t max;
    // 512 is the last maximum that counts as narrow band; 513 is already wide band.
    int32_t netType;
  } cases[] = {{512, SenderBitrateEstimator::kNarrowBand},
               {513, SenderBitrateEstimator::kWideBand},
               {32, SenderBitrateEstimator::kNarrowBand}};
  for (const Case &c : cases) {
    est.SetSendBitrate(300, 32, c.max);
    EXPECT_EQ(c.netType, est.NetType()) << c.max;
    EXPECT_EQ(c.max, est.CeilingMaxBitrate());
    EXPECT_EQ(300, est.getCurBitrate());
  }
}

TEST_F(Sender, UsedFromTheFirstReportUntilTheNextEstimator)
{
  EXPECT_EQ(0, SenderBitrateEstimator::isUsed());
  Send(kGood);
  EXPECT_EQ(1, SenderBitrateEstimator::isUsed());
  // The flag is shared by all estimators: building another clears it, although `est` has had a
  // report.
  SenderBitrateEstimator other(5);
  EXPECT_EQ(0, SenderBitrateEstimator::isUsed());
}

TEST(SenderReduce, CutsByTheStateWithinTheReceivedRate)
{
  struct Case {
    const char *name;
    int32_t cur;
    Report report;
    // The cut starts from the lower of the current and received rate: 500 less 10% is 450. 600
    // less 5% would be 570, but 40 below 600 allows only 560. 300 less 20% is 240, raised to 40%
    // of 1000.
    int32_t rate;
  } cases[] = {
      {"20% off", 1000, {20, 0, 1000, 1200}, 800},
      {"5% off", 1000, {5, 0, 1000, 1200}, 950},
      {"from the received rate when above it", 1000, {10, 0, 500, 1200}, 450},
      {"at least 40 below the received rate", 1000, {5, 0, 600, 2000}, 560},
      {"no lower than 40% of the received rate", 300, {20, 0, 1000, 1200}, 400},
      {"no lower than the minimum", 1000, {20, 0, 50, 50}, 32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    SenderBitrateEstimator est(1);
    est.SetSendBitrate(c.cur, 32, 2000);
    // Two good reports fill the received-rate list; neither rises yet.
    est.reciveNetState(0, 0, 1000, 1200);
    est.reciveNetState(0, 0, 1000, 1200);
    ASSERT_EQ(c.cur, est.CurBitrate());
    est.reciveNetState(c.report.state, c.report.lostRate, c.report.rec, c.report.maxRec);
    EXPECT_EQ(c.rate, est.CurBitrate());
    // A reduction sets the count of good reports to wait before the next rise.
    EXPECT_EQ(3, est.RiseCount());
  }
}

TEST_F(Sender, RepeatedReduceBelowTheReceivedMaximumIsRefused)
{
  Start(1000);
  Send(kGood);
  Send(kGood);
  Send({5, 0, 1000, 1200});
  ASSERT_EQ(950, est.CurBitrate());
  // 950 is below 90% of 1200: the same state again changes nothing.
  Send({5, 0, 1000, 1200});
  EXPECT_EQ(950, est.CurBitrate());
  EXPECT_EQ(0, est.NetState(0));
  // A deeper state still cuts.
  Send({10, 0, 1000, 1200});
  // 10% off 950; the earlier refusal applied to a repeated state of 5, not to a deeper one.
  EXPECT_EQ(855, est.CurBitrate());
}

TEST_F(Sender, ReduceWithoutEarlierRatesIsRefusedThreeTimesAtMost)
{
  Start(1000);
  // The fourth report goes through, and with only 20 received the cut ends at the minimum of 32.
  const int32_t expected[] = {1000, 1000, 1000, 32};
  for (int32_t rate : expected) {
    Send({5, 0, 20, 20});
    EXPECT_EQ(rate, est.CurBitrate());
  }
}

TEST_F(Sender, RisesOnlyAfterThreeGoodReportsFollowingAReduction)
{
  Start(1000);
  Send(kGood);
  Send(kGood);
  Send({20, 0, 1000, 1200});
  ASSERT_EQ(800, est.CurBitrate());
  // Three good reports count down to 0 and the fourth raises the rate by a fifth. A rise leaves
  // the count at 2, so later ones come every third report. The last would reach 1382 but is held
  // at 1260, 5% over the received maximum of 1200.
  struct Step {
    int32_t rate;
    int32_t riseCount;
  } steps[] = {{800, 2}, {800, 1},  {800, 0},  {960, 2},  {960, 1},
               {960, 0}, {1152, 2}, {1152, 1}, {1152, 0}, {1260, 2}};
  for (const Step &s : steps) {
    Send(kGood);
    EXPECT_EQ(s.rate, est.CurBitrate());
    EXPECT_EQ(s.riseCount, est.RiseCount());
  }
}

TEST(SenderRise, RoomToRiseRisesAtOnceWithinItsLimits)
{
  struct Case {
    const char *name;
    int32_t cur;
    int32_t max;
    Report report;
    // With 10% loss the limit grows to 1050 / 0.9 = 1166. At 99% it is so high that the rise by a
    // fifth, 1200, decides. From 50 a fifth would add only 10, so the step of 20 applies.
    int32_t rate;
  } cases[] = {
      {"by a fifth", 1000, 5000, {1, 0, 1000, 2000}, 1200},
      {"by 20 at least", 50, 5000, {1, 0, 100, 1000}, 70},
      {"no more than 5% over the received maximum", 1000, 5000, {1, 0, 1000, 1000}, 1050},
      {"more room with loss", 1000, 5000, {1, 10, 1000, 1000}, 1166},
      {"no more than the maximum", 1000, 1100, {1, 0, 1000, 2000}, 1100},
      {"not while far above the received rate", 1000, 5000, {1, 0, 400, 2000}, 1000},
      // A peer loss rate of 100 or more would divide by zero or go negative.
      {"loss of 100 is taken as 99", 1000, 5000, {1, 100, 1000, 1000}, 1200},
      {"loss above 100 is taken as 99", 1000, 5000, {1, 250, 1000, 1000}, 1200},
      {"negative loss is taken as 0", 1000, 5000, {1, -5, 1000, 1000}, 1050},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    SenderBitrateEstimator est(1);
    est.SetSendBitrate(c.cur, 32, c.max);
    est.reciveNetState(c.report.state, c.report.lostRate, c.report.rec, c.report.maxRec);
    EXPECT_EQ(c.rate, est.CurBitrate());
  }
}

TEST(SenderLossMargin, LossAboveTheAverageLowersTheReportedRate)
{
  struct Case {
    const char *name;
    std::vector<int32_t> losses;
    // The margin is the last loss less the average, plus 5: 10 - 0 + 5 = 15, then 10 - 2 + 5 = 13.
    // A last loss of 6 is too close to the average and gives none.
    int32_t marginPercent;
  } cases[] = {
      {"no reports", {}, 0},
      {"first loss: last + 5", {10}, 15},
      {"average 2, last 10: 13", {10, 10, 10}, 13},
      {"last within 5 of the average", {10, 10, 10, 6}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    SenderBitrateEstimator est(1);
    est.SetSendBitrate(1000, 32, 5000);
    for (int32_t loss : c.losses) {
      est.reciveNetState(0, loss, 1000, 1000);
    }
    // Read after the reports, so the check holds whether or not they moved the rate. CurBitrate is
    // the rate without the margin, getCurBitrate the one with it.
    const int32_t cur = est.CurBitrate();
    EXPECT_EQ(cur * (100 - c.marginPercent) / 100, est.getCurBitrate());
    EXPECT_EQ(cur, est.CurBitrate());
  }
}

TEST_F(Sender, LossMarginBelowTheMinimumGivesTheMinimum)
{
  est.SetSendBitrate(100, 90, 5000);
  Send({0, 10, 1000, 1000});
  // The 15% margin would give 85, under the minimum of 90. Unlike an ordinary margin, this also
  // changes the stored rate, which the next line reads as 90.
  EXPECT_EQ(90, est.getCurBitrate());
  EXPECT_EQ(90, est.CurBitrate());
}

TEST(SenderNarrowBand, ReductionSetsTheCeilingFromTheCeilingList)
{
  struct Case {
    int32_t max;
    int32_t ceiling;
  } cases[] = {{512, 512}, {150, 200}};
  // The ceiling is a step of a fixed list, not the maximum itself, so a maximum of 150 gives 200.
  for (const Case &c : cases) {
    FakeClock clock;
    SenderBitrateEstimator est(1);
    est.SetSendBitrate(100, 32, c.max);
    est.reciveNetState(0, 0, 1000, 1200);
    est.reciveNetState(0, 0, 1000, 1200);
    est.reciveNetState(20, 0, 1000, 1200);
    EXPECT_EQ(c.ceiling, est.CeilingMaxBitrate()) << c.max;
    EXPECT_EQ(40, est.CeilingMaxBitrateCount());
  }
}

TEST_F(Sender, WideBandCeilingHoldsRisesAtTheReducedRate)
{
  Start(1000, 5000);
  Send(kGood);
  Send(kGood);
  Send({20, 0, 1000, 1200});
  ASSERT_EQ(800, est.CurBitrate());
  est.updateCeilingList(0, 900);
  EXPECT_EQ(900, est.Ceiling(0));
  EXPECT_EQ(0, est.CeilingFlag(0));
  EXPECT_EQ(900, est.CeilingMaxBitrate());
  EXPECT_EQ(10, est.CeilingMaxBitrateCount());
  // Out of the ceiling band [900, 1080]: rises by a tenth, then stops at 900,
  // where a rise by 5% is held by the ceiling.
  const int32_t expected[] = {800, 800, 800, 880, 880, 880, 900, 900, 900, 900};
  for (int32_t rate : expected) {
    Send(kGood);
    EXPECT_EQ(rate, est.CurBitrate());
  }
  EXPECT_EQ(1, est.isInCeiling());
  EXPECT_EQ(0, est.RiseCount());
  // Held at the ceiling through its count, then the ceiling opens.
  for (int i = 0; i < 10; ++i) {
    // Each call uses up one of the ten counts; the eleventh call, below, restores the configured
    // maximum of 5000.
    est.ceilingMaxBitrate_WIFI(0);
    ASSERT_EQ(900, est.CeilingMaxBitrate()) << i;
  }
  est.ceilingMaxBitrate_WIFI(0);
  EXPECT_EQ(5000, est.CeilingMaxBitrate());
}

TEST_F(Sender, ReportsRaiseTheLargestAverageReceivedRate)
{
  Start(1000, 5000);
  // The sum is divided by 15 however few reports have come: 1500 / 15 = 100, then 200 and 300. The
  // final report of 0 leaves the largest average where it was.
  const int32_t expected[] = {100, 200, 300, 300};
  const int32_t rates[] = {1500, 1500, 1500, 0};
  for (int i = 0; i < 4; ++i) {
    Send({0, 0, rates[i], 2000});
    EXPECT_EQ(expected[i], est.MaxAverageRecBitrate());
  }
}

TEST_F(Sender, CeilingListRotatesAndKeepsSlotsApart)
{
  Start(1000, 5000);
  Send(kGood);
  Send(kGood);
  // The states 5, 10 and 20 deepen from one reduction to the next, since repeating the same state
  // at this rate would be refused.
  Send({5, 30, 1000, 1200});
  est.updateCeilingList(30, 900);
  EXPECT_EQ(1, est.CeilingFlag(0));  // loss 30 over the minimum 0
  // Another reduction within 3 s keeps the slot and lowers it.
  Send({10, 0, 1000, 1200});
  est.updateCeilingList(0, 700);
  EXPECT_EQ(700, est.Ceiling(0));
  // The second slot still has its starting value, which shows that the list has not moved yet.
  EXPECT_EQ(50000, est.Ceiling(1));
  // After 3 s the list rotates; an equal value steps below its neighbour.
  clock.AdvanceMs(3001);
  Send({20, 0, 1000, 1200});
  est.updateCeilingList(0, 700);
  // The earlier 700 has moved to slot 1, and the new 700 is stored as 699 so that the two stay
  // distinct.
  EXPECT_EQ(699, est.Ceiling(0));
  EXPECT_EQ(700, est.Ceiling(1));
}

}  // namespace
