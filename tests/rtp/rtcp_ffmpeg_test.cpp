// ffmpeg as an outside RTP sender: its SR, parsed by the RTCP instance, reaches the receive
// session of its stream, and our next SR reports that stream with the peer's SR time; the
// SR's fields are checked against tshark's dissection of the same datagram.
#include <gtest/gtest.h>

#include <fstream>

#include "pcap_text.h"
#include "rtcp_fixture.h"
#include "scratch_dir.h"

namespace {

using rtp_test::Bytes;
using RtcpFfmpegTest = rtp_test::RtcpTest;

// A socket on the given loopback port, or -1 when it is taken.
int BindPort(uint16_t port)
{
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool ReceiveOne(int fd, Bytes *data)
{
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 3000) != 1) {
    return false;
  }
  data->resize(4096);
  const ssize_t n = recv(fd, data->data(), data->size(), 0);
  data->resize(n < 0 ? 0 : static_cast<size_t>(n));
  return n > 0;
}

TEST_F(RtcpFfmpegTest, SenderReportReachesItsStream)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("tshark");
  // ffmpeg sends RTP to an even port and RTCP to the next one.
  int rtpFd = -1, rtcpFd = -1;
  uint16_t port = 0;
  for (uint16_t p = 41000; p < 61000 && rtcpFd < 0; p = static_cast<uint16_t>(p + 2)) {
    rtpFd = BindPort(p);
    rtcpFd = rtpFd < 0 ? -1 : BindPort(static_cast<uint16_t>(p + 1));
    if (rtpFd >= 0 && rtcpFd < 0) {
      close(rtpFd);
    }
    port = p;
  }
  ASSERT_GE(rtcpFd, 0);
  corvane_test::ScratchDir dir;
  {
    std::ofstream raw(dir.File("tone.raw"), std::ios::binary);
    for (int i = 0; i < 8000; i++) {
      raw.put(static_cast<char>(i >> 4)).put(static_cast<char>(i));
    }
  }
  // Half a second of 16-bit samples copied into RTP as L16: a stream ffmpeg only carries.
  bool ran = false;
  corvane_test::Shell(
      "ffmpeg -hide_banner -loglevel error -re -f s16be -ar 8000 -ac 1 -i " + dir.File("tone.raw") +
          " -c copy -f rtp rtp://127.0.0.1:" + std::to_string(port) + " >/dev/null 2>&1",
      &ran);
  ASSERT_TRUE(ran);
  Bytes rtp, sr;
  ASSERT_TRUE(ReceiveOne(rtpFd, &rtp));
  ASSERT_TRUE(ReceiveOne(rtcpFd, &sr));
  close(rtpFd);
  close(rtcpFd);
  ASSERT_GE(rtp.size(), 12u);
  ASSERT_EQ(sr[1], 200);

  const RtpInstanceHandle recv = Session(RTP_DIR_RECV, rtp_test::GetBe32(rtp, 8));
  Session(RTP_DIR_SEND, 0x51000001);
  ASSERT_EQ(Deliver(sr), 0u);
  const auto theirs = rtp_test::DissectFields(
      {sr}, {"rtcp.senderssrc", "rtcp.timestamp.ntp.msw", "rtcp.timestamp.ntp.lsw",
             "rtcp.timestamp.rtp", "rtcp.sender.packetcount", "rtcp.sender.octetcount"});
  ASSERT_EQ(theirs.size(), 1u);
  const RtcpHostRecord &last = Record(recv).LastSr;
  char ssrc[16];
  std::snprintf(ssrc, sizeof ssrc, "0x%08x", last.uiSsrc);
  EXPECT_EQ(theirs[0].at("rtcp.senderssrc"), ssrc);
  EXPECT_EQ(theirs[0].at("rtcp.timestamp.ntp.msw"), std::to_string(last.u.stSr.uiNtpSec));
  EXPECT_EQ(theirs[0].at("rtcp.timestamp.ntp.lsw"), std::to_string(last.u.stSr.uiNtpFrac));
  EXPECT_EQ(theirs[0].at("rtcp.timestamp.rtp"), std::to_string(last.u.stSr.uiRtpTimeStamp));
  EXPECT_EQ(theirs[0].at("rtcp.sender.packetcount"), std::to_string(last.u.stSr.uiPacketCount));
  EXPECT_EQ(theirs[0].at("rtcp.sender.octetcount"), std::to_string(last.u.stSr.uiOctetCount));
  EXPECT_NE(Record(recv).LastSrTime, 0u);

  // Our report about that stream, once its packet counted, returns the middle of ffmpeg's
  // NTP time as LSR; the CNAME's chunk names our sender.
  Record(recv).RecvNum = 1;
  RtcpNetworkFeedback(rtcp_);
  const std::vector<Bytes> ours = Drain();
  ASSERT_EQ(ours.size(), 1u);
  const auto block = rtp_test::DissectFields(ours, {"rtcp.ssrc.identifier", "rtcp.ssrc.lsr"});
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0].at("rtcp.ssrc.identifier"), std::string(ssrc) + ",0x51000001");
  EXPECT_EQ(block[0].at("rtcp.ssrc.lsr"),
            std::to_string(last.u.stSr.uiNtpSec << 16 | last.u.stSr.uiNtpFrac >> 16));
}

}  // namespace
