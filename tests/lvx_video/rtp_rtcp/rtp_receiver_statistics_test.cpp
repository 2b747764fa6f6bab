// Receiver-report values of the RTP receiver against an RFC 3550 computation of
// the same packets, and its other reports: extended block, delay trend, rates,
// session figures and the loss-rate windows.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "lvx_v_rtprtcp_chr.h"
#include "lvx_v_session_info.h"
#include "receiver_fixture.h"
#include "rtp_rtcp_defines.h"
#include "stats_pkt_lost_rate.h"

namespace lvx_test {
namespace {

// One arrival: sequence number, RTP stamp and arrival time (ms from the start).
struct Arrival {
  uint16_t seq;
  uint32_t timestamp;
  int64_t atMs;
};

struct Report {
  // Share of the interval's packets that were lost, in 255ths: 6 lost of 46 expected gives 6 * 255
  // / 46 = 33.
  uint8_t fraction;
  uint32_t cumulative;
  // Highest sequence number with 65536 added for each wrap, so number 5 after one wrap reads
  // 65541.
  uint32_t extendedMax;
  double jitter;
};

// Receiver reports as RFC 3550 computes them (A.1 sequence tracking, A.3 loss,
// A.8 jitter), with the loss fraction in 255ths as the engine reports it.
// Jitter is taken over the packets that arrive in sequence.
class Rfc3550Receiver {
 public:
  // The first packet sets the base and leaves the jitter at 0, as there is no earlier transit to
  // compare with. A packet ahead of the highest moves the highest, the jitter and the transit.
  // Late packets and duplicates add to the received count and return early, so the next packet in
  // sequence is still compared with the last one in sequence.
  void Receive(const Arrival &a)
  {
    if (!started_) {
      started_ = true;
      base_ = a.seq;
      maxSeq_ = a.seq;
    } else if (static_cast<uint16_t>(a.seq - maxSeq_) < 0x8000 && a.seq != maxSeq_) {
      // The packet is already known to be ahead, so a smaller number means a wrap: going from
      // 65535 to 0 adds 65536.
      if (a.seq < maxSeq_) {
        cycles_ += 65536;
      }
      maxSeq_ = a.seq;
      // Transit in RTP ticks, 90 per millisecond. It is a double because the difference can be
      // negative, which unsigned arithmetic would turn into a huge value.
      const double transit = static_cast<double>(a.atMs) * 90 - a.timestamp;
      const double d = fabs(transit - transit_);
      // Moves a sixteenth of the way to the new difference: from 0, a difference of 160 ticks
      // gives 10, and a second one gives 19.375.
      jitter_ += (d - jitter_) / 16;
    } else {
      ++received_;
      return;
    }
    transit_ = static_cast<double>(a.atMs) * 90 - a.timestamp;
    ++received_;
  }
  // Each call closes an interval by keeping the totals as the prior ones, so the next fraction
  // covers only what came after this report. It must be called once per report of the engine, or
  // the two intervals drift apart.
  Report MakeReport()
  {
    const uint32_t extendedMax = cycles_ + maxSeq_;
    // Both ends count: base 100 and highest 149 make 50 expected.
    const int64_t expected = static_cast<int64_t>(extendedMax) - base_ + 1;
    const int64_t expectedInterval = expected - expectedPrior_;
    const int64_t lostInterval = expectedInterval - (received_ - receivedPrior_);
    expectedPrior_ = expected;
    receivedPrior_ = received_;
    Report r;
    // An empty interval would divide by zero. The interval loss turns negative when late packets
    // from an earlier interval outnumber the new gaps, and that is reported as 0.
    r.fraction = expectedInterval == 0 || lostInterval <= 0
                     ? 0
                     : static_cast<uint8_t>(lostInterval * 255 / expectedInterval);
    // The difference stays at 0 or above because the streams hold no duplicates; more packets
    // received than expected would wrap to a huge value here.
    r.cumulative = static_cast<uint32_t>(expected - received_);
    r.extendedMax = extendedMax;
    r.jitter = jitter_;
    return r;
  }

