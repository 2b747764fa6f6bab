// Retransmission on request: NACK items and ARQ ranges, as the RTCP instance parses them
// from datagrams, put cached packets back on the send session's queue (tshark reads their
// numbers), within MaxRetrans per round trip, five windows and the ARQ ceiling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcap_text.h"
#include "rtcp_fixture.h"
extern "C" {
#include "rtp_jb_internal.h"
#include "rtp_retrans.h"
}

namespace rtp_test {
namespace {

constexpr uint32_t kSender = 0x5E4D;
constexpr uint32_t kPeer = 0x9EE9;

class Retrans : public RtcpTest {
 protected:
  void SetUp() override
  {
    RtcpTest::SetUp();
    send_ = Session(RTP_DIR_SEND, kSender);
    ASSERT_EQ(RtpConfigCache(send_, RTP_CACHE_NACK), 0u);
  }
  void TearDown() override
  {
    EXPECT_EQ(Dissect(handed_, "rtp", {"rtp.seq"}), handedSeqs_);
    handed_.clear();
    handedSeqs_.clear();
    RtpConfigMaxResendRate(5);
    RtcpTest::TearDown();
  }
  // Packets 1 to n sent once; the transport's references go back to the pool.
  void SendAndDrain(uint16_t n)
  {
    for (uint16_t seq = 1; seq <= n; seq++) {
      RtpBuffer *b = RtpAllocBufferType(0);
      b->uiLen = 40;
      const RtpHostHdr h = {0x80, 96, seq, 90u * seq, 0};
      RtpHdrWriteRtphdr(b->pucData, &h);
      ASSERT_EQ(RtpSendBuffer(send_, b, RTP_SEND_OWN_SSRC), 0u);
    }
    ASSERT_EQ(Resent().size(), n);
  }
  // The RTP sequence numbers of what the session hands its transport now. tshark reads
  // them all once the test is done: the cache forgets by the clock, and a dissection
  // between steps would stretch the test past it under load.
  std::vector<std::string> Resent()
  {
    std::vector<std::string> seqs;
    RtpBuffer *b = nullptr;
    while (rtpSendData(send_, &b) == 0) {
      handed_.emplace_back(b->pucData, b->pucData + b->uiLen);
      seqs.push_back(std::to_string(b->pucData[2] << 8 | b->pucData[3]));
      RtpFreeBuffer(b);
    }
    handedSeqs_.insert(handedSeqs_.end(), seqs.begin(), seqs.end());
    return seqs;
  }
  // The same without tshark, for steps that must stay inside one round trip.
  std::vector<uint32_t> Taken()
  {
    std::vector<uint32_t> seqs;
    RtpBuffer *b = nullptr;
    while (rtpSendData(send_, &b) == 0) {
      seqs.push_back(b->uiSeqNum);
      RtpFreeBuffer(b);
    }
    return seqs;
  }
  // A generic NACK from the peer about the sender, through the RTCP instance.
  void Nack(std::vector<std::pair<uint16_t, uint16_t>> items)
  {
    std::vector<uint32_t> words{kSender};
    for (const auto &[pid, blp] : items) {
      words.push_back(static_cast<uint32_t>(pid) << 16 | blp);
    }
    ASSERT_EQ(Deliver(RtcpPacket(205, 1, kPeer, words)), 0u);
  }
  // The ARQ request datagram of the sequence number and mask.
  void Arq(uint16_t seq, uint32_t mask)
  {
    Bytes d(84, 0);
    d[0] = 1;
    d[1] = 'A';
    d[2] = 'R';
    d[3] = 'Q';
    d[5] = 84;
    PutBe32(d, 32, seq);
    PutBe32(d, 36, mask);
    ASSERT_EQ(Deliver(d), 0u);
  }
  RtpBuffer *Entry(uint32_t idx)
  {
    return RtpPeekRecvrySeqBuff(Record(send_).Retransmit, idx);
  }
  RtpRecoveryRecord Rec(uint32_t idx)
  {
    RtpRecoveryRecord r{};
    RtpJbGetRecord(Entry(idx), &r);
    return r;
  }
  // Moves the window deadline of the index by the milliseconds from now.
  void Deadline(uint32_t idx, int32_t ms)
  {
    RtpRecoveryRecord r = Rec(idx);
    r.uiValue = RtpUtilMsTime() + static_cast<uint32_t>(ms);
    RtpJbPutRecord(Entry(idx), &r);
  }

