// RTP that ffmpeg's muxer made from our encoder's stream (a copy, no
// encoding), through the video depacketiser: the payloads it hands on rebuild
// every NAL unit of the stream in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffmpeg_rtp.h"
#include "h264_test_support.h"
#include "receiver_video_double.h"
#include "scratch_dir.h"

namespace {

TEST(ReceiverVideoFfmpeg, DepacketisedUnitsEqualTheStream)
{
  REQUIRE_TOOL("ffmpeg");
  corvane_test::ScratchDir dir;
  const std::vector<h264_test::SeenFrame> frames = lvx_test::EncodeOurStream(6, 3);
  ASSERT_EQ(6u, frames.size());
  const std::string path = dir.File("ours.h264");
  h264_test::WriteStream(path, frames);
  std::vector<uint8_t> stream;
  for (const h264_test::SeenFrame &f : frames) {
    stream.insert(stream.end(), f.bytes.begin(), f.bytes.end());
  }
  const std::vector<std::vector<uint8_t>> packets = lvx_test::FfmpegRtpPackets(path, 1000);
  ASSERT_GT(packets.size(), 6u);

  lvx_test::ModuleRtpRtcpDouble module;
  lvx_test::RecordingReceiverVideo video(module);
  ASSERT_EQ(0, video.Init());
  ASSERT_TRUE(video.Register("H264", 96));
  size_t fragments = 0;
  size_t keyPackets = 0;
  for (const std::vector<uint8_t> &p : packets) {
    ASSERT_EQ(0, video.Feed(p));
    const lvx_engine::LvxRTPHeader &h = video.delivered.back().header;
    fragments += h.type.Video.codecHeader.H264.nalType == 28 ? 1 : 0;
    keyPackets += h.frameType == lvx_engine::kVideoFrameKey ? 1 : 0;
  }
  EXPECT_EQ(h264_test::SplitAnnexB(stream), lvx_test::RebuildNalUnits(video.delivered));
  EXPECT_GT(fragments, 0u) << "the stream's key frames are fragmented";
  EXPECT_GT(keyPackets, 0u);
  EXPECT_EQ(1, video.GetIsIDRCome());
}

}  // namespace
