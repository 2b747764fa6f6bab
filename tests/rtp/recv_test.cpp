// The receive path of RTP sessions: validation and stream identity, the counters, recovery
// entries and what counts as recovered, the request lists sent by NACK (dissected by
// tshark) and by ARQ datagram, the Arq ceiling, and delivery in its four modes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "recv_fixture.h"

namespace rtp_test {
namespace {

uint32_t g_sendTime = 0;  // what the send-time callback reads from every packet
uint32_t SendTimeOf(RtpBuffer *)
{
  return g_sendTime;
}

struct RefusedCase {
  const char *name;
  uint32_t len;
  uint8_t byte0;
  uint32_t ssrc;
  uint32_t fixed;
  uint32_t result, verifyErr;
};

// Nothing here is stored or counted as received; a repeat of the newest packet, a short
// or a non-version-2 datagram raise VerifyErr, another SSRC on a fixed session is refused.
TEST_F(RecvPath, DatagramsThatAreNotTakenLeaveNoTrace)
{
  const RefusedCase cases[] = {
      {"12 bytes", 12, 0x80, kSsrc, 0, 0, 1},
      {"version 1", 100, 0x40, kSsrc, 0, 0, 1},
      {"repeat of the newest", 100, 0x80, kSsrc, 0, 0, 1},
      {"other SSRC, fixed", 100, 0x80, 0x0BAD, 1, 1, 0},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
    ASSERT_EQ(RtpSetSsrcValue(h, kSsrc, c.fixed), 0u);
    ASSERT_EQ(Recv(h, 7), 0u);
    const RtpInstance before = Record(h);
    EXPECT_EQ(Recv(h, 7, c.ssrc, c.len, c.byte0), c.result);
    const RtpInstance &r = Record(h);
    EXPECT_EQ(r.VerifyErr, before.VerifyErr + c.verifyErr);
    EXPECT_EQ(r.RecvNum, 1u);
    EXPECT_EQ(r.Ssrc, kSsrc);
    EXPECT_EQ(RtpDataNumInJb(r.RecvCache), 1u);
  }
  EXPECT_EQ(rtpRecvData(Receiver(RTP_CACHE_NACK), nullptr), 1u);
  EXPECT_EQ(Recv(0, 1), 1u);
}

// The first packet sets the stream without counting a change; a new SSRC restarts the
// numbering at its raw sequence number and its undelivered packets of the old stream
// come first; a new payload type is counted.
TEST_F(RecvPath, StreamIdentityFollowsTheSsrc)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  Record(h).Ssrc = 0x1111;  // as drawn at creation
  ASSERT_EQ(Recv(h, 500), 0u);
  EXPECT_EQ(Record(h).SsrcChanges, 0u);
  EXPECT_EQ(Record(h).FristSeq, 500u);
  EXPECT_EQ(Record(h).Payload, 96u);
  ASSERT_EQ(Recv(h, 501), 0u);
  ASSERT_EQ(Recv(h, 502), 0u);
  RtpBuffer *first = nullptr;
  ASSERT_EQ(RtpRecvBuffer(h, &first, 2), 0u);
  EXPECT_EQ(first->uiSeqNum, 500u);
  RtpFreeBuffer(first);
  ASSERT_EQ(Recv(h, 9, 0x2222, 100, 0x80, 97), 0u);
  const RtpInstance &r = Record(h);
  EXPECT_EQ(r.SsrcChanges, 1u);
  EXPECT_EQ(r.PayloadChanges, 1u);
  EXPECT_EQ(r.FristSeq, 9u);
  EXPECT_EQ(r.MaxSeq, 9u);
  EXPECT_EQ(r.PeriodStartIdx, 9u);
  EXPECT_EQ(Take(h, 2), (std::vector<uint32_t>{501, 502, 9}));
}

// Across the 16-bit wrap the indexes go on; the loss counts follow the gaps.
TEST_F(RecvPath, CountersFollowTheExtendedNumbers)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NETWORK);
  for (uint16_t seq : {65533, 65534, 1, 2}) {  // 65535 and 0 missing
    ASSERT_EQ(Recv(h, seq, kSsrc, 200), 0u);
  }
  const RtpInstance &r = Record(h);
  EXPECT_EQ(r.MaxSeq, 65538u);
  EXPECT_EQ(r.RecvNum, 4u);
  EXPECT_EQ(r.ByteCnt1, 800u);
  EXPECT_EQ(r.PeriodNet.Packets, 4u);
  EXPECT_EQ(r.RecvLost, 2u);        // (65538 - 65533 + 1) - 4
  EXPECT_EQ(r.PeriodNet.Lost, 1u);  // expected 65538 - 65533, as the period began there
  EXPECT_EQ(RtpPeekDataBySeqNum(h, 1)->uiSeqNum, 65537u);
  EXPECT_EQ(RtpPeekDataBySeqNum(h, 0), nullptr);
}

