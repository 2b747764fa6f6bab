// The engine brought up, used and brought down in the order the C interface
// drives it, through the engine object's interfaces alone: RGB24 pictures in
// through ViECaptureIncomingFrame, RTP out into the engine's pcap capture and
// to ffmpeg over loopback UDP. tshark judges the packets, ffmpeg and ffprobe
// the stream.
#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "../capturer_test_util.h"
#include "fake_clock.h"
#include "ffmpeg_sdp_receiver.h"
#include "pcap_udp_transport.h"
#include "picture_pacer.h"
#include "road_checks.h"
#include "road_codec.h"
#include "road_pictures.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "trace.h"
#include "tshark_rtp.h"
#include "udp_receiver_process.h"
#include "video_engine.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_codec.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"

namespace lvx_test {
namespace {

using namespace lvx_engine;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr unsigned int kSsrc = 0x1234ABCD;
constexpr unsigned char kCvoId = 3;
// The application's key-frame request comes before this picture.
constexpr int kKeyFrameAt = 3;
constexpr int kPictures = 6;

class EngineStartUpRoadTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    REQUIRE_TOOL("tshark");
    previousLogPath_ = Trace::GetLogFilePath();
  }
  void TearDown() override
  {
    VideoEngine::SetLogFilePath(&previousLogPath_[0]);
  }

  // First of the members: the engine reads the test's clock from the start.
  FakeClock clock_;
  PicturePacer pacer_{clock_};
  corvane_test::ScratchDir dir_;
  std::string previousLogPath_;
};

