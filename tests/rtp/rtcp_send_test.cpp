// What an RTCP instance queues and sends: each packet type dissected by tshark, SR rotation
// and report blocks, TMMBR units, NACK packets, ARQ datagrams on the wire, and refusals.
#include <gtest/gtest.h>

#include "pcap_text.h"
#include "rtcp_fixture.h"

namespace {

using rtp_test::Bytes;
using rtp_test::RtcpTest;

constexpr uint32_t kSend = 0x51000001;
constexpr uint32_t kRecv = 0x52000002;
// The SDES behind every report: one chunk with the 24-character CNAME.
constexpr size_t kSdesSize = 36;

class RtcpSendTest : public RtcpTest {
 protected:
  void SetUp() override
  {
    RtcpTest::SetUp();
    send_ = Session(RTP_DIR_SEND, kSend);
    recv_ = Session(RTP_DIR_RECV, kRecv);
  }
  RtpInstanceHandle send_ = 0;
  RtpInstanceHandle recv_ = 0;
};

TEST_F(RtcpSendTest, EveryQueuedPacketDissectsWithTheFieldsSet)
{
  REQUIRE_TOOL("tshark");
  Record(send_).SendNum = 7;
  Record(send_).OctetCnt = 700;
  RtpInstance &in = Record(recv_);
  in.RecvNum = 99995;
  in.MaxSeq = 70000;
  in.RecvLost = 5;
  in.Jitter = 10;
  in.Stat.Expected[0] = 100;
  in.Stat.Network[0].Lost = 50;
  in.LastSr.u.stSr.uiNtpSec = 0x00012345;
  in.LastSr.u.stSr.uiNtpFrac = 0x67890000;

  RtcpNetworkFeedback(rtcp_);
  const Bytes app = rtp_test::RtcpPacket(204, 1, 0xA0A0A0A0, {0x4E414D45, 0x01020304});
  EXPECT_EQ(RtcpSendApplicationSpecPkt(rtcp_, app.data(), static_cast<uint32_t>(app.size())), 0u);
  EXPECT_EQ(RtcpSendPSFB(rtcp_, send_, RTCP_PSFB_PLI), 0u);
  EXPECT_EQ(RtcpSendPSFB(rtcp_, send_, RTCP_PSFB_FIR), 0u);
  EXPECT_EQ(RtcpSendPSFB(rtcp_, send_, RTCP_PSFB_FIR), 0u);
  EXPECT_EQ(RtcpSendRtpFB(rtcp_, send_, RTCP_FMT_TMMBR, 500), 0u);
  EXPECT_EQ(RtcpSendRtpFB(rtcp_, recv_, RTCP_FMT_TMMBN, 70000), 0u);
  const RtcpTmmbItem items[] = {{0xA1, 100}, {0, 5}, {0xA3, 200}};
  EXPECT_EQ(RtcpSendCompFeekBack(rtcp_, RTCP_FMT_TMMBR, items, 3), 0u);

  const std::vector<Bytes> packets = Drain();
  ASSERT_EQ(packets.size(), 8u);
  const auto rows = rtp_test::DissectFields(packets, {"rtcp.pt",
                                                      "rtcp.senderssrc",
                                                      "rtcp.sender.packetcount",
                                                      "rtcp.sender.octetcount",
                                                      "rtcp.ssrc.identifier",
                                                      "rtcp.ssrc.fraction",
                                                      "rtcp.ssrc.cum_nr",
                                                      "rtcp.ssrc.ext_high",
                                                      "rtcp.ssrc.jitter",
                                                      "rtcp.ssrc.lsr",
                                                      "rtcp.ssrc.dlsr",
                                                      "rtcp.app.name",
                                                      "rtcp.mediassrc",
                                                      "rtcp.psfb.fmt",
                                                      "rtcp.psfb.fir.fci.ssrc",
                                                      "rtcp.psfb.fir.fci.csn",
                                                      "rtcp.rtpfb.fmt",
                                                      "rtcp.rtpfb.tmmbr.fci.ssrc",
                                                      "rtcp.rtpfb.tmmbr.fci.exp",
                                                      "rtcp.rtpfb.tmmbr.fci.mantissa",
                                                      "rtcp.rtpfb.tmmbr.fci.measuredoverhead"});
  ASSERT_EQ(rows.size(), 8u);
  // The SR with the receive session's block: fraction 50 of 100 is 128/256, jitter 10 ms
  // at 90 kHz, LSR the middle of the last SR's NTP time.
  const std::map<std::string, std::string> sr = {{"rtcp.pt", "200,202"},
                                                 {"rtcp.senderssrc", "0x51000001"},
                                                 {"rtcp.sender.packetcount", "7"},
                                                 {"rtcp.sender.octetcount", "700"},
                                                 {"rtcp.ssrc.identifier", "0x52000002,0x51000001"},
                                                 {"rtcp.ssrc.fraction", "128"},
                                                 {"rtcp.ssrc.cum_nr", "5"},
                                                 {"rtcp.ssrc.ext_high", "70000"},
                                                 {"rtcp.ssrc.jitter", "900"},
                                                 {"rtcp.ssrc.lsr", std::to_string(0x23456789u)},
                                                 {"rtcp.ssrc.dlsr", "0"}};
  for (const auto &field : sr) {
    EXPECT_EQ(rows[0].at(field.first), field.second) << field.first;
  }
  // Every other packet leads with an SR without blocks, and its CNAME.
  for (size_t i = 1; i < rows.size(); i++) {
    EXPECT_EQ(rows[i].at("rtcp.pt").substr(0, 8), "200,202,") << i;
    EXPECT_EQ(rows[i].at("rtcp.ssrc.lsr"), "") << i;
  }
  EXPECT_EQ(rows[1].at("rtcp.pt"), "200,202,204");
  EXPECT_EQ(rows[1].at("rtcp.app.name"), "NAME");
  EXPECT_EQ(rows[2].at("rtcp.pt"), "200,202,206");
  EXPECT_EQ(rows[2].at("rtcp.psfb.fmt"), "1");
  EXPECT_EQ(rows[2].at("rtcp.mediassrc"), "0x51000001");
  // FIR: the session in the entry, the command sequence number counting.
  EXPECT_EQ(rows[3].at("rtcp.psfb.fir.fci.ssrc"), "0x51000001");
  EXPECT_EQ(rows[3].at("rtcp.psfb.fir.fci.csn"), "0");
  EXPECT_EQ(rows[4].at("rtcp.psfb.fir.fci.csn"), "1");
  EXPECT_EQ(rows[4].at("rtcp.mediassrc"), "0x00000000");
  // 500 kbit/s goes out as mantissa 500, exponent 10: 512000 bit/s on the wire.
  EXPECT_EQ(rows[5].at("rtcp.rtpfb.fmt"), "3");
  EXPECT_EQ(rows[5].at("rtcp.senderssrc"), "0x51000001,0x51000001");
  EXPECT_EQ(rows[5].at("rtcp.rtpfb.tmmbr.fci.ssrc"), "0x51000001");
  EXPECT_EQ(rows[5].at("rtcp.rtpfb.tmmbr.fci.exp"), "10");
  EXPECT_EQ(rows[5].at("rtcp.rtpfb.tmmbr.fci.mantissa"), "500");
  EXPECT_EQ(rows[5].at("rtcp.rtpfb.tmmbr.fci.measuredoverhead"), "28");
  EXPECT_EQ(rtp_test::GetBe32(packets[5], 28 + kSdesSize + 16), 0x2803E81Cu);
  // A rate beyond the 16-bit mantissa is sent as the largest one.
  EXPECT_EQ(rows[6].at("rtcp.rtpfb.fmt"), "4");
  EXPECT_EQ(rows[6].at("rtcp.rtpfb.tmmbr.fci.ssrc"), "0x52000002");
  EXPECT_EQ(rows[6].at("rtcp.rtpfb.tmmbr.fci.mantissa"), "65535");
  // Entries with SSRC 0 are left out; the sender is the SR's, media SSRC 0.
  EXPECT_EQ(rows[7].at("rtcp.rtpfb.tmmbr.fci.ssrc"), "0x000000a1,0x000000a3");
  EXPECT_EQ(rows[7].at("rtcp.rtpfb.tmmbr.fci.mantissa"), "100,200");
  EXPECT_EQ(rows[7].at("rtcp.senderssrc"), "0x51000001,0x51000001");
}

TEST_F(RtcpSendTest, NackRequestsGoInPacketsOfThirtyTwo)
{
  REQUIRE_TOOL("tshark");
  RtpRecoveryList list{};
  list.uiCount = 40;
  for (uint32_t i = 0; i < list.uiCount; i++) {
    list.astEntries[i] = {0x10000u + 100u * i, i == 0 ? 0x8001u : 0u};
  }
  ASSERT_EQ(RtcpNackReqRecovery(rtcp_, recv_, &list), 0u);
  const std::vector<Bytes> packets = Drain();
  ASSERT_EQ(packets.size(), 2u);
  const auto rows = rtp_test::DissectFields(
      packets,
      {"rtcp.pt", "rtcp.senderssrc", "rtcp.mediassrc", "rtcp.rtpfb.fmt", "rtcp.rtpfb.nack_pid"});
  ASSERT_EQ(rows.size(), 2u);
  for (const auto &row : rows) {
    EXPECT_EQ(row.at("rtcp.pt"), "201,202,205");
    EXPECT_EQ(row.at("rtcp.senderssrc"), "0x51000001,0x51000001");
    EXPECT_EQ(row.at("rtcp.mediassrc"), "0x52000002");
    EXPECT_EQ(row.at("rtcp.rtpfb.fmt"), "1");
  }
  // The low 16 bits of each index; tshark adds the PIDs the first mask names.
  std::string first = "0,1,16";
  for (uint32_t i = 1; i < 32; i++) {
    first += "," + std::to_string(100 * i);
  }
  EXPECT_EQ(rows[0].at("rtcp.rtpfb.nack_pid"), first);
  EXPECT_EQ(rows[1].at("rtcp.rtpfb.nack_pid"), "3200,3300,3400,3500,3600,3700,3800,3900");

  list.uiCount = 0;
  EXPECT_EQ(RtcpNackReqRecovery(rtcp_, recv_, &list), 0u);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(RtcpNackReqRecovery(rtcp_, 0, &list), 1u);
  EXPECT_EQ(RtcpNackReqRecovery(rtcp_, recv_, nullptr), 1u);
  EXPECT_EQ(TraceCount("Invaild"), 0u);  // no trace for these
  EXPECT_EQ(RtcpNackReqRecovery(0, recv_, &list), 1u);
  EXPECT_EQ(TraceCount("Invaild param"), 1u);
}

TEST_F(RtcpSendTest, SuccessiveReportsRotateOverTheSendSessions)
{
  const RtpInstanceHandle second = Session(RTP_DIR_SEND, 0x51000002);
  Record(second).SendNum = 3;
  for (int i = 0; i < 3; i++) {
    RtcpNetworkFeedback(rtcp_);
  }
  const std::vector<Bytes> packets = Drain();
  ASSERT_EQ(packets.size(), 3u);
  const uint32_t expected[] = {kSend, 0x51000002, kSend};
  for (size_t i = 0; i < packets.size(); i++) {
    EXPECT_EQ(rtp_test::GetBe32(packets[i], 4), expected[i]) << i;
  }
  EXPECT_EQ(rtp_test::GetBe32(packets[1], 20), 3u);  // that session's packet count
}

// After an SR from a source no receive session has, the next SR carries exactly one block
// about it (LSR and DLSR for the peer's round trip) and none for the receive sessions.
TEST_F(RtcpSendTest, ForeignReportGetsTheOnlyBlock)
{
  const uint32_t ntpSec = 0x00ABCDEF, ntpFrac = 0x12340000;
  ASSERT_EQ(Deliver(rtp_test::RtcpPacket(200, 0, 0x0F0F0F0F, {ntpSec, ntpFrac, 0, 0, 0})), 0u);
  usleep(20 * 1000);
  RtcpNetworkFeedback(rtcp_);
  std::vector<Bytes> packets = Drain();
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0][0] & 0x1F, 1);
  EXPECT_EQ(rtp_test::GetBe32(packets[0], 28), 0x0F0F0F0Fu);
  EXPECT_EQ(rtp_test::GetBe32(packets[0], 28 + 16), 0xCDEF1234u);
  const uint32_t dlsr = rtp_test::GetBe32(packets[0], 28 + 20);
  EXPECT_GE(dlsr, 20u * 65536 / 1000);
  EXPECT_LT(dlsr, 2000u * 65536 / 1000);

  // The receive session's own SR ends it: the next SR reports the receive session, once
  // a packet of it came.
  Record(recv_).RecvNum = 1;
  ASSERT_EQ(Deliver(rtp_test::RtcpPacket(200, 0, kRecv, {1, 2, 0, 0, 0})), 0u);
  RtcpNetworkFeedback(rtcp_);
  packets = Drain();
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0][0] & 0x1F, 1);
  EXPECT_EQ(rtp_test::GetBe32(packets[0], 28), kRecv);
}

