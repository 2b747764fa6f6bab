// RTP sessions on their own: settings and handle checks, cache modes, the send queue and
// its header rewriting, the hand-over to the transport and the per-tick bookkeeping.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rtp_ctx.h"
#include "rtp_list.h"
#include "session_fixture.h"
#include "transport.h"
#include "udp_peer.h"

namespace {

TEST_F(RtpSession, CreationDrawsSsrcsAndSetsDefaults)
{
  const RtpInstance *r = Rec(send_);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Freq, 90000u);
  EXPECT_EQ(r->Payload, 255u);
  EXPECT_EQ(r->MaxRetrans, 1u);
  EXPECT_EQ(r->MaxSeq, 0u);
  EXPECT_NE(r->Ssrc, r->AppSsrc);
  EXPECT_EQ(RtpGetSSRC(send_), r->Ssrc);
  EXPECT_NE(Rec(Create(RTP_DIR_SEND))->Ssrc, r->Ssrc);
}

// With 4000 waiting the next is accepted (4001 wait); with 4001 the next is refused and
// the caller keeps it.
TEST_F(RtpSession, SendQueueTakes4001Packets)
{
  for (uint32_t i = 0; i < 4001; i++) {
    ASSERT_EQ(RtpSendBuffer(send_, Packet(static_cast<uint16_t>(i)), 0), 0u) << i;
  }
  RtpBuffer *refused = Packet(4001);
  EXPECT_EQ(RtpSendBuffer(send_, refused, 0), 1u);
  EXPECT_EQ(Rec(send_)->DataList.uiCount, 4001u);
  EXPECT_EQ(Rec(send_)->SwhCnt, 4001u);
  RtpBuffer *out = nullptr;
  ASSERT_EQ(rtpSendData(send_, &out), 0u);
  RtpFreeBuffer(out);
  EXPECT_EQ(RtpSendBuffer(send_, refused, 0), 0u);
}

TEST_F(RtpSession, SendBufferRefusesWhatIsNoPacket)
{
  RtpBuffer *shortOne = Packet(1, 0, 1, 0x80, 96, 11);
  EXPECT_EQ(RtpSendBuffer(send_, shortOne, 0), 1u);
  EXPECT_EQ(RtpSendBuffer(send_, nullptr, 0), 1u);
  RtpBuffer *b = Packet(2);
  ASSERT_EQ(RtpSendBuffer(send_, b, 0), 0u);
  EXPECT_EQ(RtpSendBuffer(send_, b, 0), 1u);  // already queued
  EXPECT_EQ(Traces("Invaild params"), 3u);
  EXPECT_EQ(Rec(send_)->DataList.uiCount, 1u);
  RtpFreeBuffer(shortOne);
}

struct RewriteCase {
  const char *name;
  uint32_t flags;
  uint32_t payload;  // RtpSetPayload, 255 leaves it unset
  uint32_t origSeq;  // RtpSetOriginalSeqNum, 0 leaves it
  uint8_t byte0, byte1;
  uint8_t wantByte0, wantPt;
  uint16_t wantSeq;
  bool ownSsrc;
  uint32_t wantTs;
};