// The loss a receive session counts, cumulative and in its statistics, is what tshark
// finds in the same datagrams, across the 16-bit wrap, for drops by a seeded table.
TEST_F(RecvPath, LossAgreesWithTshark)
{
  REQUIRE_TOOL("tshark");
  REQUIRE_TOOL("text2pcap");
  for (const uint32_t percent : {1u, 5u, 10u}) {
    SCOPED_TRACE(percent);
    Fresh();
    const RtpInstanceHandle h = Receiver(RTP_CACHE_NETWORK);
    std::mt19937 random(percent);
    std::vector<std::vector<uint8_t>> wire;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < 1000; i++) {
      const uint16_t seq = static_cast<uint16_t>(65000u + i);
      if (i != 0 && i != 999 && random() % 100 < percent) {
        dropped++;
        continue;
      }
      ASSERT_EQ(Recv(h, seq), 0u);
      std::vector<uint8_t> d(100);
      const RtpHostHdr hdr = {0x80, 96, seq, 0, kSsrc};
      RtpHdrWriteRtphdr(d.data(), &hdr);
      wire.push_back(d);
    }
    RtpNetworkInfo info{};
    ASSERT_EQ(RtpGetNetworkInfo(h, &info, RTP_STAT_SINCE_CREATION), 0xFFFFFFFFu);
    EXPECT_EQ(info.uiExpected, 1000u);
    EXPECT_EQ(info.uiLost, dropped);
    rtpTickTask(h, 1000);  // the ring takes the running period
    (void)RtpGetNetworkInfo(h, &info, 6);
    EXPECT_NEAR(info.fLoss, 100.0 * dropped / 1000.0, 0.11);
    EXPECT_EQ(RtpStreamsLost(wire), dropped);
  }
}

// A gap of 3 gives three entries. Without the send-time callback a late packet counts as
// recovered only when its entry was requested, which the first tick does by NACK.
TEST_F(RecvPath, RecoveredMeansRequestedWithoutSendTimes)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  for (uint16_t seq : {10, 14}) {
    ASSERT_EQ(Recv(h, seq), 0u);
  }
  for (uint32_t idx : {11u, 12u, 13u}) {
    ASSERT_NE(Entry(h, idx), nullptr) << idx;
  }
  EXPECT_EQ(Record(h).RecoveryList.uiCount, 3u);
  ASSERT_EQ(Recv(h, 11), 0u);  // before any request
  EXPECT_EQ(Record(h).RecoverNum, 0u);
  rtpTickTask(h, 1000);
  const auto rows = NackRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("rtcp.mediassrc"), "0x00005eed");
  // tshark lists every packet the PID and BLP name: 12 and 13, not 11 (arrived).
  EXPECT_EQ(rows[0].at("rtcp.rtpfb.nack_pid"), "12,13");
  EXPECT_EQ(rows[0].at("rtcp.rtpfb.nack_blp"), "0x0001");
  EXPECT_EQ(Rec(h, 12).uiCount, 1u);
  EXPECT_EQ(RtpJbMarker(Record(h).RecvCache, 12), 1u);
  ASSERT_EQ(Recv(h, 12, kSsrc, 300), 0u);
  const RtpInstance &r = Record(h);
  EXPECT_EQ(r.RecoverNum, 1u);
  EXPECT_EQ(r.RecoverBytes1, 300u);
  EXPECT_EQ(r.PeriodRecover.Recovered, 1u);
  EXPECT_EQ(r.Rounds[0], 1u);
  EXPECT_EQ(Entry(h, 12)->ucTrans & RTP_BUFFER_TRANS_COUNT, 1u);
  // A packet older than everything kept is late, counted with the recovered ones.
  RtpDiscardRecvBuffer(h, 0, 14);
  ASSERT_EQ(Recv(h, 5), 0u);
  EXPECT_EQ(Record(h).RecoverNum, 2u);
}

