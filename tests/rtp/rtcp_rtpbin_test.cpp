// GStreamer's rtpbin as the standard peer of our reports, over loopback: what it reads from
// our SR and SDES (its debug log), what its RR tells us back, and what it makes of the RR
// of an instance that only receives; tshark dissects the same datagrams.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "pcap_text.h"
#include "rtcp_fixture.h"
#include "scratch_dir.h"
#include "udp_ports.h"

extern char **environ;

namespace {

using rtp_test::Bytes;
using rtp_test::UdpPeer;
using RtcpRtpbinTest = rtp_test::RtcpTest;

constexpr uint32_t kPayload = 320;  // 20 ms of 8 kHz L16
constexpr const char *kCaps =
    "caps=application/x-rtp,media=audio,clock-rate=8000,encoding-name=L16,channels=1,payload=96";

// gst-launch with rtpbin's reports every 100 ms and its RTCP debug log, ended by its pid.
class Gst {
 public:
  Gst(const std::string &pipeline, const std::string &log) : log_(log)
  {
    const std::string command =
        "GST_DEBUG=rtpbin:5,rtpsession:5,rtpsource:5 GST_DEBUG_NO_COLOR=1 exec timeout 20 "
        "gst-launch-1.0 -q rtpbin name=b rtpsession0::rtcp-min-interval=100000000 " +
        pipeline + " >" + log + " 2>&1";
    const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
      pid_ = -1;
    }
  }
  ~Gst()
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Gst(const Gst &) = delete;
  Gst &operator=(const Gst &) = delete;