// The application's packet: seq 700, time stamp 3000, SSRC 0xABCD; own time stamp starts
// at 1000 and advances by 3000 with it.
TEST_F(RtpSession, HeaderRewritingFollowsTheFlags)
{
  const RewriteCase cases[] = {
      {"none: version 2, P and CC cleared, X kept", 0, 255, 0, 0xB5, 0xE0, 0x90, 96, 700, false,
       3000},
      {"version 1 becomes 2", 0, 255, 0, 0x40, 0x60, 0x80, 96, 700, false, 3000},
      {"payload unset gives 127, marker kept", 1, 255, 0, 0x80, 0xE0, 0x80, 127, 700, false, 3000},
      {"payload set", 1, 100, 0, 0x80, 0x60, 0x80, 100, 700, false, 3000},
      {"own numbering starts at 1", 2, 255, 0, 0x80, 0x60, 0x80, 96, 1, false, 3000},
      {"own numbering wraps 16 bits", 2, 255, 65535, 0x80, 0x60, 0x80, 96, 0, false, 3000},
      {"own SSRC", 8, 255, 0, 0x80, 0x60, 0x80, 96, 700, true, 3000},
      {"own time stamp", 4, 255, 0, 0x80, 0x60, 0x80, 96, 700, false, 4000},
      {"all", 15, 100, 0, 0xB5, 0xE0, 0x90, 100, 1, true, 4000},
  };
  for (const RewriteCase &c : cases) {
    SCOPED_TRACE(c.name);
    RtpInstanceHandle h = Create(RTP_DIR_SEND);
    if (c.payload != 255) {
      EXPECT_EQ(RtpSetPayload(h, c.payload), 0u);
    }
    if (c.origSeq != 0) {
      EXPECT_EQ(RtpSetOriginalSeqNum(h, c.origSeq), 0u);
    }
    EXPECT_EQ(RtpSetOriginalTimeStamp(h, 1000), 0u);
    ASSERT_EQ(RtpSendBuffer(h, Packet(700, 3000, 0xABCD, c.byte0, c.byte1), c.flags), 0u);
    const std::vector<RtpBuffer> out = Drain(h);
    ASSERT_EQ(out.size(), 1u);
    const RtpHostHdr hdr = Header(&out[0]);
    EXPECT_EQ(hdr.ucVpxcc, c.wantByte0);
    EXPECT_EQ(RTP_HDR_PAYLOAD_TYPE(&hdr), c.wantPt);
    EXPECT_EQ(RTP_HDR_MARKER(&hdr), c.byte1 >> 7);
    EXPECT_EQ(hdr.usSeq, c.wantSeq);
    EXPECT_EQ(out[0].uiSeqNum, (c.flags & 2) != 0 ? c.origSeq + 1u : 700u);
    EXPECT_EQ(RtpGetMaxSeq(h), out[0].uiSeqNum);
    EXPECT_EQ(hdr.uiSsrc, c.ownSsrc ? RtpGetSSRC(h) : 0xABCDu);
    EXPECT_EQ(hdr.uiTimeStamp, c.wantTs);
  }
}

struct AppPacket {
  uint16_t seq;
  uint32_t ts;
  uint32_t ssrc;
  uint32_t ownTs, swhProc, swhLost, fristSeq, maxSeq;
};

// The own time stamp follows the application's steps, at most one second of the clock
// (a step back counts as a whole second); a new application SSRC restarts the user
// counters, the current packet included.
TEST_F(RtpSession, ApplicationTimeStampsAndNumbering)
{
  const AppPacket packets[] = {
      {65533, 1000, 7, 1000, 0, 0, 65533, 65533},         // first packet: a new SSRC
      {65534, 4000, 7, 4000, 1, 0, 65533, 65534},         //
      {1, 2000, 7, 94000, 2, 2, 65533, 65537},            // wrapped; back in time: + Freq
      {0, 2000 + 200000, 7, 184000, 3, 2, 65533, 65536},  // late; a leap: + Freq
      {500, 209000, 9, 191000, 0, 0, 500, 500},           // new SSRC
  };
  for (const AppPacket &p : packets) {
    SCOPED_TRACE(p.seq);
    ASSERT_EQ(RtpSendBuffer(send_, Packet(p.seq, p.ts, p.ssrc), 4), 0u);
    const RtpInstance *r = Rec(send_);
    EXPECT_EQ(r->OwnTimeStamp, p.ownTs);
    EXPECT_EQ(RtpGetMaxTs(send_), p.ownTs);
    EXPECT_EQ(r->SwhProc, p.swhProc);
    EXPECT_EQ(r->SwhLost, p.swhLost);
    EXPECT_EQ(r->FristSeq, p.fristSeq);
    EXPECT_EQ(r->MaxSeq, p.maxSeq);
  }
  EXPECT_EQ(Rec(send_)->SwhCnt, 5u);
  EXPECT_EQ(Traces("[rtpUpdateUserStatistics]"), 2u);
  EXPECT_EQ(Rec(send_)->UserBytes1, 0u);
}