// With send times, a packet is a resend when it was sent after the packet that revealed
// its gap; a second copy moves its count a round up once a round trip has passed.
TEST_F(RecvPath, SendTimesDecideWhatWasResent)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  ASSERT_EQ(RtpSetPktSndTmCallback(h, SendTimeOf), 0u);
  g_sendTime = 1000;
  for (uint16_t seq : {1, 4}) {
    ASSERT_EQ(Recv(h, seq), 0u);
  }
  EXPECT_EQ(Rec(h, 2).uiValue, 1000u);
  g_sendTime = 1000;  // sent before the revealing packet: only reordered
  ASSERT_EQ(Recv(h, 2), 0u);
  EXPECT_EQ(Record(h).RecoverNum, 0u);
  g_sendTime = 1001;
  ASSERT_EQ(Recv(h, 3), 0u);
  EXPECT_EQ(Record(h).RecoverNum, 1u);
  EXPECT_EQ(Record(h).Rounds[0], 1u);
  // The copy of 3 again: resent, and with the entry 200 ms old (round trip 60 ms) its
  // level 1 is below 3 rounds, so round 0's count moves to round 1.
  Entry(h, 3)->uiTime = RtpUtilMsTime() - 200;
  ASSERT_EQ(Recv(h, 3), 0u);
  const RtpInstance &r = Record(h);
  EXPECT_EQ(r.RecoverNum, 2u);
  EXPECT_EQ(r.Rounds[0], 0u);
  EXPECT_EQ(r.Rounds[1], 1u);
  EXPECT_EQ(Entry(h, 3)->ucTrans & RTP_BUFFER_TRANS_COUNT, 2u);
}

struct ListCase {
  const char *name;
  std::vector<uint32_t> indexes;
  std::vector<RtpRecoveryEntry> want;
};

TEST(RecoveryList, IndexesFoldIntoMasksOfSixteen)
{
  const ListCase cases[] = {
      {"17 in a row: one entry",
       {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116},
       {{100, 0xFFFF}}},
      {"the 18th opens a second",
       {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
       {{100, 0xFFFF}, {117, 0}}},
      {"bits by distance", {7, 9, 23}, {{7, 0x8002}}},
      {"24 is 17 past 7", {7, 24}, {{7, 0}, {24, 0}}},
      {"a lower index opens an entry", {7, 5}, {{7, 0}, {5, 0}}},
  };
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.name);
    RtpRecoveryList list{};
    for (uint32_t i : c.indexes) {
      ASSERT_EQ(RtpAddReoveryInfo(&list, i), 0u);
    }
    ASSERT_EQ(list.uiCount, c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) {
      EXPECT_EQ(list.astEntries[i].uiIndex, c.want[i].uiIndex);
      EXPECT_EQ(list.astEntries[i].uiMask, c.want[i].uiMask);
    }
  }
  RtpRecoveryList full{};
  for (uint32_t i = 0; i < 256; i++) {
    ASSERT_EQ(RtpAddReoveryInfo(&full, i * 100), 0u);
  }
  EXPECT_EQ(RtpAddReoveryInfo(&full, 25501), 1u);  // would even fit the last mask
  EXPECT_EQ(full.uiCount, 256u);
  EXPECT_EQ(RtpAddReoveryInfo(nullptr, 1), 1u);
}

