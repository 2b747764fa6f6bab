// Sending through a transport: the pacing arithmetic, what reaches the wire, and a paced
// stream measured by tshark over ten seconds of the caller's clock.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "pcap_text.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "transport_fixture.h"

namespace rtp_test {
namespace {

TEST_F(TransportTest, CostOfAPacketIsItsBytesWithHeadersInThousandthsOfABit)
{
  Bind();
  UdpPeer peer;
  TransportSocketAddress remote = peer.address();
  ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
  RtpInstanceHandle user = Sender();
  const struct {
    size_t bytes;
    int64_t cost;
  } cases[] = {{1, 344000}, {100, 1136000}, {1200, 9936000}, {2432, 19792000}};
  for (const auto &c : cases) {
    Queue(user, Bytes(c.bytes, 3));
    EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), c.cost) << c.bytes;
    Bytes got;
    ASSERT_TRUE(peer.Receive(&got));
    EXPECT_EQ(got.size(), c.bytes);
  }
  Queue(user, Bytes());  // an empty datagram costs nothing
  EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), 0);
}

// 1000 kbit/s every 1000 us allows 1000000; a 100-byte packet costs 1136000.
TEST_F(TransportTest, RateDebtCarriesTheOverdraftToLaterCalls)
{
  RtpInstanceHandle user = Sender(1000);
  for (int i = 0; i < 20; i++) {
    Queue(user, Bytes(100, 1));
  }
  for (int call = 1; call <= 8; call++) {
    EXPECT_EQ(TransportSendData2Network(trans_, 1000), 1136000) << call;
  }
  EXPECT_EQ(TransportSendData2Network(trans_, 1000), 0);  // debt 1088000 ≥ 1000000
  // The debt left is 88000: 88 us more pays it exactly, 1 us after that buys a packet.
  EXPECT_EQ(TransportSendData2Network(trans_, 88), 0);
  EXPECT_EQ(TransportSendData2Network(trans_, 1), 1136000);
  EXPECT_EQ(Users().outgoing[user].size(), 11u);
}

TEST_F(TransportTest, UnpacedUsersAndZeroElapsedSendEverything)
{
  RtpInstanceHandle paced = Sender(1000), free = Sender();
  for (int i = 0; i < 5; i++) {
    Queue(paced, Bytes(100, 1));
    Queue(free, Bytes(100, 2));
  }
  EXPECT_EQ(TransportSendData2Network(trans_, 1000), 6 * 1136000);  // 5 unpaced, 1 paced
  EXPECT_EQ(TransportSendData2Network(trans_, 0), 4 * 1136000);     // elapsed 0: unlimited
  EXPECT_TRUE(Users().outgoing[paced].empty());
  // A shared budget is drawn on by every user, and no debt changes.
  for (int i = 0; i < 3; i++) {
    Queue(paced, Bytes(100, 1));
    Queue(free, Bytes(100, 2));
  }
  int64_t budget = 2000000;
  EXPECT_EQ(TransportWriteExtraBits(trans_, &budget), 2 * 1136000);
  EXPECT_EQ(budget, 2000000 - 2 * 1136000);
  EXPECT_EQ(Users().outgoing[free].size() + Users().outgoing[paced].size(), 4u);
}

TEST_F(TransportTest, SendListKeepsAscendingRatesAndBurstIsAtLeastTheRate)
{
  RtpInstanceHandle a = Sender(300), b = Sender(100), c = Sender(200);
  ASSERT_EQ(TransportSetBursty(trans_, c, 50), 0u);  // below the rate: the rate
  const std::string text = Print();
  const size_t pb = text.find("Bitrate=100 "), pc = text.find("Bitrate=200 "),
               pa = text.find("Bitrate=300 ");
  ASSERT_NE(pa, std::string::npos);
  EXPECT_LT(pb, pc);
  EXPECT_LT(pc, pa);
  // With the burst at the rate a call allows rate x elapsed, and the last packet may
  // overdraw it.
  for (int i = 0; i < 3; i++) {
    Queue(c, Bytes(100, 1));
  }
  EXPECT_EQ(TransportSendData2Network(trans_, 10000), 1136000 * 2);
  (void)a;
  (void)b;
}

