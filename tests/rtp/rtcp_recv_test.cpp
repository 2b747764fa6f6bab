// What an RTCP instance makes of received datagrams: compounds walked packet by packet,
// report blocks and round trips, TMMBR/TMMBN rates, picture requests, ARQ probes and
// echoes, the report block a receive session gives, the session tables and the print.
#include <gtest/gtest.h>

#include <map>

#include "rtcp_fixture.h"

namespace {

using rtp_test::Bytes;
using rtp_test::Concat;
using rtp_test::RtcpPacket;
using rtp_test::RtcpTest;

constexpr uint32_t kSend = 0x51000001;
constexpr uint32_t kRecv = 0x52000002;

// What the notifications saw.
struct Seen {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> stream;  // code, first two bytes
  std::vector<RtpInstanceHandle> fir;
  std::vector<std::pair<RtpInstanceHandle, uint32_t>> loss;
  std::vector<std::vector<std::pair<RtpInstanceHandle, uint32_t>>> tmmbr, tmmbn;
  uint64_t user = 0;
};

Seen &Notes()
{
  static Seen seen;
  return seen;
}

void OnStream(uint64_t user, RtpInstanceHandle, uint32_t code, RtpBuffer *buf)
{
  Notes().user = user;
  Notes().stream.push_back({code, {buf->pucData[0], buf->pucData[1]}});
}

void OnFir(uint64_t, RtpInstanceHandle session)
{
  Notes().fir.push_back(session);
}

void OnLoss(uint64_t user, RtpInstanceHandle session, uint32_t loss)
{
  Notes().user = user;
  Notes().loss.push_back({session, loss});
}

std::vector<std::pair<RtpInstanceHandle, uint32_t>> Pairs(const RtpInstanceHandle *h,
                                                          const uint32_t *kbps, uint32_t n)
{
  std::vector<std::pair<RtpInstanceHandle, uint32_t>> out;
  for (uint32_t i = 0; i < n; i++) {
    out.push_back({h[i], kbps[i]});
  }
  return out;
}

void OnTmmbr(uint64_t, const RtpInstanceHandle *h, const uint32_t *kbps, uint32_t n)
{
  Notes().tmmbr.push_back(Pairs(h, kbps, n));
}

void OnTmmbn(uint64_t, const RtpInstanceHandle *h, const uint32_t *kbps, uint32_t n)
{
  Notes().tmmbn.push_back(Pairs(h, kbps, n));
}

// The words of a report block.
std::vector<uint32_t> Block(uint32_t ssrc, uint32_t lost, uint32_t lsr, uint32_t dlsr,
                            uint32_t jitter = 0)
{
  return {ssrc, lost, 1000, jitter, lsr, dlsr};
}

class RtcpRecvTest : public RtcpTest {
 protected:
  void SetUp() override
  {
    RtcpTest::SetUp();
    Notes() = Seen();
    send_ = Session(RTP_DIR_SEND, kSend);
    recv_ = Session(RTP_DIR_RECV, kRecv);
    ASSERT_EQ(RtcpSetStreamNotify(rtcp_, OnStream), 0u);
    ASSERT_EQ(RtcpSetFirNotify(rtcp_, OnFir), 0u);
    ASSERT_EQ(RtcpSetSndLostNotify(rtcp_, OnLoss), 0u);
    ASSERT_EQ(RtcpSetTmmbrNotify(rtcp_, OnTmmbr), 0u);
    ASSERT_EQ(RtcpSetTmmbnNotify(rtcp_, OnTmmbn), 0u);
  }
  RtpInstanceHandle send_ = 0;
  RtpInstanceHandle recv_ = 0;
};

// The round trip comes only from blocks about this side's own send sessions: a block
// about another source carries that source's SR times.
TEST_F(RtcpRecvTest, RoundTripAndLossComeFromBlocksAboutOurSenders)
{
  struct Case {
    const char *name;
    uint8_t type;
    std::vector<uint32_t> blocks;  // about: 0 ours, 1 foreign, in order
    uint32_t ttl;
    size_t losses;
  };
  const Case cases[] = {
      {"foreign block only", 201, {1}, 60, 0},
      {"our block", 201, {0}, 40, 1},
      {"foreign then ours", 201, {1, 0}, 40, 1},
      {"ours in an SR", 200, {0}, 40, 1},
  };
  for (const Case &c : cases) {
    std::vector<uint32_t> words;
    if (c.type == 200) {
      words = {1, 2, 3, 4, 5};
    }
    const uint32_t before = rtp_test::NtpMiddleNow();
    for (uint32_t about : c.blocks) {
      // Ours: 40 ms round trip with 10 ms held at the peer; foreign: 300 ms.
      const uint32_t now = rtp_test::NtpMiddleNow();
      const std::vector<uint32_t> b =
          about == 0 ? Block(kSend, 0x80000123, now - 50 * 65536 / 1000, 10 * 65536 / 1000, 9000)
                     : Block(0x0BADF00D, 0x40000001, now - 300 * 65536 / 1000, 0);
      words.insert(words.end(), b.begin(), b.end());
    }
    ASSERT_EQ(Deliver(RtcpPacket(c.type, static_cast<uint8_t>(c.blocks.size()), 0xCCCC, words)),
              0u);
    const uint32_t ttl = RtcpTtl(rtcp_);
    // A loaded machine (or an emulator) lengthens the round trip by the time the
    // packet took from its making to its reading.
    const uint32_t spentMs = (rtp_test::NtpMiddleNow() - before) * 1000u / 65536u;
    EXPECT_GE(ttl, c.ttl - 1) << c.name;
    EXPECT_LE(ttl, c.ttl + 2 + spentMs) << c.name;
    ASSERT_EQ(Notes().loss.size(), c.losses) << c.name;
    if (c.losses != 0) {
      // Fraction 128/256 is 500/1000; the peer's view lands on the send session.
      EXPECT_EQ(Notes().loss[0], std::make_pair(send_, 500u)) << c.name;
      EXPECT_EQ(Notes().user, 0x77u);
      EXPECT_EQ(Record(send_).SendLost, 0x123u) << c.name;
      EXPECT_EQ(Record(send_).Jitter, 100u) << c.name;  // 9000 at 90 kHz
      EXPECT_EQ(Record(send_).LastBlock.uiSsrc, kSend) << c.name;
    }
    Fresh();
  }
}

uint32_t Mxtbr(uint32_t exp, uint32_t mantissa)
{
  return exp << 26 | mantissa << 9 | 28;
}

TEST_F(RtcpRecvTest, TmmbRatesReachTheSessionsOfTheirDirection)
{
  // Both this stack's kbit/s x 1024 and a peer's exact bit/s read right.
  ASSERT_EQ(Deliver(RtcpPacket(205, 3, 0xCCCC,
                               {0, kSend, Mxtbr(10, 500), 0xDEAD, Mxtbr(3, 125000), kSend,
                                Mxtbr(10, 1000), kRecv, Mxtbr(0, 64000)})),
            0u);
  ASSERT_EQ(Notes().tmmbr.size(), 1u);
  const std::vector<std::pair<RtpInstanceHandle, uint32_t>> want = {
      {send_, 500}, {0, 1000}, {send_, 1000}, {0, 64}};
  EXPECT_EQ(Notes().tmmbr[0], want);
  EXPECT_EQ(TraceCount("Recv tmmb3 2/4"), 1u);

  ASSERT_EQ(Deliver(RtcpPacket(205, 4, 0xCCCC, {0, kRecv, Mxtbr(10, 300)})), 0u);
  ASSERT_EQ(Notes().tmmbn.size(), 1u);
  EXPECT_EQ(Notes().tmmbn[0], (std::vector<std::pair<RtpInstanceHandle, uint32_t>>{{recv_, 300}}));
  // No entries: the notification still comes, with none.
  ASSERT_EQ(Deliver(RtcpPacket(205, 4, 0xCCCC, {0})), 0u);
  ASSERT_EQ(Notes().tmmbn.size(), 2u);
  EXPECT_TRUE(Notes().tmmbn[1].empty());
}

TEST_F(RtcpRecvTest, PictureRequestsReachTheirSender)
{
  struct Case {
    const char *name;
    Bytes packet;
    bool secondSender;
    bool reached;
  };
  const Case cases[] = {
      {"PLI for ours", RtcpPacket(206, 1, 0xCCCC, {kSend}), false, true},
      {"PLI for another", RtcpPacket(206, 1, 0xCCCC, {0x0BAD}), false, false},
      {"FIR for ours", RtcpPacket(206, 4, 0xCCCC, {0, kSend, 0x05000000}), true, true},
      {"FIR for another, one sender", RtcpPacket(206, 4, 0xCCCC, {0, 0x0BAD, 0}), false, true},
      {"FIR for another, two senders", RtcpPacket(206, 4, 0xCCCC, {0, 0x0BAD, 0}), true, false},
  };
  for (const Case &c : cases) {
    if (c.secondSender) {
      Session(RTP_DIR_SEND, 0x51000002);
    }
    ASSERT_EQ(Deliver(c.packet), 0u);
    EXPECT_EQ(Notes().fir,
              c.reached ? std::vector<RtpInstanceHandle>{send_} : std::vector<RtpInstanceHandle>{})
        << c.name;
    Fresh();
  }
}

// Each whole packet is handled and notified at its own start; unknown types and formats
// are traced and skipped; a packet that is not whole (its length beyond the datagram, or
// shorter than its type needs) ends the walk, and nothing is read past it.
TEST_F(RtcpRecvTest, CompoundsAreWalkedPacketByPacket)
{
  const Bytes rr = RtcpPacket(201, 0, 0xCCCC);
  const Bytes pli = RtcpPacket(206, 1, 0xCCCC, {kSend});
  Bytes longNack = RtcpPacket(205, 1, 0xCCCC, {kSend, 0x00010000});
  longNack[3] = 9;
  Bytes shortFb = RtcpPacket(205, 1, 0xCCCC);               // 8 bytes: no media SSRC
  Bytes shortFir = RtcpPacket(206, 4, 0xCCCC, {0, kSend});  // 16 of 20 bytes
  struct Case {
    const char *name;
    Bytes datagram;
    std::vector<uint8_t> types;
    size_t firs;
    const char *trace;
  };
  const Case cases[] = {
      {"known and ignored types",
       Concat({rr, RtcpPacket(202, 0, 1), RtcpPacket(204, 0, 1, {0}), pli}),
       {201, 202, 204, 206},
       1,
       nullptr},
      {"unknown type", Concat({RtcpPacket(203, 1, 1), pli}), {203, 206}, 1, "Unkown 203"},
      {"unknown RTPFB format",
       Concat({RtcpPacket(205, 7, 1, {0}), pli}),
       {205, 206},
       1,
       "Unkown RTP-FB 7"},
      {"unknown PSFB format",
       Concat({RtcpPacket(206, 9, 1, {0}), pli}),
       {206, 206},
       1,
       "Unkown PS-FB 9"},
      {"length past the datagram", Concat({rr, longNack, pli}), {201}, 0, nullptr},
      {"feedback without media SSRC", Concat({shortFb, pli}), {}, 0, nullptr},
      {"FIR without its entry", Concat({rr, shortFir}), {201}, 0, nullptr},
      {"report count beyond the packet", Concat({RtcpPacket(201, 1, 1), pli}), {}, 0, nullptr},
      {"not RTCP", Bytes{0x40, 201, 0, 1, 0, 0, 0, 0}, {}, 0, nullptr},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Deliver(c.datagram), 0u) << c.name;
    std::vector<uint8_t> types;
    for (const auto &note : Notes().stream) {
      EXPECT_EQ(note.first, 2u) << c.name;
      types.push_back(note.second[1]);
    }
    EXPECT_EQ(types, c.types) << c.name;
    EXPECT_EQ(Notes().fir.size(), c.firs) << c.name;
    if (c.trace != nullptr) {
      EXPECT_EQ(TraceCount(c.trace), 1u) << c.name;
    }
    Fresh();
  }
  EXPECT_EQ(rtcpRecvData(rtcp_, nullptr), 1u);
  EXPECT_EQ(rtcpRecvData(trans_, nullptr), 1u);
}

