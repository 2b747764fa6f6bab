// The send road end to end: RGB24 pictures into an app-fed capture device, our
// encoder on the channel's encoder, RTP out of the channel's sender into a
// transport that writes the engine's pcap capture and sends to ffmpeg over
// loopback UDP. tshark judges the packets, ffmpeg the pictures, libyuv their
// fidelity.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg_sdp_receiver.h"
#include "pcap_udp_transport.h"
#include "road_pictures.h"
#include "scratch_dir.h"
#include "send_road.h"
#include "taken_frames.h"
#include "test_dir.h"
#include "test_support.h"
#include "trace.h"
#include "tshark_rtp.h"
#include "udp_receiver_process.h"

namespace lvx_test {
namespace {

constexpr int kPictures = 10;
// Pictures are handed in no faster than the codec's 30 frames a second, so
// that preprocessing keeps them all.
constexpr std::chrono::milliseconds kFramePeriod(34);
// How long the encoder may take for one picture in a sanitizer build.
constexpr std::chrono::seconds kEncodeWait(20);

struct RoadSize {
  int width;
  int height;
};

// What the road produced: what the hooks took and what left the transport.
struct RoadRun {
  std::vector<std::vector<uint8_t>> encoderInput;
  std::vector<std::vector<uint8_t>> encoderOutput;
  size_t packets = 0;
  uint32_t ssrc = 0;
  std::vector<std::string> received;  // ffmpeg's hashes of the RTP it decoded
};

class SendRoadTest : public ::testing::TestWithParam<RoadSize> {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("tshark");
    // The encoder's snapshots go to the trace's log directory.
    savedLogPath_ = lvx_engine::Trace::GetLogFilePath();
    lvx_engine::Trace::SetLogFilePath(dir_.path().c_str());
    const RoadSize size = GetParam();
    for (int i = 0; i < kPictures; ++i) {
      pictures_.push_back(ScreenPicture(size.width, size.height, i));
      references_.push_back(ReferenceI420(pictures_.back(), size.width, size.height));
    }
  }

  RoadRun Run()
  {
    const RoadSize size = GetParam();
    const uint16_t port = FreeUdpPort();
    FfmpegSdpReceiver ffmpeg(dir_.path(), port);
    EXPECT_TRUE(ffmpeg.Listening());
    PcapUdpTransport transport(port, dir_.File("send.pcap"));
    TakenFrames input;
    TakenFrames output;
    RoadRun run;
    {
      SendRoad road({size.width, size.height, &transport, &input, &output, nullptr, true});
      EXPECT_EQ("", road.Failure());
      if (!road.Failure().empty()) {
        return run;
      }
      for (size_t i = 0; i < pictures_.size(); ++i) {
        const auto due = std::chrono::steady_clock::now() + kFramePeriod;
        EXPECT_EQ(0, road.Feed(pictures_[i]));
        // Each picture reaches the encoder and is encoded and sent before the
        // next one comes (the capturer would keep only the newest).
        EXPECT_TRUE(input.WaitFor(i + 1, kEncodeWait)) << "picture " << i;
        EXPECT_TRUE(output.WaitFor(input.Count(), kEncodeWait)) << "picture " << i;
        EXPECT_TRUE(transport.WaitMarkers(output.Count(), kEncodeWait)) << "picture " << i;
        std::this_thread::sleep_until(due);
      }
      run.ssrc = road.Ssrc();
    }
    run.encoderInput = input.Frames();
    run.encoderOutput = output.Frames();
    run.packets = transport.Sent();
    run.received = ffmpeg.Finish(run.encoderOutput.size());
    return run;
  }

  void TearDown() override
  {
    lvx_engine::Trace::SetLogFilePath(savedLogPath_.c_str());
  }

  // ffmpeg's hashes of a file of raw I420 pictures of the road's size.
  std::vector<std::string> RawHashes(const std::string &path)
  {
    const RoadSize size = GetParam();
    return FrameHashes(corvane_test::Shell(
        "ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s " + std::to_string(size.width) + "x" +
        std::to_string(size.height) + " -i " + path + " -f framemd5 - 2>/dev/null"));
  }