// Every missing index the session asks for reaches tshark as NACK PID and BLP, in packets
// of 32 entries; data that arrived is not asked for again, what is still missing is.
TEST_F(RecvPath, NackListsWhatIsMissingInPidAndBlp)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  // 0, then every third index up to 3 * 40: 80 missing in 40 gaps of two.
  for (uint16_t seq = 0; seq <= 120; seq += 3) {
    ASSERT_EQ(Recv(h, seq), 0u);
  }
  rtpTickTask(h, 1000);
  std::vector<std::string> pids;
  std::vector<std::string> blps;
  for (const auto &row : NackRows()) {
    pids.push_back(row.at("rtcp.rtpfb.nack_pid"));
    blps.push_back(row.at("rtcp.rtpfb.nack_blp"));
  }
  // Gaps 1-2, 4-5, ...: an entry covers itself and the 16 after it, so one opens every
  // 18 indexes (1: 2, 4, 5, 7, 8, ... 17); the last, 109, runs to 119.
  std::string missing;
  for (uint32_t seq = 1; seq < 120; seq++) {
    missing += seq % 3 != 0 ? (missing.empty() ? "" : ",") + std::to_string(seq) : "";
  }
  EXPECT_EQ(pids, (std::vector<std::string>{missing}));
  EXPECT_EQ(blps, (std::vector<std::string>{"0xdb6d,0xdb6d,0xdb6d,0xdb6d,0xdb6d,0xdb6d,0x036d"}));
  EXPECT_EQ(Record(h).RecoveryList.uiCount, 80u);
  // The next request, after the delay, lists the same entries; an arrived one drops out.
  ASSERT_EQ(Recv(h, 2), 0u);
  Record(h).RecoveryTimer = 0;
  rtpTickTask(h, 1000);
  const auto again = NackRows();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].at("rtcp.rtpfb.nack_pid"), "1," + missing.substr(4));
  EXPECT_EQ(again[0].at("rtcp.rtpfb.nack_blp").substr(0, 7), "0xdb6c,");
  EXPECT_EQ(Rec(h, 1).uiCount, 2u);
  EXPECT_EQ(Rec(h, 2).uiCount, 1u);
}

// ARQ datagrams reach the peer with the sequence number and a mask whose bit 0 is that
// number. In Arq mode, with 10 % loss over the recent periods and the ceiling at 5, no
// entry is newly marked: only entries marked before and still missing are asked again.
TEST_F(RecvPath, ArqStopsNewRequestsAboveTheCeiling)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_ARQ);
  for (uint16_t seq = 0; seq <= 200; seq++) {
    if (seq != 198 && seq != 199) {  // 1 % lost
      ASSERT_EQ(Recv(h, seq), 0u);
    }
  }
  rtpTickTask(h, 1000);
  Bytes arq;
  ASSERT_TRUE(peer_.Receive(&arq));
  ASSERT_EQ(arq.size(), 84u);
  EXPECT_EQ(GetBe32(arq, 32), 198u);
  EXPECT_EQ(GetBe32(arq, 36), 0x3u);  // 198 and 199
  // Three earlier periods of 10 % loss: 6 % over all of them.
  RtpInstance &r = Record(h);
  r.Stat.PeriodNum = 3;
  for (uint32_t slot : {0u, 1u, 2u}) {
    r.Stat.Network[slot].Lost = 10;
    r.Stat.Expected[slot] = 100;
  }
  for (uint16_t seq : {202, 203, 198}) {  // 201 missing, never marked
    ASSERT_EQ(Recv(h, seq), 0u);
  }
  r.RecoveryTimer = 0;
  rtpTickTask(h, 1000);
  ASSERT_TRUE(peer_.Receive(&arq));
  EXPECT_EQ(GetBe32(arq, 32), 199u);
  EXPECT_EQ(GetBe32(arq, 36), 0x1u);
  EXPECT_FALSE(peer_.Receive(&arq, 100));
  EXPECT_EQ(RtpJbMarker(r.RecvCache, 201), 0u);
  // Nack mode knows no ceiling.
  r.CacheMode = RTP_CACHE_NACK;
  r.RecoveryTimer = 0;
  rtpTickTask(h, 1000);
  EXPECT_EQ(RtpJbMarker(r.RecvCache, 201), 1u);
}