Bytes Arq(uint8_t kind, uint32_t word24, uint32_t word28, size_t size = 84)
{
  Bytes d(size, 0);
  d[0] = kind;
  d[1] = 'A';
  d[2] = 'R';
  d[3] = 'Q';
  d[5] = 84;
  rtp_test::PutBe32(d, 24, word24);
  rtp_test::PutBe32(d, 28, word28);
  return d;
}

TEST_F(RtcpRecvTest, ArqProbesAreEchoedAndEchoesSetTheRoundTrip)
{
  // An echo of a probe sent 35 ms ago.
  ASSERT_EQ(Deliver(Arq(0, 1, RtpUtilMsTime() - 35)), 0u);
  EXPECT_GE(RtcpTtl(rtcp_), 35u);
  EXPECT_LE(RtcpTtl(rtcp_), 36u);
  EXPECT_EQ(TraceCount("ARQ ttl="), 1u);
  EXPECT_TRUE(Notes().stream.empty());

  // A peer's probe goes back to it as an echo, its time unchanged.
  const Bytes probe = Arq(0, 0, 0x01020304);
  ASSERT_EQ(Deliver(probe), 0u);
  Bytes echo;
  ASSERT_TRUE(peer_.Receive(&echo));
  Bytes want = probe;
  want[27] = 1;
  EXPECT_EQ(echo, want);

  ASSERT_EQ(Deliver(Arq(0, 1, 0, 83)), 0u);
  EXPECT_EQ(TraceCount("Wrong ARQ format"), 1u);
  // Neither probe nor echo, nor a request: nothing.
  ASSERT_EQ(Deliver(Arq(0, 2, RtpUtilMsTime() - 500)), 0u);
  ASSERT_EQ(Deliver(Arq(5, 1, RtpUtilMsTime() - 500)), 0u);
  EXPECT_LE(RtcpTtl(rtcp_), 36u);
  EXPECT_FALSE(peer_.Receive(&echo, 50));
}

