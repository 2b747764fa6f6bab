// The preprocessor's settings: target resolution, the capture-side rate cap,
// delivered sizes by statistics selector, content metrics and reset.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "vpm_test_util.h"

using namespace lvx_engine;
using image_test::I420Size;
using image_test::RandomBytes;
using vpm_test::Fill;
using vpm_test::PreprocessorTest;
using vpm_test::RecordingFramerateCB;
using Calls = std::vector<std::pair<int, int>>;

TEST_F(PreprocessorTest, ZeroTargetIsRefusedAndChangesNothing)
{
  RecordingFramerateCB cap;
  pre_.RegisterFramerateCB(&cap);
  // This accepted target is the state that the refused calls below must not disturb.
  ASSERT_EQ(pre_.SetTargetResolution(320, 180, 20), 0);
  const unsigned cases[][3] = {{640, 360, 0}, {0, 360, 30}, {640, 0, 30}};
  for (const auto &c : cases) {
    EXPECT_EQ(pre_.SetTargetResolution(c[0], c[1], c[2]), -3);
  }
  // Only the accepted call was passed on. A refused rate that reached the capture side would leave
  // it out of step with the decimator.
  EXPECT_EQ(cap.calls, (Calls{{0, 20}}));
  EXPECT_EQ(pre_.TargetFrameRate(), 20);
  Fill(in_, 640, 360, RandomBytes(I420Size(640, 360), 1));
  ASSERT_EQ(Offer(), 0);
  // The 640 x 360 picture still comes out at 320 x 180, so the resampler kept its old target as
  // well.
  EXPECT_EQ(out_->_width, 320u);
  EXPECT_EQ(out_->_height, 180u);
  Flush();
  EXPECT_EQ(sink_.Count("Invaild argument. width:640 height:360 frameRate:0", 1), 1);
}

TEST_F(PreprocessorTest, FrameRateCapReachesTheCaptureSide)
{
  // The callback hears the channel, the low 16 bits of the module id.
  pre_.SetID(0x00030007);
  ASSERT_EQ(pre_.SetTargetResolution(640, 360, 25), 0);
  RecordingFramerateCB first, second;
  pre_.RegisterFramerateCB(&first);  // the kept target rate, at once
  EXPECT_EQ(first.calls, (Calls{{7, 25}}));
  ASSERT_EQ(pre_.SetTargetResolution(640, 360, 15), 0);
  EXPECT_EQ(first.calls, (Calls{{7, 25}, {7, 15}}));
  pre_.RegisterFramerateCB(nullptr);  // withdraws the cap
  EXPECT_EQ(first.calls, (Calls{{7, 25}, {7, 15}, {7, 0}}));
  pre_.RegisterFramerateCB(nullptr);  // nothing left to withdraw
  pre_.RegisterFramerateCB(&second);  // the kept rate was cleared
  // Still three calls: neither the second withdrawal nor the new callback's registration reached
  // the first one again.
  EXPECT_EQ(first.calls.size(), 3u);
  EXPECT_TRUE(second.calls.empty());
  ASSERT_EQ(pre_.SetTargetResolution(640, 360, 10), 0);
  EXPECT_EQ(second.calls, (Calls{{7, 10}}));
}

TEST_F(PreprocessorTest, DecimatedSizeByStatusSelector)
{
  const unsigned targets[][2] = {{1280, 720}, {320, 240}, {640, 360}};
  for (const auto &t : targets) {
    ASSERT_EQ(pre_.SetTargetResolution(t[0], t[1], 30), 0);
  }
  Fill(in_, 1280, 720, RandomBytes(I420Size(1280, 720), 2));
  // Only one frame is delivered, at the last of the three targets, 640 x 360.
  ASSERT_EQ(Offer(), 0);
  // Scene mode 0: the last delivered size, whatever the selector.
  for (int status : {0, 1, 2, 3, 7}) {
    EXPECT_EQ(pre_.DecimatedWidth(static_cast<VieStatusType>(status)), 640);
    EXPECT_EQ(pre_.DecimatedHeight(static_cast<VieStatusType>(status)), 360);
  }
  // Scene mode makes the selector count: 0 and 1 give the latest target, 2 the smallest and 3 the
  // largest, even though no frame was delivered at those two sizes. Selectors outside 0 to 3 give
  // 0.
  vpm_test::SceneMode scene(1);
  const struct {
    int status, w, h;
  } cases[] = {{0, 640, 360}, {1, 640, 360}, {2, 320, 240}, {3, 1280, 720}, {4, 0, 0}, {-1, 0, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(pre_.DecimatedWidth(static_cast<VieStatusType>(c.status)), c.w) << c.status;
    EXPECT_EQ(pre_.DecimatedHeight(static_cast<VieStatusType>(c.status)), c.h) << c.status;
  }
}

TEST_F(PreprocessorTest, ContentMetricsStayZeroAndResetClearsThem)
{
  VideoContentMetrics *metrics = pre_.ContentMetrics();
  ASSERT_NE(metrics, nullptr);
  EXPECT_EQ(metrics->motionMagnitude, 0.0f);
  EXPECT_EQ(metrics->spatialPredErr, 0.0f);
  EXPECT_EQ(metrics->reserved3, 0);
  Fill(in_, 64, 64, RandomBytes(I420Size(64, 64), 3));
  ASSERT_EQ(pre_.SetTargetResolution(64, 64, 30), 0);
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(metrics->motionMagnitude, 0.0f);

  // Values are written through the returned pointer so that the reset has something to clear. The
  // pointer itself has to stay good across the reset.
  metrics->motionMagnitude = 3.5f;
  metrics->reserved2[1] = 9;
  pre_.Reset();
  EXPECT_EQ(pre_.ContentMetrics(), metrics);
  EXPECT_EQ(metrics->motionMagnitude, 0.0f);
  EXPECT_EQ(metrics->reserved2[1], 0);
  // Reset also restores the decimator's rate and clears the resampler's target.
  EXPECT_EQ(pre_.TargetFrameRate(), 60);
  // A frame offered after the reset fails as it would on a module that never had a target; one has
  // to be set again first.
  EXPECT_EQ(Offer(), -3);
  Flush();
  EXPECT_EQ(sink_.Count("Error. width:0 height:0", 1), 1);
}

TEST_F(PreprocessorTest, CodecTypeAndResampleModeReachTheResampler)
{
  // H.263 limits the target to its ladder; resampling mode 6 copies only.
  ASSERT_EQ(pre_.SetTargetResolution(1280, 720, 30), 0);
  // The codec is chosen after the target and still limits it: 1280 x 720 comes down to 352 x 288.
  pre_.SetTargetCodecType(kVideoCodecH263);
  Fill(in_, 640, 480, RandomBytes(I420Size(640, 480), 4));
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(out_->_width, 352u);
  EXPECT_EQ(out_->_height, 288u);

  pre_.SetTargetCodecType(kVideoCodecH264);
  pre_.SetInputFrameResampleMode(kNoRescaling);
  // Copying ignores the 1280 x 720 target, so the picture keeps its own 640 x 480.
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(out_->_width, 640u);
  EXPECT_EQ(out_->_height, 480u);
}
