// The receiver's net-state estimator fed with packet runs whose delays, gaps
// and rates are set by construction: every packet's relative delay is the
// offset of its window, packets are 60 ms apart and 1000 bytes long.
#include <gtest/gtest.h>

#include <vector>

#include "android_log_sink.h"
#include "lvx_v_globals.h"
#include "receiver_bitrate_estimator.h"

using lvx_engine::ReceiverBitrateEstimator;
using lvx_engine::RTPHeader;

namespace {

const uint32_t kStartMs = 100000;
const uint32_t kSpacingMs = 60;
// Ten packets at 60 ms span 600 ms, which clears both conditions for closing a window: more than
// 500 ms and more than three frames. A smaller count or spacing can leave a window that never
// falls due.
const int kPacketsPerWindow = 10;
// 10 packets of 8000 bits over 600 ms.
const int32_t kWindowRateKbps = 133;

// Filled by getCurrentNetState in this field order. The loss is a percentage, cur and max are in
// kbit/s, and state 0 means no reduction while 5, 10 and 20 are increasingly strong ones.
struct NetState {
  int32_t state;
  int32_t loss;
  int32_t cur;
  int32_t max;
};

// Drives one estimator with a running clock and sequence number, both carried from window to
// window, so consecutive Window calls form one continuous stream. Tests that call Send directly
// must advance nowMs and seq themselves if the stream is to move on.
class Receiver {
 public:
  Receiver() : est(3)
  {
    // The reference packet: it only sets the starting point.
    Send(nowMs, seq, 0);
  }

  void Send(uint32_t arrivalMs, uint16_t sn, int32_t offsetMs)
  {
    RTPHeader header = {};
    header.sequenceNumber = sn;
    // The sender's clock is the arrival time less the delay, in 90 kHz ticks: arrival 60 ms after
    // the start with offset 50 gives 10 * 90 + 900000 = 900900. The base keeps an offset larger
    // than the elapsed time from wrapping: offset 100 at 60 ms gives 896400. A negative offset
    // puts the timestamp ahead.
    header.timestamp = static_cast<uint32_t>((arrivalMs - kStartMs - offsetMs) * 90 + 900000);
    est.incomingPacket(arrivalMs, 1000, header);
  }

  // One window of packets each delayed by offsetMs; `lostAfter` lists the
  // packets (0-based) after which one sequence number goes missing.
  NetState Window(int32_t offsetMs, const std::vector<int> &lostAfter = {}, int gap = 1,
                  int packets = kPacketsPerWindow, uint32_t spacingMs = kSpacingMs)
  {
    for (int i = 0; i < packets; ++i) {
      nowMs += spacingMs;
      ++seq;
      Send(nowMs, seq, offsetMs);
      for (int lost : lostAfter) {
        if (lost == i) {
          // The skip shows only when the next packet arrives. Listing the last packet of a window
          // would therefore charge the loss to the following window.
          seq = static_cast<uint16_t>(seq + gap);
        }
      }
    }
    EXPECT_EQ(1, est.hasNewState(nowMs));
    NetState s;
    // Reading the state ends the window, so it must happen once per window; a second read straight
    // away would see no packets.
    est.getCurrentNetState(s.state, s.loss, s.cur, s.max);
    return s;
  }

  ReceiverBitrateEstimator est;
  // These initial values are set before the constructor's body runs, which is why it can already
  // send the reference packet with them.
  uint32_t nowMs = kStartMs;
  uint16_t seq = 1000;
};

void ExpectState(const NetState &s, int32_t state, int32_t loss, int32_t cur, int32_t max)
{
  EXPECT_EQ(state, s.state);
  EXPECT_EQ(loss, s.loss);
  EXPECT_EQ(cur, s.cur);
  EXPECT_EQ(max, s.max);
}

TEST(ReceiverSequenceInterval, BringsDifferencesIntoTheSignedRange)
{
  // Differences are folded by 65536: 2 - 65535 = -65533 becomes 3. The last two rows pin the edge:
  // 32766 stays as it is, while 32767 already folds to -32769.
  struct Case {
    uint16_t a, b;
    int32_t interval;
  } cases[] = {
      {5, 3, 2}, {3, 5, -2}, {2, 65535, 3}, {65535, 2, -3}, {0x7FFE, 0, 32766}, {0x7FFF, 0, -32769},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.interval, ReceiverBitrateEstimator::getSNInterval(c.a, c.b)) << c.a << " " << c.b;
  }
}

