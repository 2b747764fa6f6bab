// Real RTCP for the receiver: ffmpeg's RTP muxer, stream-copying a stream our
// encoder made, sends its sender reports next to the RTP; the receiver takes
// them, and what it keeps must be what tshark reads in the same datagrams,
// captured by the engine's own pcap writer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "h264_test_support.h"
#include "rtcp_receiver_fixture.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace lvx_engine;
using namespace lvx_test;

namespace {

// A UDP socket on loopback; port 0 takes any.
int Bound(uint16_t port)
{
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  // A socket that cannot be bound is closed before the -1 goes back, so the caller owns a
  // descriptor only when the result is not negative.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  return fd;
}

// Reads back the port the kernel chose when the socket was bound to port 0; ntohs turns the
// address's network order into the number the command line needs.
uint16_t PortOf(int fd)
{
  sockaddr_in addr = {};
  socklen_t length = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length);
  return ntohs(addr.sin_port);
}

// An RTP socket and the RTCP socket on the port after it.
struct PortPair {
  PortPair()
  {
    // The kernel picks the RTP port and RTCP needs the very next one: 40000 calls for 40001. If
    // that is taken, the next round closes the RTP socket and draws another. After 20 failed
    // rounds rtcp stays -1, which the test asserts on.
    for (int attempt = 0; attempt < 20 && rtcp < 0; ++attempt) {
      if (rtp >= 0) {
        close(rtp);
      }
      rtp = Bound(0);
      rtcp = rtp < 0 ? -1 : Bound(static_cast<uint16_t>(PortOf(rtp) + 1));
    }
  }
  // The pair owns both descriptors. Pass it by reference, as a copy would close them twice.
  ~PortPair()
  {
    close(rtp);
    close(rtcp);
  }
  int rtp = -1;
  int rtcp = -1;
};

// Our encoder's stream of the frame count at 25 frames a second.
void WriteOurStream(const std::string &path, int frames)
{
  h264_test::Collector collector;
  H264Encoder encoder;
  encoder.RegisterEncodeCompleteCallback(&collector);
  VideoCodec codec = h264_test::MakeCodec(176, 144);
  codec.maxFramerate = 25;
  ASSERT_EQ(0, encoder.InitEncode(&codec, 1, 1200, 0));
  for (int i = 0; i < frames; ++i) {
    h264_test::Picture picture(176, 144, i);
    VideoFrameType kind = i == 0 ? kKeyFrame : kDeltaFrame;
    ASSERT_EQ(0, encoder.Encode(picture.image(), nullptr, kind, 0));
    ASSERT_TRUE(collector.WaitFrames(static_cast<size_t>(i + 1)));
  }
  encoder.Release();
  h264_test::WriteStream(path, collector.Frames());
}

struct Received {
  std::vector<Bytes> rtp;
  std::vector<Bytes> rtcp;
};

// Everything that reaches the pair while the command runs, and shortly after.
Received WhileRunning(const PortPair &ports, const std::string &command, bool *ok)
{
  std::atomic<bool> done{false};
  // The command blocks its thread until it exits, so it runs beside the loop that empties the
  // sockets. done is atomic because both threads use it; ok belongs to the runner until the join.
  std::thread runner([&] {
    corvane_test::Shell(command, ok);
    done = true;
  });
  Received got;
  pollfd fds[2] = {{ports.rtp, POLLIN, 0}, {ports.rtcp, POLLIN, 0}};
  int quiet = 0;
  while (quiet < 3) {
    const int ready = poll(fds, 2, 200);
    // Counts polls of 200 ms without data, but only once the command has ended; data sets it back
    // to 0. Three in a row, about 600 ms, end the loop, so datagrams still queued at the command's
    // exit are collected.
    quiet = ready > 0 || !done ? 0 : quiet + 1;
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].revents & POLLIN) {
        Bytes buffer(2048);
        const ssize_t n = recv(fds[i].fd, buffer.data(), buffer.size(), 0);
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        (i == 0 ? got.rtp : got.rtcp).push_back(buffer);
      }
    }
  }
  runner.join();
  return got;
}

