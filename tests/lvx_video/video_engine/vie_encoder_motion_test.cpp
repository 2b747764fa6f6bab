// The motion grade that the encoder hands back to its frame provider.
#include <gtest/gtest.h>

#include "vie_encoder.h"

namespace lvx_engine {
namespace {

struct GradeCase {
  double intraShare;
  double meanMotion;
  int32_t level;
};

TEST(ViEEncoderMotion, GradesIntraShareAndMeanMotionAtEachBoundary)
{
  const GradeCase cases[] = {
      // Mostly inter-predicted: the mean motion sets the level.
      {0.0, 0.0, 0},
      {0.34, 0.099, 0},
      {0.2, 0.1, 1},
      {0.2, 0.49, 1},
      {0.2, 0.5, 2},
      {0.2, 1.49, 2},
      {0.2, 1.5, 3},
      {0.2, 3.99, 3},
      {0.2, 4.0, 4},
      // Much intra: at least 2, more only for large motion.
      {0.35, 0.0, 2},
      {0.35, 1.5, 2},
      {0.5, 1.51, 3},
      {0.5, 4.0, 3},
      {0.74, 4.01, 4},
      // Nearly all intra.
      {0.75, 0.0, 4},
      {1.0, 0.0, 4},
  };
  for (const GradeCase &c : cases) {
    EXPECT_EQ(ViEEncoder::GradeMotion(c.intraShare, c.meanMotion), c.level)
        << "intra " << c.intraShare << " motion " << c.meanMotion;
  }
}

}  // namespace
}  // namespace lvx_engine