 private:
  bool started_ = false;
  uint32_t base_ = 0;
  uint16_t maxSeq_ = 0;
  uint32_t cycles_ = 0;
  int64_t received_ = 0;
  int64_t expectedPrior_ = 0;
  int64_t receivedPrior_ = 0;
  double transit_ = 0;
  double jitter_ = 0;
};

struct Stream {
  const char *name;
  uint16_t firstSeq;
  int packets;
  int lossEvery;    // every n-th packet is lost (0: none)
  bool swapPairs;   // every 10th pair of neighbours arrives swapped
  int reportEvery;  // packets between reports
};

// Frames 33 ms apart, one packet each, arriving 0 to 19 ms late.
std::vector<Arrival> MakeArrivals(const Stream &s)
{
  std::vector<Arrival> out;
  // The fixed seed gives the same delays on each run, so a failing report can be reproduced.
  uint32_t lcg = 12345;
  for (int i = 0; i < s.packets; ++i) {
    // Stepped before the loss check, so a slot gets the same delay whichever packets are lost. The
    // product wraps modulo 2^32, and the delay is taken from the upper bits because the low bits
    // of such a generator repeat quickly.
    lcg = lcg * 1103515245u + 12345u;
    // With 7, slots 6, 13, 20 and so on are dropped. Slot 0 survives, so the first sequence number
    // becomes the base.
    if (s.lossEvery != 0 && i % s.lossEvery == s.lossEvery - 1) {
      continue;
    }
    // The cast wraps the number: 65400 + 136 becomes 0. A step of 2970 ticks is 33 ms at 90 kHz,
    // and since the delay stays below 33 ms the arrival times rise from packet to packet.
    out.push_back({static_cast<uint16_t>(s.firstSeq + i), 1000u + 2970u * i,
                   33 * i + static_cast<int64_t>((lcg >> 16) % 20)});
  }
  // Number and stamp change places while the arrival times stay put, so the clock still runs
  // forward. Starting at index 5 keeps the first packet the lowest, as the base needs.
  for (size_t i = 5; s.swapPairs && i + 1 < out.size(); i += 10) {
    std::swap(out[i].seq, out[i + 1].seq);
    std::swap(out[i].timestamp, out[i + 1].timestamp);
  }
  return out;
}

class ReportTest : public ReceiverTest, public ::testing::WithParamInterface<Stream> {};

// Gives the same arrivals to the engine and to the reference and compares them after the same
// packets, so their report intervals match.
TEST_P(ReportTest, MatchesAnRfc3550Receiver)
{
  const Stream &s = GetParam();
  const std::vector<Arrival> arrivals = MakeArrivals(s);
  Rfc3550Receiver rfc;
  int64_t now = 0;
  uint32_t maxJitter = 0;
  for (size_t i = 0; i < arrivals.size(); ++i) {
    // Feed() takes the gap since the previous packet, not an absolute time, so the running time is
    // kept here.
    const int64_t at = std::max(now, arrivals[i].atMs);
    Feed(arrivals[i].seq, arrivals[i].timestamp, at - now);
    now = at;
    rfc.Receive({arrivals[i].seq, arrivals[i].timestamp, at});
    // The last arrival also gets a report, which covers a final interval shorter than reportEvery.
    if ((i + 1) % s.reportEvery != 0 && i + 1 != arrivals.size()) {
      continue;
    }
    const Report want = rfc.MakeReport();
    uint8_t fraction = 0;
    uint32_t cumulative = 0;
    uint32_t extendedMax = 0;
    uint32_t jitter = 0;
    uint32_t missing = 0;
    ASSERT_EQ(0, receiver_->Statistics(&fraction, &cumulative, &extendedMax, &jitter, &maxJitter,
                                       &missing, true))
        << "report after packet " << i;
    EXPECT_EQ(want.fraction, fraction) << "after packet " << i;
    EXPECT_EQ(want.cumulative, cumulative) << "after packet " << i;
    EXPECT_EQ(want.extendedMax, extendedMax) << "after packet " << i;
    // The engine returns whole ticks while the reference keeps fractions, hence a tolerance
    // instead of equality.
    EXPECT_NEAR(want.jitter, jitter, 1.5) << "after packet " << i;
    EXPECT_GE(maxJitter, jitter);
  }
}

// The names become test name suffixes, so they may hold only letters, digits and underscores. The
// wrap falls at slot 136 of the 65400 stream and slot 36 of the 65500 stream, so later reports
// need the extended number.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReportTest,
    ::testing::Values(Stream{"steady", 100, 300, 0, false, 50},
                      Stream{"losses", 1000, 300, 7, false, 40},
                      Stream{"across_the_wrap", 65400, 400, 9, false, 60},
                      Stream{"reordered_across_the_wrap", 65500, 300, 11, true, 30},
                      Stream{"from_zero", 0, 120, 5, false, 25}),
    [](const ::testing::TestParamInfo<Stream> &info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, StatisticsNeedPacketsAndAReport)
{
  uint8_t fraction = 0;
  uint32_t cumulative = 0;
  uint32_t extendedMax = 0;
  uint32_t jitter = 0;
  uint32_t maxJitter = 0;
  EXPECT_EQ(-1,
            receiver_->Statistics(&fraction, &cumulative, &extendedMax, &jitter, &maxJitter, true));
  EXPECT_EQ(-1, receiver_->Statistics(&fraction, &cumulative, &extendedMax, &jitter, &maxJitter,
                                      nullptr, true));
  Feed(10, 3000);
  // Without the reset flag the call repeats an earlier report, and there is none yet, so it fails
  // even though a packet has arrived.
  EXPECT_EQ(
      -1, receiver_->Statistics(&fraction, &cumulative, &extendedMax, &jitter, &maxJitter, false));
  // One record per reason shows that the three failures came from three different checks.
  EXPECT_EQ(1, Traced("_receivedSeqFirst == 0 && _receivedByteCount == 0"));
  EXPECT_EQ(1, Traced("missing == NULL"));
  EXPECT_EQ(1, Traced("_lastReportInorderPackets == 0"));

  // 10, 12, 13: one of four lost.
  Feed(12, 9000, 66);
  Feed(13, 12000, 33);
  uint32_t missing = 0;
  ASSERT_EQ(0, receiver_->Statistics(&fraction, &cumulative, &extendedMax, &jitter, &maxJitter,
                                     &missing, true));
  // Numbers 10 to 13 make four expected and three arrived: 1 * 255 / 4 = 63.
  EXPECT_EQ(255 / 4, fraction);
  EXPECT_EQ(1u, cumulative);
  EXPECT_EQ(1u, missing);
  EXPECT_EQ(13u, extendedMax);
  // Without reset: the last report again.
  Feed(14, 15000, 33);
  uint8_t again = 0;
  // Starts at a value other than the expected one, so an output left unwritten would fail the
  // check.
  uint32_t cumulativeAgain = 9;
  uint32_t extendedAgain = 0;
  ASSERT_EQ(
      0, receiver_->Statistics(&again, &cumulativeAgain, &extendedAgain, nullptr, nullptr, false));
  EXPECT_EQ(fraction, again);
  EXPECT_EQ(1u, cumulativeAgain);
  EXPECT_EQ(13u, extendedAgain);
  uint32_t sequence = 0;
  EXPECT_EQ(0, receiver_->StatisticsSeqNum(&sequence));
  // The highest sequence number is current, whereas the repeated report above still ends at 13.
  EXPECT_EQ(14u, sequence);
}

// The first report uses up both packets, so the later intervals are empty. They report no loss
// until 10000 ms have passed. The report made at 9999 ms does not restart that wait, since one
// more millisecond is enough.
TEST_F(ReceiverTest, SilentIntervalReportsFullLossOnlyWhenStale)
{
  Feed(10, 3000);
  Feed(11, 6000, 33);
  uint8_t fraction = 0;
  ASSERT_EQ(0, receiver_->Statistics(&fraction, nullptr, nullptr, nullptr, nullptr, true));
  clock_.AdvanceMs(9999);
  ASSERT_EQ(0, receiver_->Statistics(&fraction, nullptr, nullptr, nullptr, nullptr, true));
  EXPECT_EQ(0, fraction);
  clock_.AdvanceMs(1);
  ASSERT_EQ(0, receiver_->Statistics(&fraction, nullptr, nullptr, nullptr, nullptr, true));
  EXPECT_EQ(255, fraction);
}

// Packet 101 arrives after 104. With NACK off it fills its gap and the loss is 0; with mode 2 it
// is taken for a retransmission and 101 stays lost, 1 * 255 / 5 = 51.
TEST_F(ReceiverTest, RetransmissionsCountAsReceivedOnlyWithoutNack)
{
  struct {
    int32_t nack;
    uint8_t fraction;
  } const cases[] = {{0, 0}, {2, 255 / 5}};
  for (const auto &c : cases) {
    // Clears the counts of the previous case, which would otherwise enter this fraction.
    receiver_->Init();
    receiver_->SetNACKStatus(c.nack);
    // 100, 102, 103, 104, then 101 late: five expected.
    Feed(100, 0);
    for (uint16_t seq : {102, 103, 104, 101}) {
      Feed(seq, 3000u * seq, 33);
    }
    uint8_t fraction = 0;
    ASSERT_EQ(0, receiver_->Statistics(&fraction, nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_EQ(c.fraction, fraction) << "NACK " << c.nack;
  }
}

TEST_F(ReceiverTest, ExtendedBlockCarriesTheDepacketisersFigures)
{
  EXPECT_EQ(0, receiver_->GetRTCPExtendBlockInfo(nullptr, true));
  EXPECT_EQ(1, Traced("NULL == extended_report_block"));

  // 50 packets of 1012 bytes a second for three seconds.
  for (int i = 0; i < 150; ++i) {
    Feed(static_cast<uint16_t>(i), 1800u * i, 20, 1012);
    if (i % 50 == 49) {
      receiver_->ProcessBitrate();
    }
  }
  lvx_engine::RTCPExtendedReportBlock block;
  // Filled with ones so that a figure of 0 below proves the call wrote it.
  memset(&block, 0xFF, sizeof(block));
  ASSERT_EQ(0, receiver_->GetRTCPExtendBlockInfo(&block, true));
  // Nothing recovers packets here, so the FEC and frame figures stay 0.
  EXPECT_EQ(0, block.residualPacketLoss);
  EXPECT_EQ(0, block.residualFrameLoss);
  EXPECT_EQ(0, block.lostWithinOneFrame);
  EXPECT_EQ(0, block.lostWithinTwoFrames);
  EXPECT_EQ(0, block.lostWithinThreeFrames);
  EXPECT_EQ(receiver_->BitrateLast(lvx_engine::kVieStatusCurrent) / 1000, block.receivedBitrate);
  // 50 * 1012 * 8 / 1000 is 404 kbit/s; the margin allows for how the measured period falls.
  EXPECT_NEAR(50 * 1012 * 8 / 1000, block.receivedBitrate, 20);
  memset(&block, 0xFF, sizeof(block));
  ASSERT_EQ(0, receiver_->GetRTCPExtendBlockInfo(&block, false));
  EXPECT_EQ(0, block.residualPacketLoss);
  EXPECT_EQ(0, block.lostWithinThreeFrames);
}

TEST_F(ReceiverTest, DelayTrendReportCarriesLossAndRate)
{
  uint8_t loss = 9;
  uint16_t delay = 0;
  uint16_t audio = 0;
  uint16_t video = 9;
  // Before any packet the call still succeeds and gives fixed starting values. Loss and video
  // begin at 9 so that their zeros must have been written.
  ASSERT_EQ(0, receiver_->GetRTPExtendHeader(loss, delay, audio, video));
  EXPECT_EQ(0, loss);
  EXPECT_EQ(100, delay);
  EXPECT_EQ(30, audio);
  EXPECT_EQ(0, video);

  // 40 of 50 slots 25 ms apart arrive; the first packet is the base and the
  // last slot is lost beyond the highest, so 9 of 49 are missing.
  receiver_->ProcessBitrate();
  for (int i = 0; i < 50; ++i) {
    if (i % 5 != 4) {
      Feed(static_cast<uint16_t>(3000 + i), 2250u * i, 25, 512);
    } else {
      // A lost slot still takes its 25 ms, so the 50 slots span 1250 ms.
      clock_.AdvanceMs(25);
    }
  }
  receiver_->ProcessBitrate();
  ASSERT_EQ(0, receiver_->GetRTPExtendHeader(loss, delay, audio, video));
  // 9 * 255 / 49 = 46 in whole numbers.
  EXPECT_EQ(9 * 255 / 49, loss);
  EXPECT_EQ(100, delay);
  EXPECT_EQ(receiver_->BitrateLast(lvx_engine::kVieStatusCurrent) / 1000, video);
  // Bits per millisecond equal kbit/s: 163840 bits over 1250 ms give 131.
  EXPECT_EQ(40 * 512 * 8 / 1250, video);
  // Within 500 ms the same rate comes back, even after more losses.
  Feed(3060, 2250u * 60, 499);
  ASSERT_EQ(0, receiver_->GetRTPExtendHeader(loss, delay, audio, video));
  EXPECT_EQ(9 * 255 / 49, loss);
  clock_.AdvanceMs(1);
  ASSERT_EQ(0, receiver_->GetRTPExtendHeader(loss, delay, audio, video));
  // The new interval starts after 3048, the highest number of the last one. It runs to 3060, so 12
  // are expected, one arrived and 11 * 255 / 12 = 233.
  EXPECT_EQ(11 * 255 / 12, loss);
}

TEST_F(ReceiverTest, RatesFollowEachPeriod)
{
  uint32_t bits = 0;
  uint32_t packets = 0;
  // Closes a period with no packets. It enters neither the minimum nor the average checked below,
  // which cover three periods.
  receiver_->CountReceivedBytes();
  ASSERT_EQ(0, receiver_->DataCounters(lvx_engine::kVieStatusAverage, &bits, &packets));
  EXPECT_EQ(0u, bits);
  // Packets per period and their payload bytes (112 - 12 header bytes each).
  const int perPeriod[] = {10, 20, 5};
  uint16_t seq = 0;
  // This extra packet falls into the first period, which makes 36 in total and 11 in that period.
  Feed(seq++, 0);
  for (int n : perPeriod) {
    for (int i = 0; i < n; ++i) {
      // The gap of 1000 / n ms makes each period last one second, so its bit count is also its
      // rate.
      Feed(seq, 3000u * seq, 1000 / n);
      ++seq;
    }
    receiver_->CountReceivedBytes();
  }
  // The average is 36 * 800 / 3 = 9600 bits and 12 packets; the maximum comes from the period of
  // 20 and the minimum from the last, which is also the current one.
  struct {
    lvx_engine::VieStatusType type;
    uint32_t bits;
    uint32_t packets;
  } const want[] = {{lvx_engine::kVieStatusCurrent, 5 * 100 * 8, 5},
                    {lvx_engine::kVieStatusMax, 20 * 100 * 8, 20},
                    {lvx_engine::kVieStatusMin, 5 * 100 * 8, 5},
                    {lvx_engine::kVieStatusAverage, 36 * 100 * 8 / 3, 36 / 3}};
  for (const auto &w : want) {
    ASSERT_EQ(0, receiver_->DataCounters(w.type, &bits, &packets)) << w.type;
    EXPECT_EQ(w.bits, bits) << w.type;
    EXPECT_EQ(w.packets, packets) << w.type;
  }
  EXPECT_EQ(-1,
            receiver_->DataCounters(static_cast<lvx_engine::VieStatusType>(7), &bits, &packets));
  ASSERT_EQ(0, receiver_->ResetDataCounters());
  ASSERT_EQ(0, receiver_->DataCounters(lvx_engine::kVieStatusAverage, &bits, &packets));
  EXPECT_EQ(0u, bits);
}

TEST_F(ReceiverTest, SessionFiguresCountWhatTheReportsFound)
{
  STRU_SESSION_RECV_INFO info;
  memset(&info, 0, sizeof(info));
  // The interval is the divisor of the rate, so 0 is refused.
  EXPECT_EQ(-1, receiver_->GetRecvSessionInfo(0, info));
  EXPECT_EQ(1, Traced("recvTimeInterval == 0"));

  // 100 packets of 250 bytes with 20 lost, over two reports.
  for (int i = 0; i < 100; ++i) {
    // Slots 2, 7 up to 97 are lost. The first and the last number arrive, so all 20 losses lie
    // inside the range the reports cover.
    if (i % 5 != 2) {
      Feed(static_cast<uint16_t>(i + 1), 3000u * i, 10, 250);
    }
    if (i == 49 || i == 99) {
      // Called for its effect on the session figures, so no output is asked for.
      ASSERT_EQ(0, receiver_->Statistics(nullptr, nullptr, nullptr, nullptr, nullptr, true));
    }
  }
  ASSERT_EQ(0, receiver_->GetRecvSessionInfo(1000, info));
  // 160000 bits over 1000 ms give 160 kbit/s, and 20 lost of 100 give 51 in 255ths.
  EXPECT_EQ(80 * 250 * 8 / 1000, info.usRxBrTotal);
  EXPECT_EQ(20 * 255 / 100, info.ucRxLostRate);
}

TEST_F(ReceiverTest, SpecialStatisticsTakeTheDecodeDelays)
{
  EXPECT_EQ(-1, receiver_->GetChrRcvRtpRtcpSpecialStatistics(nullptr));
  LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS stats;
  memset(&stats, 0xFF, sizeof(stats));
  ASSERT_EQ(0, receiver_->GetChrRcvRtpRtcpSpecialStatistics(&stats));
  EXPECT_EQ(0u, stats.uiMaxChannelDecodeDelay);
  // With no delay recorded the minimum reads 100000, not 0, so a reader must not take it for a
  // measured delay.
  EXPECT_EQ(100000u, stats.uiMinChannelDecodeDelay);
  EXPECT_EQ(0u, stats.uiMeanChannelDecodeDelay);
  EXPECT_EQ(0u, stats.uiCurrentChannelDecodeDelay);
  EXPECT_EQ(0u, stats.uiRedBytesIn);
  EXPECT_EQ(0u, stats.uiSpecial);
}

struct WindowCase {
  const char *name;
  std::vector<uint16_t> packets;
  float lossPercent;
};

// The rate is the missing share of the range from the first to the highest number. 65530 to 5
// across the wrap spans 12 numbers with 65532 and 3 missing, 16.67 percent. A late packet fills
// its gap, so 10, 12, 11 loses nothing.
TEST(StatsPktLostRate, LossOverTheWindow)
{
  std::vector<uint16_t> acrossWrap = {65530, 65531, 65533, 65534, 65535, 0, 1, 2, 4, 5};
  const WindowCase cases[] = {
      {"empty", {}, 0.0f},
      {"whole", {10, 11, 12, 13}, 0.0f},
      {"one in five lost", {10, 11, 13, 14}, 20.0f},
      {"across the wrap", acrossWrap, 200.0f / 12},
      {"ends at 65535", {65533, 65535}, 100.0f / 3},
      {"late packet", {10, 12, 11}, 0.0f},
  };
  for (const WindowCase &c : cases) {
    lvx_engine::StatsPktLostRate window(1);
    for (uint16_t seq : c.packets) {
      window.CountPacket(seq);
    }
    EXPECT_NEAR(c.lossPercent, window.GetPktLossRate(), 0.01) << c.name;
  }
}

TEST(StatsPktLostRate, ResetsOnlyWhenEnabled)
{
  lvx_engine::StatsPktLostRate window(1);
  for (uint16_t seq : {100, 102}) {
    window.CountPacket(seq);
  }
  // Ignored while the window is disabled: 101 is still missing from 100 to 102.
  window.Reset(1);
  EXPECT_NEAR(100.0f / 3, window.GetPktLossRate(), 0.01);
  window.SetEnable(1);
  // A soft reset starts the window after the highest packet.
  window.Reset(0);
  EXPECT_EQ(0.0f, window.GetPktLossRate());
  for (uint16_t seq : {104, 105}) {
    window.CountPacket(seq);
  }
  // The soft reset kept 102 as the highest, so 103 counts as lost: one of 103 to 105.
  EXPECT_NEAR(100.0f / 3, window.GetPktLossRate(), 0.01);
  // A full one forgets it.
  window.Reset(1);
  for (uint16_t seq : {500, 501}) {
    window.CountPacket(seq);
  }
  // Had 105 been remembered, 106 to 499 would count as lost.
  EXPECT_EQ(0.0f, window.GetPktLossRate());
}

// Before a window exists the plain rate reads 0 and the quality report fails. Each of the two
// enabling calls then makes its own window.
TEST_F(ReceiverTest, LossRateWindowsAreMadeOnRequest)
{
  EXPECT_EQ(0.0f, receiver_->GetPktLossRate());
  float loss = 5;
  uint32_t jitter = 5;
  EXPECT_EQ(-1, receiver_->UpdateNetQualityReport(loss, jitter));
  ASSERT_EQ(0, receiver_->EnableStatsPktLossRate(1));
  ASSERT_EQ(0, receiver_->EnableStatsPktLossRateNQ(1));
  ASSERT_EQ(0, receiver_->EnableStatsPktLossRate(0));
  receiver_->ResetPktLossRate(1);
  EXPECT_EQ(0.0f, receiver_->GetPktLossRate());
  ASSERT_EQ(0, receiver_->UpdateNetQualityReport(loss, jitter));
  EXPECT_EQ(0.0f, loss);
  EXPECT_EQ(0u, jitter);
  EXPECT_EQ(1, Traced("_statPktLostRate == NULL"));
  // Two windows for three calls: switching the first one off makes no new one.
  EXPECT_EQ(2, Traced("created StatsPktLostRate"));
  EXPECT_EQ(1, Traced("uiNetQualityLoss: 0.000000, uiNetQualityJitter: 0"));
}

}  // namespace
}  // namespace lvx_test
