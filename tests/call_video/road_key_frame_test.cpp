// A key frame forced on a running air-aux instance, read back from the stream
// that left: ffprobe shows where the encoder sent an IDR picture.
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

// Key pictures of the collected stream after its first frame.
std::vector<size_t> LaterKeyFrames(const std::string &name, size_t *puiFrames)
{
  const std::string file = AirAuxRoad::WriteStream(name);
  std::string errors;
  EXPECT_TRUE(road_test::DecodesClean(file, &errors)) << errors;
  const std::vector<ProbedFrame> probed = road_test::ProbeFrames(file);
  EXPECT_EQ(probed.size(), AirAuxRoad::FramesTaken());
  std::vector<size_t> keys;
  for (size_t i = 1; i < probed.size(); ++i) {
    if (probed[i].key) {
      EXPECT_EQ(probed[i].pictType, "I") << "frame " << i;
      keys.push_back(i);
    }
  }
  *puiFrames = probed.size();
  EXPECT_FALSE(probed.empty() || !probed[0].key) << "the stream starts with a key frame";
  return keys;
}

// The road sends one key frame at its start and none after it by itself; a
// forced one follows the call, unless signalling requests are switched off.
TEST(RoadKeyFrame, AnIdrFollowsTheRequestOnlyWhileSignallingRequestsCount)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  for (const bool bHonoured : {true, false}) {
    SCOPED_TRACE(bHonoured ? "honoured" : "switched off");
    AirAuxRoad road;
    ASSERT_TRUE(road.Open());
    road.StartFeeder(640, 480);
    ASSERT_TRUE(AirAuxRoad::WaitFrames(15, std::chrono::seconds(10)));
    if (!bHonoured) {
      road.instance()->bSendIdrBySipInfo = 0;
    }
    const size_t uiBefore = AirAuxRoad::FramesTaken();
    EXPECT_EQ(MMVSendKeyFrame(road.handle()), 0u);
    ASSERT_TRUE(AirAuxRoad::WaitFrames(uiBefore + 20, std::chrono::seconds(10)));
    road.StopFeeder();
    ASSERT_EQ(road.Stop(), 0u);

    size_t uiFrames = 0;
    const std::vector<size_t> keys =
        LaterKeyFrames(bHonoured ? "forced_idr.h264" : "no_idr.h264", &uiFrames);
    if (bHonoured) {
      ASSERT_EQ(keys.size(), 1u);
      // The picture in the encoder at the call may still leave without it.
      EXPECT_GE(keys[0] + 1, uiBefore);
      EXPECT_LT(keys[0], uiFrames);
    } else {
      EXPECT_TRUE(keys.empty()) << "first later key frame " << keys[0];
    }
  }
}

}  // namespace