  std::vector<std::vector<uint8_t>> pictures_;
  std::vector<std::vector<uint8_t>> references_;
  corvane_test::ScratchDir dir_;
  std::string savedLogPath_;
};

TEST_P(SendRoadTest, PacketsDecodeToEveryEncodedFrameCloseToTheInput)
{
  const RoadSize size = GetParam();
  const RoadRun run = Run();
  // Handed in at the codec's frame rate, every picture is encoded.
  ASSERT_EQ(static_cast<size_t>(kPictures), run.encoderInput.size());
  ASSERT_EQ(static_cast<size_t>(kPictures), run.encoderOutput.size());

  // The encoder took libyuv's I420 of each picture fed (the chroma may differ
  // by one).
  const size_t luma = static_cast<size_t>(size.width) * size.height;
  for (size_t i = 0; i < run.encoderInput.size(); ++i) {
    const std::vector<uint8_t> &taken = run.encoderInput[i];
    ASSERT_EQ(luma * 3 / 2, taken.size()) << "input " << i;
    EXPECT_TRUE(
        std::equal(taken.begin(), taken.begin() + static_cast<long>(luma), references_[i].begin()))
        << "luma of input " << i;
    EXPECT_GT(I420Psnr(taken.data(), references_[i].data(), size.width, size.height), 50.0)
        << "input " << i;
  }

  // ffmpeg decodes the RTP to exactly the pictures of the frames the output
  // hook took, every one of them.
  {
    std::ofstream hooked(dir_.File("hooked.h264"), std::ios::binary);
    for (const std::vector<uint8_t> &bytes : run.encoderOutput) {
      hooked.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
  }
  const std::vector<std::string> direct = DirectFrameHashes(dir_.File("hooked.h264"));
  ASSERT_EQ(run.encoderOutput.size(), direct.size());
  EXPECT_EQ(direct, run.received);

  // The snapshots: the first picture the encoder took and its first key frame.
  {
    std::ofstream first(dir_.File("first.yuv"), std::ios::binary);
    first.write(reinterpret_cast<const char *>(run.encoderInput[0].data()),
                static_cast<std::streamsize>(run.encoderInput[0].size()));
  }
  const std::vector<std::string> firstInput = RawHashes(dir_.File("first.yuv"));
  ASSERT_EQ(1u, firstInput.size());
  EXPECT_EQ(firstInput, RawHashes(dir_.File("encIn_pic.yuv")));
  EXPECT_EQ(std::vector<std::string>{direct[0]}, DirectFrameHashes(dir_.File("encOut_pic.bin")));

  // tshark: one stream, nothing lost, no sequence errors, nothing malformed,
  // one marker per frame on its last packet.
  const std::string pcap = dir_.File("send.pcap");
  const std::vector<RtpStream> streams = TsharkRtpStreams(pcap);
  ASSERT_EQ(1u, streams.size());
  char ssrc[16];
  snprintf(ssrc, sizeof(ssrc), "0x%08X", run.ssrc);
  EXPECT_EQ(ssrc, streams[0].ssrc);
  EXPECT_EQ(run.packets, streams[0].packets);
  EXPECT_EQ(0, streams[0].lost);
  EXPECT_FALSE(streams[0].problems);
  EXPECT_EQ(0u, TsharkMalformed(pcap));
  const std::vector<RtpRow> rows = TsharkRows(pcap);
  ASSERT_EQ(run.packets, rows.size());
  size_t markers = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool last = i + 1 == rows.size() || rows[i + 1].timestamp != rows[i].timestamp;
    EXPECT_EQ(last, rows[i].marker) << "packet " << i;
    markers += rows[i].marker ? 1 : 0;
  }
  EXPECT_EQ(run.encoderOutput.size(), markers);

  // The received pictures against libyuv's I420 of the pictures fed.
  const std::string yuv = dir_.File("received.yuv");
  corvane_test::Shell("ffmpeg -v error -i " + dir_.File("out.h264") +
                      " -f rawvideo -pix_fmt yuv420p " + yuv + " 2>&1");
  const std::vector<unsigned char> decoded = ReadBytes(yuv);
  ASSERT_EQ(run.encoderOutput.size() * luma * 3 / 2, decoded.size());
  double lowest = 1000.0;
  double sum = 0.0;
  for (size_t i = 0; i < run.encoderOutput.size(); ++i) {
    const double psnr =
        I420Psnr(decoded.data() + i * luma * 3 / 2, references_[i].data(), size.width, size.height);
    lowest = std::min(lowest, psnr);
    sum += psnr;
  }
  const double mean = sum / static_cast<double>(run.encoderOutput.size());
  printf("road %dx%d: %d pictures, %zu packets, PSNR mean %.2f dB, lowest %.2f dB\n", size.width,
         size.height, kPictures, run.packets, mean, lowest);
  RecordProperty("psnr_mean_db", std::to_string(mean));
  RecordProperty("psnr_lowest_db", std::to_string(lowest));
  // Our encoder at its default quality on text; far below this the picture
  // would be shifted, swapped or torn.
  EXPECT_GT(lowest, 25.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SendRoadTest,
                         ::testing::Values(RoadSize{1280, 720}, RoadSize{1920, 1080}),
                         [](const ::testing::TestParamInfo<RoadSize> &info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace lvx_test
