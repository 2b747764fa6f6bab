// The thread-count rule with the device answers of a real Java VM: a "zelvor"
// device with eight cores, the answers cached process-wide once given.
#include <gtest/gtest.h>

#include "corvane_platform.h"
#include "h264_test_support.h"
#include "jvm_fixture.h"
#include "sys_info_get_wrapper.h"
#include "test_dir.h"

namespace {

using lvx_engine::H264Encoder;
using lvx_engine::SysInfoGetAndroid;

constexpr char kDeviceInfo[] = "com/corvane/videoengine/DeviceInfo";

class H264ThreadCountTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The manufacturer and both core counts are set
  // before the VM is handed over, because an answer given earlier would stay for the rest of the
  // process.
  static void SetUpTestSuite()
  {
    ASSERT_NE(corvane_test::Jvm(), nullptr);
    CorvanePlatform_SetProperty("ro.product.manufacturer", "ZELVOR");
    corvane_test::SetStaticInt(kDeviceInfo, "numberOfCPUCores", 8);
    corvane_test::SetStaticInt(kDeviceInfo, "numAvailableCores", 8);
    static int context = 0;
    ASSERT_EQ(SysInfoGetAndroid::SetAndroidObjects(corvane_test::Jvm(), &context), 0);
  }
};

TEST_F(H264ThreadCountTest, FourThreadsOnlyForLargePicturesWithoutSliceLimit)
{
  // The limit lies at 960x540, which is 518400 pixels, and turning the picture keeps the result:
  // 540x960 gets four threads, while one column or row less (517860 or 517440 pixels) gets one. A
  // slice limit of 1200 bytes brings even 1280x720 down to one.
  struct Case {
    int32_t width, height, sliceBytes, threads;
  } cases[] = {
      {1280, 720, 0, 4},    {960, 540, 0, 4}, {1920, 1080, 0, 4}, {959, 540, 0, 1},
      {960, 539, 0, 1},     {540, 960, 0, 4}, {540, 959, 0, 1},   {539, 960, 0, 1},
      {1280, 720, 1200, 1}, {640, 360, 0, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(H264Encoder::ThreadCount(c.width, c.height, c.sliceBytes), c.threads)
        << c.width << "x" << c.height << " slices of " << c.sliceBytes;
  }
}

// Four slice contexts collect their NAL units apart and join into one frame.
TEST_F(H264ThreadCountTest, FourSliceFramesDecode)
{
  REQUIRE_TOOL("ffmpeg");
  h264_test::Collector collector;
  // Declared after the collector, so it is destroyed first and its callback pointer never outlives
  // the target.
  H264Encoder encoder;
  encoder.RegisterEncodeCompleteCallback(&collector);
  lvx_engine::VideoCodec codec = h264_test::MakeCodec(1280, 720);
  codec.codecSpecific.H264.keyFrameInterval = 5;
  ASSERT_EQ(encoder.InitEncode(&codec, 8, 1200, 0), 0);
  const int kFrames = 8;
  for (int i = 0; i < kFrames; ++i) {
    h264_test::Picture picture(1280, 720, i);
    // Delta frames are requested throughout, so the key frame at index 5 comes from the interval
    // alone.
    lvx_engine::VideoFrameType frameType = lvx_engine::kDeltaFrame;
    ASSERT_EQ(encoder.Encode(picture.image(), nullptr, frameType, 0), 0);
    ASSERT_TRUE(collector.WaitFrames(static_cast<size_t>(i + 1)));
  }
  encoder.Release();
  lvx_test::ScratchDir dir;
  const std::string stream = dir.path() + "/four.h264";
  h264_test::WriteStream(stream, collector.Frames());
  EXPECT_TRUE(h264_test::DecodesSilently(stream));
  const h264_test::Probed probed = h264_test::ProbeFrames(stream);
  EXPECT_EQ(probed.sizes.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(probed.keys, (std::vector<size_t>{0, 5}));
  const std::vector<int> firstMbs =
      h264_test::TracedValues(h264_test::TraceHeaders(stream), "first_mb_in_slice");
  // Each slice header carries one such value, so eight frames of four slices give 32.
  EXPECT_EQ(firstMbs.size(), 4u * kFrames);
}

}  // namespace