TEST_F(TransportTest, PrefixGoesInFrontOnTheWireAndDropMarkedPacketsStayOff)
{
  const uint16_t port = Bind();
  UdpPeer peer;
  TransportSocketAddress remote = peer.address();
  ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
  RtpInstanceHandle user = Sender();
  ASSERT_EQ(TransportConfigMulitplex(trans_, user, TRANS_MUX_SEND, 5, 2), 0u);
  const Bytes packet = RtpPacket(0xABCD, 1);
  Queue(user, packet);
  EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), (int64_t)(packet.size() + 42) * 8000);
  Bytes got;
  ASSERT_TRUE(peer.Receive(&got));
  Bytes expected = {0x00, 0x05};
  expected.insert(expected.end(), packet.begin(), packet.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(TransportBytes(trans_, TRANS_COUNT_SENT), packet.size() + 2);

  ASSERT_EQ(TransportConfigMulitplex(trans_, user, TRANS_MUX_SEND, 0x01020304, 4), 0u);
  Queue(user, packet);
  Users().outgoing[user].back()->ucTrans |= 0x80;  // the drop mark
  Queue(user, packet);
  EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), 2 * (int64_t)(packet.size() + 42) * 8000);
  ASSERT_TRUE(peer.Receive(&got));
  expected = {1, 2, 3, 4};
  expected.insert(expected.end(), packet.begin(), packet.end());
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(peer.Receive(&got, 20));
  EXPECT_EQ(Field("TxNum"), 3);
  EXPECT_EQ(TransportPeriodNum(trans_, TRANS_COUNT_SENT), 3u);

  // A prefix the id does not fill goes out as zeros, not as what the head room held.
  ASSERT_EQ(TransportConfigMulitplex(trans_, user, TRANS_MUX_SEND, 7, 3), 0u);
  Queue(user, packet);
  RtpBuffer *stale = Users().outgoing[user].back();
  ASSERT_EQ(RtpApiSeekBuffer(stale, -3), -3);
  std::fill(stale->pucData, stale->pucData + 3, 0xEE);
  ASSERT_EQ(RtpApiSeekBuffer(stale, 3), 3);
  EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), (int64_t)(packet.size() + 42) * 8000);
  ASSERT_TRUE(peer.Receive(&got));
  expected = {0, 0, 0};
  expected.insert(expected.end(), packet.begin(), packet.end());
  EXPECT_EQ(got, expected);
  ASSERT_EQ(TransportConfigMulitplex(trans_, user, TRANS_MUX_SEND, 0, 0), 0u);

  // A failed send counts and is traced; the packet still costs what it would have.
  TransportSocketAddress nowhere{};
  ASSERT_EQ(TransportSetRemoteAddr(trans_, &nowhere, 0), 0u);
  Queue(user, packet);
  EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), (int64_t)(packet.size() + 42) * 8000);
  EXPECT_EQ(Field("TxDrop"), 1);
  EXPECT_EQ(Field("TxNum"), 5);
  EXPECT_NE(Field("SocketErr"), 0);
  EXPECT_EQ(TraceCount("tsocket_sendto error"), 1u);
  (void)port;
}

struct IoStat {
  long frames = 0;
  long bytes = 0;
};

// tshark's io,stat rows of one interval width over the capture: "| a <> b | frames | bytes |".
std::vector<IoStat> TsharkIoStat(const std::string &pcap, const std::string &interval)
{
  std::istringstream lines(
      corvane_test::Shell("tshark -q -r " + pcap + " -z io,stat," + interval + " 2>/dev/null"));
  std::vector<IoStat> rows;
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find("<>");
    const size_t bar = arrow == std::string::npos ? arrow : line.find('|', arrow);
    IoStat row;
    if (bar != std::string::npos &&
        std::sscanf(line.c_str() + bar, "| %ld | %ld |", &row.frames, &row.bytes) == 2) {
      rows.push_back(row);
    }
  }
  return rows;
}

// Ten seconds of 10 ms calls, each datagram stamped with the caller's clock and written
// into a capture; tshark measures the rate (its frames carry the 42 header bytes the cost
// counts) and the most any 10 ms carried.
TEST_F(TransportTest, PacedStreamKeepsTheRateAndTheBurstBudgetUnderTshark)
{
  REQUIRE_TOOL("tshark");
  REQUIRE_TOOL("text2pcap");
  Bind();
  UdpPeer peer;
  TransportSocketAddress remote = peer.address();
  ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
  const uint32_t rate = 2000, burst = 6000;
  const int64_t tickUs = 10000;
  RtpInstanceHandle user = Sender(rate);
  ASSERT_EQ(TransportSetBursty(trans_, user, burst), 0u);
  Users().generate[user] = 1200;

  corvane_test::ScratchDir dir;
  const std::string text = dir.path() + "/paced.txt", pcap = dir.path() + "/paced.pcap";
  std::ofstream out(text);
  long datagrams = 0;
  for (int tick = 0; tick < 1000; tick++) {
    TransportSendData2Network(trans_, tickUs);
    Bytes got;
    for (int i = 0; peer.Receive(&got, 0); i++) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%d.%06d", tick / 100, (tick % 100) * 10000 + 100 + i);
      WriteHexPacket(out, got, stamp);
      datagrams++;
    }
  }
  out.close();
  ASSERT_EQ(datagrams, Field("TxNum"));
  ASSERT_TRUE(corvane_test::Shell("text2pcap -q -t '%s.%f' -u 5004,5004 " + text + " " + pcap +
                                  " >/dev/null 2>&1 && echo ok") == "ok\n");

  const std::vector<IoStat> whole = TsharkIoStat(pcap, "0");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].frames, datagrams);
  const double kbps = whole[0].bytes * 8.0 / 10.0 / 1000.0;
  EXPECT_NEAR(kbps, rate, rate * 0.02);
  RecordProperty("achieved_kbps", std::to_string(kbps));

  const std::vector<IoStat> ticks = TsharkIoStat(pcap, "0.01");
  ASSERT_GT(ticks.size(), 900u);
  long most = 0;
  for (const IoStat &s : ticks) {
    most = std::max(most, s.bytes);
  }
  const long burstBytes = static_cast<long>(burst) * tickUs / 8000;  // 7500
  EXPECT_GT(most, static_cast<long>(rate) * tickUs / 8000);          // bursts do happen
  EXPECT_LE(most, burstBytes + 1242);                                // at most one packet over
  RecordProperty("most_bytes_in_10ms", std::to_string(most));
}

}  // namespace
}  // namespace rtp_test