TEST_F(RtcpSendTest, ArqDatagramsGoStraightToThePeer)
{
  RtpRecoveryList list{};
  list.uiCount = 2;
  list.astEntries[0] = {0x12345, 0x5};
  list.astEntries[1] = {7, 0};
  ASSERT_EQ(RtcpArqReqRecovery(rtcp_, &list), 0u);
  ASSERT_EQ(RtcpArqReqTTL(rtcp_), 0u);
  const uint32_t sent = RtpUtilMsTime();
  EXPECT_TRUE(Drain().empty());

  struct Want {
    uint8_t kind;
    uint32_t word24, word32, word36;
  };
  const Want wants[] = {{1, 0, 0x2345, 0xB}, {1, 0, 7, 1}, {0, 0, 0, 0}};
  for (const Want &want : wants) {
    Bytes d;
    ASSERT_TRUE(peer_.Receive(&d));
    ASSERT_EQ(d.size(), 84u);
    EXPECT_EQ(d[0], want.kind);
    EXPECT_EQ(std::string(d.begin() + 1, d.begin() + 4), "ARQ");
    EXPECT_EQ(d[4] << 8 | d[5], 84);
    EXPECT_EQ(rtp_test::GetBe32(d, 24), want.word24);
    EXPECT_EQ(rtp_test::GetBe32(d, 32), want.word32);
    EXPECT_EQ(rtp_test::GetBe32(d, 36), want.word36);
    if (want.kind == 0) {
      EXPECT_LE(sent - rtp_test::GetBe32(d, 28), 5u);
    }
    Bytes rest(d.begin() + 40, d.end());
    EXPECT_EQ(rest, Bytes(44, 0));
  }
}