// Retransmissions go first; what was sent is kept in the cache, and a retransmitted packet
// stored back below the newest counts as recovered.
TEST_F(RtpSession, HandOverPrefersRetransmissionsAndKeepsWhatWasSent)
{
  ASSERT_EQ(RtpSetStreamNotify(send_, OnStream), 0u);
  ASSERT_EQ(RtpConfigCache(send_, RTP_CACHE_NACK), 0u);
  RtpInstance *r = Rec(send_);
  for (uint16_t s = 1; s <= 3; s++) {
    ASSERT_EQ(RtpSendBuffer(send_, Packet(s), 2), 0u);
  }
  std::vector<RtpBuffer> out = Drain(send_);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(r->SendNum, 3u);
  EXPECT_EQ(r->ByteCnt1, 300u);
  EXPECT_EQ(r->ByteCnt2, 300u);
  EXPECT_EQ(r->PeriodNet.Packets, 3u);
  EXPECT_EQ(RtpDataNumInJb(r->Retransmit), 3u);

  RtpBuffer *again = RtpGetDataSeqBuff(r->Retransmit, 2);
  ASSERT_NE(again, nullptr);
  RtpListAppend(&r->ReadyList, &again->stNode);
  ASSERT_EQ(RtpSendBuffer(send_, Packet(4), 2), 0u);
  out = Drain(send_);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].uiSeqNum, 2u);
  EXPECT_EQ(out[0].ucTrans & 0x7Fu, 2u);  // its second transmission
  EXPECT_EQ(out[1].uiSeqNum, 4u);
  EXPECT_EQ(r->RecoverNum, 1u);
  EXPECT_EQ(r->RecoverBytes2, 100u);
  EXPECT_EQ(RtpDataNumInJb(r->Retransmit), 4u);
  ASSERT_EQ(g_notified.size(), 5u);
  EXPECT_EQ(g_notified[3].seq, 2u);
  EXPECT_EQ(g_notified[3].code, 1u);
  EXPECT_EQ(g_notified[3].user, 0x5150u);
  EXPECT_EQ(g_notified[3].session, send_);
  RtpBuffer *none = nullptr;
  EXPECT_EQ(rtpSendData(send_, &none), 1u);
  EXPECT_EQ(none, nullptr);
}

struct LossCase {
  uint32_t rate, burst;
  std::vector<uint32_t> marked;  // of indexes 0..199
};

TEST_F(RtpSession, TestDropsMarkFirstTransmissionsOnly)
{
  std::vector<uint32_t> tens, fives, odd, all;
  for (uint32_t i = 0; i < 200; i++) {
    if (i % 10 == 1) {
      tens.push_back(i);
    }
    if (i % 100 < 5) {
      fives.push_back(i);
    }
    if (i % 2 == 1) {
      odd.push_back(i);
    }
    all.push_back(i);
  }
  // Rate R picks index mod (100 / R) = 1: 50 % every odd index, above 50 % nothing.
  const LossCase cases[] = {
      {10, 0, tens}, {50, 0, odd}, {60, 0, {}}, {100, 0, {}}, {0, 5, fives}, {0, 150, all},
  };
  for (const LossCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " burst " << c.burst);
    RtpConfigTestLostRate(c.rate);
    RtpConfigTestContinuousLostRate(c.burst);
    RtpInstanceHandle h = Create(RTP_DIR_SEND);
    ASSERT_EQ(RtpSetOriginalSeqNum(h, 0xFFFFFFFFu), 0u);  // first index 0
    for (uint32_t i = 0; i < 200; i++) {
      ASSERT_EQ(RtpSendBuffer(h, Packet(0), 2), 0u);
    }
    std::vector<uint32_t> marked;
    for (const RtpBuffer &b : Drain(h)) {
      if ((b.ucTrans & 0x80u) != 0) {
        marked.push_back(b.uiSeqNum);
      }
    }
    EXPECT_EQ(marked, c.marked);
  }
  // A retransmission of a picked packet goes out unmarked.
  RtpConfigTestLostRate(10);
  RtpConfigTestContinuousLostRate(0);
  ASSERT_EQ(RtpConfigCache(send_, RTP_CACHE_ARQ), 0u);
  ASSERT_EQ(RtpSendBuffer(send_, Packet(0), 2), 0u);
  std::vector<RtpBuffer> out = Drain(send_);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].ucTrans & 0x80u, 0u);
  RtpBuffer *again = RtpGetDataSeqBuff(Rec(send_)->Retransmit, 1);
  ASSERT_NE(again, nullptr);
  RtpListAppend(&Rec(send_)->ReadyList, &again->stNode);
  out = Drain(send_);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ucTrans, 2u);
  // Settings above 100 are clamped.
  RtpConfigTestContinuousLostRate(1000);
  RtpInstanceHandle h = Create(RTP_DIR_SEND);
  ASSERT_EQ(RtpSendBuffer(h, Packet(0), 2), 0u);
  RtpConfigTestLostRate(0);
  EXPECT_NE(Drain(h)[0].ucTrans & 0x80u, 0u);
}