  // Until its sockets are bound, at most 10 s.
  bool WaitBound(const std::vector<uint16_t> &ports) const
  {
    for (int i = 0; i < 1000; i++) {
      if (std::all_of(ports.begin(), ports.end(), corvane_test::UdpPortBound)) {
        return true;
      }
      usleep(10 * 1000);
    }
    return false;
  }
  std::string Log() const
  {
    std::ifstream in(log_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The first match of the pattern in the log, waiting at most 5 s for it.
  std::smatch Find(const std::string &pattern)
  {
    const std::regex re(pattern);
    std::smatch match;
    for (int i = 0; i < 500; i++) {
      text_ = Log();
      if (std::regex_search(text_, match, re)) {
        return match;
      }
      usleep(10 * 1000);
    }
    return match;
  }

 private:
  std::string log_;
  std::string text_;
  pid_t pid_ = -1;
};

std::string Hex(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

uint64_t WallMs()
{
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Our send session's stream and SR to rtpbin: it reads the SR's fields and the CNAME, and
// its RR comes back with a negative cumulative loss for the duplicate we sent.
TEST_F(RtcpRtpbinTest, ReadsOurSenderReportAndAnswers)
{
  REQUIRE_TOOL("gst-launch-1.0");
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;
  const UdpPeer media, back;
  const uint16_t rtpPort = corvane_test::FreeUdpPort(),
                 rtcpPort = static_cast<uint16_t>(rtpPort + 1);
  ASSERT_NE(rtpPort, 0);
  Gst gst("udpsrc port=" + std::to_string(rtpPort) + " " + kCaps +
              " ! b.recv_rtp_sink_0 udpsrc port=" + std::to_string(rtcpPort) +
              " ! b.recv_rtcp_sink_0 b. ! rtpL16depay ! fakesink b.send_rtcp_src_0 ! udpsink "
              "host=127.0.0.1 port=" +
              std::to_string(back.port()) + " sync=false async=false",
          dir.File("gst.log"));
  ASSERT_TRUE(gst.WaitBound({rtpPort, rtcpPort})) << gst.Log();

  const uint32_t ssrc = 0x5E4D0001, firstTs = 0x40000000;
  const RtpInstanceHandle send = Session(RTP_DIR_SEND, ssrc);
  RtpSetClockRate(send, 8000);
  constexpr uint32_t kPackets = 20;
  uint64_t lastSentMs = 0;
  for (uint32_t i = 0; i < kPackets; i++) {
    RtpBuffer *buf = RtpAllocBufferType(0);
    ASSERT_NE(buf, nullptr);
    const RtpHostHdr hdr = {0x80, 96, static_cast<uint16_t>(100 + i), firstTs + 160 * i, 0};
    RtpHdrWriteRtphdr(buf->pucData, &hdr);
    buf->uiLen = 12 + kPayload;
    ASSERT_EQ(RtpSendBuffer(send, buf, RTP_SEND_OWN_SSRC), 0u);
    RtpBuffer *out = nullptr;
    ASSERT_EQ(rtpSendData(send, &out), 0u);
    const Bytes packet(out->pucData, out->pucData + out->uiLen);
    RtpFreeBuffer(out);
    media.SendTo(rtpPort, packet);
    if (i == kPackets / 2) {
      media.SendTo(rtpPort, packet);  // a duplicate: the peer counts one packet too many
    }
    lastSentMs = WallMs();
    usleep(20 * 1000);
  }
  RtcpNetworkFeedback(rtcp_);
  const std::vector<Bytes> ours = Drain();
  ASSERT_EQ(ours.size(), 1u);
  media.SendTo(rtcpPort, ours[0]);

  // The SR as rtpbin parsed it: wall-clock NTP, the RTP time of that instant on the
  // stream's clock, and payload octets.
  const std::smatch sr = gst.Find("got SR packet: SSRC " + Hex(ssrc) +
                                  ", NTP ([0-9a-f]+):([0-9a-f]+), RTP ([0-9]+), PC ([0-9]+), "
                                  "OC ([0-9]+)");
  ASSERT_FALSE(sr.empty()) << gst.Log();
  const uint64_t ntpSec = std::stoull(sr[1], nullptr, 16),
                 ntpFrac = std::stoull(sr[2], nullptr, 16);
  const uint64_t ntpMs = (ntpSec - 2208988800u) * 1000u + (ntpFrac * 1000u >> 32);
  EXPECT_GE(ntpMs + 1, lastSentMs);
  EXPECT_LE(ntpMs, WallMs());
  const uint32_t lastTs = firstTs + 160 * (kPackets - 1);
  const int64_t rtpTs = std::stoll(sr[3]);
  const int64_t expectedTs = lastTs + static_cast<int64_t>(ntpMs - lastSentMs) * 8;
  EXPECT_NEAR(rtpTs, expectedTs, 80) << "RTP " << rtpTs << " for NTP ms " << ntpMs;
  EXPECT_EQ(std::stoul(sr[4]), kPackets);
  EXPECT_EQ(std::stoul(sr[5]), kPackets * kPayload);
  // The CNAME ties the stream to its source.
  const std::smatch cname = gst.Find("new association of SSRC " + Hex(ssrc) +
                                     " with client \\S+ with CNAME ([0-9a-f]{24})");
  EXPECT_FALSE(cname.empty()) << gst.Log();

  // rtpbin's RR about our stream after our SR: LSR from it, and the loss it counts for the
  // duplicate below zero, read as tshark reads the field.
  const uint32_t lsr = rtp_test::GetBe32(ours[0], 8) << 16 | rtp_test::GetBe32(ours[0], 12) >> 16;
  Bytes rr;
  for (int i = 0; i < 50 && !(rr.size() >= 32 && rr[1] == 201 && rtp_test::GetBe32(rr, 24) == lsr);
       i++) {
    ASSERT_TRUE(back.Receive(&rr, 3000)) << gst.Log();
  }
  ASSERT_EQ(rtp_test::GetBe32(rr, 8), ssrc);
  const auto theirs = rtp_test::DissectFields({rr}, {"rtcp.ssrc.cum_nr"});
  ASSERT_EQ(theirs.size(), 1u);
  const std::string cum = theirs[0].at("rtcp.ssrc.cum_nr");
  ASSERT_EQ(cum.substr(0, 1), "-");
  ASSERT_EQ(Deliver(rr), 0u);
  EXPECT_EQ(std::to_string(static_cast<int32_t>(Record(send).SendLost)), cum);
  std::string print(8192, '\0');
  RtpPrintInstance(send, print.data(), static_cast<uint32_t>(print.size()));
  EXPECT_TRUE(std::regex_search(print.c_str(), std::regex("SendLost +=  *" + cum + " ")))
      << print.c_str();
}

// An instance with only a receive session, against rtpbin sending: its reports are RRs
// from its own SSRC with its CNAME, without a block until the stream's first packet; its
// PLI comes from the same SSRC.
TEST_F(RtcpRtpbinTest, HearsTheReceiverOnlyReports)
{
  REQUIRE_TOOL("gst-launch-1.0");
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;
  const UdpPeer media, control;
  const uint16_t rtcpPort = corvane_test::FreeUdpPort();
  ASSERT_NE(rtcpPort, 0);
  Gst gst(
      "audiotestsrc is-live=true num-buffers=100 samplesperbuffer=160 ! "
      "audio/x-raw,format=S16BE,layout=interleaved,rate=8000,channels=1 ! rtpL16pay ! "
      "b.send_rtp_sink_0 b.send_rtp_src_0 ! udpsink host=127.0.0.1 port=" +
          std::to_string(media.port()) +
          " b.send_rtcp_src_0 ! udpsink host=127.0.0.1 sync=false async=false port=" +
          std::to_string(control.port()) + " udpsrc port=" + std::to_string(rtcpPort) +
          " ! b.recv_rtcp_sink_0",
      dir.File("gst.log"));
  ASSERT_TRUE(gst.WaitBound({rtcpPort})) << gst.Log();
  const RtpInstanceHandle recv = Create(RTP_TYPE_RTP, RTP_DIR_RECV);
  ASSERT_EQ(RtcpAttachRtpChannel(rtcp_, recv), 0u);

  RtcpNetworkFeedback(rtcp_);
  std::vector<Bytes> reports = Drain();
  uint32_t theirSsrc = 0;
  for (int got = 0; got < 10;) {
    Bytes packet;
    ASSERT_TRUE(media.Receive(&packet, 3000)) << gst.Log();
    theirSsrc = rtp_test::GetBe32(packet, 8);
    RtpBuffer *buf = RtpAllocBufferType(0);
    std::copy(packet.begin(), packet.end(), buf->pucData);
    buf->uiLen = static_cast<uint32_t>(packet.size());
    EXPECT_EQ(rtpRecvData(recv, buf), 0u);
    RtpFreeBuffer(buf);
    got++;
  }
  RtcpNetworkFeedback(rtcp_);
  EXPECT_EQ(RtcpSendPSFB(rtcp_, recv, RTCP_PSFB_PLI), 0u);
  for (const Bytes &p : Drain()) {
    reports.push_back(p);
  }
  ASSERT_EQ(reports.size(), 3u);
  const uint32_t own = rtp_test::GetBe32(reports[0], 4);
  EXPECT_NE(own, 0u);
  const auto rows = rtp_test::DissectFields(
      reports, {"rtcp.pt", "rtcp.rc", "rtcp.senderssrc", "rtcp.ssrc.identifier", "rtcp.sdes.type",
                "rtcp.sdes.text"});
  ASSERT_EQ(rows.size(), 3u);
  const std::string ownHex = "0x" + Hex(own);
  // The block's SSRC (once a packet came), then the SDES chunk's.
  const std::string expect[][3] = {{"201,202", "0", ownHex},
                                   {"201,202", "1", "0x" + Hex(theirSsrc) + "," + ownHex},
                                   {"201,202,206", "0", ownHex}};
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(rows[i].at("rtcp.pt"), expect[i][0]) << i;
    EXPECT_EQ(rows[i].at("rtcp.rc").substr(0, 1), expect[i][1]) << i;
    EXPECT_EQ(rows[i].at("rtcp.ssrc.identifier"), expect[i][2]) << i;
    EXPECT_EQ(rows[i].at("rtcp.sdes.type"), "1,0") << i;  // CNAME, then the end of the chunk
    EXPECT_EQ(rows[i].at("rtcp.sdes.text").size(), 24u) << i;
    EXPECT_EQ(rows[i].at("rtcp.senderssrc").substr(0, ownHex.size()), ownHex) << i;
  }
  EXPECT_EQ(rows[2].at("rtcp.senderssrc"), ownHex + "," + ownHex);

  for (const Bytes &p : reports) {
    media.SendTo(rtcpPort, p);
  }
  EXPECT_FALSE(gst.Find("got RR packet: SSRC " + Hex(own)).empty()) << gst.Log();
  EXPECT_FALSE(gst.Find("got SDES packet with 1 items").empty()) << gst.Log();
}

}  // namespace
