/*
 * Drives a jitter buffer through packet insertion and NACK polls, and checks the return codes,
 * missing-number lists and counters that come back. Most packets go through the fixture's Insert,
 * which takes a frame from GetFrame and passes it to InsertPacket, so an expected code may stem
 * from either call. No frame is ever taken out for decoding: "finished" timestamps arise from
 * recycling, which FinishUpTo provokes by letting the wait for packet 11 run out. Time moves only
 * when a test advances the clock. NACK tests set the mode, insert packets and set the ARQ start
 * before they poll.
 */
#include "jitter_buffer_fixture.h"

namespace lvx_test {
namespace {

using lvx_engine::kFirstPacket;
using lvx_engine::kIncomplete;
using lvx_engine::VCMEncodedFrame;
using lvx_engine::VCMJitterBuffer;
using lvx_engine::VCMNackMode;
using lvx_engine::VCMPacket;

// The size reported together with a null list when too much is missing and no key frame is queued
// to restart from. A null list with size 0 asks for nothing.
const uint16_t kKeyFrameNeeded = 0xFFFF;

TEST(JitterBufferLifecycle, RefusesPacketsUntilStarted)
{
  lvx_engine::FakeClock clock;
  PacketBuilder builder;
  VCMJitterBuffer jb(1, 1, 1);
  const VCMPacket packet = builder.Media(1, 10, 0x11, true, true, 3000);
  VCMEncodedFrame *frame = nullptr;
  EXPECT_EQ(-7, jb.GetFrame(packet, frame));
  // The refusal must leave the caller's pointer alone; the same packet gets a frame once the
  // buffer runs.
  EXPECT_EQ(nullptr, frame);
  jb.Start();
  EXPECT_EQ(1, jb.Running());
  EXPECT_EQ(0, jb.GetFrame(packet, frame));
  EXPECT_NE(nullptr, frame);
}

// Frames that stay incomplete fill the pool one timestamp each; the 101st
// timestamp recycles up to the first key frame and gets a frame only when that
// freed one.
struct PoolCase {
  const char *name;
  int keyIndex;  // -1: no key frame among the 100
  // Either InsertPacket's code for a stored packet or, as with -9, GetFrame's refusal.
  int32_t expected101st;
  uint64_t expectedDiscard;
};

class JitterBufferPool : public JitterBufferTest, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(JitterBufferPool, GrowsToHundredThenRecyclesToKeyFrame)
{
  const PoolCase &c = GetParam();
  for (int i = 0; i < 100; ++i) {
    // Steps of ten leave gaps between the frames, and no packet carries a first or marker flag, so
    // none of the 100 frames can complete.
    const uint16_t seq = static_cast<uint16_t>(10 * i);
    ASSERT_EQ(kFirstPacket, Insert({seq, 3000u * (i + 1), i == c.keyIndex, false, false}, 100))
        << i;
  }
  EXPECT_EQ(100u, jb.GetJBRcvFrameCounts());
  EXPECT_EQ(c.expected101st, Insert({2000, 3000u * 101, false, false, false}, 100));
  EXPECT_EQ(c.expectedDiscard, jb.GetJBDiscardBytes());
}

// Without a key frame all 100 frames go, 100 bytes each, so 10000 bytes are discarded. With the
// key frame at index 50, the 50 older ones go, 5000 bytes. A key frame at index 0 leaves nothing
// older to free, so the new timestamp is refused and no bytes are discarded.
INSTANTIATE_TEST_SUITE_P(, JitterBufferPool,
                         ::testing::Values(PoolCase{"NoKeyFrame", -1, kFirstPacket, 100u * 100},
                                           PoolCase{"KeyFrameFirst", 0, -9, 0},
                                           PoolCase{"KeyFrameMidway", 50, kFirstPacket, 50u * 100}),
                         [](const ::testing::TestParamInfo<PoolCase> &info) {
                           return info.param.name;
                         });

// A packet with payload is old when its timestamp is not newer than the last
// finished one, across the 32-bit wrap; packets without payload never are.
struct OldPacketCase {
  uint32_t last;
  uint32_t timestamp;
  uint32_t size;
  bool old;
};

class JitterBufferOldPackets : public JitterBufferTest,
                               public ::testing::WithParamInterface<OldPacketCase> {};

TEST_P(JitterBufferOldPackets, RefusesPacketsOfFinishedFrames)
{
  const OldPacketCase &c = GetParam();
  FinishUpTo(c.last);
  // Number 200 is clear of packets 10 and 12, which FinishUpTo leaves in the buffer, so only
  // timestamp and size decide the result.
  VCMPacket packet = Packet({200, c.timestamp, false, false, false}, c.size);
  VCMEncodedFrame *frame = nullptr;
  EXPECT_EQ(c.old ? -10 : 0, jb.GetFrame(packet, frame));
}

// Timestamp 1001 is that of the key frame still queued by FinishUpTo(1000), so its packet is
// welcome. From 0xFFFFFFF0 to 0x10 is 32 ticks forward across the wrap, hence newer; the opposite
// direction is old.
INSTANTIATE_TEST_SUITE_P(, JitterBufferOldPackets,
                         ::testing::Values(OldPacketCase{1000, 1000, 100, true},
                                           OldPacketCase{1000, 999, 100, true},
                                           OldPacketCase{1000, 1000, 0, false},
                                           OldPacketCase{1000, 1001, 100, false},
                                           OldPacketCase{0xFFFFFFF0u, 0x10, 100, false},
                                           OldPacketCase{0x10, 0xFFFFFFF0u, 100, true}));

TEST_F(JitterBufferTest, ThreeHundredAndFirstOldPacketFlushes)
{
  FinishUpTo(1000);
  const VCMPacket old = Packet({300, 900, false, true, true});
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(-10, Insert(old)) << i;
    ASSERT_EQ(1000, jb.LastDecodedTimestamp());
  }
  // The packet that triggers the flush is itself still refused. Only the next try finds the
  // finished timestamp forgotten (-1) and stores the same packet as a first one.
  EXPECT_EQ(-10, Insert(old));
  EXPECT_EQ(-1, jb.LastDecodedTimestamp());
  EXPECT_EQ(kFirstPacket, Insert(old));
}

// Padding 20 belongs to the finished timestamp, so it is taken without being stored, yet the list
// now begins behind it. Number 11, missing until then, and 13 to 19 are no longer asked for.
TEST_F(JitterBufferTest, PaddingOfFinishedFrameMovesNackStart)
{
  FinishUpTo(1000);
  VCMPacket padding = builder.Empty(20, 1000);
  EXPECT_EQ(0, Insert(padding));
  EXPECT_EQ(kFirstPacket, Insert({23, 2000, false, false, false}));
  uint16_t size = 0;
  bool haveList = false;
  EXPECT_EQ((std::vector<uint16_t>{21, 22}), NackList(size, haveList));
}

TEST_F(JitterBufferTest, SixtyFirstOldFrameFlushes)
{
  // Frames taken before the buffer was done with their timestamps complete late.
  std::vector<VCMEncodedFrame *> held;
  // GetFrame alone reserves an empty frame for each timestamp from 500 to 560. This has to happen
  // before FinishUpTo, since afterwards GetFrame would refuse them as old.
  for (int i = 0; i < 61; ++i) {
    VCMEncodedFrame *frame = nullptr;
    ASSERT_EQ(0, jb.GetFrame(Packet({static_cast<uint16_t>(500 + i), 500u + i, false, true, true}),
                             frame));
    held.push_back(frame);
  }
  FinishUpTo(1000);
  for (int i = 0; i < 61; ++i) {
    // Checked before each insertion, so the last pass proves that 60 late frames do not flush yet;
    // the 61st does. None of them enters the delta count.
    ASSERT_EQ(1000, jb.LastDecodedTimestamp()) << i;
    EXPECT_EQ(kFirstPacket, jb.InsertPacket(held[i], Packet({static_cast<uint16_t>(500 + i),
                                                             500u + i, false, true, true})));
  }
  EXPECT_EQ(-1, jb.LastDecodedTimestamp());
  uint32_t delta = 0;
  uint32_t key = 0;
  jb.GetFrameStatistics(delta, key);
  EXPECT_EQ(0u, delta);
}

// What a poll gives for the frames received after the NACK start.
struct NackCase {
  const char *name;
  VCMNackMode mode;
  uint32_t rttMs;
  // Taken as already received: the search begins at the number after it.
  uint16_t start;
  std::vector<PacketShape> packets;
  bool haveList;
  uint16_t size;
  std::vector<uint16_t> list;
};

// Counts upwards modulo 65536, so Range(65531, 10) is 65531 to 65535 followed by 0 to 4.
std::vector<uint16_t> Range(uint16_t from, int count)
{
  std::vector<uint16_t> numbers;
  for (int i = 0; i < count; ++i) {
    numbers.push_back(static_cast<uint16_t>(from + i));
  }
  return numbers;
}

class JitterBufferNack : public JitterBufferTest, public ::testing::WithParamInterface<NackCase> {};

TEST_P(JitterBufferNack, ListsTheMissingNumbers)
{
  const NackCase &c = GetParam();
  jb.SetNackMode(c.mode);
  jb.UpdateRtt(c.rttMs);
  for (const PacketShape &shape : c.packets) {
    // Stored packets give positive codes; zero or a negative value would mean the case runs
    // without its packet.
    ASSERT_GT(Insert(shape), 0);
  }
  jb.SetARQstartSeqNum(c.start);
  uint16_t size = 0;
  bool haveList = false;
  const std::vector<uint16_t> list = NackList(size, haveList);
  EXPECT_EQ(c.haveList, haveList);
  EXPECT_EQ(c.size, size);
  EXPECT_EQ(c.list, list);
}

const PacketShape kDelta5 = {5, 3000, false, false, false};
const PacketShape kDelta50 = {50, 3000, false, false, false};

// From start 100 to newest 550 there are 450 candidates, and leaving out the received 550 gives
// 449. With 600 as the newest there are 500, which is too many: the buffer then reports that a key
// frame is needed, or recycles to a queued one and gives no list for that poll. A newest number
// shortly behind the start, 50 against 100, yields a list of size 0 and not a null one. Hybrid
// mode lists numbers at an RTT of 99 ms but not at 100.
INSTANTIATE_TEST_SUITE_P(
    , JitterBufferNack,
    ::testing::Values(
        NackCase{"AcrossTheWrap",
                 lvx_engine::kNackInfinite,
                 0,
                 65530,
                 {kDelta5},
                 true,
                 10,
                 Range(65531, 10)},
        NackCase{
            "HighShortlyBehindLow", lvx_engine::kNackInfinite, 0, 100, {kDelta50}, true, 0, {}},
        NackCase{"ReceivedNumbersLeftOut",
                 lvx_engine::kNackInfinite,
                 0,
                 100,
                 {{102, 3000, false, true, false}, {104, 3000, false, false, true}},
                 true,
                 2,
                 {101, 103}},
        NackCase{"FourHundredFiftyCandidates",
                 lvx_engine::kNackInfinite,
                 0,
                 100,
                 {{550, 3000, false, false, false}},
                 true,
                 449,
                 Range(101, 449)},
        NackCase{"TooLongWithoutKeyFrame",
                 lvx_engine::kNackInfinite,
                 0,
                 100,
                 {{600, 3000, false, false, false}},
                 false,
                 kKeyFrameNeeded,
                 {}},
        NackCase{"TooLongWithKeyFrame",
                 lvx_engine::kNackInfinite,
                 0,
                 100,
                 {{590, 3000, true, true, false}, {600, 6000, false, false, false}},
                 false,
                 0,
                 {}},
        NackCase{"NoNackMode",
                 lvx_engine::kNoNack,
                 0,
                 100,
                 {{104, 3000, false, false, false}},
                 false,
                 0,
                 {}},
        NackCase{"HybridAtRtt100",
                 lvx_engine::kNackHybrid,
                 100,
                 100,
                 {{104, 3000, false, false, false}},
                 false,
                 0,
                 {}},
        NackCase{"HybridAtRtt99",
                 lvx_engine::kNackHybrid,
                 99,
                 100,
                 {{104, 3000, false, false, false}},
                 true,
                 3,
                 Range(101, 3)}),
    [](const ::testing::TestParamInfo<NackCase> &info) { return info.param.name; });

TEST_F(JitterBufferTest, NackListAfterRecyclingStartsAtTheKeyFrame)
{
  jb.SetNackMode(lvx_engine::kNackInfinite);
  ASSERT_GT(Insert({590, 3000, true, true, false}), 0);
  ASSERT_GT(Insert({600, 6000, false, false, false}), 0);
  jb.SetARQstartSeqNum(100);
  uint16_t size = 0;
  bool haveList = false;
  NackList(size, haveList);
  // Recycling marks everything up to one tick before the key frame's 3000 as finished. The second
  // poll then starts at packet 590 and lists 591 to 599, nine numbers.
  EXPECT_EQ(2999, jb.LastDecodedTimestamp());
  EXPECT_EQ(Range(591, 9), NackList(size, haveList));
}

TEST_F(JitterBufferTest, KeyFrameRequestMovesNackStartToNewest)
{
  jb.SetNackMode(lvx_engine::kNackInfinite);
  ASSERT_GT(Insert({600, 3000, false, false, false}), 0);
  jb.SetARQstartSeqNum(100);
  uint16_t size = 0;
  bool haveList = false;
  NackList(size, haveList);
  ASSERT_EQ(kKeyFrameNeeded, size);
  // The request has moved the start from 100 to 600, so only the gap before 603 is listed.
  ASSERT_GT(Insert({603, 6000, false, false, false}), 0);
  EXPECT_EQ((std::vector<uint16_t>{601, 602}), NackList(size, haveList));
}

// The oldest missing number is waited for as long as the ARQ wait allows.
struct ArqWaitCase {
  int64_t waitedMs;
  bool keyFrameQueued;
  bool haveList;
  uint16_t size;
  int64_t lastDecodedTimestamp;  // what recycling left behind
};

class JitterBufferArqWait : public JitterBufferTest,
                            public ::testing::WithParamInterface<ArqWaitCase> {};

TEST_P(JitterBufferArqWait, GivesUpAfterTheWait)
{
  const ArqWaitCase &c = GetParam();
  QueueFrameMissing11(3000, false);
  if (c.keyFrameQueued) {
    ASSERT_GT(Insert({13, 6000, true, true, true}), 0);
  }
  uint16_t size = 0;
  bool haveList = false;
  // The clock moves only after this poll has named 11, so the next poll sees that number exactly
  // waitedMs later.
  ASSERT_EQ(std::vector<uint16_t>{11}, NackList(size, haveList));
  clock.AdvanceMs(c.waitedMs);
  const std::vector<uint16_t> list = NackList(size, haveList);
  EXPECT_EQ(c.haveList, haveList);
  EXPECT_EQ(c.size, size);
  if (c.haveList) {
    EXPECT_EQ(std::vector<uint16_t>{11}, list);
  }
  EXPECT_EQ(c.lastDecodedTimestamp, jb.LastDecodedTimestamp());
}

// A wait of 100 ms is still within the limit and 101 is over it. Without a key frame the
// incomplete frame is dropped, so its own timestamp 3000 becomes the finished one. With a key
// frame at 6000, recycling stops at 5999, and the poll that gives up still returns 11.
INSTANTIATE_TEST_SUITE_P(, JitterBufferArqWait,
                         ::testing::Values(ArqWaitCase{100, false, true, 1, -1},
                                           ArqWaitCase{101, false, false, kKeyFrameNeeded, 3000},
                                           ArqWaitCase{101, true, true, 1, 5999},
                                           ArqWaitCase{100, true, true, 1, -1}));

TEST_F(JitterBufferTest, SetArqWaitTimeMovesTheLimit)
{
  EXPECT_EQ(0, jb.SetARQWaitPktTime(500));
  QueueFrameMissing11(3000, false);
  uint16_t size = 0;
  bool haveList = false;
  NackList(size, haveList);
  clock.AdvanceMs(500);
  EXPECT_EQ(std::vector<uint16_t>{11}, NackList(size, haveList));
  clock.AdvanceMs(1);
  NackList(size, haveList);
  EXPECT_EQ(kKeyFrameNeeded, size);
}

// Packets 10 to 13 have no gap, so the start of the next frame at 12 shows that 11 was the end of
// the first. Both frames are counted only once 13 completes the second.
TEST_F(JitterBufferTest, FrameMissingItsMarkerCompletesByContinuity)
{
  ASSERT_EQ(kFirstPacket, Insert({10, 3000, false, true, false}));
  ASSERT_EQ(kIncomplete, Insert({11, 3000, false, false, false}));
  ASSERT_EQ(kFirstPacket, Insert({12, 6000, false, true, false}));
  uint32_t delta = 0;
  uint32_t key = 0;
  jb.GetFrameStatistics(delta, key);
  ASSERT_EQ(0u, delta);
  ASSERT_EQ(lvx_engine::kCompleteSession, Insert({13, 6000, false, false, true}));
  jb.GetFrameStatistics(delta, key);
  EXPECT_EQ(2u, delta);
  EXPECT_EQ(0u, key);
}

TEST_F(JitterBufferTest, FrameCountersWrapAfter255)
{
  // Flushes keep the counters and free the pool between runs of key frames.
  uint32_t seq = 0;
  for (int frame = 0; frame < 256; ++frame) {
    // Completed frames stay in the pool because nothing takes them out. Flushing every 50 frames
    // keeps it below its limit of 100.
    if (frame % 50 == 0) {
      jb.Flush();
    }
    ASSERT_EQ(kFirstPacket,
              Insert({static_cast<uint16_t>(seq++), 3000u * (frame + 1), true, true, true}));
    uint32_t delta = 0;
    uint32_t key = 0;
    jb.GetFrameStatistics(delta, key);
    // The 256th key frame brings the count back to 0.
    ASSERT_EQ(static_cast<uint32_t>((frame + 1) % 256), key) << frame;
  }
}

TEST_F(JitterBufferTest, FlushFreesEverythingAndForgetsTheFinishedFrame)
{
  FinishUpTo(1000);
  ASSERT_GT(Insert({30, 5000, false, false, false}, 250), 0);
  ASSERT_NE(0, jb.GetOdestFrameLastPktTime());
  jb.Flush();
  EXPECT_EQ(-1, jb.LastDecodedTimestamp());
  EXPECT_EQ(0, jb.GetOdestFrameLastPktTime());
  // FinishUpTo left packets 10 and 12 of 100 bytes each, so 450 bytes are thrown away in total.
  EXPECT_EQ(2u * 100 + 250, jb.GetJBDiscardBytes());
  EXPECT_EQ(kFirstPacket, Insert({31, 500, false, false, false}));
  uint16_t size = 0;
  bool haveList = false;
  NackList(size, haveList);
  EXPECT_FALSE(haveList);
}

TEST_F(JitterBufferTest, OldestFrameLastPacketTime)
{
  EXPECT_EQ(0, jb.GetOdestFrameLastPktTime());
  ASSERT_GT(Insert({30, 6000, false, false, false}), 0);
  const int64_t first = clock.RealTimeMs();
  clock.AdvanceMs(40);
  ASSERT_GT(Insert({20, 3000, false, false, false}), 0);
  // Oldest goes by timestamp and not by arrival: the frame at 3000 came 40 ms later but precedes
  // the one at 6000.
  EXPECT_EQ(first + 40, jb.GetOdestFrameLastPktTime());
}

TEST_F(JitterBufferTest, FrameRefusingAPacketGoesBackToThePool)
{
  // Padding leaves a frame empty, so its second packet must not list it again.
  VCMEncodedFrame *frame = nullptr;
  const VCMPacket padding1 = builder.Empty(40, 7000);
  const VCMPacket padding2 = builder.Empty(41, 7000);
  ASSERT_EQ(0, jb.GetFrame(padding1, frame));
  ASSERT_EQ(kFirstPacket, jb.InsertPacket(frame, padding1));
  ASSERT_EQ(0, jb.GetFrame(padding2, frame));
  ASSERT_EQ(kFirstPacket, jb.InsertPacket(frame, padding2));
  ASSERT_NE(0, jb.GetOdestFrameLastPktTime());
  // InsertPacket is called directly, as GetFrame would have picked another frame for timestamp
  // 8000. Had the frame been listed twice, one entry would remain and the time below would not be
  // 0.
  EXPECT_EQ(lvx_engine::kTimeStampError,
            jb.InsertPacket(frame, Packet({42, 8000, false, true, true})));
  EXPECT_EQ(0, jb.GetOdestFrameLastPktTime());
}

struct RateCase {
  uint32_t bytes;
  uint32_t intervalMs;
  int32_t result;
  uint16_t rate;
};

class JitterBufferRate : public JitterBufferTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(JitterBufferRate, RawReceiveRate)
{
  const RateCase &c = GetParam();
  if (c.bytes > 0) {
    ASSERT_GT(Insert({1, 3000, false, false, false}, c.bytes), 0);
  }
  // A starting value that shows whether a refused call leaves the output untouched.
  uint16_t rate = 7;
  EXPECT_EQ(c.result, jb.GetSessionRxBrRaw(c.intervalMs, rate));
  EXPECT_EQ(c.rate, rate);
}

// The rate is bytes x 8 / milliseconds, thus kbit/s, rounded down: 8000 / 3 gives 2666. The result
// is cut to 16 bits, so 800000 comes back as 13568. An interval of 0 is refused with -1.
INSTANTIATE_TEST_SUITE_P(, JitterBufferRate,
                         ::testing::Values(RateCase{1000, 0, -1, 7}, RateCase{1000, 8, 0, 1000},
                                           RateCase{1000, 3, 0, 2666},
                                           RateCase{100000, 1, 0, 800000 & 0xFFFF}));

}  // namespace
}  // namespace lvx_test
