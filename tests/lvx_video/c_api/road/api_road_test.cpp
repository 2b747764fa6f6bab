// The send road end to end through the C calls only, in a real Java VM: RGB24
// pictures in through LVX_V_Capture_InputData, one forced key frame, every
// packet out of the packet callback into a pcap for tshark and to ffmpeg over
// loopback UDP. ffprobe reads what ffmpeg received; libyuv's I420 of the
// pictures fed is the reference of what it decoded; the engine's dump of the
// packets it sent must hold the same packets.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_inited_engine.h"
#include "api_road.h"
#include "ffmpeg_sdp_receiver.h"
#include "pcap_udp_transport.h"
#include "road_checks.h"
#include "road_pictures.h"
#include "scratch_dir.h"
#include "test_dir.h"
#include "test_support.h"
#include "tshark_rtp.h"

namespace lvx_test {
namespace {

constexpr int kPictures = 10;
constexpr int kForcedKeyFrame = 6;  // the picture after ForceKeyFrame
constexpr std::chrono::milliseconds kFramePeriod(34);
constexpr std::chrono::seconds kEncodeWait(20);
constexpr uint64_t kPreRecordUserId = 7;

// The fixed header, the CSRCs and the header extension of an RTP packet.
size_t RtpHeaderLength(const uint8_t *packet, uint32_t length)
{
  size_t header = 12 + 4 * (packet[0] & 0x0F);
  if ((packet[0] & 0x10) != 0 && header + 4 <= length) {
    header += 4 + 4 * ((packet[header + 2] << 8) | packet[header + 3]);
  }
  return header;
}

// The peer's end of the packet callback: every packet into the pcap, the
// media packets to ffmpeg. The SEC parity rides in SEI units of its own on
// the media stream (our encoder writes no SEI); the peer's receiver takes
// them out before its decoder, as this transport does.
class ParityStrippingTransport : public PcapUdpTransport {
 public:
  using PcapUdpTransport::PcapUdpTransport;
  int Parity()
  {
    return parity_.load();
  }

 protected:
  bool ForReceiver(const uint8_t *bytes, int length) override
  {
    const size_t header = RtpHeaderLength(bytes, static_cast<uint32_t>(length));
    const bool parity = header < static_cast<size_t>(length) && (bytes[header] & 0x1F) == 6;
    parity_ += parity ? 1 : 0;
    return !parity;
  }

 private:
  std::atomic<int> parity_{0};
};

class PeerSink : public PacketSink {
 public:
  PeerSink(uint16_t port, const std::string &pcap) : transport_(port, pcap) {}
  void Packet(int32_t kind, const uint8_t *data, uint32_t length) override
  {
    if (kind == 1) {
      ++rtcp_;
      transport_.SendRTCPPacket(0, data, static_cast<int>(length));
    } else {
      transport_.SendPacket(0, data, static_cast<int>(length), 0, 0, 0);
    }
  }
  bool WaitMarkers(size_t count)
  {
    return transport_.WaitMarkers(count, kEncodeWait);
  }
  int Rtcp()
  {
    return rtcp_.load();
  }
  int Parity()
  {
    return transport_.Parity();
  }

 private:
  ParityStrippingTransport transport_;
  std::atomic<int> rtcp_{0};
};

struct RoadCase {
  uint32_t width;
  uint32_t height;
  int32_t antiPktLoss;
};

class ApiRoadTest : public ::testing::TestWithParam<RoadCase> {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    REQUIRE_TOOL("tshark");
  }

  corvane_test::ScratchDir dir_;
};

TEST_P(ApiRoadTest, EveryPictureFedArrivesDecodableWithTheForcedIdrAndNoRtcp)
{
  const RoadCase road = GetParam();
  const int width = static_cast<int>(road.width);
  const int height = static_cast<int>(road.height);
  const uint16_t port = FreeUdpPort();
  FfmpegSdpReceiver ffmpeg(dir_.path(), port);
  ASSERT_TRUE(ffmpeg.Listening());
  const std::string pcap = dir_.File("send.pcap");
  std::unique_ptr<PeerSink> sink(new PeerSink(port, pcap));
  std::vector<std::vector<uint8_t>> references;
  {
    InitedEngine engine(4, dir_.path());
    ASSERT_EQ("", engine.Failure());
    ApiRoad api({road.width, road.height, road.antiPktLoss, sink.get(), kPreRecordUserId});
    ASSERT_EQ("", api.Failure());
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kPictures; ++i) {
      // No faster than the codec's frame rate, which the preprocessor holds.
      std::this_thread::sleep_until(next);
      next = std::chrono::steady_clock::now() + kFramePeriod;
      if (i == kForcedKeyFrame) {
        ASSERT_EQ(0, LVX_V_Encoder_ForceKeyFrame(api.Encoder()));
      }
      std::vector<uint8_t> rgb = ScreenPicture(width, height, i);
      references.push_back(ReferenceI420(rgb, width, height));
      ASSERT_EQ(0, api.Feed(rgb)) << "picture " << i;
      ASSERT_TRUE(sink->WaitMarkers(static_cast<size_t>(i + 1))) << "picture " << i;
    }
  }
  // The capture closed before tshark reads it.
  const int rtcp = sink->Rtcp();
  const int parity = sink->Parity();
  sink.reset();
  const std::vector<std::string> received = ffmpeg.Finish(kPictures);
  EXPECT_EQ(static_cast<size_t>(kPictures), received.size());