std::vector<std::string> Lines(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(RtcpReceiverFfmpeg, TakesFfmpegSenderReportsAsTsharkReadsThem)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;
  const std::string stream = dir.File("ours.h264");
  // Six seconds: ffmpeg reports at the start and again after five.
  WriteOurStream(stream, 150);

  PortPair ports;
  ASSERT_GE(ports.rtcp, 0);
  bool ok = false;
  // -re feeds the file at its own rate, 150 frames at 25 a second in 6 s; without it the run would
  // end before a second report is due. ffmpeg sends RTCP to the RTP port plus one, the pair's
  // other socket.
  const Received got = WhileRunning(
      ports,
      "ffmpeg -v error -re -f h264 -framerate 25 -i '" + stream +
          "' -c copy -f rtp rtp://127.0.0.1:" + std::to_string(PortOf(ports.rtp)) + " 2>&1",
      &ok);
  ASSERT_TRUE(ok);
  ASSERT_FALSE(got.rtp.empty());
  ASSERT_GE(got.rtcp.size(), 2u);
  // Octets 8 to 11 of the RTP header hold the SSRC. The receiver must be given it, because it
  // takes sender information only from its remote stream.
  const uint32_t mediaSsrc = ModuleRTPUtility::BufferToUWord32(&got.rtp[0][8]);

  const std::string pcap = dir.File("ffmpeg_rtcp.pcap");
  std::vector<std::string> ours;
  uint32_t lastPacketCount = 0;
  {
    // This scope ends the writer's life before tshark opens the file.
    ModuleRtpRtcpDouble module;
    RTCPReceiver receiver(kReceiverId, module);
    receiver.SetRTCPStatus(kRtcpCompound);
    receiver.SetRemoteSSRC(mediaSsrc);
    FeedbackRecorder feedback;
    receiver.RegisterIncomingRTCPCallback(&feedback);
    RTCPHelp::RTCPPacketInformation info;
    RtpRtcpSaveToPcap writer;
    ASSERT_EQ(0, writer.SetFileName(pcap.c_str()));
    for (const Bytes &datagram : got.rtcp) {
      ASSERT_EQ(0,
                writer.SavePacketToPcap(datagram.data(), static_cast<int>(datagram.size()), true));
      ASSERT_EQ(0, Deliver(receiver, info, datagram));
      EXPECT_EQ(static_cast<uint32_t>(RTCPHelp::kRtcpSr), info.rtcpPacketTypeFlags);
      RTCPSenderInfo sender = {};
      ASSERT_EQ(0, receiver.SenderInfoReceived(&sender));
      char ssrc[16];
      // The rows are compared as text, so the SSRC takes tshark's form, 0x and eight hex digits,
      // and the columns follow the order of the -e options below.
      snprintf(ssrc, sizeof(ssrc), "0x%08x", info.remoteSSRC);
      std::ostringstream row;
      row << ssrc << '\t' << sender.NTPseconds << '\t' << sender.NTPfraction << '\t'
          << sender.RTPtimeStamp << '\t' << sender.sendPacketCount << '\t' << sender.sendOctetCount;
      ours.push_back(row.str());
      lastPacketCount = sender.sendPacketCount;
    }
    EXPECT_EQ(got.rtcp.size(), module.CallsOf("OnReceivedNTP").size());
    EXPECT_EQ(std::vector<std::string>(got.rtcp.size(), "Sr(7," + std::to_string(mediaSsrc) + ")"),
              feedback.Calls());
  }
  const std::vector<std::string> theirs = Lines(corvane_test::Shell(
      "tshark -r '" + pcap +
      "' -d udp.port==4445,rtcp -Y rtcp.pt==200 -T fields -E occurrence=f -e rtcp.senderssrc "
      "-e rtcp.timestamp.ntp.msw -e rtcp.timestamp.ntp.lsw -e rtcp.timestamp.rtp "
      "-e rtcp.sender.packetcount -e rtcp.sender.octetcount 2>/dev/null"));
  EXPECT_EQ(theirs, ours);
  EXPECT_GT(lastPacketCount, 0u) << "the later report counts what was sent by then";
}
