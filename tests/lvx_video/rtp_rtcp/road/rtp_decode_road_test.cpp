// Our encoder's stream through the packetizer over loopback UDP to ffmpeg's
// RTP receiver: the pictures it decodes are the pictures of a direct decode,
// in every packetization mode, with and without SEC parity in the stream.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "annexb_frames.h"
#include "road_frames.h"
#include "rtp_sender_video.h"
#include "scratch_dir.h"
#include "test_dir.h"
#include "test_support.h"
#include "udp_receiver_process.h"

namespace {

using lvx_test::RecordingRtpSender;
using lvx_test::SentPacket;

constexpr int kFrames = 12;

// The picture hashes of a framemd5 listing, in order.
std::vector<std::string> FrameHashes(const std::string &listing)
{
  std::vector<std::string> hashes;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#') {
      hashes.push_back(line.substr(line.rfind(',') + 2));
    }
  }
  return hashes;
}

class RtpDecodeRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    frames_ = new std::vector<lvx_test::RoadFrame>(lvx_test::EncodeRoadFrames(kFrames));
  }
  static void TearDownTestSuite()
  {
    delete frames_;
  }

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
    return FrameHashes(corvane_test::Shell("ffmpeg -v error -i " + Path("in.h264") +
                                           " -f framemd5 - 2>/dev/null"));
  }

  // Packetizes every frame to ffmpeg; the hashes of what it decoded.
  std::vector<std::string> ThroughRtp(int32_t mode, bool sec, uint8_t secRate)
  {
    const uint16_t port = lvx_test::FreeUdpPort();
    lvx_test::WriteText(Path("in.sdp"),
                        "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=road\nc=IN IP4 "
                        "127.0.0.1\nt=0 0\nm=video " +
                            std::to_string(port) +
                            " RTP/AVP 96\na=rtpmap:96 H264/90000\n"
                            "a=fmtp:96 packetization-mode=1\n");
    lvx_test::ReceiverProcess ffmpeg(
        "ffmpeg -nostdin -y -hide_banner -v error -protocol_whitelist "
        "file,udp,rtp -reorder_queue_size 0 -probesize 2048 -analyzeduration 0 -threads 1 -i " +
            Path("in.sdp") + " -fps_mode passthrough -flush_packets 1 -f framemd5 " +
            Path("out.md5") + " -c copy -f h264 " + Path("out.h264"),
        port);
    EXPECT_TRUE(ffmpeg.Listening());
    lvx_test::UdpPacer pacer(port);
    RecordingRtpSender sender;
    sender.configuredMtu = sender.targetMtu = 1200;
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
      EXPECT_EQ(
          0, video.SendVideo(lvx_engine::kRtpH264Video, type, 96, static_cast<uint32_t>(3000 * i),
                             f.bytes.data(), static_cast<uint32_t>(f.bytes.size()), nullptr,
                             nullptr, nullptr, 0, 0, 0, 0));
    }
    sent_ = sender.sent;
    auto hashes = [this] {
      std::ifstream in(Path("out.md5"));
      std::stringstream text;
      text << in.rdbuf();
      return FrameHashes(text.str());
    };
    // The last frame leaves ffmpeg's parser only when its input ends.
    ffmpeg.Stop([&] { return hashes().size() + 1 >= frames_->size(); });
    return hashes();
  }

  static std::vector<lvx_test::RoadFrame> *frames_;
  corvane_test::ScratchDir dir_;
  std::vector<SentPacket> sent_;
};

std::vector<lvx_test::RoadFrame> *RtpDecodeRoad::frames_ = nullptr;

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
  ASSERT_EQ(static_cast<size_t>(kFrames), direct.size());
  const std::vector<std::string> received = ThroughRtp(c.mode, c.sec, 64);
  EXPECT_EQ(direct, received);
  size_t parity = 0;
  for (const SentPacket &p : sent_) {
    parity += p.Payload()[0] == 0x06 ? 1 : 0;
  }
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
