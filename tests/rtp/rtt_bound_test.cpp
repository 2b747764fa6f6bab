// The round trip from ARQ probe echoes is bounded as the one from report blocks: an echo
// whose time lies in the future or too far back, as anyone can forge one, is refused and
// counted, and the resend windows of the send sessions keep their round trip.
#include <gtest/gtest.h>

#include "rtcp_fixture.h"
extern "C" {
#include "rtcp_inst.h"
#include "rtp_jb_internal.h"
}

namespace rtp_test {
namespace {

constexpr uint32_t kSender = 0x5E4D;

// The echo of a probe we sent at the given time (ms).
Bytes Echo(uint32_t sentMs)
{
  Bytes d(84, 0);
  d[1] = 'A';
  d[2] = 'R';
  d[3] = 'Q';
  d[5] = 84;
  PutBe32(d, 24, 1);
  PutBe32(d, 28, sentMs);
  return d;
}

class RttBound : public RtcpTest {
 protected:
  const RtcpInstance &Rtcp() const
  {
    return *static_cast<const RtcpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(rtcp_)].pInstance);
  }
};

TEST_F(RttBound, EchoesOutsideOneTo2999MsAreRefusedAndCounted)
{
  struct Case {
    const char *name;
    int64_t agoMs;  // negative: a time in the future
    bool taken;
  };
  const Case cases[] = {
      {"5 ms in the future", -5, false}, {"a day in the future", -86400000, false},
      {"3000 ms back", 3000, false},     {"a minute back", 60000, false},
      {"35 ms back", 35, true},          {"2990 ms back", 2990, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const uint32_t before = RtpUtilMsTime();
    ASSERT_EQ(Deliver(Echo(before - static_cast<uint32_t>(c.agoMs))), 0u);
    const uint32_t spent = RtpUtilMsTime() - before;
    if (c.taken) {
      EXPECT_GE(RtcpTtl(rtcp_), c.agoMs);
      EXPECT_LE(RtcpTtl(rtcp_), c.agoMs + 1 + spent);
      EXPECT_EQ(TraceCount("ARQ ttl="), 1u);
    } else {
      EXPECT_EQ(RtcpTtl(rtcp_), 60u);  // as created
      EXPECT_EQ(TraceCount("ARQ echo refused"), 1u);
    }
    EXPECT_EQ(Rtcp().uiTtlRefused, c.taken ? 0u : 1u);
  }
}

// A packet resent after a forged echo gets its window of one round trip: with the echo's
// nearly 2^32 ms the deadline lay in the past, and every request resent it again.
TEST_F(RttBound, ForgedEchoLeavesTheResendWindow)
{
  const RtpInstanceHandle send = Session(RTP_DIR_SEND, kSender);
  ASSERT_EQ(RtpConfigCache(send, RTP_CACHE_NACK), 0u);
  for (uint16_t seq = 1; seq <= 10; seq++) {
    RtpBuffer *b = RtpAllocBufferType(0);
    b->uiLen = 40;
    const RtpHostHdr h = {0x80, 96, seq, 90u * seq, 0};
    RtpHdrWriteRtphdr(b->pucData, &h);
    ASSERT_EQ(RtpSendBuffer(send, b, RTP_SEND_OWN_SSRC), 0u);
  }
  RtpBuffer *b = nullptr;
  for (int i = 0; i < 10; i++) {
    ASSERT_EQ(rtpSendData(send, &b), 0u);
    RtpFreeBuffer(b);
  }
  ASSERT_EQ(Deliver(Echo(RtpUtilMsTime() + 5)), 0u);
  const uint32_t before = RtpUtilMsTime();
  ASSERT_EQ(Deliver(RtcpPacket(205, 1, 0x9EE9, {kSender, 5u << 16})), 0u);
  ASSERT_EQ(rtpSendData(send, &b), 0u);
  EXPECT_EQ(b->uiSeqNum, 5u);
  RtpFreeBuffer(b);
  RtpRecoveryRecord r{};
  RtpJbGetRecord(RtpPeekRecvrySeqBuff(Record(send).Retransmit, 5), &r);
  EXPECT_GE(r.uiValue - before, 60u);
  EXPECT_LE(r.uiValue - before, 60u + (RtpUtilMsTime() - before));
}

}  // namespace
}  // namespace rtp_test
