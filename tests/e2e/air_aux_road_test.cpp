// The screen-sharing road as the application walks it, through the exports
// only: the JNI entry in a real Java VM, MMVInit, an air-aux channel opened and
// started, the demo's desktop pictures handed over at 30 fps, and every encoded
// frame taken from the air-aux send function. ffmpeg decodes what left, ffprobe
// reads its size; after the stop frames are counted, not sent.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "air_aux_road_fixture.h"
#include "desktop_scene.h"
#include "mmv_api.h"
#include "mmv_instance.h"
#include "test_support.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr size_t kPictures = 90;

using road_test::AirAuxRoad;

TEST(AirAuxRoad, DesktopPicturesLeaveAsDecodableH264WithTheirTimeStamps)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  AirAuxRoad road;
  ASSERT_TRUE(road.Open(road_test::AirAuxRoadRecord(kWidth, kHeight, 30)));

  // The application's own thread hands a picture every frame period.
  road.StartFeeder(kWidth, kHeight);
  EXPECT_TRUE(road.WaitPictures(kPictures, std::chrono::seconds(10)));
  road.StopFeeder();
  EXPECT_TRUE(AirAuxRoad::WaitFrames(kPictures / 2, std::chrono::seconds(10)))
      << AirAuxRoad::FramesTaken() << " frames";

  ASSERT_EQ(road.Stop(), 0u);
  const size_t sentAtStop = AirAuxRoad::FramesTaken();
  // Pictures after the stop reach no encoder; a frame still in the encoder
  // is counted and stamped, not sent.
  example::DesktopScene scene(static_cast<int>(kWidth), static_cast<int>(kHeight));
  const std::vector<uint8_t> &rgb = scene.Draw(static_cast<int>(kPictures));
  MMVSetBitmap(rgb.data(), rgb.size(), kWidth, kHeight);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(AirAuxRoad::FramesTaken(), sentAtStop);
  const MMV_INSTANCE *mmv = road.instance();
  const uint32_t uiCounted = __atomic_load_n(&mmv->uiAirAuxFrameCount, __ATOMIC_ACQUIRE);
  EXPECT_GE(uiCounted, sentAtStop);

  // The channel closes as the media service closes it, the instance ends, and
  // the handle is no instance any more.
  const MMV_HANDLE h = road.handle();
  EXPECT_EQ(road.Close(), 0u);
  EXPECT_EQ(MMVStartWithSwitch(h, 5), 1u);

  const std::vector<road_test::RoadFrame> frames = AirAuxRoad::Frames();
  ASSERT_FALSE(frames.empty());
  RecordProperty("frames_sent", static_cast<int>(frames.size()));
  RecordProperty("frames_counted", static_cast<int>(uiCounted));
  for (size_t i = 0; i < frames.size(); i++) {
    EXPECT_EQ(frames[i].stInfo.uiTimeStamp, 9000u * i) << "frame " << i;
    EXPECT_EQ(frames[i].stInfo.uiWidth, kWidth) << "frame " << i;
    EXPECT_EQ(frames[i].stInfo.uiHeight, kHeight) << "frame " << i;
  }

  // While the encoder ran, the run-time report named the picture the engine encoded.
  bool named = false;
  for (const MMV_RUNTIME_INFO &r : AirAuxRoad::RuntimeReports()) {
    named = named || (r.uiWidth == kWidth && r.uiHeight == kHeight &&
                      std::string(r.acResolution) == "VGA" && std::string(r.acProfile) == "BP");
  }
  EXPECT_TRUE(named);

  // The frames, back to back, are an Annex-B stream that decodes without error.
  const std::string file = AirAuxRoad::WriteStream("air_aux.h264");
  std::string errors;
  EXPECT_TRUE(road_test::DecodesClean(file, &errors)) << errors;
  const std::vector<road_test::ProbedFrame> probed = road_test::ProbeFrames(file);
  ASSERT_EQ(probed.size(), frames.size());
  for (const road_test::ProbedFrame &f : probed) {
    EXPECT_EQ(f.width, static_cast<int>(kWidth));
    EXPECT_EQ(f.height, static_cast<int>(kHeight));
  }
  EXPECT_TRUE(probed[0].key);
  EXPECT_EQ(probed[0].pictType, "I");
}

}  // namespace
