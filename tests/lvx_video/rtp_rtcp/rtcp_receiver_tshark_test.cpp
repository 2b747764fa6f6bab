// Report blocks that another writer computed: the C RTP stack receives our
// stream (its counters set as its receive path would leave them) and reports
// on it; the RTCP receiver's figures must be what tshark reads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pcap_text.h"
#include "rtcp_fixture.h"
#include "rtcp_receiver_fixture.h"

using namespace lvx_engine;

namespace {

struct LossCase {
  uint32_t highest;
  uint32_t cumulative;
  uint32_t jitterMs;
  uint32_t expected;  // in the current period
  uint32_t lost;      // in the current period
};

class RtcpReceiverStackOracle : public rtp_test::RtcpTest {};

}  // namespace

TEST_F(RtcpReceiverStackOracle, LossAndJitterAsTsharkReadsThem)
{
  REQUIRE_TOOL("tshark");
  const LossCase cases[] = {
      {70000, 5, 10, 100, 50},
      {1000, 0, 0, 200, 0},
      {65535 + 4000, 0x123456, 33, 1000, 1},
      {300, 299, 500, 300, 299},
  };
  std::vector<rtp_test::Bytes> datagrams;
  for (const LossCase &c : cases) {
    Fresh();
    const RtpInstanceHandle recv = Session(RTP_DIR_RECV, lvx_test::kLocalSsrc);
    RtpInstance &in = Record(recv);
    in.Freq = 90000;
    in.RecvNum = c.expected;  // packets came: a block is due
    in.MaxSeq = c.highest;
    in.RecvLost = c.cumulative;
    in.Jitter = c.jitterMs;
    in.Stat.Expected[0] = c.expected;
    in.Stat.Network[0].Lost = c.lost;
    RtcpNetworkFeedback(rtcp_);
    const std::vector<rtp_test::Bytes> sent = Drain();
    ASSERT_EQ(1u, sent.size());
    datagrams.push_back(sent[0]);
  }

  const std::vector<std::string> fields = {"rtcp.ssrc.fraction", "rtcp.ssrc.cum_nr",
                                           "rtcp.ssrc.jitter", "rtcp.ssrc.ext_high"};
  const auto theirs = rtp_test::DissectFields(datagrams, fields);
  ASSERT_EQ(datagrams.size(), theirs.size());
  for (size_t i = 0; i < datagrams.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    lvx_test::ModuleRtpRtcpDouble module;
    RTCPReceiver receiver(lvx_test::kReceiverId, module);
    receiver.SetRTCPStatus(kRtcpCompound);
    receiver.SetSSRC(lvx_test::kLocalSsrc);
    RTCPHelp::RTCPPacketInformation info;
    ASSERT_EQ(0, lvx_test::Deliver(receiver, info, datagrams[i]));
    const std::vector<std::vector<int64_t>> calls =
        lvx_test::ArgsOf(module, "OnPacketLossStatisticsUpdate");
    ASSERT_EQ(1u, calls.size());
    std::map<std::string, std::string> row = theirs[i];
    EXPECT_EQ(row["rtcp.ssrc.fraction"], std::to_string(calls[0][0]));
    EXPECT_EQ(row["rtcp.ssrc.cum_nr"], std::to_string(calls[0][10]));
    EXPECT_EQ(row["rtcp.ssrc.jitter"], std::to_string(calls[0][11]));
    EXPECT_EQ(row["rtcp.ssrc.ext_high"], std::to_string(info.lastReceivedExtendedHighSeqNum));
    // The module gets the highest sequence number's low 16 bits.
    EXPECT_EQ(info.lastReceivedExtendedHighSeqNum & 0xFFFF, static_cast<uint32_t>(calls[0][9]));
  }
}
