// The bandwidth manager's setters and report intake: limits, TMMBR, the
// receiver-report sequence check with its wrap and SSRC-change adoption, the
// packet-weighted loss, the RTT sample and the extended reports.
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

struct SendRateCase {
  uint32_t start;
  uint16_t min;
  uint16_t max;
  uint32_t minBps;
  uint32_t maxBps;
};

class SendRateTest : public ::testing::TestWithParam<SendRateCase> {};

TEST_P(SendRateTest, LimitsAndHistories)
{
  FakeClock clock;
  BandwidthManagement bwm(1);
  BandwidthManagementProbe probe(bwm);
  const SendRateCase &c = GetParam();
  EXPECT_EQ(bwm.SetSendBitrate(c.start, c.min, c.max), 0);
  EXPECT_EQ(bwm.AvailableBandwidth(), c.start * 1000);
  EXPECT_EQ(probe.minConfigured(), c.minBps);
  EXPECT_EQ(probe.maxConfigured(), c.maxBps);
  for (size_t i = 0; i < 60; ++i) {
    ASSERT_EQ(probe.bitRateHistory(i), c.start * 1000) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SendRateTest,
                         ::testing::Values(SendRateCase{500, 0, 0, 32000, 1000000000},
                                           SendRateCase{500, 20, 800, 32000, 800000},
                                           SendRateCase{500, 100, 800, 100000, 800000},
                                           SendRateCase{500, 900, 800, 900000, 900000},
                                           SendRateCase{0, 64, 0, 64000, 1000000000}));

struct TmmbrCase {
  uint32_t startKbps;
  uint16_t tmmbrKbps;
  int32_t result;
  uint32_t newRate;
  uint32_t estimate;
};

class TmmbrTest : public ::testing::TestWithParam<TmmbrCase> {};

TEST_P(TmmbrTest, OnlyEverLowers)
{
  FakeClock clock;
  BandwidthManagement bwm(1);
  const TmmbrCase &c = GetParam();
  if (c.startKbps != 0) {
    bwm.SetStartBitrate(c.startKbps);
  }
  uint32_t rate = 77;
  uint8_t loss = 0;
  uint16_t rtt = 0;
  EXPECT_EQ(bwm.UpdateBandwidthEstimate(c.tmmbrKbps, 0, rate, loss, rtt), c.result);
  EXPECT_EQ(rate, c.newRate);
  EXPECT_EQ(bwm.AvailableBandwidth(), c.estimate);
}

INSTANTIATE_TEST_SUITE_P(Table, TmmbrTest,
                         ::testing::Values(TmmbrCase{0, 300, -1, 0, 0},  // no start rate yet
                                           TmmbrCase{500, 0, -1, 0, 500000},
                                           TmmbrCase{500, 500, -1, 0, 500000},
                                           TmmbrCase{500, 800, -1, 0, 500000},
                                           TmmbrCase{500, 300, 0, 300000, 300000}));

struct RRStep {
  int64_t advanceMs;
  uint32_t maxSeq;
  uint32_t cumulativeLost;
  uint8_t fraction;
  int32_t ssrcChanged;
  int32_t result;
  uint32_t lastSeq;  // _LastMaxRTCPSeq after the step
  uint16_t rrTimes;  // accepted reports so far
};

struct RRScript {
  const char *name;
  std::vector<RRStep> steps;
};

class RRIntakeTest : public ::testing::TestWithParam<RRScript> {};

TEST_P(RRIntakeTest, SequenceCheck)
{
  FakeClock clock;
  BandwidthManagement bwm(1);
  BandwidthManagementProbe probe(bwm);
  int i = 0;
  for (const RRStep &s : GetParam().steps) {
    clock.AdvanceMs(s.advanceMs);
    EXPECT_EQ(bwm.UpdatePacketLoss(s.maxSeq, s.cumulativeLost, s.fraction, 0, 0, 0, 0, 0, kNoBlock,
                                   s.ssrcChanged),
              s.result)
        << "step " << i;
    EXPECT_EQ(probe.lastMaxRtcpSeq(), s.lastSeq) << "step " << i;
    // Rejected or not, the cumulative loss is taken.
    EXPECT_EQ(probe.lastCumulativeLost(), s.cumulativeLost) << "step " << i;
    EXPECT_EQ(bwm.GetRTCPRRReportTimes(), s.rrTimes) << "step " << i;
    ++i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RRIntakeTest,
    ::testing::Values(
        RRScript{"window",
                 {{0, 100, 1, 0, 0, 0, 100, 1},
                  {400, 100, 2, 0, 0, -1, 100, 1},           // not above the last
                  {400, 100 + 0x8000, 3, 0, 0, -1, 100, 1},  // too far ahead
                  {400, 100 + 0x7FFF, 4, 0, 0, 0, 100 + 0x7FFF, 2}}},
        // A first report above 0x7FFF is adopted only through the changed
        // flag; the 16-bit wrap is then adopted and the next report taken.
        RRScript{"wrap",
                 {{0, 0xFFF0, 0, 0, 1, -1, 0xFFF0, 0},
                  {400, 0x0010, 0, 0, 0, -1, 0x0010, 0},
                  {400, 0x0040, 0, 0, 0, 0, 0x0040, 1}}},
        RRScript{"no_wrap_below_0x8000",
                 {{0, 0x7000, 0, 0, 0, 0, 0x7000, 1}, {400, 0x0010, 5, 0, 0, -1, 0x7000, 1}}},
        RRScript{"wrap_needs_new_below_0x7FFF",
                 {{0, 0xFFF0, 0, 0, 1, -1, 0xFFF0, 0}, {400, 0x7FFF, 0, 0, 0, -1, 0xFFF0, 0}}},
        RRScript{"ssrc_changed",
                 {{0, 5000, 9, 0, 0, 0, 5000, 1},
                  {400, 50, 0, 0, 1, -1, 50, 1},
                  {400, 40, 0, 0, 0, -1, 50, 1},
                  {400, 90, 0, 0, 0, 0, 90, 2}}},
        // Fewer than 10 packets, or within 300 ms of the last report: -2,
        // and the sums carry on.
        RRScript{"deferred",
                 {{0, 5, 0, 0, 0, -2, 5, 0},
                  {400, 12, 0, 0, 0, 0, 12, 1},
                  {100, 40, 0, 0, 0, -2, 40, 1},
                  {300, 41, 0, 0, 0, -2, 41, 1},  // 300 ms is not enough
                  {301, 42, 0, 0, 0, 0, 42, 2}}}),
    [](const ::testing::TestParamInfo<RRScript> &info) { return std::string(info.param.name); });

TEST(RRFractionLost, WeightedByPacketsAndRepeated255)
{
  FakeClock clock;
  BandwidthManagement bwm(1);
  BandwidthManagementProbe probe(bwm);
  // 4 packets at 200 wait; with 16 more at 50 the rate is (800 + 800) / 20.
  EXPECT_EQ(bwm.UpdatePacketLoss(4, 0, 200, 0, 0, 0, 0, 0, kNoBlock, 0), -2);
  clock.AdvanceMs(400);
  EXPECT_EQ(bwm.UpdatePacketLoss(20, 0, 50, 0, 0, 0, 0, 0, kNoBlock, 0), 0);
  EXPECT_EQ(probe.rrFractionLost(), 80);
  clock.AdvanceMs(400);
  EXPECT_EQ(bwm.UpdatePacketLoss(40, 0, 255, 0, 0, 0, 0, 0, kNoBlock, 0), 0);
  EXPECT_EQ(probe.rrFractionLost(), 255);
  // A second 255 in a row counts as 255 at once, even within 300 ms and for
  // a single packet.
  clock.AdvanceMs(10);
  EXPECT_EQ(bwm.UpdatePacketLoss(41, 0, 255, 0, 0, 0, 0, 0, kNoBlock, 0), 0);
  EXPECT_EQ(probe.rrFractionLost(), 255);
  clock.AdvanceMs(400);
  EXPECT_EQ(bwm.UpdatePacketLoss(61, 0, 10, 0, 0, 0, 0, 0, kNoBlock, 0), 0);
  EXPECT_EQ(probe.rrFractionLost(), 10);
}

struct RttCase {
  uint16_t avgRtt;
  uint16_t rtt;
  uint16_t delay;
  uint32_t jitter;  // 90 kHz units
  uint16_t sample;
  uint16_t newAvg;
};

class RttSampleTest : public ::testing::TestWithParam<RttCase> {};

TEST_P(RttSampleTest, JitterAdjusted)
{
  FakeClock clock;
  BandwidthManagement bwm(1);
  BandwidthManagementProbe probe(bwm);
  const RttCase &c = GetParam();
  probe.avgRtt() = c.avgRtt;
  EXPECT_EQ(bwm.UpdatePacketLoss(100, 0, 0, c.rtt, 0, c.delay, 0, c.jitter, kNoBlock, 0), 0);
  EXPECT_EQ(probe.rttSample(), c.sample);
  EXPECT_EQ(probe.avgRtt(), c.newAvg);
}

// Half the jitter in ms is jitter / 180.
INSTANTIATE_TEST_SUITE_P(Table, RttSampleTest,
                         ::testing::Values(
                             // below the average: raised by half the jitter, at most 2a
                             RttCase{100, 60, 0, 1800, 70, 94}, RttCase{10, 8, 0, 18000, 28, 13},
                             // the delay is taken off first; not positive gives 1
                             RttCase{100, 80, 50, 0, 30, 86}, RttCase{100, 50, 80, 0, 1, 80},
                             // at or above the average: the larger of 2a - d and d - h
                             RttCase{100, 150, 0, 1800, 140, 108},
                             RttCase{100, 120, 0, 18000, 80, 96}, RttCase{10, 300, 0, 90000, 0, 8},
                             RttCase{0, 40, 0, 0, 40, 8}));

TEST(ExtendedIntake, StartAverageThenBoundedDrops)
{
  FakeClock clock;
  BandwidthManagement bwm(1);
  BandwidthManagementProbe probe(bwm);
  struct Step {
    uint32_t recv;
    uint32_t avg;
    uint16_t infoTimes;
  };
  const Step steps[] = {
      {50000, 0, 0},        // below 64000 in the start phase: not counted
      {300000, 300000, 1},  // the first trusted reports stand as they are
      {600000, 600000, 2},
      {900000, 600000, 3},  // the third gives the mean
      {700000, 620000, 4},  // 2r/10 + 8 avg/10
      {50000, 616000, 5},   // a fall is limited to 20000 below the average
      {50000, 119200 + 492800, 6},
  };
  for (const Step &s : steps) {
    bwm.UpdateAPPEtendRRAndSendBitrate(1000000, 3, 2, 4, 6, 1, s.recv);
    EXPECT_EQ(probe.remoteAvgRevBitRate(), s.avg) << s.recv;
    EXPECT_EQ(bwm.GetRtcpExtendRRInfoTimes(), s.infoTimes) << s.recv;
  }
  EXPECT_EQ(probe.avgSentBitRate(), 1000000u);
}

TEST(ExtendedIntake, SendRateAverageAndBlockFields)
{
  FakeClock clock;
  BandwidthManagement bwm(1);
  BandwidthManagementProbe probe(bwm);
  // Without an extended block the RR carries the send rate, first value as it is.
  EXPECT_EQ(bwm.UpdatePacketLoss(100, 0, 0, 0, 0, 0, 500000, 0, kNoBlock, 0), 0);
  EXPECT_EQ(probe.avgSentBitRate(), 500000u);
  clock.AdvanceMs(400);
  EXPECT_EQ(bwm.UpdatePacketLoss(200, 0, 0, 0, 0, 0, 1000000, 0, kNoBlock, 0), 0);
  EXPECT_EQ(probe.avgSentBitRate(), 600000u);
  // The block: residual loss in the low byte, loss in one frame above.
  const STRU_ExtendRRBlockInfo block = {1, (7u << 16) | 20u, 4, 400000};
  clock.AdvanceMs(400);
  EXPECT_EQ(bwm.UpdatePacketLoss(300, 0, 0, 0, 0, 0, 600000, 0, block, 0), 0);
  EXPECT_EQ(probe.avgSentBitRate(), 600000u);
  EXPECT_EQ(probe.extendRRReceived(), 1u);
  EXPECT_EQ(probe.remoteAvgRevBitRate(), 400000u);
  // Once an extended report arrived, plain RRs no longer carry the send rate.
  clock.AdvanceMs(400);
  EXPECT_EQ(bwm.UpdatePacketLoss(400, 0, 0, 0, 0, 0, 2000000, 0, kNoBlock, 0), 0);
  EXPECT_EQ(probe.avgSentBitRate(), 600000u);

  bwm.SetStartBitrate(500);
  probe.lastProcessTime() = 0;
  uint32_t rate = 0;
  uint8_t loss = 0, resiP = 0, resiF = 0;
  uint16_t rtt = 0, conti = 0, in2 = 0, in3 = 0;
  bwm.UpdateAPPEtendRRAndSendBitrate(600000, 11, 3, 9, 12, 2, 400000);
  ASSERT_EQ(bwm.ProcessBWEstimate(rate, loss, rtt, resiP, conti, in2, in3, resiF), 0);
  EXPECT_EQ(resiP, 16);  // (20 + 11) / 2 + 0.5
  EXPECT_EQ(resiF, 3);   // (4 + 2) / 2 + 0.5
  EXPECT_EQ(conti, 7);
  EXPECT_EQ(in2, 9);
  EXPECT_EQ(in3, 12);
  EXPECT_EQ(bwm.GetRtcpExtendRRInfoTimes(), 0);
  EXPECT_EQ(bwm.GetRTCPRRReportTimes(), 0);
}

}  // namespace
