// Our encoder's stream through the packetizer over loopback UDP to ffmpeg's
// RTP receiver: the pictures it decodes are the pictures of a direct decode,
// in every packetization mode, with and without SEC parity in the stream.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "annexb_frames.h"
#include "ffmpeg_sdp_receiver.h"
#include "road_frames.h"
#include "rtp_sender_video.h"
#include "scratch_dir.h"
#include "test_dir.h"
#include "test_support.h"
#include "udp_receiver_process.h"

namespace {

using lvx_test::RecordingRtpSender;
using lvx_test::SentPacket;

// Decodes the same frames twice, once from a plain file and once after packetizing, and compares
// the picture hashes in order. Each packet sent to the receiver is also recorded, so the test can
// count the parity packets and match them against the SEI messages in the stream the receiver
// saved. The direct decode comes first, and the receiver must be listening before the first packet
// goes out.
constexpr int kFrames = 12;

class RtpDecodeRoad : public ::testing::Test {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("ffmpeg");
  }

  std::string Path(const char *name) const
  {
    return dir_.path() + "/" + name;
  }

  std::vector<std::string> DirectHashes()
  {
    lvx_test::WriteRoadStream(Path("in.h264"), *frames_);
    return lvx_test::DirectFrameHashes(Path("in.h264"));
  }

  // Packetizes every frame to ffmpeg; the hashes of what it decoded.
  std::vector<std::string> ThroughRtp(int32_t mode, bool sec, uint8_t secRate)
  {
    const uint16_t port = lvx_test::FreeUdpPort();
    lvx_test::FfmpegSdpReceiver ffmpeg(dir_.path(), port);
    // UDP does not hold packets for a port nobody has opened, so sending must not begin before
    // this.
    EXPECT_TRUE(ffmpeg.Listening());
    lvx_test::UdpPacer pacer(port);
    RecordingRtpSender sender;
    sender.configuredMtu = sender.targetMtu = 1200;
    // The callback refers to the pacer, which is declared before the sender and so outlives it.
    sender.onSend = [&](const SentPacket &p) { pacer.Send(p.bytes); };
    lvx_engine::RTPSenderVideo video(1, &sender, 0);
    video.SetH264PacketizationMode(mode);
    if (sec) {
      video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 0);
      video.SetFECCodeRate(secRate, secRate, secRate);
    }
    for (size_t i = 0; i < frames_->size(); ++i) {
      const lvx_test::RoadFrame &f = (*frames_)[i];
      const lvx_engine::FrameType type =
          f.key ? lvx_engine::kVideoFrameKey : lvx_engine::kVideoFrameReference;
      // Timestamps step by 3000, which is 30 frames a second on the 90 kHz clock: frame 11 is
      // stamped 33000.
      EXPECT_EQ(
          0, video.SendVideo(lvx_engine::kRtpH264Video, type, 96, static_cast<uint32_t>(3000 * i),
                             f.bytes.data(), static_cast<uint32_t>(f.bytes.size()), nullptr,
                             nullptr, nullptr, 0, 0, 0, 0));
    }
    // Keeps the packets for the test body, as the sender is gone once this method returns.
    sent_ = sender.sent;
    return ffmpeg.Finish(frames_->size());
  }

  const std::vector<lvx_test::RoadFrame> *frames_ = &lvx_test::SharedRoadFrames();
  corvane_test::ScratchDir dir_;
  std::vector<SentPacket> sent_;
};

struct RoadCase {
  const char *name;
  int32_t mode;
  bool sec;
};

class RtpDecodeRoadModes : public RtpDecodeRoad, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(RtpDecodeRoadModes, FfmpegDecodesTheSamePictures)
{
  const RoadCase &c = GetParam();
  const std::vector<std::string> direct = DirectHashes();
  // Checked first, so that two empty lists cannot pass as equal.
  ASSERT_EQ(static_cast<size_t>(kFrames), direct.size());
  const std::vector<std::string> received = ThroughRtp(c.mode, c.sec, 64);
  EXPECT_EQ(direct, received);
  size_t parity = 0;
  for (const SentPacket &p : sent_) {
    // 0x06 as the first payload byte is the NAL header of an SEI unit with a reference value of
    // zero.
    parity += p.Payload()[0] == 0x06 ? 1 : 0;
  }
  // Checks both ways: without SEC not one such packet may appear.
  EXPECT_EQ(c.sec, parity > 0);
  if (c.sec) {
    // The parity travels as SEI messages of payload type 172 that a parser reads.
    const std::string trace =
        corvane_test::Shell("ffmpeg -hide_banner -loglevel trace -i " + Path("out.h264") +
                            " -c copy -bsf:v trace_headers -f null - 2>&1");
    size_t seen = 0;
    for (size_t at = trace.find("last_payload_type_byte"); at != std::string::npos;
         at = trace.find("last_payload_type_byte", at + 1)) {
      const size_t eol = trace.find('\n', at);
      // Only the rest of this line is searched, so a 172 in a later field does not count. On a
      // last line without a line break, substr stops at the end of the text.
      seen += trace.substr(at, eol - at).find("= 172") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(parity, seen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RtpDecodeRoadModes,
    ::testing::Values(RoadCase{"SingleNal", 1, false}, RoadCase{"StapA", 2, false},
                      RoadCase{"NoAggregation", 3, false}, RoadCase{"SingleNalSec", 1, true},
                      RoadCase{"StapASec", 2, true}, RoadCase{"NoAggregationSec", 3, true}),
    [](const ::testing::TestParamInfo<RoadCase> &info) { return info.param.name; });

}  // namespace
