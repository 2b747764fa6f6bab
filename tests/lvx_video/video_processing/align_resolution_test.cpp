/*
 * Checks with fixed tables how a height is rounded up past the next multiple of 16, and how a
 * width and its rounded height are turned into a row index.
 */
#include <gtest/gtest.h>

#include "align_resolution.h"

using namespace lvx_engine;

TEST(AlignResolution, AlignedHeightGrowsEvenAMultipleOf16)
{
  // 1080 is 67.5 times 16 and becomes 68 x 16 = 1088, while 768 is exactly 48 x 16 and still gains
  // a full 16, giving 784.
  const struct {
    uint32_t height, aligned;
  } cases[] = {{1080, 1088}, {630, 640}, {540, 544}, {450, 464},   {360, 368}, {270, 272},
               {180, 192},   {90, 96},   {900, 912}, {1050, 1056}, {768, 784}, {120, 128}};
  for (const auto &c : cases) {
    EXPECT_EQ(AlignedHeight(c.height), c.aligned) << c.height;
  }
}

TEST(AlignResolution, SearchFindsTheFirstMatchingRow)
{
  // Both sides have to match a row: 1366 x 784 is row 10, yet 1366 x 768 answers -1.
  const struct {
    unsigned width, height;
    int index;
  } cases[] = {
      {1920, 1088, 0},
      {1120, 640, 1},
      {960, 544, 2},
      {800, 464, 3},
      {640, 368, 4},
      {480, 272, 5},
      {320, 192, 6},
      {160, 96, 7},
      {1600, 912, 8},
      {1400, 1056, 9},
      {1366, 784, 10},
      {480, 368, 12},
      {160, 128, 13},
      // Real sizes, rounded-up heights and portrait orders match nothing.
      {1920, 1080, -1},
      {1366, 768, -1},
      {1088, 1920, -1},
      {640, 360, -1},
      {0, 0, -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SearchFromAlignResolution(c.width, c.height), c.index) << c.width << "x" << c.height;
  }
}
