// Changes of a running air-aux instance as the media service makes them, read
// back from the stream that left: ffmpeg decodes every frame, ffprobe shows
// the picture size and where the encoder began anew.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "air_aux_road_fixture.h"
#include "mmv_api.h"
#include "test_support.h"

namespace {

using road_test::AirAuxRoad;
using road_test::ProbedFrame;

// The road as it starts: a parameter set, a key frame first, every frame at
// the opened size.
TEST(RoadChanges, AnUnchangedRoadDecodesAtItsOpenedSize)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  AirAuxRoad road;
  ASSERT_TRUE(road.Open());
  road.StartFeeder(640, 480);
  ASSERT_TRUE(AirAuxRoad::WaitFrames(20, std::chrono::seconds(10)));
  road.StopFeeder();
  ASSERT_EQ(road.Stop(), 0u);

  const std::string file = AirAuxRoad::WriteStream("unchanged.h264");
  std::string errors;
  EXPECT_TRUE(road_test::DecodesClean(file, &errors)) << errors;
  const std::vector<ProbedFrame> probed = road_test::ProbeFrames(file);
  ASSERT_EQ(probed.size(), AirAuxRoad::FramesTaken());
  EXPECT_TRUE(probed[0].key);
  for (const ProbedFrame &f : probed) {
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
  }
  EXPECT_FALSE(road_test::SequenceParameterSets(AirAuxRoad::Stream()).empty());
}

// The air-aux encoder settings of the road as a codec record.
MMV_CODEC RoadCodec(uint32_t uiWidth, uint32_t uiHeight)
{
  MMV_CODEC c;
  memset(&c, 0, sizeof(c));
  snprintf(c.acEncName, sizeof(c.acEncName), "H264");
  c.uiPayloadType = 106;
  c.uiWidth = uiWidth;
  c.uiHeight = uiHeight;
  c.uiMinWidth = uiWidth;
  c.uiMinHeight = uiHeight;
  c.usFrameRate = 30;
  c.uiMinFrameRate = 5;
  c.uiBitRate = 1500;
  c.uiMinBitRate = 200;
  c.uiMaxBitRate = 2000;
  return c;
}

MMV_CHAN_PARAMS RoadChan(uint32_t uiWidth, uint32_t uiHeight)
{
  MMV_CHAN_PARAMS c;
  memset(&c, 0, sizeof(c));
  snprintf(c.acCodecName, sizeof(c.acCodecName), "H264");
  c.uiPayloadType = 106;
  c.uiEncWidth = uiWidth;
  c.uiEncHeight = uiHeight;
  c.usFrameRate = 30;
  c.uiBitRate = 1500;
  c.uiMinBitRate = 200;
  c.uiMaxBitRate = 2000;
  c.uiMinFrameRate = 5;
  c.bVideoRateSubAux = 1;
  return c;
}

// Runs the road at 640x480, makes the change once frames flow, and checks
// the stream that left: it decodes whole, its frames are at the old size up
// to a key frame at the new one and at the new size after it, and it carries
// a new sequence parameter set.
void ExpectSizeChangeMidStream(const std::string &name,
                               const std::function<uint32_t(MMV_HANDLE)> &change, int newWidth,
                               int newHeight)
{
  AirAuxRoad road;
  ASSERT_TRUE(road.Open(road_test::AirAuxRoadRecord(640, 480, 30)));
  road.StartFeeder(640, 480);
  ASSERT_TRUE(AirAuxRoad::WaitFrames(15, std::chrono::seconds(10)));
  const size_t before = AirAuxRoad::FramesTaken();
  ASSERT_EQ(change(road.handle()), 0u);
  ASSERT_TRUE(AirAuxRoad::WaitFrames(before + 30, std::chrono::seconds(10)));
  road.StopFeeder();
  ASSERT_EQ(road.Stop(), 0u);

  const std::string file = AirAuxRoad::WriteStream(name + ".h264");
  std::string errors;
  EXPECT_TRUE(road_test::DecodesClean(file, &errors)) << errors;
  const std::vector<ProbedFrame> probed = road_test::ProbeFrames(file);
  const std::vector<road_test::RoadFrame> frames = AirAuxRoad::Frames();
  ASSERT_EQ(probed.size(), frames.size());
  size_t first = probed.size();
  for (size_t i = 0; i < probed.size(); i++) {
    if (probed[i].width == newWidth && probed[i].height == newHeight) {
      first = i;
      break;
    }
  }
  ASSERT_LT(first, probed.size()) << "no frame at the new size";
  ::testing::Test::RecordProperty("frames", static_cast<int>(probed.size()));
  ::testing::Test::RecordProperty("change_after_frame", static_cast<int>(before));
  ::testing::Test::RecordProperty("first_at_new_size", static_cast<int>(first));
  EXPECT_GE(first, before);
  EXPECT_TRUE(probed[first].key);
  EXPECT_EQ(probed[first].pictType, "I");
  for (size_t i = 0; i < probed.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probed[i].width, i < first ? 640 : newWidth);
    EXPECT_EQ(probed[i].height, i < first ? 480 : newHeight);
  }
  // The records name the size each frame was encoded at.
  EXPECT_EQ(frames.front().stInfo.uiWidth, 640u);
  EXPECT_EQ(frames.back().stInfo.uiWidth, static_cast<uint32_t>(newWidth));
  EXPECT_EQ(frames.back().stInfo.uiHeight, static_cast<uint32_t>(newHeight));
  const std::vector<std::vector<uint8_t>> sets =
      road_test::SequenceParameterSets(AirAuxRoad::Stream());
  ASSERT_GE(sets.size(), 2u);
  EXPECT_NE(sets.front(), sets.back());
}

TEST(RoadChanges, CodecChangeToANewSizeStartsANewSequenceMidStream)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  ExpectSizeChangeMidStream(
      "codec_change",
      [](MMV_HANDLE h) {
        MMV_CODEC codec = RoadCodec(320, 240);
        return MMVModifyCodec(h, &codec, 1);
      },
      320, 240);
}

TEST(RoadChanges, ChannelUpdateToANewSizeStartsANewSequenceMidStream)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  ExpectSizeChangeMidStream(
      "channel_update",
      [](MMV_HANDLE h) {
        MMV_CHAN_PARAMS chan = RoadChan(320, 240);
        return MMVUpdateChanParams(h, &chan, 4);
      },
      320, 240);
}

}  // namespace
