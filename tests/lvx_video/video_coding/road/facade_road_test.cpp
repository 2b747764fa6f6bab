// The coding module as the engine core drives it, over the real software
// encoder: a harness with its own packetiser, protection, size and statistics
// callbacks feeds generated pictures, runs the periodic jobs and a scripted
// rate and loss sequence, and ffprobe judges what came out.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../fake_clock.h"
#include "engine_harness.h"
#include "h264/h264_test_support.h"
#include "test_dir.h"
#include "test_support.h"
#include "trace_sink.h"
#include "video_coding_impl.h"

namespace lvx_engine {
namespace {

struct NetworkStep {
  int untilFrame;  // the step holds up to this frame
  uint32_t bandwidth;
  uint8_t loss;
};

class FacadeRoad : public lvx_test::TracedTest {
 protected:
  // Drop decisions the module traced so far.
  int Drops()
  {
    Flush();
    return sink_.Count("Drop frame due to") +
           sink_.Count("Capture deliver frame to encoder, drop frame!");
  }
};

TEST_F(FacadeRoad, TheStreamHoldsTheFramesLetThroughAtTheSizesAskedFor)
{
  REQUIRE_TOOL("ffprobe");
  FakeClock clock;
  VideoCodingModule *module = VideoCodingModule::Create(3, 2);
  EngineHarness harness(*module);
  ASSERT_EQ(module->InitializeSender(), 0);
  ASSERT_EQ(module->RegisterTransportCallback(&harness), 0);
  ASSERT_EQ(module->RegisterSendStatisticsCallback(&harness), 0);
  ASSERT_EQ(module->RegisterVideoQMCallback(&harness), 0);
  ASSERT_EQ(module->RegisterProtectionCallback(&harness), 0);
  ASSERT_EQ(module->SetVideoProtection(kProtectionFEC, 1), 0);
  // The factors of the selected method go to the engine core.
  ASSERT_EQ(module->EnableARSCtrlFec(1), 0);
  ASSERT_EQ(module->EnableProtectionType(1), 0);

  VideoCodec codec = {};
  ASSERT_EQ(VideoCodingModule::Codec(uint8_t{0}, &codec), 0);
  codec.width = 320;
  codec.height = 240;
  codec.codecSpecific.H264.maxWidth = 320;
  codec.codecSpecific.H264.maxHeight = 240;
  codec.startBitrate = 400;
  codec.maxFramerate = 15;
  ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);
  uint32_t widths[2] = {176, 320};
  uint32_t heights[2] = {144, 240};
  uint32_t minRates[2] = {5, 5};
  uint32_t maxRates[2] = {15, 15};
  ASSERT_EQ(module->SetARSFramesizeRange(2, widths, heights, minRates, maxRates), 0);
  ASSERT_EQ(module->EnableARS(1), 0);
  ASSERT_EQ(module->SetSessionStarting(1), 0);

  // Plenty of rate, then a starved link with loss, then recovery.
  const std::vector<NetworkStep> script = {{20, 600, 0}, {45, 30, 40}, {70, 20, 80}, {100, 600, 0}};
  constexpr int kFrames = 100;
  size_t step = 0;
  int letThrough = 0;
  std::vector<std::string> fedSizes;
  VideoFrame frame;
  for (int i = 0; i < kFrames; ++i) {
    if (i % 5 == 0) {
      while (script[step].untilFrame <= i) {
        ++step;
      }
      module->SetChannelParameters(script[step].bandwidth, script[step].loss, 0, 2, 2, 3, 0, 40, 0,
                                   0);
    }
    if (i == 50) {
      module->SetDropFrameFlag();
    }
    uint32_t width = 0;
    uint32_t height = 0;
    harness.FeedSize(width, height);
    h264_test::Picture picture(width, height, i);
    ASSERT_EQ(frame.VerifyAndAllocate(picture.image().length), 0);
    memcpy(frame._buffer, picture.image().buffer, picture.image().length);
    frame._bufferLength = picture.image().length;
    frame.SetSize(width, height);
    frame._timeStamp = 6000 * i;
    const int before = Drops();
    ASSERT_EQ(module->AddVideoFrame(frame, nullptr, nullptr), 0) << i;
    if (Drops() == before) {
      ++letThrough;
      fedSizes.push_back(std::to_string(width) + "," + std::to_string(height));
      ASSERT_TRUE(harness.WaitForFrames(static_cast<size_t>(letThrough))) << i;
    }
    for (int t = 0; t < 66; t += 10) {
      if (module->TimeUntilNextProcess() < 1) {
        module->Process();
      }
      clock.AdvanceMs(10);
    }
  }
  ASSERT_EQ(harness.Frames(), static_cast<size_t>(letThrough));
  EXPECT_LT(letThrough, kFrames);  // the drop flag and the starved link took some
  EXPECT_GT(harness.statistics.load(), 4);
  EXPECT_GT(harness.protectionRequests.load(), 0);
  // The starved link moved the size down and the recovery back up.
  const std::vector<std::string> asked = harness.Asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "176,144"), asked.end());
  EXPECT_EQ(asked.back(), "320,240");

  corvane_test::ScratchDir dir;
  const std::string path = dir.path() + "/facade.h264";
  const std::vector<uint8_t> stream = harness.Stream();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(stream.data()),
             static_cast<std::streamsize>(stream.size()));
  bool ok = false;
  const std::string probe = corvane_test::Shell(
      "ffprobe -v error -select_streams v -show_entries frame=width,height -of csv=p=0 " + path +
          " 2>&1",
      &ok);
  EXPECT_TRUE(ok);
  std::istringstream lines(probe);
  std::string line;
  std::vector<std::string> decoded;
  while (std::getline(lines, line)) {
    decoded.push_back(line);
  }
  EXPECT_EQ(decoded, fedSizes);
  VideoCodingModule::Destroy(module);
}

}  // namespace
}  // namespace lvx_engine