// The application's own list: numbers without an entry are traced and skipped.
TEST_F(RecvPath, TheApplicationMayNameWhatToRequest)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  ASSERT_EQ(RtpSetCreateRecvRecovery(
                h,
                [](uint64_t, RtpInstanceHandle, RtpBuffer *ref, uint32_t *slots, uint32_t n) {
                  EXPECT_EQ(n, 512u);
                  EXPECT_EQ(ref->uiSeqNum, 20u);
                  slots[0] = 23;
                  slots[1] = 30;  // arrived: no entry
                  return 2;
                }),
            0u);
  for (uint16_t seq : {20, 25, 30}) {
    ASSERT_EQ(Recv(h, seq), 0u);
  }
  rtpTickTask(h, 1000);
  const auto rows = NackRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("rtcp.rtpfb.nack_pid"), "23");
  EXPECT_EQ(TraceCount("user=30 not in recover list"), 1u);
  EXPECT_EQ(Rec(h, 21).uiCount, 0u);
}

// After the request the timer waits min(32 x spacing, interval / 12, 30) ms.
TEST_F(RecvPath, RequestDelayFollowsThePacketSpacing)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  RtpUpdateJitterBuffer(h, 600);
  for (uint16_t seq = 0; seq < 50; seq++) {
    ASSERT_EQ(Recv(h, seq), 0u);
    rtpTickTask(h, 2000);  // one packet every 2 ms
  }
  // Spacing 2 ms: min(64, 50, 30) = 30 ms, counted down by each tick.
  Record(h).RecoveryTimer = 0;
  rtpTickTask(h, 2000);
  EXPECT_EQ(Record(h).RecoveryTimer, 30000);
  rtpTickTask(h, 2000);
  EXPECT_EQ(Record(h).RecoveryTimer, 28000);
  RtpUpdateJitterBuffer(h, 12);  // spacing 2 ms is not below 12 / 12 = 1: no wait
  Record(h).RecoveryTimer = 0;
  rtpTickTask(h, 2000);
  EXPECT_EQ(Record(h).RecoveryTimer, 0);
}

// The first call hands the next packet in any mode but 3, outside SwhProc. Mode 0 holds a
// packet until the window has passed it (a round closes with each newest packet after the
// first: here 2), mode 1 only at gaps, mode 2 never; mode 3 lends.
TEST_F(RecvPath, DeliveryModes)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  for (uint16_t seq : {1, 2, 3, 5}) {
    ASSERT_EQ(Recv(h, seq), 0u);
  }
  RtpBuffer *b = nullptr;
  ASSERT_EQ(RtpRecvBuffer(h, &b, 3), 0u);  // a peek: lent, nothing moves
  EXPECT_EQ(b->uiSeqNum, 1u);
  EXPECT_EQ(RtpGetLatestRecvBuffer(h, &b), 1u);
  EXPECT_EQ(Take(h, 0), (std::vector<uint32_t>{1, 2}));  // 3 waits though it follows
  EXPECT_EQ(Record(h).SwhProc, 1u);
  EXPECT_EQ(Take(h, 1), (std::vector<uint32_t>{3}));  // follows 2; the gap at 4 waits
  EXPECT_EQ(Record(h).SwhProc, 2u);
  ASSERT_EQ(RtpGetLatestRecvBuffer(h, &b), 0u);
  EXPECT_EQ(b->uiSeqNum, 3u);
  std::vector<uint32_t> walked;
  ASSERT_EQ(RtpGetRecvBuffer(
                h,
                [](RtpBuffer *buf, uint64_t user) {
                  reinterpret_cast<std::vector<uint32_t> *>(user)->push_back(buf->uiSeqNum);
                  return 0u;
                },
                reinterpret_cast<uint64_t>(&walked)),
            0u);
  EXPECT_EQ(walked, (std::vector<uint32_t>{5}));
  EXPECT_EQ(Take(h, 2), (std::vector<uint32_t>{5}));  // no wait
  EXPECT_EQ(Record(h).SwhLost, 1u);
  EXPECT_EQ(Record(h).SwhCnt, 8u);
}