struct CacheStep {
  uint32_t mode;
  uint32_t result;
  bool cache;  // a jitter buffer afterwards
};

TEST_F(RtpSession, CacheModes)
{
  const std::vector<CacheStep> sendSteps = {{2, 0, true},  {2, 0, true},  {1, 0, true},
                                            {0, 1, false}, {0, 0, false}, {7, 0, true}};
  for (const CacheStep &s : sendSteps) {
    SCOPED_TRACE(s.mode);
    EXPECT_EQ(RtpConfigCache(send_, s.mode), s.result);
    EXPECT_EQ(Rec(send_)->Retransmit != nullptr, s.cache);
    EXPECT_EQ(Rec(send_)->CacheMode, s.result == 1 ? 0u : s.mode);
    if (s.cache) {
      EXPECT_EQ(RtpJbLength(Rec(send_)->Retransmit), 2000u);
    }
  }
  RtpInstanceHandle recv = Create(RTP_DIR_RECV);
  const std::vector<CacheStep> recvSteps = {{3, 0, true},  {1, 0, true},  {2, 0, true},
                                            {0, 1, false}, {9, 1, false}, {9, 0, false}};
  for (const CacheStep &s : recvSteps) {
    SCOPED_TRACE(s.mode);
    EXPECT_EQ(RtpConfigCache(recv, s.mode), s.result);
    EXPECT_EQ(Rec(recv)->RecvCache != nullptr, s.cache);
    EXPECT_EQ(Rec(recv)->CacheMode, s.mode);  // stored also when refused
    EXPECT_EQ(Rec(recv)->Retransmit, nullptr);
  }
  EXPECT_EQ(RtpConfigCache(Create(RTP_DIR_SENDRECV), 1), 1u);
  EXPECT_EQ(Traces("Dir error"), 1u);
  EXPECT_EQ(RtpUpdateJitterBuffer(send_, 300), 0u);
  EXPECT_EQ(RtpJbLength(Rec(send_)->Retransmit), 300u);
  EXPECT_EQ(RtpUpdateJitterBuffer(recv, 300), 0u);  // none there
}

TEST_F(RtpSession, SettersStoreWhatTheyAreGiven)
{
  const uint32_t ssrc = RtpGetSSRC(send_);
  EXPECT_EQ(RtpSetSsrcValue(send_, 0, 1), 0u);
  EXPECT_EQ(RtpGetSSRC(send_), ssrc);
  EXPECT_EQ(Rec(send_)->FixedSsrc, 0u);
  EXPECT_EQ(RtpSetSsrcValue(send_, 0x1234, 1), 0u);
  EXPECT_EQ(RtpGetSSRC(send_), 0x1234u);
  EXPECT_EQ(Rec(send_)->FixedSsrc, 1u);
  const std::pair<uint32_t, uint32_t> retrans[] = {{0, 1}, {1, 1}, {5, 5}, {10, 10}, {11, 10}};
  for (const auto &[given, kept] : retrans) {
    RtpSetMaxRetransNum(send_, given);
    EXPECT_EQ(Rec(send_)->MaxRetrans, kept) << given;
  }
  RtpSetClockRate(send_, 8000);
  RtpUpdateNwJitter(send_, 33);
  EXPECT_EQ(RtpSetPayload(send_, 0x1FF), 0u);
  EXPECT_EQ(RtpSetRtcpHandle(send_, 0x4242), 0u);
  EXPECT_EQ(Rec(send_)->Freq, 8000u);
  EXPECT_EQ(Rec(send_)->Jitter, 33u);
  EXPECT_EQ(Rec(send_)->Payload, 0xFFu);
  EXPECT_EQ(Rec(send_)->rtcp, 0x4242u);
  EXPECT_EQ(Traces("[RtpSetPayload]"), 1u);
}

