// XOR FEC judged by GStreamer's RED and ULPFEC receivers: media packets dropped
// before sending are rebuilt from our FEC packets, and the depayloaded stream
// equals the one of an undamaged run.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "road_frames.h"
#include "rtp_sender_video.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "udp_receiver_process.h"

namespace {

using lvx_test::RecordingRtpSender;
using lvx_test::SentPacket;

constexpr int8_t kMediaType = 96;
constexpr uint8_t kRedType = 120;
constexpr uint8_t kFecType = 121;

class XorFecRoad : public ::testing::Test {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("gst-launch-1.0");
    frames_ = lvx_test::EncodeRoadFrames(10);
  }

  // Sends every frame, leaving out the (frame, media packet) pairs of drops;
  // the bytes GStreamer depayloaded.
  std::vector<uint8_t> Receive(const std::set<std::pair<size_t, int>> &drops, const char *name,
                               bool sendFec = true)
  {
    const std::string out = dir_.path() + "/" + name;
    const uint16_t port = lvx_test::FreeUdpPort();
    lvx_test::ReceiverProcess gst(
        "gst-launch-1.0 -q -e udpsrc address=127.0.0.1 port=" + std::to_string(port) +
            " caps=\"application/"
            "x-rtp,media=video,clock-rate=90000,encoding-name=H264,ssrc=(uint)287454020,payload=" +
            std::to_string(kMediaType) + "\" ! rtpreddec pt=" + std::to_string(kRedType) +
            " ! rtpstorage size-time=1000000000 ! rtpjitterbuffer do-lost=1 ! rtpulpfecdec pt=" +
            std::to_string(kFecType) +
            " ! rtph264depay ! video/x-h264,stream-format=byte-stream ! filesink location=" + out,
        port);
    EXPECT_TRUE(gst.Listening());
    lvx_test::UdpPacer pacer(port);
    RecordingRtpSender sender;
    sender.configuredMtu = sender.targetMtu = 1200;
    size_t frame = 0;
    int media = 0;
    sender.onSend = [&](const SentPacket &p) {
      const bool isMedia = p.Payload()[0] == kMediaType;
      const bool dropped = isMedia ? drops.count({frame, media}) != 0 : !sendFec;
      if (!dropped) {
        pacer.Send(p.bytes);
      }
      media += isMedia ? 1 : 0;
    };
    lvx_engine::RTPSenderVideo video(1, &sender, 0);
    video.SetGenericFECStatus(1, kRedType, kFecType);
    for (; frame < frames_.size(); ++frame) {
      media = 0;
      const lvx_test::RoadFrame &f = frames_[frame];
      EXPECT_EQ(
          0, video.SendVideo(lvx_engine::kRtpH264Video,
                             f.key ? lvx_engine::kVideoFrameKey : lvx_engine::kVideoFrameReference,
                             kMediaType, static_cast<uint32_t>(3000 * frame), f.bytes.data(),
                             static_cast<uint32_t>(f.bytes.size()), nullptr, nullptr, nullptr, 0, 0,
                             0, 0));
    }
    fecPackets_ = 0;
    for (const SentPacket &p : sender.sent) {
      fecPackets_ += p.Payload()[0] == kFecType ? 1 : 0;
    }
    gst.Stop([] { return false; });
    std::ifstream in(out, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<lvx_test::RoadFrame> frames_;
  corvane_test::ScratchDir dir_;
  size_t fecPackets_ = 0;
};

TEST_F(XorFecRoad, DroppedMediaPacketsAreRebuilt)
{
  const std::vector<uint8_t> whole = Receive({}, "whole.h264");
  ASSERT_FALSE(whole.empty());
  EXPECT_GT(fecPackets_, 0u);
  // One loss per FEC packet's mask: packets 1 and 2 of a frame sit in
  // different rows of every mask the frames use.
  const std::set<std::pair<size_t, int>> drops = {{2, 1}, {5, 1}, {5, 2}, {8, 2}};
  const std::vector<uint8_t> rebuilt = Receive(drops, "rebuilt.h264");
  EXPECT_EQ(whole.size(), rebuilt.size());
  EXPECT_TRUE(whole == rebuilt);
  // Without the FEC packets the same drops lose data.
  EXPECT_FALSE(whole == Receive(drops, "lost.h264", false));
}

}  // namespace