  // One stream, whole, a marker on the last packet of each frame, no RTCP.
  const std::vector<RtpStream> streams = TsharkRtpStreams(pcap);
  ASSERT_EQ(1u, streams.size());
  EXPECT_EQ(0, streams[0].lost);
  EXPECT_FALSE(streams[0].problems);
  EXPECT_EQ(0u, TsharkMalformed(pcap));
  const std::vector<RtpRow> rows = TsharkRows(pcap);
  std::map<uint32_t, int> markersOfFrame;
  for (const RtpRow &row : rows) {
    markersOfFrame[row.timestamp] += row.marker ? 1 : 0;
  }
  EXPECT_EQ(static_cast<size_t>(kPictures), markersOfFrame.size());
  // The engine's own dump of what it sent holds the same packets.
  const std::vector<RtpRow> dumped =
      TsharkRows(dir_.File("EncSend_" + std::to_string(kPreRecordUserId) + ".pcap"));
  ASSERT_EQ(rows.size(), dumped.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].seq, dumped[i].seq) << "packet " << i;
    EXPECT_EQ(rows[i].timestamp, dumped[i].timestamp) << "packet " << i;
    EXPECT_EQ(rows[i].marker, dumped[i].marker) << "packet " << i;
  }
  for (const auto &frame : markersOfFrame) {
    EXPECT_EQ(1, frame.second) << "time stamp " << frame.first;
  }
  // Parity exactly when the encoder record asked for SEC.
  EXPECT_EQ(road.antiPktLoss == 12, parity > 0) << parity;
  EXPECT_EQ(0, rtcp);
  EXPECT_TRUE(TsharkRtcp(pcap, "-e rtcp.pt").empty());

  // The stream ffmpeg received: its size and profile, an IDR first and one
  // where the key frame was forced.
  const std::string h264 = dir_.File("out.h264");
  EXPECT_EQ("Baseline," + std::to_string(width) + "," + std::to_string(height),
            Lines(corvane_test::Shell("ffprobe -v error -select_streams v -show_entries "
                                      "stream=width,height,profile -of csv=p=0 " +
                                      h264))
                .at(0));
  std::string types(kPictures, 'P');
  types[0] = 'K';
  types[kForcedKeyFrame] = 'K';
  EXPECT_EQ(types, FrameTypes(h264));

  // The pictures decoded against libyuv's I420 of the pictures fed.
  const std::string yuv = dir_.File("received.yuv");
  corvane_test::Shell("ffmpeg -v error -i " + h264 + " -f rawvideo -pix_fmt yuv420p " + yuv +
                      " 2>&1");
  const std::vector<unsigned char> decoded = ReadBytes(yuv);
  const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
  ASSERT_EQ(kPictures * frameBytes, decoded.size());
  double lowest = 1000.0;
  double sum = 0.0;
  for (size_t i = 0; i < references.size(); ++i) {
    const double psnr =
        I420Psnr(decoded.data() + i * frameBytes, references[i].data(), width, height);
    lowest = std::min(lowest, psnr);
    sum += psnr;
  }
  printf("C road %dx%d protection %d: %zu packets (%d parity), PSNR mean %.2f dB, lowest %.2f dB\n",
         width, height, road.antiPktLoss, rows.size(), parity, sum / kPictures, lowest);
  RecordProperty("psnr_lowest_db", std::to_string(lowest));
  // Our encoder at its default quality on text; far below this the picture
  // would be shifted, swapped or torn.
  EXPECT_GT(lowest, 25.0);
}

INSTANTIATE_TEST_SUITE_P(SizesAndProtection, ApiRoadTest,
                         ::testing::Values(RoadCase{1280, 720, 0}, RoadCase{1280, 720, 12},
                                           RoadCase{1920, 1080, 0}, RoadCase{1920, 1080, 12}),
                         [](const ::testing::TestParamInfo<RoadCase> &info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) + "_protection" +
                                  std::to_string(info.param.antiPktLoss);
                         });

}  // namespace
}  // namespace lvx_test