  std::vector<Bytes> handed_;
  std::vector<std::string> handedSeqs_;
  RtpInstanceHandle send_ = 0;
};

using Seqs = std::vector<std::string>;

struct MaskCase {
  const char *name;
  bool arq;
  uint16_t seq;
  uint32_t mask;
  Seqs want;
  uint32_t recovered;  // resends back in the cache below its newest packet
};

// Bit 0 of both masks is the packet itself: the NACK's BLP is shifted in under it.
TEST_F(Retrans, MasksNameThePacketsResent)
{
  const MaskCase cases[] = {
      {"NACK, bitmask 0", false, 10, 0, {"10"}, 1},
      {"NACK, bitmask 0x8000", false, 10, 0x8000, {"10", "26"}, 2},
      {"NACK, bitmask 0x0005", false, 10, 0x0005, {"10", "11", "13"}, 3},
      {"ARQ 0b101", true, 10, 0x5, {"10", "12"}, 2},
      // 39 and 40 return as the cache's newest packets: no disorder, not counted.
      {"ARQ past the cache", true, 39, 0xF, {"39", "40"}, 0},
  };
  for (const MaskCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    SendAndDrain(40);
    if (c.arq) {
      Arq(c.seq, c.mask);
    } else {
      Nack({{c.seq, static_cast<uint16_t>(c.mask)}});
    }
    EXPECT_EQ(Resent(), c.want);
    EXPECT_EQ(Record(send_).Rounds[0], c.want.size());
    // Back in the cache, a resend counts as recovered: retransmissions sent.
    EXPECT_EQ(Record(send_).RecoverNum, c.recovered);
  }
}

// MaxRetrans 1: a second request in the round trip is ignored; after the deadline the next
// window opens, up to window 4; after its deadline nothing more is sent.
TEST_F(Retrans, OneResendPerWindowForFiveWindows)
{
  SendAndDrain(20);
  const uint32_t before = RtpUtilMsTime();
  Nack({{5, 0}});
  EXPECT_EQ(Taken(), std::vector<uint32_t>{5});
  EXPECT_EQ(RtpJbMarker(Record(send_).Retransmit, 5), 1u);
  EXPECT_GE(Rec(5).uiValue - before, 60u);  // the default round trip
  EXPECT_LE(Rec(5).uiValue - before, 60u + (RtpUtilMsTime() - before));
  Deadline(5, 10000);  // however slow this machine is
  Nack({{5, 0}});
  EXPECT_EQ(Taken(), std::vector<uint32_t>{});
  // A new statistics period clears the round counters: window 1 takes back no more than
  // round 0 still holds.
  rtpTickTask(send_, 1000001);
  ASSERT_EQ(Record(send_).Rounds[0], 0u);
  Deadline(5, -1);
  Nack({{5, 0}});
  EXPECT_EQ(Taken(), std::vector<uint32_t>{5});
  EXPECT_EQ(Record(send_).Rounds[0], 0u);
  EXPECT_EQ(Record(send_).Rounds[1], 1u);
  for (uint32_t window = 2; window <= 4; window++) {
    SCOPED_TRACE(window);
    Deadline(5, -1);
    Nack({{5, 0}});
    EXPECT_EQ(Taken(), std::vector<uint32_t>{5});
    EXPECT_EQ(Entry(5)->ucTrans & RTP_BUFFER_TRANS_COUNT, window);
    EXPECT_EQ(Rec(5).uiCount, 1u);
  }
  const RtpInstance &r = Record(send_);
  // Each new window takes its predecessor's count back; window 4 is counted in none.
  EXPECT_EQ((std::vector<uint32_t>(r.Rounds, r.Rounds + 4)), (std::vector<uint32_t>{0, 0, 0, 0}));
  Deadline(5, -1);
  Nack({{5, 0}});
  EXPECT_EQ(Taken(), std::vector<uint32_t>{});
  EXPECT_EQ(r.RecoverNum, 5u);
}

// MaxRetrans 3 allows three in one window.
TEST_F(Retrans, MaxRetransPerWindow)
{
  RtpSetMaxRetransNum(send_, 3);
  SendAndDrain(100);  // 1 % resent: below the ARQ ceiling
  for (int i = 0; i < 4; i++) {
    Arq(7, 1);
  }
  EXPECT_EQ(Taken(), std::vector<uint32_t>{7});  // one copy waits on the queue at a time
  Deadline(7, 10000);
  for (int i = 0; i < 4; i++) {
    Arq(7, 1);
    (void)Taken();
  }
  EXPECT_EQ(Rec(7).uiCount, 3u);
  EXPECT_EQ(Record(send_).RecoverNum, 3u);
}

// With 6 % of the cached window retransmitted (ceiling 5) ARQ requests are ignored while
// NACK requests are still served; a higher ceiling lets ARQ through again.
TEST_F(Retrans, ArqWaitsAboveTheCeiling)
{
  SendAndDrain(100);
  Nack({{20, 0x001F}});  // 20 to 25
  EXPECT_EQ(Resent().size(), 6u);
  Arq(50, 1);
  EXPECT_EQ(Resent(), Seqs{});
  Nack({{50, 0}});
  EXPECT_EQ(Resent(), Seqs{"50"});
  RtpConfigMaxResendRate(10);
  Arq(60, 1);
  EXPECT_EQ(Resent(), Seqs{"60"});
}

// Consecutive resent indexes make a run, also across items that continue each other; a
// clear bit ends it.
TEST_F(Retrans, LongestRequestedRun)
{
  SendAndDrain(60);
  Nack({{10, 0x0003}, {13, 0x0001}});  // 10-12, then 13-14 continue the run
  EXPECT_EQ(Record(send_).LongestRun, 5u);
  Nack({{30, 0x0005}});  // 30, 31, then 33 alone
  EXPECT_EQ(Record(send_).LongestRun, 5u);
  Nack({{40, 0x003F}});
  EXPECT_EQ(Record(send_).LongestRun, 7u);
}

// Nothing to serve: packets that left the cache, a session without one, bad handles.
TEST_F(Retrans, RequestsThatFindNothing)
{
  SendAndDrain(10);
  // The cache forgets once its rounds span more than 2000 ms and twice their average.
  for (int i = 0; i < 1000 && Record(send_).RetransList.uiCount != 0; i++) {
    rtpTickTask(send_, 100000);
  }
  ASSERT_EQ(Record(send_).RetransList.uiCount, 0u);
  Nack({{3, 0}});
  EXPECT_EQ(Resent(), Seqs{});
  const RtpInstanceHandle plain = Session(RTP_DIR_SEND, 0x1234);
  const RtcpNackEntry item = {1, 0};
  RtpLiRecvRtpFb(plain, rtcp_, RTCP_FMT_NACK, 1, &item);
  EXPECT_EQ(RtpLiRecvArqRequest(plain, rtcp_, 1, 1), 0u);
  TraceLines().clear();
  RtpLiRecvRtpFb(rtcp_, rtcp_, RTCP_FMT_NACK, 1, &item);
  EXPECT_EQ(RtpLiRecvArqRequest(0, rtcp_, 1, 1), 1u);
  EXPECT_EQ(TraceCount("Invaild context "), 1u);
  EXPECT_EQ(TraceCount("Invaild context, 0 "), 1u);
}

}  // namespace
}  // namespace rtp_test
