// Receive loss figures under a hand-moved clock: reorders within 80 ms leave
// the map, later arrivals are marked late, 201 ms makes a loss, passes run at
// most every 100 ms and forget entries after 2.001 s.
#include "vie_receive_loss_statistics.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_clock.h"
#include "receiver_doubles.h"

namespace lvx_engine {
namespace {

class LossStatisticsTest : public ::testing::Test {
 protected:
  void Receive(std::initializer_list<uint16_t> sequenceNumbers, size_t length = 100)
  {
    for (uint16_t seq : sequenceNumbers) {
      const lvx_test::Bytes p = lvx_test::RtpPacket(seq, length);
      stats_.ChrRcvLostStatistics(p.data(), static_cast<int>(p.size()));
    }
  }
  LVX_V_DEC_CHR_VIE_RCV_STATISTICS Record()
  {
    LVX_V_DEC_CHR_VIE_RCV_STATISTICS record = {};
    EXPECT_EQ(0, stats_.GetChrVieRcvStatistics(&record));
    return record;
  }
  std::vector<uint16_t> Missing()
  {
    std::vector<uint16_t> numbers;
    for (const _DFX_LOST_PACKET &p : stats_.LostPackets()) {
      numbers.push_back(p.lostSequenceNumber);
    }
    return numbers;
  }

