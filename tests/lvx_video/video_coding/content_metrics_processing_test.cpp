// The content metrics holder: its averaging weight and the absent long-term data.
#include <gtest/gtest.h>

#include "content_metrics_processing.h"
#include "trace_sink.h"

namespace lvx_engine {
namespace {

// Feeds frame rates to UpdateFrameRate and reads the weight back through RecursiveFactor, before
// and after a Reset; a second, traced test asks for the long-term data and counts the messages it
// leaves.
TEST(ContentMetricsProcessingTest, FrameRateSetsAFiveSecondWeight)
{
  struct Case {
    uint32_t frameRate;
    float factor;
  };
  // The weight is 1 / (5 x rate): 25 gives 1 / 125 = 0.008. Rate 0 gives 1 instead of a division
  // by zero, and 4000000000 gives 5e-11 only if 5 x rate does not wrap at 32 bits.
  const Case cases[] = {{0, 1.0f}, {25, 0.008f}, {30, 1.0f / 150.0f}, {4000000000u, 5e-11f}};
  VCMContentMetricsProcessing processing;
  for (const Case &c : cases) {
    processing.UpdateFrameRate(c.frameRate);
    EXPECT_FLOAT_EQ(processing.RecursiveFactor(), c.factor) << c.frameRate;
  }
  // A reset keeps the weight.
  processing.UpdateFrameRate(25);
  EXPECT_EQ(processing.Reset(), 0);
  EXPECT_FLOAT_EQ(processing.RecursiveFactor(), 0.008f);
}

class ContentMetricsTraceTest : public lvx_test::TracedTest {};

TEST_F(ContentMetricsTraceTest, LongTermDataIsAbsentAndSaysSo)
{
  VCMContentMetricsProcessing processing;
  EXPECT_EQ(processing.LongTermAvgData(), nullptr);
  processing.UpdateFrameRate(30);
  processing.ResetShortTermAvgData();
  processing.Reset();
  EXPECT_EQ(processing.LongTermAvgData(), nullptr);
  Flush();
  // One message for each LongTermAvgData call, before and after the updates.
  EXPECT_EQ(sink_.Count("LongTermAvgData no frame incoming!!"), 2);
}

}  // namespace
}  // namespace lvx_engine