// An invalid handle fails with the context trace; a handle of another type changes
// nothing, and the calls answer as the table of each says.
TEST_F(RtpSession, HandlesThatAreNoSession)
{
  RtpInstanceHandle stale = Create(RTP_DIR_SEND);
  const RtpInstanceHandle gone = stale;
  RtpDestoryInstance(&stale);
  const RtpInstanceHandle trans = Create(0, RTP_TYPE_TRANSPORT);
  RtpBuffer *b = Packet(1);
  struct Call {
    const char *name;
    std::function<uint32_t(RtpInstanceHandle)> call;
    uint32_t otherType;
    bool otherTraced;
  };
  const Call calls[] = {
      {"RtpSetPayload", [](RtpInstanceHandle h) { return RtpSetPayload(h, 1); }, 0, false},
      {"RtpSetSsrcValue", [](RtpInstanceHandle h) { return RtpSetSsrcValue(h, 1, 0); }, 0, false},
      {"RtpSetOriginalTimeStamp", [](RtpInstanceHandle h) { return RtpSetOriginalTimeStamp(h, 1); },
       0, false},
      {"RtpSetOriginalSeqNum", [](RtpInstanceHandle h) { return RtpSetOriginalSeqNum(h, 1); }, 0,
       false},
      {"RtpSetRtcpHandle", [](RtpInstanceHandle h) { return RtpSetRtcpHandle(h, 1); }, 0, false},
      {"RtpConfigTransport", [](RtpInstanceHandle h) { return RtpConfigTransport(h, 1); }, 1, true},
      {"RtpUpdateJitterBuffer", [](RtpInstanceHandle h) { return RtpUpdateJitterBuffer(h, 1); }, 1,
       true},
      {"RtpConfigCache", [](RtpInstanceHandle h) { return RtpConfigCache(h, 1); }, 1, true},
      {"RtpSendBuffer", [b](RtpInstanceHandle h) { return RtpSendBuffer(h, b, 0); }, 1, false},
      {"RtpSetStreamNotify", [](RtpInstanceHandle h) { return RtpSetStreamNotify(h, OnStream); }, 1,
       false},
      {"RtpSetBandwidth", [](RtpInstanceHandle h) { return RtpSetBandwidth(h, 100); }, 1, false},
      {"RtpConfigTransportMultiplex",
       [](RtpInstanceHandle h) { return RtpConfigTransportMultiplex(h, 1, 2); }, 1, false},
      {"rtpSendData",
       [](RtpInstanceHandle h) {
         RtpBuffer *out = nullptr;
         return rtpSendData(h, &out);
       },
       1, false},
      {"RtpGetSSRC", [](RtpInstanceHandle h) { return RtpGetSSRC(h); }, 0, false},
      {"RtpGetMaxSeq", [](RtpInstanceHandle h) { return RtpGetMaxSeq(h); }, 0, false},
  };
  for (const Call &c : calls) {
    SCOPED_TRACE(c.name);
    for (RtpInstanceHandle invalid : {RtpInstanceHandle{0}, gone, RtpInstanceHandle{0xFF}}) {
      TraceLines().clear();
      EXPECT_EQ(c.call(invalid), 1u);
      EXPECT_EQ(Traces(std::string("[") + c.name + "]["), Traces("Invaild context") + Entries());
    }
    TraceLines().clear();
    EXPECT_EQ(c.call(trans), c.otherType);
    EXPECT_EQ(Traces("Invaild instance"), c.otherTraced ? 1u : 0u);
  }
  RtpFreeBuffer(b);
}

// Ticks copy the running period into its ring slot; past one second a new period starts
// from the current index. The retransmission cache forgets what is 2 s old.
TEST_F(RtpSession, TicksKeepPeriodsAndAgeTheCache)
{
  ASSERT_EQ(RtpConfigCache(send_, RTP_CACHE_ARQ), 0u);
  for (uint16_t s = 1; s <= 5; s++) {
    ASSERT_EQ(RtpSendBuffer(send_, Packet(s), 2), 0u);
  }
  RtpBuffer *out = nullptr;
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(rtpSendData(send_, &out), 0u);
    RtpFreeBuffer(out);
  }
  RtpInstance *r = Rec(send_);
  rtpTickTask(send_, 500000);
  rtpTickTask(send_, 500000);  // exactly one second: still the first period
  EXPECT_EQ(r->Stat.PeriodNum, 0u);
  EXPECT_EQ(r->Stat.Network[0].Packets, 3u);
  EXPECT_EQ(r->Stat.Expected[0], 5u);
  EXPECT_EQ(RtpUtilAvgHistoryMax(r->QueueAvg), 2);
  r->LongestRun = 4;
  r->Rounds[2] = 7;
  rtpTickTask(send_, 200000);
  EXPECT_EQ(r->Stat.PeriodNum, 1u);
  EXPECT_EQ(r->PeriodTime, 200000u);
  EXPECT_EQ(r->PeriodStartIdx, 5u);
  EXPECT_EQ(r->PeriodNet.Packets, 0u);
  EXPECT_EQ(r->LongestRun, 0u);
  EXPECT_EQ(r->Rounds[2], 0u);
  EXPECT_EQ(r->Stat.LongestRun[0], 4u);
  EXPECT_EQ(r->Stat.Rounds[0][2], 7u);
  rtpTickTask(send_, 10000);
  EXPECT_EQ(r->Stat.Network[1].Packets, 0u);
  EXPECT_EQ(r->Stat.Expected[1], 0u);
  // A steady stream of one packet per 20 ms tick: the cache holds the last 2 s of it
  // (and two packet spacings more).
  for (uint16_t s = 6; s < 6 + 150; s++) {
    ASSERT_EQ(RtpSendBuffer(send_, Packet(s), 2), 0u);
    Drain(send_);
    rtpTickTask(send_, 20000);
  }
  EXPECT_GE(RtpDataNumInJb(r->Retransmit), 100u);
  EXPECT_LE(RtpDataNumInJb(r->Retransmit), 103u);
}