TEST_F(RtcpRecvTest, ReceiveSessionReportBlock)
{
  struct Period {
    uint32_t expected, lost, recovered;
  };
  struct Case {
    const char *name;
    uint32_t mode;
    uint32_t periodNum;
    std::vector<Period> periods;  // from the current one back
    uint32_t fraction;
  };
  const Case cases[] = {
      {"full loss", RTP_CACHE_NACK, 2, {{100, 100, 0}, {50, 50, 0}, {10, 10, 0}}, 255},
      {"nothing expected", RTP_CACHE_NACK, 0, {{0, 0, 0}}, 0},
      {"a trace of loss shows", RTP_CACHE_NACK, 0, {{1000, 1, 0}}, 1},
      {"half", RTP_CACHE_NACK, 1, {{100, 30, 0}, {100, 70, 0}}, 128},
      {"recovered counts in Arq mode", RTP_CACHE_ARQ, 0, {{100, 50, 25}}, 64},
      {"no less than none", RTP_CACHE_ARQ, 0, {{100, 10, 20}}, 0},
      {"recovered ignored in Nack mode", RTP_CACHE_NACK, 0, {{100, 50, 25}}, 128},
      // Six periods at most: the seventh back (slot of the current one) is the current.
      {"six periods",
       RTP_CACHE_NACK,
       8,
       {{100, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 60, 0}},
       25},
  };
  for (const Case &c : cases) {
    RtpInstance &in = Record(recv_);
    in.RecvNum = 100;
    in.Stat = RtpStatRing{};
    in.CacheMode = c.mode;
    in.Stat.PeriodNum = c.periodNum;
    for (uint32_t k = 0; k < c.periods.size(); k++) {
      const uint32_t slot = (c.periodNum - k) % RTP_STAT_PERIODS;
      in.Stat.Expected[slot] = c.periods[k].expected;
      in.Stat.Network[slot].Lost = c.periods[k].lost;
      in.Stat.Recovery[slot].Recovered = c.periods[k].recovered;
    }
    RtcpReportBlock block{};
    ASSERT_EQ(RtpFillSource(recv_, &block), 0u) << c.name;
    EXPECT_EQ(block.uiLost >> 24, c.fraction) << c.name;
  }

  // The delay since an SR of 70 s ago, in 1/65536 s: past the 65.5 s a 32-bit product holds.
  RtpInstance &in = Record(recv_);
  in.RecvLost = 0x1234567;
  in.LastSrTime = RtpUtilMsTime() - 70000;
  RtcpReportBlock block{};
  ASSERT_EQ(RtpFillSource(recv_, &block), 0u);
  EXPECT_EQ(block.uiLost & 0xFFFFFF, 0x7FFFFFu);  // the signed field's largest
  EXPECT_GE(block.uiDlsr, 70000ull * 65536 / 1000);
  EXPECT_LE(block.uiDlsr, 70002ull * 65536 / 1000);

  EXPECT_EQ(RtpFillSource(send_, &block), 1u);
  EXPECT_EQ(TraceCount("Invaild rtp instance"), 1u);
  RtcpHostRecord sr{};
  EXPECT_EQ(RtpFillSendReport(recv_, &sr), 1u);
  EXPECT_EQ(TraceCount("Invaild rtp instance"), 2u);
}