TEST_F(RtcpSendTest, RefusalsAndTheirTraces)
{
  // Another instance type: nothing changes.
  EXPECT_EQ(RtcpSendPSFB(trans_, send_, RTCP_PSFB_PLI), 1u);
  EXPECT_EQ(TraceCount("Invaild rtcp instance"), 1u);
  EXPECT_EQ(RtcpAttachRtpChannel(trans_, send_), 1u);
  EXPECT_EQ(TraceCount("Invaild instance"), 1u);
  EXPECT_EQ(RtcpSetFirNotify(trans_, nullptr), 1u);
  EXPECT_EQ(RtcpTtl(trans_), 60u);
  EXPECT_EQ(RtcpTtl(0), 60u);
  EXPECT_EQ(RtcpSendRtpFB(0, send_, RTCP_FMT_TMMBR, 1), 1u);
  EXPECT_EQ(TraceCount("Invaild context"), 1u);
  // An unknown feedback type queues the SR alone.
  EXPECT_EQ(RtcpSendPSFB(rtcp_, send_, 2), 0u);
  EXPECT_EQ(TraceCount("Unsupported type 2"), 1u);
  EXPECT_EQ(RtcpSendRtpFB(rtcp_, send_, 5, 100), 0u);
  // An APP packet larger than the room behind the SR leaves the SR alone.
  const Bytes big(4000, 0x80);
  EXPECT_EQ(RtcpSendApplicationSpecPkt(rtcp_, big.data(), static_cast<uint32_t>(big.size())), 0u);
  for (const Bytes &p : Drain()) {
    EXPECT_EQ(p.size(), 28u + kSdesSize);
    EXPECT_EQ(p[1], 200);
  }

  // Without a transport the queueing senders refuse; the ARQ senders trace each datagram.
  const RtpInstanceHandle lone = Create(RTP_TYPE_RTCP, RTP_DIR_SENDRECV);
  EXPECT_EQ(RtcpSendPSFB(lone, 0, RTCP_PSFB_PLI), 1u);
  RtcpNetworkFeedback(lone);
  EXPECT_EQ(TraceCount("Invaild transport"), 2u);
  EXPECT_EQ(RtcpArqReqTTL(lone), 0u);
  EXPECT_EQ(TraceCount("Send to transport error"), 1u);
  EXPECT_EQ(RtcpConfigTransportMultiplex(lone, TRANS_MUX_SEND, 1, 2), 1u);
}

TEST_F(RtcpSendTest, PoolExhaustionRefusesWithItsTrace)
{
  std::vector<RtpBuffer *> held;
  for (RtpBuffer *b = RtpAllocBufferType(0); b != nullptr; b = RtpAllocBufferType(0)) {
    held.push_back(b);
  }
  EXPECT_EQ(RtcpSendPSFB(rtcp_, send_, RTCP_PSFB_PLI), 1u);
  RtpRecoveryList list{};
  list.uiCount = 1;
  EXPECT_EQ(RtcpNackReqRecovery(rtcp_, recv_, &list), 1u);
  EXPECT_EQ(TraceCount("RtpAllocBuffer failed 0 1"), 1u);
  for (RtpBuffer *b : held) {
    RtpFreeBuffer(b);
  }
  EXPECT_TRUE(Drain().empty());
}

}  // namespace