TEST_F(EngineStartUpRoadTest, TheCInterfacesOrderSendsOneWholeStreamAndTheEngineDeletes)
{
  const uint16_t port = FreeUdpPort();
  FfmpegSdpReceiver ffmpeg(dir_.path(), port);
  ASSERT_TRUE(ffmpeg.Listening());
  const std::string pcap = dir_.File("send.pcap");
  std::unique_ptr<PcapUdpTransport> transport(new PcapUdpTransport(port, pcap));

  // Start-up.
  VideoEngine *engine = VideoEngine::Create();
  ASSERT_NE(nullptr, engine);
  ViEBase *base = ViEBase::GetInterface(engine);
  ASSERT_NE(nullptr, base);
  EXPECT_EQ(0, base->Init());
  std::string logPath = dir_.path();
  EXPECT_EQ(0, VideoEngine::SetLogFilePath(&logPath[0]));
  ViECapture *capture = ViECapture::GetInterface(engine);
  ViERTP_RTCP *rtp = ViERTP_RTCP::GetInterface(engine);
  ViECodec *codec = ViECodec::GetInterface(engine);
  ViENetwork *network = ViENetwork::GetInterface(engine);
  ASSERT_TRUE(capture != nullptr && rtp != nullptr && codec != nullptr && network != nullptr);

  int captureId = 4097;
  ViEExternalCapture *external = nullptr;
  EXPECT_EQ(0, capture->AllocateExternalCaptureDevice(captureId, external));
  int channel = -1;
  EXPECT_EQ(0, base->CreateChannel(channel, kViEChannelRtpRtcp));
  EXPECT_EQ(0, codec->SetSendCodec(channel, RoadCodec(kWidth, kHeight), 0, 0));
  EXPECT_EQ(0, network->RegisterSendTransport(channel, transport.get()));
  EXPECT_EQ(0, rtp->SetRTCPStatus(channel, kViERtcpCompound));
  EXPECT_EQ(0, rtp->SetLocalSSRC(channel, kSsrc));
  EXPECT_EQ(0, rtp->SetRTCPCName(channel, "LVX-video"));
  // The C interface switches CVO on the channel, then on the capture, whose
  // refusal it ignores: an app-fed device has no capture module to mark the
  // orientation, so the element comes from the channel's RTP sender alone.
  EXPECT_EQ(0, rtp->EnableCVO(channel, 1, kCvoId));
  EXPECT_EQ(-1, capture->EnableCVO(captureId, 1));
  EXPECT_EQ(0, capture->ConnectCaptureDevice(captureId, channel));
  int cvo = 0;
  EXPECT_EQ(0, rtp->GetCVO(channel, &cvo));
  EXPECT_EQ(1, cvo);
  EXPECT_EQ(0, capture->StartCapture(captureId));
  EXPECT_EQ(0, base->StartSend(channel, 0));
  codec->SetSessionStarting(channel, 1);
  rtp->SetSessionStarting(channel, 1);

  // Each picture encoded and sent before the next (the capturer would keep
  // only the newest).
  int fed = 0;
  for (; fed < kPictures && !HasFailure(); ++fed) {
    if (fed == kKeyFrameAt) {
      EXPECT_EQ(0, codec->SendKeyFrame(channel));
    }
    pacer_.Wait();
    const std::vector<uint8_t> rgb = ScreenPicture(kWidth, kHeight, fed);
    EXPECT_EQ(0, capture->ViECaptureIncomingFrame(
                     captureId, capturer_test::Picture(rgb.data(), kWidth, kHeight, kVideoRGB24,
                                                       static_cast<uint32_t>(rgb.size()))));
    EXPECT_TRUE(transport->WaitMarkers(static_cast<size_t>(fed) + 1, kEncodeWait))
        << "picture " << fed;
  }

  // The SSRC set above is the RTCP sender's; the media keep the module's own.
  unsigned int mediaSsrc = 0;
  EXPECT_EQ(0, rtp->GetLocalSSRC(channel, mediaSsrc));
  EXPECT_NE(kSsrc, mediaSsrc);

  // Shut-down.
  EXPECT_EQ(0, base->StopSend(channel));
  codec->SetSessionStarting(channel, 0);
  rtp->SetSessionStarting(channel, 0);
  EXPECT_EQ(0, capture->StopCapture(captureId));
  EXPECT_EQ(0, capture->DisconnectCaptureDevice(channel));
  EXPECT_EQ(0, capture->ReleaseCaptureDevice(captureId));
  EXPECT_EQ(0, network->DeregisterSendTransport(channel));
  EXPECT_EQ(0, base->DeleteChannel(channel));
  EXPECT_EQ(0, capture->Release());
  EXPECT_EQ(0, rtp->Release());
  EXPECT_EQ(0, codec->Release());
  EXPECT_EQ(0, network->Release());
  EXPECT_EQ(0, base->Release());
  EXPECT_TRUE(VideoEngine::Delete(engine));
  EXPECT_EQ(nullptr, engine);
  transport.reset();

  // ffmpeg decodes every picture; the application's request gave the second
  // key frame.
  EXPECT_EQ(static_cast<size_t>(kPictures), ffmpeg.Finish(kPictures).size());
  const std::string types = FrameTypes(dir_.File("out.h264"));
  EXPECT_EQ("KPPKPP", types);

  // One stream on the channel's SSRC, the marker on each frame's last
  // packet, and the CVO element on the last packet of each key frame: only a
  // key frame forces it while the orientation stays the same.
  const std::vector<RtpRow> rows = TsharkRows(pcap);
  std::string cvoFrames;
  for (const RtpRow &row : rows) {
    EXPECT_EQ(mediaSsrc, std::stoul(row.ssrc, nullptr, 16));
    if (row.marker) {
      cvoFrames += row.cvoId.empty() ? 'P' : 'K';
      if (!row.cvoId.empty()) {
        EXPECT_EQ(std::to_string(kCvoId), row.cvoId);
      }
    } else {
      EXPECT_EQ("", row.cvoId) << "packet " << row.seq;
    }
  }
  EXPECT_EQ(types, cvoFrames);
  const std::vector<RtpStream> streams = TsharkRtpStreams(pcap);
  ASSERT_EQ(1u, streams.size());
  EXPECT_EQ(mediaSsrc, std::stoul(streams[0].ssrc, nullptr, 16));
  EXPECT_EQ(rows.size(), streams[0].packets);
  EXPECT_EQ(0, streams[0].lost);
  EXPECT_FALSE(streams[0].problems);
  EXPECT_EQ(0u, TsharkMalformed(pcap));
  // RTCP is on, yet the RTCP sender builds no packet in this system.
  EXPECT_EQ(std::vector<std::string>(), TsharkRtcp(pcap, "-e rtcp.pt"));
}

}  // namespace
}  // namespace lvx_test