  FakeClock clock_;
  ViEReceiveLossStatistics stats_{-1};
};

TEST_F(LossStatisticsTest, GapEntersTheMissingNumbersNewestFirst)
{
  Receive({10, 11, 14});
  const std::vector<_DFX_LOST_PACKET> lost = stats_.LostPackets();
  ASSERT_EQ(2u, lost.size());
  EXPECT_EQ(13, lost[0].lostSequenceNumber);
  EXPECT_EQ(12, lost[1].lostSequenceNumber);
  for (const _DFX_LOST_PACKET &p : lost) {
    EXPECT_EQ(11, p.highestAtDetection);
    EXPECT_EQ(clock_.RealTimeMs() * 1000000, p.detectionTimeNs);
    EXPECT_EQ(0, p.counted);
    EXPECT_EQ(0, p.late);
  }
  const LVX_V_DEC_CHR_VIE_RCV_STATISTICS record = Record();
  EXPECT_EQ(10u, record.firstSequenceNumber);
  EXPECT_EQ(3u, record.receivedPackets);
  EXPECT_EQ(300u, record.receivedBytes);
}

TEST_F(LossStatisticsTest, ReorderWithin80MsLeavesTheMapLaterIsMarkedLate)
{
  Receive({10, 11, 14});
  clock_.AdvanceMs(30);
  Receive({12});
  EXPECT_EQ(std::vector<uint16_t>{13}, Missing());
  clock_.AdvanceMs(60);  // 90 ms after detection
  Receive({13});
  const std::vector<_DFX_LOST_PACKET> lost = stats_.LostPackets();
  ASSERT_EQ(1u, lost.size());
  EXPECT_EQ(1, lost[0].late);
  // Exactly 80 ms is already late.
  Receive({15, 17});
  clock_.AdvanceMs(80);
  Receive({16});
  EXPECT_EQ(1, stats_.LostPackets()[0].late);
}

TEST_F(LossStatisticsTest, PassAfter201MsCountsLossesAndLateOnes)
{
  const struct {
    bool lateArrival;
    uint64_t lost;
    uint64_t neverArrived;
  } cases[] = {{false, 2, 2}, {true, 2, 1}};
  for (const auto &c : cases) {
    ViEReceiveLossStatistics stats(-1);
    auto receive = [&stats](uint16_t seq) {
      const lvx_test::Bytes p = lvx_test::RtpPacket(seq);
      stats.ChrRcvLostStatistics(p.data(), static_cast<int>(p.size()));
    };
    receive(10);
    receive(11);
    receive(14);
    clock_.AdvanceMs(90);
    if (c.lateArrival) {
      receive(13);  // no pass yet: 90 ms since the first packet
    }
    clock_.AdvanceMs(110);  // 200 ms: a pass runs, nothing old enough
    receive(15);
    LVX_V_DEC_CHR_VIE_RCV_STATISTICS record = {};
    stats.GetChrVieRcvStatistics(&record);
    EXPECT_EQ(0u, record.lost);
    clock_.AdvanceMs(100);
    receive(16);
    stats.GetChrVieRcvStatistics(&record);
    EXPECT_EQ(c.lost, record.lost) << c.lateArrival;
    EXPECT_EQ(c.neverArrived, record.lostNeverArrived) << c.lateArrival;
    // Counted once; a late arrival afterwards changes nothing.
    receive(12);
    clock_.AdvanceMs(100);
    receive(17);
    stats.GetChrVieRcvStatistics(&record);
    EXPECT_EQ(c.lost, record.lost);
    EXPECT_EQ(c.neverArrived, record.lostNeverArrived);
  }
}

TEST_F(LossStatisticsTest, NoPassWithin100MsOfTheLast)
{
  Receive({10, 11, 14});
  clock_.AdvanceMs(150);
  Receive({15});  // pass: the entries are 150 ms old
  clock_.AdvanceMs(60);
  Receive({16});  // 210 ms old, but 60 ms since the pass
  EXPECT_EQ(0u, Record().lost);
  clock_.AdvanceMs(40);
  Receive({16});  // a repeat of the highest still runs the pass
  EXPECT_EQ(2u, Record().lost);
}

TEST_F(LossStatisticsTest, EntriesAreForgottenAfter2001Ms)
{
  Receive({10, 11, 14});
  clock_.AdvanceMs(1000);
  Receive({15, 18});  // 16 and 17 are newer
  clock_.AdvanceMs(1001);
  Receive({19});
  EXPECT_EQ((std::vector<uint16_t>{17, 16}), Missing());
  EXPECT_EQ(4u, Record().lost);
  clock_.AdvanceMs(1000);
  Receive({20});
  EXPECT_TRUE(Missing().empty());
  EXPECT_EQ(4u, Record().lost);
}

TEST_F(LossStatisticsTest, RepeatOfTheHighestChangesOnlyTheCounts)
{
  Receive({10, 11, 14, 14});
  EXPECT_EQ(2u, Missing().size());
  EXPECT_EQ(4u, Record().receivedPackets);
}

TEST_F(LossStatisticsTest, GapAcrossTheWrapIsCounted)
{
  Receive({65534, 1});
  EXPECT_EQ((std::vector<uint16_t>{0, 65535}), Missing());
  clock_.AdvanceMs(30);
  Receive({65535});  // reordered across the wrap
  EXPECT_EQ(std::vector<uint16_t>{0}, Missing());
}

TEST_F(LossStatisticsTest, LengthsOutsideTheFiguresAndTheNullRecord)
{
  Receive({10}, 1500);
  Receive({10}, 3);
  EXPECT_EQ(0u, Record().receivedPackets);
  Receive({10}, 1499);
  EXPECT_EQ(1499u, Record().receivedBytes);
  EXPECT_EQ(0, stats_.GetChrVieRcvStatistics(nullptr));
  stats_.CountSrtpFailure();
  stats_.CountInvalidPacket();
  stats_.CountInvalidPacket();
  EXPECT_EQ(1u, Record().srtpFailures);
  EXPECT_EQ(2u, Record().invalidPackets);
}

TEST_F(LossStatisticsTest, BigJumpRestartsTheCountAndTheMapStaysBounded)
{
  Receive({100, 1101});  // 1000 missing: tracked
  EXPECT_EQ(1000u, Missing().size());
  Receive({2103});  // 1001 missing: a restart
  EXPECT_EQ(1000u, Missing().size());
  Receive({2105});
  EXPECT_EQ(2104, Missing().front());

  // Steps of 1000 missing numbers, on and on across the wrap: only what an
  // older packet could still reach is kept.
  uint16_t seq = 2105;
  for (int i = 0; i < 80; ++i) {
    seq = static_cast<uint16_t>(seq + 1001);
    Receive({seq});
    ASSERT_LE(stats_.LostPackets().size(), 32767u);
  }
  // The newest gap is intact, in order.
  const std::vector<uint16_t> missing = Missing();
  for (int k = 0; k < 1000; ++k) {
    EXPECT_EQ(static_cast<uint16_t>(seq - 1 - k), missing[k]);
  }
}

}  // namespace
}  // namespace lvx_engine