// Attached, the session shares its transport's mutex and hands it packets; a second
// attach leaves the first transport, and destroying an attached session detaches it.
TEST_F(RtpSession, TransportCarriesTheSessionsPackets)
{
  XpalMutex transMutex{};
  ASSERT_EQ(XPAL_MutexInitRecursive(&transMutex), 0);
  RtpInstanceHandle trans[2] = {0, 0};
  for (RtpInstanceHandle &t : trans) {
    ASSERT_EQ(RtpCreateInstance(1, &transMutex, RTP_TYPE_TRANSPORT, 0, &t), 0u);
    TransportSocketAddress local = rtp_test::UdpPeer::Address(0);
    ASSERT_EQ(TransportSetLocalAddr(t, &local, 0, 0), 0u);
  }
  EXPECT_EQ(RtpSetBandwidth(send_, 100), 1u);  // no transport yet
  EXPECT_EQ(RtpConfigTransportMultiplex(send_, 1, 2), 1u);
  ASSERT_EQ(RtpConfigTransport(send_, trans[0]), 0u);
  EXPECT_EQ(g_astRtpCtx[RTP_HANDLE_SLOT(send_)].pstMutex, &transMutex);
  EXPECT_EQ(RtpSetBandwidth(send_, 0), 0u);
  ASSERT_EQ(RtpConfigTransport(send_, trans[1]), 0u);
  EXPECT_EQ(TransportSetBitrate(trans[0], send_, 0), 1u);  // the old port is gone
  EXPECT_EQ(RtpSetBurstyBandwidth(send_, 0), 0u);
  EXPECT_EQ(RtpConfigTransport(send_, 0x12345), 1u);
  EXPECT_EQ(Rec(send_)->transport, 0u);

  ASSERT_EQ(RtpConfigTransport(send_, trans[0]), 0u);
  rtp_test::UdpPeer peer;
  TransportSocketAddress remote = peer.address();
  ASSERT_EQ(TransportSetRemoteAddr(trans[0], &remote, 0), 0u);
  for (uint16_t s = 0; s < 3; s++) {
    ASSERT_EQ(RtpSendBuffer(send_, Packet(s, 0, 1, 0x80, 96, 40), 8), 0u);
  }
  TransportSendData2Network(trans[0], 1000);
  rtp_test::Bytes got;
  for (uint16_t s = 0; s < 3; s++) {
    ASSERT_TRUE(peer.Receive(&got));
    ASSERT_EQ(got.size(), 40u);
    EXPECT_EQ(got[3], s);
    EXPECT_EQ(Be32Of(got.data() + 8), RtpGetSSRC(send_));
  }
  TransportTicks(trans[0], 5000);
  EXPECT_EQ(Rec(send_)->PeriodTime, 5000u);
  RtpInstanceHandle h = send_;
  RtpDestoryInstance(&h);
  EXPECT_EQ(TransportSetBitrate(trans[0], send_, 0), 1u);
  for (RtpInstanceHandle &t : trans) {
    RtpDestoryInstance(&t);
  }
  (void)XPAL_MutexDestroy(&transMutex);
}

