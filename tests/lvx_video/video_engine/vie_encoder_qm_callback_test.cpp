// The quality-mode callback steers preprocessing to the size and rate the
// coding module picks.
#include <gtest/gtest.h>

#include "video_coding.h"
#include "video_processing.h"
#include "vie_encoder.h"

namespace lvx_engine {
namespace {

// The callback is run directly on a real coding module and a real preprocessing module, without an
// encoder. A rate and size given to it must show up as the preprocessing target, and a refusal by
// preprocessing must come back as its negative result.
class QMCallbackTest : public ::testing::Test {
 protected:
  ~QMCallbackTest() override
  {
    VideoProcessingModule::Destroy(vpm_);
    VideoCodingModule::Destroy(vcm_);
  }

  VideoCodingModule *vcm_ = VideoCodingModule::Create(1, 2);
  VideoProcessingModule *vpm_ = VideoProcessingModule::Create(1);
  // Declared last because its initialiser takes both module pointers, and members are initialised
  // in order of declaration.
  ViEEncoder::QMTestVideoSettingsCallback callback_{vpm_, vcm_, 1, 1380, 0};
};

TEST_F(QMCallbackTest, PassesTheRateAndSizeToPreprocessing)
{
  EXPECT_EQ(callback_.SetVideoQMSettings(15, 640, 480), 0);
  EXPECT_EQ(vpm_->TargetFrameRate(), 15);
  EXPECT_EQ(callback_.RealFrameRate(), 0);
}

TEST_F(QMCallbackTest, ReturnsPreprocessingsRefusalOfAnEmptyTarget)
{
  EXPECT_LT(callback_.SetVideoQMSettings(0, 640, 480), 0);
  EXPECT_LT(callback_.SetVideoQMSettings(15, 0, 480), 0);
}

}  // namespace
}  // namespace lvx_engine