// Mode 1 gives a requested gap up once the window has passed the next packet, and counts
// it; a gap never asked for passes uncounted.
TEST_F(RecvPath, GapsGivenUpAfterARequestAreTimeouts)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  for (uint16_t seq : {1, 2, 5, 8}) {
    ASSERT_EQ(Recv(h, seq), 0u);
  }
  EXPECT_EQ(Take(h, 1), (std::vector<uint32_t>{1, 2}));
  rtpTickTask(h, 1000);                            // asks for 3 and 4, and 6 and 7
  RtpSetSeqBuffMarker(Record(h).RecvCache, 6, 0);  // as if 6 and 7 had not been asked for
  Record(h).RecoveryTimer = 1 << 30;               // and no more requests
  std::vector<uint32_t> got;
  for (uint16_t seq = 9; seq < 100; seq++) {  // the stream goes on, the window moves
    ASSERT_EQ(Recv(h, seq), 0u);
    rtpTickTask(h, 2000);
    std::vector<uint32_t> now = Take(h, 1);
    got.insert(got.end(), now.begin(), now.end());
  }
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], 5u);
  EXPECT_EQ(got[1], 8u);
  EXPECT_EQ(Record(h).TimeoutNum, 2u);
  EXPECT_EQ(Record(h).PeriodRecover.Errors, 2u);
  EXPECT_EQ(TraceCount("Recover error current=2 next=5"), 1u);
  EXPECT_EQ(TraceCount("Recover error"), 1u);
}

// A stream that falls silent behind a gap still hands out what came after it once the
// window has passed it, in both waiting modes (mode 1 gives the asked-for gap up and
// counts it); the cache starts afresh only after that.
TEST_F(RecvPath, SilenceBehindAGapHandsOutWhatWaits)
{
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
    std::vector<uint32_t> got;
    for (uint16_t seq : {1, 2, 3, 5, 6}) {  // a tick asks for 4
      ASSERT_EQ(Recv(h, seq), 0u);
      rtpTickTask(h, 2000);
    }
    for (int tick = 0; tick < 100; tick++) {  // 200 ms of silence, past the 60 ms window
      std::vector<uint32_t> now = Take(h, mode);
      got.insert(got.end(), now.begin(), now.end());
      rtpTickTask(h, 2000);
    }
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3, 5, 6}));
    EXPECT_EQ(Record(h).TimeoutNum, mode == 1 ? 1u : 0u);
    EXPECT_EQ(RtpDataNumInJb(Record(h).RecvCache), 0u);
  }
}

// Inserted packets are filed quietly; discarding releases what lies below the index;
// the reset keeps what was not delivered.
TEST_F(RecvPath, InsertDiscardAndReset)
{
  const RtpInstanceHandle h = Receiver(RTP_CACHE_NACK);
  RtpBuffer *b = RtpAllocBufferType(0);
  b->uiLen = 20;
  b->uiSeqNum = 40;
  ASSERT_EQ(RtpInsertBuffer(h, b), 0u);
  RtpBuffer *again = RtpAllocBufferType(0);
  again->uiSeqNum = 40;
  EXPECT_NE(RtpInsertBuffer(h, again), 0u);  // the caller keeps it
  EXPECT_EQ(TraceCount("Insert buffer error"), 1u);
  RtpFreeBuffer(again);
  EXPECT_EQ(Record(h).RecvNum, 0u);
  RtpBuffer *none = RtpAllocBufferType(0);
  EXPECT_EQ(RtpInsertBuffer(Receiver(RTP_CACHE_NONE), none), 1u);
  RtpFreeBuffer(none);
  for (uint16_t seq : {41, 44, 45}) {
    ASSERT_EQ(Recv(h, seq), 0u);
  }
  RtpDiscardRecvBuffer(h, 0, 44);
  char discarded[32];
  std::snprintf(discarded, sizeof discarded, "] %x 0 44", static_cast<unsigned>(h));
  EXPECT_EQ(TraceCount(discarded), 1u);
  EXPECT_EQ(Entry(h, 42), nullptr);
  EXPECT_EQ(RtpPeekDataBySeqNum(h, 41), nullptr);
  ASSERT_EQ(rtpRestSession(h), 0u);
  EXPECT_EQ(Record(h).PeriodStartIdx, 45u);
  EXPECT_EQ(RtpDataNumInJb(Record(h).RecvCache), 0u);
  EXPECT_EQ(Take(h, 2), (std::vector<uint32_t>{44, 45}));
  EXPECT_EQ(rtpRestSession(0), 1u);
}

}  // namespace
}  // namespace rtp_test