// The generator and the allocator fail at the n-th call from the moment a test arms them.
int g_randomFailAt = 0;
int g_allocFailAt = 0;
int g_allocLive = 0;

void *CountedMalloc(uint32_t size, const char *, const char *, uint32_t)
{
  if (g_allocFailAt > 0 && --g_allocFailAt == 0) {
    return nullptr;
  }
  g_allocLive++;
  return std::malloc(size);
}

void CountedFree(void *p)
{
  g_allocLive -= p != nullptr;
  std::free(p);
}

// A failed step leaves no session and nothing allocated: the record, then the queue
// average, then each of the two SSRC draws (the handle's bits are drawn first).
TEST_F(RtpSession, FailedCreationStepsCreateNothing)
{
  struct Step {
    int allocAt, randomAt;
    const char *trace;
  };
  const Step steps[] = {{1, 0, "] malloc"},
                        {2, 0, "malloc QPkcalc"},
                        {0, 2, "no random ssrc"},
                        {0, 3, "no random ssrc"}};
  RtpUtilUseExternalMem(CountedMalloc, CountedFree);
  for (const Step &s : steps) {
    SCOPED_TRACE(s.trace);
    TraceLines().clear();
    g_allocFailAt = s.allocAt;
    g_randomFailAt = s.randomAt;
    RtpInstanceHandle h = 0;
    EXPECT_EQ(RtpCreateInstance(1, &mutex_, RTP_TYPE_RTP, RTP_DIR_SEND, &h), 1u);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(g_allocLive, 0);
    EXPECT_EQ(Traces(s.trace), 1u);
  }
  g_allocFailAt = 0;
  g_randomFailAt = 0;
  RtpInstanceHandle h = 0;
  EXPECT_EQ(RtpCreateInstance(1, &mutex_, RTP_TYPE_RTP, RTP_DIR_SEND, &h), 0u);
  RtpDestoryInstance(&h);
  EXPECT_EQ(g_allocLive, 0);
  RtpUtilUseExternalMem(nullptr, nullptr);
}

}  // namespace

using RandBytes = int (*)(unsigned char *, int);

// The test program's RAND_bytes stands in front of OpenSSL's.
extern "C" __attribute__((visibility("default"))) int RAND_bytes(unsigned char *buf, int num)
{
  if (g_randomFailAt > 0 && --g_randomFailAt == 0) {
    return 0;
  }
  static const RandBytes real = reinterpret_cast<RandBytes>(dlsym(RTLD_NEXT, "RAND_bytes"));
  return real(buf, num);
}

namespace {

// Sessions attach, send and go while another thread drives their transport: a session's
// end detaches it under the transport's mutex, outside the table's global one.
TEST_F(RtpSession, SessionsComeAndGoWhileTheTransportRuns)
{
  XpalMutex transMutex{};
  ASSERT_EQ(XPAL_MutexInitRecursive(&transMutex), 0);
  RtpInstanceHandle trans = 0;
  ASSERT_EQ(RtpCreateInstance(1, &transMutex, RTP_TYPE_TRANSPORT, 0, &trans), 0u);
  TransportSocketAddress local = rtp_test::UdpPeer::Address(0);
  ASSERT_EQ(TransportSetLocalAddr(trans, &local, 0, 0), 0u);
  rtp_test::UdpPeer peer;
  TransportSocketAddress remote = peer.address();
  ASSERT_EQ(TransportSetRemoteAddr(trans, &remote, 0), 0u);
  std::atomic<bool> done{false};
  std::thread driver([&] {
    while (!done) {
      TransportSendData2Network(trans, 1000);
      TransportTicks(trans, 1000);
    }
  });
  for (int round = 0; round < 100; round++) {
    RtpInstanceHandle h = 0;
    ASSERT_EQ(RtpCreateInstance(round, &mutex_, RTP_TYPE_RTP, RTP_DIR_SEND, &h), 0u);
    ASSERT_EQ(RtpConfigCache(h, RTP_CACHE_NACK), 0u);
    ASSERT_EQ(RtpConfigTransport(h, trans), 0u);
    for (uint16_t s = 0; s < 5; s++) {
      ASSERT_EQ(RtpSendBuffer(h, Packet(s), 2), 0u);
    }
    RtpDestoryInstance(&h);
  }
  done = true;
  driver.join();
  RtpDestoryInstance(&trans);
  (void)XPAL_MutexDestroy(&transMutex);
}

}  // namespace
