#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jb_status_info_update.h"
#include "trace_sink.h"

namespace {

using lvx_engine::IncompleteFrameInfo;
using lvx_engine::JBClock;
using lvx_engine::JBStatusInfoUpdate;

class FakeClock : public JBClock {
 public:
  int64_t NowMs() const override
  {
    return now;
  }
  int64_t now = 0;
};

struct Packet {
  uint32_t ts;
  uint16_t seq;
  int64_t at;
  int marker;
};

// The receiver's object: limits 1500 and 100 ms, 100 ms to start, milliseconds.
class JBTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    jb_.reset(new JBStatusInfoUpdate(1500, minDepth_, 100, 1, &clock_));
  }
  int Insert(const Packet &p, int kind = 0)
  {
    return jb_->InsertPkt(p.ts, p.seq, p.at, p.marker, depth_, kind);
  }
  // Frames k = 0..count-1: timestamp 1000 k, sequence numbers 2k and 2k + 1,
  // first packet at 100 k ms. Packets listed in skip are left out; the packet
  // with sequence number late comes after the first packet of frame lateAfter.
  void Frames(int count, std::vector<int> skip = {}, int late = -1, int lateAfter = -1)
  {
    for (int k = 0; k < count; ++k) {
      for (int half = 0; half < 2; ++half) {
        const int seq = 2 * k + half;
        bool skipped = seq == late;
        for (int s : skip) {
          skipped = skipped || s == seq;
        }
        if (!skipped) {
          Insert({1000u * k, static_cast<uint16_t>(seq), 100 * k + half, half});
        }
        if (k == lateAfter && half == 0) {
          Insert({1000u * (late / 2), static_cast<uint16_t>(late), 100 * k + 1, late % 2});
        }
      }
    }
  }
  IncompleteFrameInfo *Record(uint32_t ts)
  {
    IncompleteFrameInfo *item = nullptr;
    jb_->FindCorrectLocation(ts, item);
    return item;
  }

  int minDepth_ = 100;
  FakeClock clock_;
  std::unique_ptr<JBStatusInfoUpdate> jb_;
  int depth_ = 100;
};

TEST_F(JBTest, FirstPacketTakesTheReadRecordAndItsFrameKeepsIt)
{
  ASSERT_EQ(Insert({9000, 1, 0, 0}), 0);
  EXPECT_TRUE(sink_.WaitFor("jb first pkt! ts:9000 _readItem == _writeItem:0x"));
  IncompleteFrameInfo *first = Record(9000);
  ASSERT_NE(first, nullptr);
  Insert({9000, 2, 10, 1});
  EXPECT_EQ(Record(9000), first);
  EXPECT_EQ(first->recvPktNum, 2);
  EXPECT_EQ(first->minSeq, 1);
  EXPECT_EQ(first->maxSeq, 2);
  EXPECT_EQ(first->marker, 1);
}

TEST_F(JBTest, PacketsOfAnOldFrameAreIgnored)
{
  Insert({9000, 1, 0, 0});
  Insert({10000, 2, 100, 0});
  Insert({9000, 3, 1501, 0});  // 1501 ms after the frame's first packet
  EXPECT_TRUE(sink_.WaitFor("now-firstPktComeTime:1501"));
  EXPECT_EQ(Record(9000)->recvPktNum, 1);
  Insert({5000, 4, 1600, 0});  // below the window, not a wrap
  EXPECT_TRUE(sink_.WaitFor("jb ts:0x1388 too old pkt"));
}

TEST_F(JBTest, TimestampWrapStartsTheWrapState)
{
  Insert({0xFFFFFE00u, 1, 0, 0});
  Insert({0xFFFFFF00u, 2, 10, 0});
  Insert({256, 3, 20, 0});
  EXPECT_TRUE(sink_.WaitFor("jb ts:0x100 ts wrap occurs"));
  Insert({0xFFFFFF80u, 4, 30, 0});  // a late frame of the epoch before the wrap
  Insert({512, 5, 40, 0});
  IncompleteFrameInfo *late = Record(0xFFFFFF80u);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->minSeq, 4);
  EXPECT_EQ(late->prev->timestamp, 0xFFFFFF00u);  // ring kept in timestamp order
  EXPECT_EQ(late->next->timestamp, 256u);
  EXPECT_EQ(late->next->next->timestamp, 512u);
}

