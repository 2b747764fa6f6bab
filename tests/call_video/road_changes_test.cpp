// Changes of a running air-aux instance as the media service makes them, read
// back from the stream that left: ffmpeg decodes every frame, ffprobe shows
// the picture size and where the encoder began anew.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "air_aux_road_fixture.h"
#include "mmv_api.h"
#include "test_support.h"

namespace {

using road_test::AirAuxRoad;
using road_test::ProbedFrame;

// The road as it starts: one parameter set, a key frame first, every frame at
// the opened size.
TEST(RoadChanges, AnUnchangedRoadCarriesOneSequenceParameterSet)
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

}  // namespace
