// Our encoder's frames sent as the engine wires it: an encoder's send module
// fanning out to a channel module, the process thread running both, and a
// transport that sends to ffmpeg over loopback UDP and into the engine's
// capture. ffmpeg decodes the pictures of a direct decode; tshark reads the
// headers back from the capture.
#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <set>
#include <thread>

#include "ffmpeg_sdp_receiver.h"
#include "module_ptr.h"
#include "outgoing_frame.h"
#include "pcap_udp_transport.h"
#include "process_thread.h"
#include "road_frames.h"
#include "rtp_rtcp.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "tshark_rtp.h"

using namespace lvx_engine;

namespace {

constexpr int kFrames = 12;
constexpr int kRotatedFrom = 6;  // frames before it at 90 degrees, from it at 180
constexpr uint8_t kCvoId = 3;

using lvx_test::ModulePtr;

class ModuleSendRoad : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("tshark");
    ASSERT_EQ(static_cast<size_t>(kFrames), frames_->size());
  }

  // Sends every frame through the send module at 30 frames a second while the
  // process thread runs; the hashes ffmpeg decoded.
  std::vector<std::string> SendThroughModules(bool cvo)
  {
    const uint16_t port = lvx_test::FreeUdpPort();
    lvx_test::FfmpegSdpReceiver ffmpeg(dir_.path(), port);
    EXPECT_TRUE(ffmpeg.Listening());
    lvx_test::PcapUdpTransport transport(port, dir_.File("send.pcap"));
    {
      ModulePtr encoderModule(RtpRtcp::CreateRtpRtcp(1, 0, 2));
      ModulePtr channel(RtpRtcp::CreateRtpRtcp(2, 0, 0));
      EXPECT_EQ(0, channel->RegisterSendTransport(&transport));
      EXPECT_EQ(0, channel->RegisterSendPayload("H264", 96, 90000, 1, 2000));
      EXPECT_EQ(0, channel->RegisterDefaultModule(encoderModule.get()));
      if (cvo) {
        EXPECT_EQ(0, encoderModule->EnableCVO(1, kCvoId));
      }
      ssrc_ = channel->SSRC();
      ProcessThread *process = ProcessThread::CreateProcessThread();
      EXPECT_EQ(0, process->RegisterModule(encoderModule.get()));
      EXPECT_EQ(0, process->RegisterModule(channel.get()));
      EXPECT_EQ(0, process->Start());
      for (int i = 0; i < kFrames; ++i) {
        const lvx_test::RoadFrame &f = (*frames_)[static_cast<size_t>(i)];
        EXPECT_EQ(
            0, encoderModule->SendOutgoingData(lvx_test::Outgoing(
                   f.key ? kVideoFrameKey : kVideoFrameDelta, 96, static_cast<uint32_t>(3000 * i),
                   f.bytes.data(), f.bytes.size(), i < kRotatedFrom ? 90 : 180)))
            << "frame " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
      }
      EXPECT_EQ(0, process->Stop());
      EXPECT_EQ(0, process->DeRegisterModule(channel.get()));
      EXPECT_EQ(0, process->DeRegisterModule(encoderModule.get()));
      ProcessThread::DestroyProcessThread(process);
    }
    sent_ = transport.Sent();
    return ffmpeg.Finish(frames_->size());
  }

  const std::vector<lvx_test::RoadFrame> *frames_ = &lvx_test::SharedRoadFrames();
  corvane_test::ScratchDir dir_;
  uint32_t ssrc_ = 0;
  size_t sent_ = 0;
};

TEST_P(ModuleSendRoad, FfmpegDecodesEveryFrameAndTsharkReadsTheHeaders)
{
  const bool cvo = GetParam();
  lvx_test::WriteRoadStream(dir_.File("in.h264"), *frames_);
  const std::vector<std::string> direct = lvx_test::DirectFrameHashes(dir_.File("in.h264"));
  ASSERT_EQ(static_cast<size_t>(kFrames), direct.size());
  EXPECT_EQ(direct, SendThroughModules(cvo));

  // The capture is complete once the transport is gone.
  const std::vector<lvx_test::RtpRow> rows = lvx_test::TsharkRows(dir_.File("send.pcap"));
  ASSERT_EQ(sent_, rows.size());
  ASSERT_GT(rows.size(), static_cast<size_t>(kFrames));
  char ssrc[16];
  snprintf(ssrc, sizeof(ssrc), "0x%08x", ssrc_);
  size_t frame = 0;
  std::set<size_t> cvoFrames;
  for (size_t i = 0; i < rows.size(); ++i) {
    const lvx_test::RtpRow &r = rows[i];
    EXPECT_EQ(ssrc, r.ssrc) << i;
    if (i > 0) {
      EXPECT_EQ((rows[i - 1].seq + 1) & 0xFFFF, r.seq) << "sequence gap at " << i;
      // 30 frames a second on the 90 kHz clock; one stamp for all of a frame.
      EXPECT_EQ(rows[i - 1].timestamp + (rows[i - 1].marker ? 3000u : 0u), r.timestamp) << i;
    }
    // The marker on the last packet of each frame and on no other.
    const bool last = i + 1 == rows.size() || rows[i + 1].timestamp != r.timestamp;
    EXPECT_EQ(last, r.marker) << i;
    if (!r.cvoId.empty()) {
      EXPECT_TRUE(r.marker) << "orientation on packet " << i;
      EXPECT_EQ(std::to_string(kCvoId), r.cvoId);
      cvoFrames.insert(frame);
    }
    frame += r.marker ? 1 : 0;
  }
  EXPECT_EQ(static_cast<size_t>(kFrames), frame) << "frames with a marker";
  if (cvo) {
    EXPECT_EQ(1u, cvoFrames.count(0)) << "the first orientation";
    EXPECT_EQ(1u, cvoFrames.count(kRotatedFrom)) << "the turn";
  } else {
    EXPECT_TRUE(cvoFrames.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Orientation, ModuleSendRoad, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Cvo" : "NoCvo";
                         });

}  // namespace