TEST_F(JBTest, FrameRateFromTheFramesOfTheLastTwoSeconds)
{
  clock_.now = 10000;
  jb_.reset(new JBStatusInfoUpdate(1500, 100, 100, 1, &clock_));
  for (int k = 0; k < 40; ++k) {
    jb_->InsertPkt(3000u * k, static_cast<uint16_t>(k), 10000 + 50 * k, 1, depth_, 0);
  }
  ASSERT_EQ(jb_->UpdateFrameRate(11950), 0);
  EXPECT_EQ(jb_->GetRecFrameRate(), 40 * 1000 / 1950 + 1);  // 21
  EXPECT_EQ(jb_->UpdateFrameRate(11950 + 5001), -1);
}

TEST_F(JBTest, SixSecondsOfSilenceResetTheState)
{
  Insert({1000, 1, 0, 0});
  Insert({2000, 2, 100, 0});
  EXPECT_EQ(Insert({3000, 3, 6200, 0}), -1);
  EXPECT_TRUE(sink_.WaitFor("jb  UpdateFrameRate failed! reset status"));
  EXPECT_EQ(Record(2000), nullptr);  // below the new window: too old
  IncompleteFrameInfo *kept = Record(3000);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->recvPktNum, 1);
  EXPECT_EQ(jb_->GetRecFrameRate(), 20);
}

TEST_F(JBTest, GapsAreSharedWithAnOlderFrameWithoutMarker)
{
  for (uint16_t seq = 100; seq <= 106; ++seq) {
    Insert({1000, seq, 10, 0});  // complete, but no marker
  }
  for (uint16_t seq : {110, 111, 112, 115, 117, 118, 119}) {
    Insert({2000, seq, 20, 0});  // 7 of 10
  }
  clock_.now = 100;
  uint16_t recent[7] = {0}, report[7] = {0}, history[7] = {0};
  ASSERT_EQ(jb_->getLostpacketSatistics(recent, 7, report, 7, history, 7, 1), 0);
  EXPECT_EQ(recent[4], 1);  // this frame: 3 of its own and 1 of the gap
  EXPECT_EQ(recent[2], 1);  // the older frame: 2 of the gap
  EXPECT_EQ(recent[0] + recent[1] + recent[3] + recent[5] + recent[6], 0);
}

