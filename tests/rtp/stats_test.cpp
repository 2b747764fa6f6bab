// A session's statistics read back: the sums over recent periods, the loss and ratio
// figures, the queue, cache, recovery and error getters, and the session's print.
#include <cstring>
#include <string>

#include "rtcp.h"
#include "session_fixture.h"

namespace {

class RtpStats : public RtpSession {
 protected:
  // Five packets queued and three handed to the transport, with the retransmission cache.
  void SendFive()
  {
    ASSERT_EQ(RtpConfigCache(send_, RTP_CACHE_ARQ), 0u);
    for (uint16_t s = 1; s <= 5; s++) {
      ASSERT_EQ(RtpSendBuffer(send_, Packet(s), 2), 0u);
    }
    for (int i = 0; i < 3; i++) {
      RtpBuffer *out = nullptr;
      ASSERT_EQ(rtpSendData(send_, &out), 0u);
      RtpFreeBuffer(out);
    }
  }
  std::string Print(RtpInstanceHandle h)
  {
    static char text[8192];
    EXPECT_GT(RtpPrintInstance(h, text, sizeof text), 0u);
    return text;
  }
};

TEST_F(RtpStats, NetworkInfoSumsTheCurrentPeriodBeforeTheFirstEnds)
{
  SendFive();
  RtpNetworkInfo info{};
  EXPECT_EQ(RtpGetNetworkInfo(send_, &info, 6), 1u);  // nothing ticked yet: under one ms
  EXPECT_EQ(info.uiPackets, 0u);
  rtpTickTask(send_, 300000);
  EXPECT_EQ(RtpGetNetworkInfo(send_, &info, 6), 300u);
  EXPECT_EQ(info.uiType, static_cast<uint32_t>(RTP_TYPE_RTP));
  EXPECT_EQ(info.uiDir, static_cast<uint32_t>(RTP_DIR_SEND));
  EXPECT_EQ(info.uiPackets, 3u);
  EXPECT_EQ(info.uiBytes1, 300u);
  EXPECT_EQ(info.uiBytes2, 300u);
  EXPECT_EQ(info.uiExpected, 5u);
  // Since creation: all bits set, the running counts.
  EXPECT_EQ(RtpGetNetworkInfo(send_, &info, RTP_STAT_SINCE_CREATION), 0xFFFFFFFFu);
  EXPECT_EQ(info.uiPackets, 3u);
  EXPECT_EQ(info.uiExpected, Rec(send_)->MaxSeq + 1u - Rec(send_)->FristSeq);
}

// A new period starts with a clean slot: what the ring held six periods before is not
// read as the current period's.
TEST_F(RtpStats, NewPeriodReadsNoFiguresOfSixPeriodsBefore)
{
  SendFive();
  for (int p = 0; p < 6; p++) {
    rtpTickTask(send_, 1000001);
  }
  RtpNetworkInfo info{};
  EXPECT_EQ(RtpGetNetworkInfo(send_, &info, 1), 1u);
  EXPECT_EQ(info.uiPackets, 0u);
  EXPECT_EQ(info.uiExpected, 0u);
  EXPECT_EQ(RtpGetNetworkInfo(send_, &info, 6), 5001u);
  EXPECT_EQ(info.uiPackets, 0u);  // period 0 left the ring
}

// Receive-side loss over the periods asked for, never before period 0; the round shares
// over the filled slots.
TEST_F(RtpStats, ReceiveLossAndRoundShares)
{
  const RtpInstanceHandle recv = Create(RTP_DIR_RECV);
  RtpInstance *r = Rec(recv);
  r->Stat.PeriodNum = 1;
  r->PeriodTime = 250000;
  r->Stat.Network[0].Lost = 10;
  r->Stat.Expected[0] = 50;
  r->Stat.Network[1].Lost = 5;
  r->Stat.Expected[1] = 50;
  r->Stat.Network[5].Lost = 50;  // left from no period: never summed
  r->Stat.Expected[5] = 50;
  r->Stat.Rounds[0][0] = 3;
  r->Stat.Rounds[0][1] = 1;
  r->Stat.Rounds[1][0] = 100;  // the current period's rounds count from period 6 on
  const struct {
    uint32_t periods;
    uint32_t span;
    float loss;
    uint32_t expected;
  } cases[] = {
      {1, 250, 10.0f, 50},
      {2, 1250, 15.0f, 100},
      {6, 1250, 15.0f, 100},
      {100, 1250, 15.0f, 100},
  };
  for (const auto &c : cases) {
    RtpNetworkInfo info{};
    EXPECT_EQ(RtpGetNetworkInfo(recv, &info, c.periods), c.span) << c.periods;
    EXPECT_FLOAT_EQ(info.fLoss, c.loss) << c.periods;
    EXPECT_EQ(info.uiExpected, c.expected) << c.periods;
    EXPECT_FLOAT_EQ(info.afRoundShare[0], 75.0f);
    EXPECT_FLOAT_EQ(info.afRoundShare[1], 25.0f);
    EXPECT_FLOAT_EQ(info.afRoundShare[2], 0.0f);
  }
  RtpNetworkInfo info{};
  info.uiPackets = 7;
  EXPECT_EQ(RtpGetNetworkInfo(recv, &info, 0), 0u);  // no period: nothing summed
  EXPECT_EQ(info.uiPackets, 0u);
}

// A send session's loss is the fraction of the peer's last report block, to 0.1 %.
TEST_F(RtpStats, SendLossComesFromTheReportBlock)
{
  const struct {
    uint32_t fraction;
    float loss;
  } cases[] = {{0, 0.0f}, {26, 10.1f}, {128, 50.0f}, {255, 99.6f}};
  for (const auto &c : cases) {
    RtcpReportBlock block{};
    block.uiLost = c.fraction << 24 | 7u;
    ASSERT_EQ(RtpLiRecvSrcList(send_, &block), 0u);
    RtpNetworkInfo info{};
    (void)RtpGetNetworkInfo(send_, &info, 6);
    EXPECT_FLOAT_EQ(info.fLoss, c.loss) << c.fraction;
  }
  RtpNetworkInfo info{};
  EXPECT_EQ(RtpGetNetworkInfo(send_, &info, RTP_STAT_SINCE_CREATION), 0xFFFFFFFFu);
  EXPECT_EQ(info.uiLost, 7u);
}

TEST_F(RtpStats, RequestRatioIsTheMarkedShareOfTheHeldWindow)
{
  SendFive();
  RtpJitterBuffer *cache = Rec(send_)->Retransmit;
  RtpSetSeqBuffMarker(cache, 2, 1);
  RtpNetworkInfo info{};
  (void)RtpGetNetworkInfo(send_, &info, 6);
  EXPECT_FLOAT_EQ(info.fReqRatio, 100.0f / 3.0f);
  (void)RtpGetNetworkInfo(Create(RTP_DIR_RECV), &info, 6);
  EXPECT_FLOAT_EQ(info.fReqRatio, 0.0f);  // no cache
}

TEST_F(RtpStats, RecoverInfoExaminesTheSlotsAskedFor)
{
  RtpInstance *r = Rec(send_);
  uint32_t longest = 99;
  EXPECT_EQ(RtpGetRecoverInfo(send_, &longest, 3), 1u);  // only period 0 so far
  EXPECT_EQ(longest, 0u);
  for (uint32_t p = 0; p < 10; p++) {
    r->LongestRun = p == 7 ? 50u : p + 1u;
    rtpTickTask(send_, 1000001);
  }
  const struct {
    uint32_t periods;
    uint32_t examined;
    uint32_t longest;
  } cases[] = {{1, 1, 0}, {3, 3, 10}, {4, 4, 50}, {6, 6, 50}, {20, 6, 50}};
  for (const auto &c : cases) {
    EXPECT_EQ(RtpGetRecoverInfo(send_, &longest, c.periods), c.examined) << c.periods;
    EXPECT_EQ(longest, c.longest) << c.periods;
  }
}

TEST_F(RtpStats, QueueInfoReportsOnlySamplesSinceTheLastQuery)
{
  for (uint16_t s = 1; s <= 5; s++) {
    ASSERT_EQ(RtpSendBuffer(send_, Packet(s), 2), 0u);
  }
  rtpTickTask(send_, 1000);
  Drain(send_);
  rtpTickTask(send_, 1000);
  RtpQPktInfo q{};
  ASSERT_EQ(RtpGetQPktInfo(send_, &q), 0u);
  EXPECT_EQ(q.uiCurrent, 0u);
  EXPECT_EQ(q.uiMax, 5u);
  EXPECT_EQ(q.uiMin, 0u);
  ASSERT_EQ(RtpSendBuffer(send_, Packet(6), 2), 0u);
  ASSERT_EQ(RtpSendBuffer(send_, Packet(7), 2), 0u);
  rtpTickTask(send_, 1000);
  ASSERT_EQ(RtpGetQPktInfo(send_, &q), 0u);
  EXPECT_EQ(q.uiCurrent, 2u);
  EXPECT_EQ(q.uiMax, 2u);
  EXPECT_EQ(q.uiMin, 2u);
}

TEST_F(RtpStats, CacheInfoDescribesWhicheverCacheThereIs)
{
  SendFive();
  RtpUpdateNwJitter(send_, 12);
  RtpCacheInfo c{};
  ASSERT_EQ(RtpGetCacheInfo(send_, &c), 0u);
  EXPECT_EQ(c.uiCacheMode, static_cast<uint32_t>(RTP_CACHE_ARQ));
  EXPECT_EQ(c.uiInterval, RTP_RETRANS_CACHE_MS);
  EXPECT_EQ(c.uiHeld, 3u);
  const RtpInstanceHandle recv = Create(RTP_DIR_RECV);
  std::memset(&c, 0xAB, sizeof c);
  ASSERT_EQ(RtpGetCacheInfo(recv, &c), 0u);
  EXPECT_EQ(c.uiCacheMode, 0u);
  EXPECT_EQ(c.uiHeld, 0u);
  EXPECT_EQ(c.uiLateBytes, 0u);
}

TEST_F(RtpStats, ErrorInfoCountsRefusedPacketsAndStreamChanges)
{
  const RtpInstanceHandle recv = Create(RTP_DIR_RECV);
  const struct {
    uint16_t seq;
    uint32_t ssrc;
    uint8_t byte0;
    uint8_t pt;
    uint32_t len;
  } packets[] = {
      {10, 0x1111, 0x80, 96, 100}, {11, 0x1111, 0x80, 97, 100},
      {12, 0x2222, 0x80, 97, 100}, {13, 0x2222, 0x40, 97, 100},  // version 1
      {14, 0x2222, 0x80, 97, 8},                                 // shorter than a header
  };
  for (const auto &p : packets) {
    RtpBuffer *b = Packet(p.seq, 0, p.ssrc, p.byte0, p.pt, p.len);
    (void)rtpRecvData(recv, b);
    RtpFreeBuffer(b);
  }
  RtpErrorInfo e{};
  ASSERT_EQ(RtpGetErrorInfo(recv, &e), 0u);
  EXPECT_EQ(e.uiVerifyErr, 2u);
  EXPECT_EQ(e.uiSsrcChanges, 1u);
  EXPECT_EQ(e.uiPayloadChanges, 1u);
}

TEST_F(RtpStats, SinglePacketDelayNeedsACache)
{
  uint32_t user = 0;
  uint32_t spacing = 77;
  EXPECT_EQ(RtpSinglePacketDelay(send_, &user, &spacing), 1u);
  EXPECT_EQ(spacing, 77u);
  SendFive();
  user = 500000;
  EXPECT_EQ(RtpSinglePacketDelay(send_, &user, &spacing), 0u);
  EXPECT_EQ(spacing, RtpPktAvgDelay(Rec(send_)->Retransmit));
  EXPECT_EQ(RtpSinglePacketDelay(send_, nullptr, nullptr), 0u);
  TraceLines().clear();
  EXPECT_EQ(RtpSinglePacketDelay(0x12345, &user, &spacing), 0u);
  EXPECT_TRUE(TraceLines().empty());
}

// Every getter refuses a stale handle with the trace, one of another type without it,
// and a missing record.
TEST_F(RtpStats, GettersRefuseWhatIsNoSession)
{
  RtpInstanceHandle transport = 0;
  ASSERT_EQ(RtpCreateInstance(1, &mutex_, RTP_TYPE_TRANSPORT, 0, &transport), 0u);
  created_.push_back(transport);
  const RtpInstanceHandle stale = send_ ^ 0x100;
  for (const RtpInstanceHandle h : {stale, transport}) {
    TraceLines().clear();
    RtpNetworkInfo n{};
    n.uiPackets = 42;
    RtpQPktInfo q{};
    RtpCacheInfo c{};
    RtpErrorInfo e{};
    uint32_t longest = 0;
    EXPECT_EQ(RtpGetNetworkInfo(h, &n, 6), 0u);
    EXPECT_EQ(n.uiPackets, 42u);
    EXPECT_EQ(RtpGetQPktInfo(h, &q), 1u);
    EXPECT_EQ(RtpGetCacheInfo(h, &c), 1u);
    EXPECT_EQ(RtpGetErrorInfo(h, &e), 1u);
    EXPECT_EQ(RtpGetRecoverInfo(h, &longest, 6), 0u);
    EXPECT_EQ(Traces("Invaild context"), h == stale ? 5u : 0u);
    EXPECT_EQ(Traces("Invaild"), h == stale ? 5u : 0u);
  }
  EXPECT_EQ(RtpGetNetworkInfo(send_, nullptr, 6), 0u);
  EXPECT_EQ(RtpGetQPktInfo(send_, nullptr), 1u);
  EXPECT_EQ(RtpGetCacheInfo(send_, nullptr), 1u);
  EXPECT_EQ(RtpGetErrorInfo(send_, nullptr), 1u);
  EXPECT_EQ(RtpGetRecoverInfo(send_, nullptr, 6), 0u);
}

// The print: a row per group, the direction's labels, the jitter-buffer rows only with a
// cache, -1 for what is not there.
TEST_F(RtpStats, PrintShowsTheGroupsOfTheSession)
{
  SendFive();
  const std::string sent = Print(send_);
  for (const char *label :
       {"Qualities", "Switch", "Running", "Network", "Recovery", "Configure", "JbInfo1", "JbInfo2",
        "DataQue", "RecoverQue", "RecoverRtt", "Attached", "SendNum", "SendLost", "Arq",
        "DataNum[res]", "khz", "4*RTT", "Transport"}) {
    EXPECT_NE(sent.find(label), std::string::npos) << label;
  }
  const RtpInstanceHandle recv = Create(RTP_DIR_RECV);
  const std::string received = Print(recv);
  EXPECT_NE(received.find("RecvNum"), std::string::npos);
  EXPECT_EQ(received.find("SendNum"), std::string::npos);
  EXPECT_EQ(received.find("JbInfo1"), std::string::npos);
  EXPECT_NE(received.find("-1"), std::string::npos);  // DiscardNum without a cache
  // A buffer too small for the rows takes only whole pieces.
  char small[40];
  EXPECT_LT(RtpPrintInstance(recv, small, sizeof small), sizeof small);
  EXPECT_LT(std::strlen(small), sizeof small);
}

}  // namespace