TEST(ReceiverLostPackets, GapsEnterTheMapAndLateArrivalsLeaveIt)
{
  // Counting and the map differ at a wrap. In the last row 65530 to 65533 loses two packets and
  // enters both, while 65533 to 1 loses three more (65534, 65535, 0) and enters none: 5 lost, 2
  // entries. A late packet lowers the count only if the map holds it.
  struct Case {
    const char *name;
    std::vector<uint16_t> inOrder;
    int32_t lost;
    std::vector<uint16_t> entries;
    uint16_t late;
    int32_t lostAfterLate;
    size_t entriesAfterLate;
  } cases[] = {
      {"gap of three", {100, 101, 105}, 3, {102, 103, 104}, 103, 2, 2},
      {"wrap counts but leaves no entries", {65534, 65535, 2}, 2, {}, 0, 2, 0},
      {"late packet that was never missing", {200, 201, 203}, 1, {202}, 199, 1, 1},
      {"late packet from before a wrap", {65530, 65533, 1}, 5, {65531, 65532}, 65531, 4, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReceiverBitrateEstimator est(1);
    uint32_t now = kStartMs;
    RTPHeader header = {};
    for (uint16_t sn : c.inOrder) {
      header.sequenceNumber = sn;
      // 2700 ticks are 30 ms, the same as the arrival step, so the in-order packets show no change
      // of delay.
      header.timestamp += 2700;
      est.incomingPacket(now += 30, 500, header);
    }
    EXPECT_EQ(c.lost, est.WindowLost());
    EXPECT_EQ(c.entries.size(), est.LostMapSize());
    for (uint16_t sn : c.entries) {
      EXPECT_TRUE(est.IsLost(sn)) << sn;
    }
    header.sequenceNumber = c.late;
    est.incomingPacket(now += 30, 500, header);
    EXPECT_EQ(c.lostAfterLate, est.WindowLost());
    EXPECT_EQ(c.entriesAfterLate, est.LostMapSize());
    EXPECT_FALSE(est.IsLost(c.late));
  }
}

TEST(ReceiverLostPackets, GapsOfSevenOrMoreGoToTheAndroidLog)
{
  struct Case {
    int32_t logcat;
    uint16_t gap;
    int lines;
  } cases[] = {{1, 7, 1}, {1, 6, 0}, {0, 9, 0}};
  // The switch is global to the process, so it is put back for the tests that follow. The checks
  // in between are non-fatal, so a failing case still reaches the restore.
  const int32_t saved = g_bOpenLogcat;
  for (const Case &c : cases) {
    lvx_test::AndroidLog log;
    g_bOpenLogcat = c.logcat;
    Receiver r;
    r.Window(0, {3}, c.gap);
    EXPECT_EQ(c.lines, log.Count("[receiver_bitrate_estimator.cpp:incomingPacket]("))
        << c.logcat << " " << c.gap;
    EXPECT_EQ(c.lines, log.Count("): lost too big " + std::to_string(c.gap)));
  }
  g_bOpenLogcat = saved;
}

TEST(ReceiverLostPackets, LargeMapForgetsEntriesOlderThanTwentySeconds)
{
  ReceiverBitrateEstimator est(1);
  RTPHeader header = {};
  header.sequenceNumber = 100;
  header.timestamp = 9000;
  est.incomingPacket(kStartMs, 1000, header);
  // 101 packets 60 ms apart, each after two missing: 202 entries, two for
  // each of the times 0, 60, ... 6000 ms.
  for (uint32_t t = 60; t <= 6060; t += 60) {
    header.sequenceNumber = static_cast<uint16_t>(header.sequenceNumber + 3);
    header.timestamp = 9000 + t * 90;
    est.incomingPacket(kStartMs + t, 1000, header);
  }
  ASSERT_EQ(202u, est.LostMapSize());
  for (uint32_t t = 6100; t <= 23000; t += 100) {
    ++header.sequenceNumber;
    header.timestamp = 9000 + t * 90;
    est.incomingPacket(kStartMs + t, 1000, header);
  }
  ASSERT_EQ(1, est.hasNewState(kStartMs + 23000));
  NetState s;
  est.getCurrentNetState(s.state, s.loss, s.cur, s.max);
  // Entries from 3000 ms on are no more than 20 s before the last packet.
  EXPECT_EQ(102u, est.LostMapSize());
  // Gap k leaves entries 100 + 3k + 1 and + 2, stamped 60k ms. Gap 49 dates from 2940 ms, 20060 ms
  // before the end, and is gone; gap 50 dates from 3000 ms, exactly 20 s, and stays. Gaps 50 to
  // 100 make 51 pairs, hence 102.
  EXPECT_FALSE(est.IsLost(100 + 3 * 49 + 1));
  EXPECT_TRUE(est.IsLost(100 + 3 * 50 + 1));
}

TEST(ReceiverLostPackets, LateArrivalAfterTheWindowClosedCorrectsTheNewestWindow)
{
  Receiver r;
  r.Window(0, {4, 6});
  EXPECT_EQ(2, r.est.HistoryLost(0));
  // The packet missing after the fifth of that window comes now.
  r.Send(r.nowMs + 10, static_cast<uint16_t>(1000 + 6), 0);
  // The open window lost nothing itself, so the late packet must not take its count below zero;
  // the correction goes to index 0, the newest closed window.
  EXPECT_EQ(0, r.est.WindowLost());
  EXPECT_EQ(1, r.est.HistoryLost(0));
  EXPECT_EQ(1u, r.est.LostMapSize());
}

TEST(ReceiverWindows, CloseAfterHalfASecondWithMoreThanThreeFrames)
{
  // Both limits are exclusive, and the reference packet does not help to reach the frame count:
  // three frames after it are too few even at 5 s, and four are enough at 501 ms but not at 500.
  struct Case {
    int frames;
    uint32_t waitMs;  // after the reference packet
    int32_t due;
  } cases[] = {
      {3, 5000, 0},
      {4, 500, 0},
      {4, 501, 1},
      {10, 501, 1},
  };
  for (const Case &c : cases) {
    ReceiverBitrateEstimator est(1);
    EXPECT_EQ(0, est.hasNewState(kStartMs));  // nothing received yet
    RTPHeader header = {};
    header.timestamp = 90000;
    header.sequenceNumber = 10;
    est.incomingPacket(kStartMs, 1000, header);
    for (int i = 1; i <= c.frames; ++i) {
      header.timestamp += 3000;
      ++header.sequenceNumber;
      est.incomingPacket(kStartMs + 33 * i, 1000, header);
      // A second packet of the same frame counts no frame.
      ++header.sequenceNumber;
      est.incomingPacket(kStartMs + 33 * i, 1000, header);
    }
    EXPECT_EQ(c.due, est.hasNewState(kStartMs + c.waitMs)) << c.frames << " " << c.waitMs;
  }
}

TEST(ReceiverWindows, FirstWindowFillsTheWholeHistory)
{
  Receiver r;
  ExpectState(r.Window(0), 0, 0, kWindowRateKbps, 50000);
  for (int i = 0; i < ReceiverBitrateEstimator::kHistorySize; ++i) {
    // The reference packet is left out of the count and the bits: 10 packets of 8000 bits make
    // 80000. It does start the duration, so 80000 / 600 gives 133 kbit/s.
    EXPECT_EQ(10, r.est.HistoryReceived(i)) << i;
    EXPECT_EQ(0, r.est.HistoryLost(i)) << i;
    EXPECT_EQ(80000u, r.est.HistoryBits(i)) << i;
    EXPECT_EQ(600u, r.est.HistoryDuration(i)) << i;
  }
}

TEST(ReceiverWindows, WindowWithoutPacketsReportsARestart)
{
  Receiver r;
  r.Window(0);
  NetState s;
  // Read without asking hasNewState, because no packet has arrived since the last read. The rate
  // comes back as 16, not 0.
  r.est.getCurrentNetState(s.state, s.loss, s.cur, s.max);
  ExpectState(s, 10, 0, 16, 50000);
}

TEST(ReceiverAbnormal, SixJumpsInARowRestartTheEstimator)
{
  struct Case {
    int jumps;
    bool normalInBetween;
    int32_t due;
  } cases[] = {{5, false, 0}, {6, false, 1}, {10, true, 0}};
  for (const Case &c : cases) {
    Receiver r;
    r.Window(0);
    for (int i = 0; i < c.jumps; ++i) {
      if (c.normalInBetween && i == c.jumps / 2) {
        r.Send(r.nowMs += kSpacingMs, ++r.seq, 0);
      }
      // A timestamp 3 s ahead of the last packet's.
      r.Send(r.nowMs + 10, r.seq, -3000);
    }
    // Only 20 ms have passed since the last regular arrival time, so a state that is due here
    // comes from the jumps and not from the half-second rule.
    ASSERT_EQ(c.due, r.est.hasNewState(r.nowMs + 20)) << c.jumps;
    if (c.due == 1) {
      NetState s;
      r.est.getCurrentNetState(s.state, s.loss, s.cur, s.max);
      EXPECT_EQ(10, s.state);
      for (int i = 0; i < ReceiverBitrateEstimator::kHistorySize; ++i) {
        EXPECT_EQ(0, r.est.HistoryReceived(i));
      }
      // Nothing received since the restart.
      EXPECT_EQ(0, r.est.hasNewState(r.nowMs + 5000));
    }
  }
}

TEST(ReceiverLossEstimate, LossAgainstTheEarlierWindowsReducesTheRate)
{
  // The first window fills the history with 10 received and none lost. With two lost, the last
  // three windows give 2 / 32 = 6%, which sets the state, and the last four give 2 / 42 = 4%,
  // which is the loss reported.
  struct Case {
    const char *name;
    std::vector<int> lostAfter;
    int32_t state;
    int32_t loss;  // over the last 2.4 s
  } cases[] = {
      {"no loss", {}, 0, 0},
      {"one lost: 3% of the last 1.8 s", {4}, 0, 2},
      {"two lost: 6%, up by 6", {2, 6}, 10, 4},
      {"nine lost: 23%, up by 23", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 10, 18},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r;
    r.Window(0);
    ExpectState(r.Window(0, c.lostAfter), c.state, c.loss, kWindowRateKbps, 50000);
  }
}

TEST(ReceiverLossEstimate, GapOfMoreThanNineForcesARestartState)
{
  // The default ten-packet windows would not do here: a gap of ten would be 10 / 40 = 25% loss and
  // reduce the rate by itself.
  struct Case {
    int gap;
    int32_t state;
  } cases[] = {{9, 0}, {10, 10}};
  for (const Case &c : cases) {
    Receiver r;
    // 300 packets 2 ms apart: one gap is 1% loss, which the loss estimate lets pass.
    r.Window(0, {}, 1, 300, 2);
    EXPECT_EQ(c.state, r.Window(0, {100}, c.gap, 300, 2).state) << c.gap;
    // The gap is reported once.
    EXPECT_EQ(0, r.Window(0, {}, 1, 300, 2).state) << c.gap;
  }
}

TEST(ReceiverDelayEstimate, RisingDelayReducesByHowFarItRose)
{
  // In the three rising rows the last step is 70, 200 and 600 ms, giving 5, 10 and 20. The two
  // falling rows end alike but differ in the maximum: the earlier rise to 300 has already brought
  // it down to 133, so there the reduction stands.
  struct Case {
    const char *name;
    std::vector<int32_t> offsets;
    int32_t state;
    int32_t max;
  } cases[] = {
      {"flat", {0, 0, 0}, 0, 50000},
      {"small rise", {0, 50, 120}, 5, kWindowRateKbps},
      {"rise past 100 ms", {0, 100, 300}, 10, kWindowRateKbps},
      {"rise past 500 ms", {0, 100, 700}, 20, kWindowRateKbps},
      {"high but level", {0, 100, 100}, 0, 50000},
      // A reduction is withdrawn while the maximum rate is far above the current.
      {"falling from a height", {0, 1500, 1000, 500}, 0, 50000},
      {"falling after a rise", {0, 100, 300, 1500, 1000, 500}, 5, kWindowRateKbps},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r;
    NetState s = {};
    for (int32_t offset : c.offsets) {
      s = r.Window(offset);
    }
    EXPECT_EQ(c.state, s.state);
    EXPECT_EQ(c.max, s.max);
    EXPECT_EQ(c.offsets.back(), r.est.HistoryAverageDelay(0));
  }
}

TEST(ReceiverGoodStates, SixtyOneGoodWindowsRestoreTheMaximumRate)
{
  Receiver r;
  r.Window(0);
  r.Window(100);
  // The rise must first pull the maximum down to the window rate, or the loop below would prove
  // nothing.
  ASSERT_EQ(10, r.Window(300).state);
  for (int i = 0; i < 60; ++i) {
    // The delay stays at 300 ms: a high but level delay counts as good. After 60 such windows the
    // maximum is still reduced, and the next one lifts it.
    ASSERT_EQ(0, r.Window(300).state) << i;
  }
  EXPECT_EQ(kWindowRateKbps, r.est.MaxRecBitRate());
  EXPECT_EQ(0, r.Window(300).state);
  EXPECT_EQ(50000, r.est.MaxRecBitRate());
}

}  // namespace