TEST_F(JBTest, LossLevelOfTheHistograms)
{
  struct Case {
    std::vector<uint16_t> report;
    std::vector<uint16_t> history;
    int level;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0}, 6},
      {{0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}, 6},
      {{0, 0, 0, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0}, 5},
      {{0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 2, 0}, 5},
      {{0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 3},
      {{0, 2, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 2},
      {{5, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(jb_->getResultContinuelostNum(nullptr, c.report.data(), c.history.data()), c.level);
  }
}

TEST_F(JBTest, EmptyRingHasNoLossLevel)
{
  EXPECT_EQ(jb_->getMaxlostnumInnerFrame(2), 0);
  EXPECT_TRUE(sink_.WaitFor("no RTP packet has comed!!"));
}

TEST_F(JBTest, FecStatisticsCountFramesOnceTheyAreOld)
{
  for (uint16_t seq = 0; seq < 5; ++seq) {
    if (seq != 2) {
      Insert({1000, seq, 0, 0}, seq == 4 ? 1 : 0);  // seq 2 lost, seq 4 is FEC
    }
  }
  Insert({2000, 5, 1600, 0});  // the next second's first packet counts the old frame
  uint8_t maxRate = 0, maxNum = 0;
  uint16_t lost[6] = {0};
  jb_->GetFecInfo(maxRate, maxNum, lost);
  EXPECT_EQ(lost[0], 1);  // one frame with one lost packet
  EXPECT_EQ(maxNum, 1);
  EXPECT_EQ(maxRate, 1 * 255 / 3);
}

// Depth adaptation.

TEST_F(JBTest, ActiveUpdateWithoutLossReachesPastTheReorderSpan)
{
  Frames(6, {}, 3, 4);  // seq 3 comes after frame 4's first packet: 3 frames late
  clock_.now = 2000;    // every frame 1.5 to 3 s old
  depth_ = 100;
  ASSERT_EQ(jb_->UpdateJBDepth(depth_, 1, 0), 0);
  EXPECT_EQ(jb_->MaxInorderFrame(), 3);
  EXPECT_EQ(jb_->PktLossRate(), 0);
  EXPECT_GT(jb_->PktInorderRate(), 0);
  EXPECT_EQ(depth_, 150 + 100);  // maxInorderTime 3 frames at 20 fps, plus 100
}

TEST_F(JBTest, ActiveUpdateWithMoreLossThanReorderComesDown)
{
  Frames(6, {5, 7}, 3, 4);
  clock_.now = 2000;
  depth_ = 400;
  jb_->UpdateJBDepth(depth_, 1, 0);
  EXPECT_GT(jb_->PktLossRate(), jb_->PktInorderRate());
  EXPECT_EQ(depth_, 300);
}

TEST_F(JBTest, ActiveUpdateWithoutReorderFallsToTheMinimum)
{
  Frames(6);
  clock_.now = 2000;
  depth_ = 700;
  jb_->UpdateJBDepth(depth_, 1, 0);
  EXPECT_EQ(depth_, 100);
  EXPECT_EQ(jb_->JBDepthNow(), 100);

  JBStatusInfoUpdate frames(1500, 100, 5, 0, &clock_);  // frame unit: 100 ms at 20 fps
  int depth = 9;
  frames.InsertPkt(0, 0, 0, 1, depth, 0);
  frames.UpdateJBDepth(depth, 1, 0);
  EXPECT_EQ(depth, 100 * 20 / 1000 + 1);
}

TEST_F(JBTest, PassiveUpdateWithEqualLossAndReorderKeepsTheDepth)
{
  Frames(6, {5}, 3, 4);
  clock_.now = 2000;
  depth_ = 400;
  ASSERT_EQ(jb_->UpdateJBDepth(depth_, 0, 2000), 0);
  EXPECT_EQ(jb_->PktLossRate(), jb_->PktInorderRate());
  EXPECT_EQ(depth_, 400);
  IncompleteFrameInfo *item = Record(2000);
  EXPECT_EQ(item->adjustType, 0);
  EXPECT_EQ(item->compensatePending, 1);
}

TEST_F(JBTest, FrameCompletingAfterAPassiveLoweringRaisesTheDepth)
{
  Frames(6, {}, 5, -1);  // seq 5 of frame 2 missing
  clock_.now = 2000;
  depth_ = 400;
  jb_->UpdateJBDepth(depth_, 0, 2000);  // loss without reorder: to the minimum
  EXPECT_EQ(depth_, 100);
  EXPECT_EQ(Record(2000)->adjustType, 2);
  Insert({2000, 5, 600, 1});  // completes, 3 frames late
  EXPECT_EQ(Record(2000)->compensatePending, 0);
  EXPECT_EQ(depth_, 150 + 100);  // maxInorderTime + 100
  EXPECT_TRUE(sink_.WaitFor("jb compensate timestamp:0x7d0"));
}

TEST_F(JBTest, MarkedFrameThatStaysIncompleteLowersTheDepthLater)
{
  minDepth_ = 0;
  SetUp();
  Frames(6, {}, 3, 4);
  clock_.now = 2000;
  depth_ = 100;
  jb_->UpdateJBDepth(depth_, 0, 5000);  // no loss, depth below the reorder span
  ASSERT_EQ(Record(5000)->adjustType, 1);
  ASSERT_EQ(depth_, 250);
  // Frame 5 ages past 1500 ms while still marked, and the late frame has left
  // the 3 s window: the depth is 250 above maxInorderTime (0).
  Insert({6000, 12, 3101, 1});
  EXPECT_EQ(depth_, 50);
  EXPECT_EQ(Record(5000)->compensatePending, 0);
}

TEST_F(JBTest, DepthStaysWithinTheLimits)
{
  Frames(6, {}, 3, 4);
  clock_.now = 2000;
  for (int start : {-50, 0, 99, 1400, 1499, 5000}) {
    depth_ = start;
    jb_->UpdateJBDepth(depth_, 1, 0);
    EXPECT_GE(depth_, 100) << start;
    EXPECT_LE(depth_, 1500) << start;
  }
}

}  // namespace