TEST_F(RtcpRecvTest, SessionTablesKeepAttachOrder)
{
  const RtpInstanceHandle second = Session(RTP_DIR_SEND, 2);
  const RtpInstanceHandle third = Session(RTP_DIR_SEND, 3);
  auto print = [&] {
    std::vector<char> text(4096, '\0');
    RtpPrintInstance(rtcp_, text.data(), static_cast<uint32_t>(text.size()));
    return std::string(text.data());
  };
  auto hex = [](RtpInstanceHandle h) {
    char text[32];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(h));
    return std::string(text);
  };
  // Already attached: traced, and still attached once.
  EXPECT_EQ(RtcpAttachRtpChannel(rtcp_, second), 0u);
  EXPECT_EQ(TraceCount("Already attached"), 1u);
  EXPECT_EQ(Record(second).rtcp, rtcp_);
  EXPECT_NE(print().find("RTT=60 Cache=0 EncryptError=0\r\nsendtbl=3\r\n[0]=" + hex(send_) +
                         " [1]=" + hex(second) + " [2]=" + hex(third) +
                         " \r\n\r\nrecvtbl=1\r\n[0]=" + hex(recv_) + " \r\n\r\ntransport=0x" +
                         hex(trans_) + "\r\n"),
            std::string::npos)
      << print();

  EXPECT_EQ(RtcpDettachRtpChannel(rtcp_, second), 0u);
  EXPECT_EQ(Record(second).rtcp, 0u);
  EXPECT_EQ(RtcpDettachRtpChannel(rtcp_, second), 1u);
  EXPECT_NE(print().find("sendtbl=2\r\n[0]=" + hex(send_) + " [1]=" + hex(third) + " \r\n"),
            std::string::npos);

  // A destroyed session leaves its table.
  RtpInstanceHandle gone = third;
  RtpDestoryInstance(&gone);
  EXPECT_NE(print().find("sendtbl=1\r\n[0]=" + hex(send_) + " \r\n"), std::string::npos) << print();

  // Only sessions join: another instance's mutex is not taken over.
  const RtpInstanceHandle other = Create(RTP_TYPE_TRANSPORT, RTP_DIR_SEND);
  EXPECT_EQ(RtcpAttachRtpChannel(rtcp_, other), 1u);
  EXPECT_EQ(RtcpAttachRtpChannel(rtcp_, 0), 1u);
  EXPECT_NE(print().find("sendtbl=1\r\n"), std::string::npos);
}

}  // namespace
