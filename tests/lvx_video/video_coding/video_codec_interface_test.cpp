// What an encoder that overrides only the required operations answers.
#include <gtest/gtest.h>

#include <string.h>

#include "bare_encoder.h"

namespace lvx_engine {
namespace {

// Pins what an encoder answers when it leaves the optional operations to its base class: a table
// drives the resize arithmetic, and the other operations are checked for their return code and for
// outputs left alone.
struct ResizeCase {
  uint32_t width, height;
  uint8_t scale;
  int32_t result;
  uint32_t outWidth, outHeight;
};

TEST(VideoEncoderBase, ResizeDividesBothSidesAndRefusesScaleZero)
{
  // The division drops the remainder: 1280 / 3 gives 426, 1920 / 255 gives 7 and 1080 / 255 gives
  // 4.
  const ResizeCase cases[] = {
      {1280, 720, 0, -4, 7, 9},  // outputs untouched
      {1280, 720, 3, 0, 426, 240},
      {1280, 720, 1, 0, 1280, 720},
      {1920, 1080, 255, 0, 7, 4},
  };
  BareEncoder encoder;
  for (const ResizeCase &c : cases) {
    // 7 and 9 are markers: getting them back in the scale 0 row shows that the refusal wrote
    // neither output.
    uint32_t w = 7, h = 9;
    EXPECT_EQ(encoder.GetResizeResolution(c.width, c.height, c.scale, w, h), c.result);
    EXPECT_EQ(w, c.outWidth);
    EXPECT_EQ(h, c.outHeight);
  }
}

TEST(VideoEncoderBase, OptionalOperationsAnswerAsUnsupportedOrDone)
{
  BareEncoder encoder;
  EXPECT_EQ(encoder.SetPeriodicKeyFrames(1), -1);
  EXPECT_EQ(encoder.CodecConfigParameters(nullptr, 0), -1);
  EXPECT_EQ(encoder.SetResizeMode(static_cast<VideoRenderDisplayMode>(2)), -1);
  EXPECT_EQ(encoder.SetKeyFramePeriod(static_cast<keyFramePeriod>(30)), -1);
  EXPECT_EQ(encoder.SetCodecQuality(static_cast<codecQuality>(2)), -1);
  EXPECT_EQ(encoder.EnableH264ComplexityControlQP(1), -1);
  EXPECT_EQ(encoder.EnableH264FaseMode(1), -1);
  EXPECT_EQ(encoder.SetH264ThreadNumber(2), -1);
  EXPECT_EQ(encoder.RegSpecialSource(nullptr), 0);
  LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS params = {40};
  EXPECT_EQ(encoder.SetChrSoftEncParams(&params), 0);

  LVX_V_ENC_CHR_ENCODE_STATISTICS stats;
  // The pattern tells a struct that was left alone from one that was zeroed, which the return
  // value 0 cannot do.
  memset(&stats, 0xA5, sizeof(stats));
  EXPECT_EQ(encoder.GetChrEncoderStatistics(&stats), 0);
  EXPECT_EQ(stats.uiEncFrameCounts, 0xA5A5A5A5A5A5A5A5ull);  // not written

  double intra = 1.5, motion = 2.5;
  encoder.GetiMotionState(&intra, &motion);
  EXPECT_EQ(intra, 1.5);
  EXPECT_EQ(motion, 2.5);
}

}  // namespace
}  // namespace lvx_engine
