// The loss protection logic: the two loss filters, the held and decaying loss
// peak, the method list and the protection bandwidth of the initial factors.
#include <gtest/gtest.h>
#include <math.h>

#include "../trace_sink.h"
#include "fake_clock.h"
#include "fec_method.h"
#include "loss_protection_logic.h"

namespace lvx_engine {
namespace {

// Drives one loss protection logic on a fake clock. A test feeds a loss either through
// UpdateLossPr, whose filter depends on the selected method, or straight through
// UpdateFilteredLossPr, then moves the clock and reads FilteredLoss or the values in Parameters.
// Adding a method does not select it: UpdateMethod, or SetIniteLossRate with a null method, has to
// run first. The hold count of the loss peak is shared by the logics of the process, so a step in
// one logic, or in an earlier test, can shift when another one starts to decay.
class LossProtectionLogicTest : public lvx_test::TracedTest {
 protected:
  int Traced(const std::string &text)
  {
    Flush();
    return sink_.Count(text, 1);  // errors also arrive at once
  }

  // Declared before logic_, so the fake time is in place before the logic is constructed and
  // outlives it.
  FakeClock clock_;
  VCMLossProtectionLogic logic_{3};
};

// One report of 40, then reports of 0 every 100 ms; the filtered loss at
// chosen times.
TEST_F(LossProtectionLogicTest, FecKeepsALossMaximumForTenSeconds)
{
  ASSERT_TRUE(logic_.AddMethod(new VCMFecMethod(3)));
  logic_.UpdateMethod();
  ASSERT_EQ(kFEC, logic_.SelectedMethod()->Type());
  struct Case {
    int64_t atMs;
    uint8_t filtered;
  };
  // The times must rise in multiples of 100, because the loop only moves forward in such steps. At
  // 10000 ms the report of 40 still counts; at 10100 ms it has left the window, and as only zeros
  // remain the result drops straight to 0 without a decay.
  const Case cases[] = {{0, 40}, {900, 40}, {5000, 40}, {10000, 40}, {10100, 0}, {20000, 0}};
  logic_.UpdateLossPr(40);
  int64_t now = 0;
  for (const Case &c : cases) {
    while (now < c.atMs) {
      clock_.AdvanceMs(100);
      now += 100;
      logic_.UpdateLossPr(0);
    }
    EXPECT_EQ(c.filtered, logic_.FilteredLoss()) << c.atMs;
  }
}

TEST_F(LossProtectionLogicTest, NackFollowsTheAverage)
{
  ASSERT_TRUE(logic_.AddMethod(new VCMNackMethod(3)));
  logic_.UpdateMethod();
  logic_.UpdateLossPr(40);
  // The first report is taken whole; it is not averaged with a starting value of 0.
  EXPECT_EQ(40, logic_.FilteredLoss());
  // Ten steps of 100 ms make 1000 ms, so 40 shrinks to 40 * 0.9999^1000 = 36.19, which rounds to
  // 36.
  for (int i = 0; i < 10; ++i) {
    clock_.AdvanceMs(100);
    logic_.UpdateLossPr(0);
  }
  // Each 100 ms keeps 0.9999^100 of the average.
  EXPECT_EQ(lround(40 * pow(0.9999, 1000)), logic_.FilteredLoss());
  EXPECT_NEAR(40 * pow(0.9999, 1000) / 255, logic_.Parameters().lossPr, 1.0);
}

TEST_F(LossProtectionLogicTest, PeakIsHeldTwentyStepsThenDecays)
{
  logic_.UpdateFilteredLossPr(51);  // 0.2
  logic_.UpdateCurrentParameter();
  // lossPr carries twice the peak: 51 / 255 = 0.2 gives 0.4.
  ASSERT_FLOAT_EQ(0.4f, logic_.Parameters().lossPr);
  logic_.UpdateFilteredLossPr(0);
  float peak = 51 / 255.0f;
  int step = 0;
  // Steps 0 to 19 only hold the peak; step 20 is the first to lower it, from 0.2 to 0.19. After 58
  // cuts it is about 0.0102, and the 59th falls below 0.01 and is set to 0, so the loop ends with
  // step at 79. The limit of 200 stops the loop if the peak never reaches 0.
  for (; peak > 0.0f && step < 200; ++step) {
    clock_.AdvanceMs(1000);
    logic_.UpdateCurrentParameter();
    if (step >= 20) {
      const float v = peak * 95 / 100;
      peak = v > 0.01f ? v : 0.0f;
    }
    ASSERT_FLOAT_EQ(2 * peak, logic_.Parameters().lossPr) << step;
  }
  EXPECT_EQ(0.0f, peak);
  EXPECT_GT(step, 20 + 50);
}

TEST_F(LossProtectionLogicTest, LongGapsDecayByTheSecond)
{
  logic_.UpdateFilteredLossPr(51);
  logic_.UpdateCurrentParameter();
  logic_.UpdateFilteredLossPr(0);
  clock_.AdvanceMs(25999);  // 25 steps: 20 held, 5 moving
  logic_.UpdateCurrentParameter();
  float peak = 51 / 255.0f;
  // Five cuts of 5 % take 0.2 to about 0.155; the 999 ms left over from 25999 add no sixth cut.
  for (int i = 0; i < 5; ++i) {
    peak = peak * 95 / 100;
  }
  EXPECT_FLOAT_EQ(2 * peak, logic_.Parameters().lossPr);
  // A rise is taken at once.
  logic_.UpdateFilteredLossPr(102);
  clock_.AdvanceMs(10);
  logic_.UpdateCurrentParameter();
  // 102 / 255 = 0.4 is above the decayed peak and replaces it, which gives 0.8 once doubled.
  EXPECT_FLOAT_EQ(0.8f, logic_.Parameters().lossPr);
}

TEST_F(LossProtectionLogicTest, HoldCountIsSharedByEveryLogic)
{
  VCMLossProtectionLogic other(4);
  logic_.UpdateFilteredLossPr(51);
  logic_.UpdateCurrentParameter();
  logic_.UpdateFilteredLossPr(0);
  for (int i = 0; i < 15; ++i) {
    clock_.AdvanceMs(1000);
    logic_.UpdateCurrentParameter();
  }
  // A step at the other logic's peak starts the count again for both.
  other.UpdateCurrentParameter();
  // With a count of its own, logic_ would start to decay at i = 5, after 15 + 5 held steps. The
  // restart gives it 20 more, so the first cut comes in the step after this loop.
  for (int i = 0; i < 20; ++i) {
    clock_.AdvanceMs(1000);
    logic_.UpdateCurrentParameter();
    ASSERT_FLOAT_EQ(0.4f, logic_.Parameters().lossPr) << i;
  }
  clock_.AdvanceMs(1000);
  logic_.UpdateCurrentParameter();
  EXPECT_FLOAT_EQ(2 * 0.2f * 0.95f, logic_.Parameters().lossPr);
}

TEST_F(LossProtectionLogicTest, MethodListRefusesNullAndDuplicates)
{
  EXPECT_FALSE(logic_.AddMethod(nullptr));
  VCMFecMethod *fec = new VCMFecMethod(3);
  ASSERT_TRUE(logic_.AddMethod(fec));
  // Lives on the stack, since a refused method stays with the caller; the accepted ones are handed
  // over and not deleted here.
  VCMFecMethod second(3);
  EXPECT_FALSE(logic_.AddMethod(&second));
  EXPECT_EQ(fec, logic_.FindMethod(kFEC));
  EXPECT_EQ(nullptr, logic_.FindMethod(kNACK));
  EXPECT_EQ(1, Traced("newMethod == NULL"));
  EXPECT_EQ(1, Traced("Methodtype is the same as before. newMethodtype:1"));
  EXPECT_EQ(1, Traced("Not found type 0"));
  EXPECT_FALSE(logic_.RemoveMethod(kNackFec));
}

TEST_F(LossProtectionLogicTest, CurrentMethodIsTheOneAddedLast)
{
  const VCMProtectionMethodEnum orders[][2] = {{kNACK, kFEC}, {kFEC, kNACK}, {kFEC, kNackFec}};
  for (const auto &order : orders) {
    // Empties the list and the selection. Without it the second round would try to add a FEC
    // method while the one from the first round is still listed, and would be refused as a
    // duplicate.
    logic_.Reset();
    for (VCMProtectionMethodEnum type : order) {
      // The casts give the conditional one common base pointer type, to which the last branch then
      // converts.
      VCMProtectionMethod *m =
          type == kNACK  ? static_cast<VCMProtectionMethod *>(new VCMNackMethod(3))
          : type == kFEC ? static_cast<VCMProtectionMethod *>(new VCMFecMethod(3))
                         : new VCMNackFecMethod(3);
      ASSERT_TRUE(logic_.AddMethod(m));
    }
    EXPECT_EQ(nullptr, logic_.SelectedMethod());
    logic_.UpdateMethod();
    ASSERT_NE(nullptr, logic_.SelectedMethod());
    EXPECT_EQ(order[1], logic_.SelectedMethod()->Type());
  }
}

TEST_F(LossProtectionLogicTest, RemovingTheCurrentMethodClearsItUntilTheNextUpdate)
{
  logic_.AddMethod(new VCMNackMethod(3));
  logic_.AddMethod(new VCMFecMethod(3));
  logic_.UpdateMethod();
  ASSERT_EQ(kFEC, logic_.SelectedMethod()->Type());
  EXPECT_TRUE(logic_.RemoveMethod(kFEC));
  // The remaining NACK method does not step in by itself; the selection stays null until
  // UpdateMethod picks it.
  EXPECT_EQ(nullptr, logic_.SelectedMethod());
  logic_.UpdateMethod();
  EXPECT_EQ(kNACK, logic_.SelectedMethod()->Type());
  logic_.ClearLossProtections();
  EXPECT_EQ(nullptr, logic_.SelectedMethod());
  EXPECT_EQ(0.0f, logic_.HighestOverhead());
}

TEST_F(LossProtectionLogicTest, HighestOverheadOfTheMethods)
{
  logic_.AddMethod(new VCMNackMethod(3));
  logic_.AddMethod(new VCMFecMethod(3));
  logic_.UpdateBitRate(300);
  logic_._frameRateFps = 30;
  logic_.UpdateContinueLossNum(2);
  logic_.UpdateFilteredLossPr(26);  // lossPr 0.2: loss index 62
  // Comes after the inputs, because the required rates read below are worked out from them here.
  logic_.UpdateMethod();
  // NACK costs p * rate / (1 + p), with p = 2 * 26 / 255 = 0.2039: about 50.8 of 300.
  const float nack = 0.2039216f * 300 / 1.2039216f;
  const float fec = logic_.FindMethod(kFEC)->RequiredBitRate();
  EXPECT_NEAR(nack, logic_.FindMethod(kNACK)->RequiredBitRate(), 0.01);
  EXPECT_FLOAT_EQ(fec > nack ? fec : nack, logic_.HighestOverhead());
}

TEST_F(LossProtectionLogicTest, RedundantBitrateOfTheInitialFactors)
{
  logic_.UpdateBitRate(1000);
  logic_._initFactorD = 51;
  // 1000 * 51 / (51 + 255) = 166.67, cut to 166.
  EXPECT_EQ(166u, logic_.GetRedundantBitrateByinitFecrate());
  logic_._multiRef = 1;
  logic_._initFactorNRD = 20;
  logic_._frameLengthRatio = 2.0f;
  // With these values it is 1000 * 122 / 887 = 137.5, cut to 137.
  EXPECT_EQ(static_cast<uint32_t>(1000.0f * (20 + 2 * 51) / (2 * (51 + 255) + 255 + 20)),
            logic_.GetRedundantBitrateByinitFecrate());
}

TEST_F(LossProtectionLogicTest, ParametersCarryTheInputs)
{
  logic_.UpdateRtt(77);
  logic_.UpdateBitRate(640);
  logic_._frameRateFps = 25;
  logic_.UpdateKeyFrameSize(9000);
  logic_.UpdateFecType(kFecTypeSec);
  logic_.EnableMultiframeSEC(1);
  logic_.UpdateFrameSize(640, 360);
  logic_.UpdateContinueLossNum(4);
  logic_.UpdateContinueLossNumMultiFrame(5, 6);
  logic_.UpdatePacketsPerFrame(3);
  clock_.AdvanceMs(1);
  logic_.UpdatePacketsPerFrame(5);
  logic_.UpdatePacketsPerFrameKey(12);
  logic_.UpdateCurrentParameter();
  const VCMProtectionParameters &p = logic_.Parameters();
  EXPECT_EQ(77u, p.rtt);
  EXPECT_EQ(640.0f, p.bitRate);
  EXPECT_EQ(25.0f, p.frameRate);
  EXPECT_EQ(9000.0f, p.keyFrameSize);
  EXPECT_EQ(kFecTypeSec, p.fecType);
  EXPECT_EQ(1, p.multiFrameSEC);
  EXPECT_EQ(640, p.codecWidth);
  EXPECT_EQ(360, p.codecHeight);
  EXPECT_EQ(4, p.continueLossNum);
  EXPECT_EQ(5, p.continueLossNumIn2Frame);
  EXPECT_EQ(6, p.continueLossNumIn3Frame);
  // The first count of 3 is taken whole; 1 ms later the 5 gets a weight of only 0.0001, so the
  // average is 3.0002.
  EXPECT_FLOAT_EQ(0.0001f * 5 + 0.9999f * 3, p.packetsDelta);
  EXPECT_EQ(12.0f, p.packetsKey);
}

TEST_F(LossProtectionLogicTest, InitialLossRateReachesEveryMethod)
{
  logic_.AddMethod(new VCMNackMethod(3));
  logic_.AddMethod(new VCMFecMethod(3));
  logic_.UpdateCurrentParameter();  // a step at the peak restarts the shared hold count
  VCMFecMethod other(3);
  logic_.SetIniteLossRate(kFecMethodSecStnd, 10, 30, &other);  // only with a null method
  EXPECT_EQ(nullptr, logic_.SelectedMethod());
  logic_.SetIniteLossRate(kFecMethodSecStnd, 10, 30, nullptr);
  ASSERT_EQ(kFEC, logic_.SelectedMethod()->Type());
  EXPECT_EQ(255, logic_.SelectedMethod()->RequiredProtectionFactorD());
  logic_.UpdateCurrentParameter();
  // 10 % is 0.1, doubled like any other peak.
  EXPECT_FLOAT_EQ(0.2f, logic_.Parameters().lossPr);
}

}  // namespace
}  // namespace lvx_engine
