/*
 * Checks the edge-directed upsizer piece by piece: the cubic kernels, the tables InitNEDIUpsizer
 * builds, the direction search, and the four-coefficient fit with its fallbacks. Tests that need a
 * configured upsizer build a State first and pass its pointer on, while the kernels, FindDir,
 * CheckVariance and the matrix routines run on plain arrays. Expected values are small enough to
 * work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "nedi_upsizer.h"

namespace {

// A state as creation makes it, with its work maps in owned memory.
struct State {
  std::unique_ptr<NEDIUpsizer> state = std::make_unique<NEDIUpsizer>();
  // The initialiser is given an address inside this buffer, so it must not be resized while state
  // is in use. The 64 spare bytes cover the up to 15 lost to alignment.
  std::vector<uint8_t> maps;
  State(int w, int h, int dw, int dh) : maps(static_cast<size_t>(w) * h * 10 + 64)
  {
    // Rounds up to a multiple of 16: an address ending in hex 9 moves on by 7 bytes, an aligned
    // one stays.
    uintptr_t cursor = (reinterpret_cast<uintptr_t>(maps.data()) + 15) & ~uintptr_t(15);
    InitNEDIUpsizer(state.get(), w, h, dw, dh, 2, 4, 8, 5000.0, &cursor);
  }
};

}  // namespace

TEST(NEDICubic, MidpointKernels)
{
  EXPECT_EQ(cubic50(10, 20, 30, 40), 25);
  // Negative outer weights push the raw sum above 255 here and below 0 in the next case, so both
  // results depend on clamping.
  EXPECT_EQ(cubic10(0, 255, 255, 0), 255);
  EXPECT_EQ(cubic50(255, 0, 0, 255), 0);
  // The weights must sum to one, rounding included, or flat areas would change brightness.
  EXPECT_EQ(cubic75(8, 8, 8, 8), 8);
  EXPECT_EQ(cubic625(8, 8, 8, 8), 8);
  EXPECT_EQ(cubic875(8, 8, 8, 8), 8);
}

TEST(NEDIState, InitialisationTables)
{
  State s(320, 240, 640, 480);
  const NEDIUpsizer &n = *s.state;
  EXPECT_EQ(n.threshold, 128);
  EXPECT_EQ(n.cubic, cubic10);
  EXPECT_EQ(n.centreCount, 4);
  EXPECT_EQ(n.innerCount, 16);
  EXPECT_EQ(n.rings[0], 18);
  EXPECT_EQ(n.rings[59], 1);
  EXPECT_EQ(n.positions.blocks[0].colFrac[1], 8192 & 0x1FFF);
  EXPECT_EQ(n.positions.blocks[0].colInt[1], 1);      // 8192 >> 13: 1.0 on the doubled grid
  EXPECT_EQ(n.positions.blocks[4].colFrac[1], 4096);  // 0.5 in Q13
  // 639 x 4096 is 2617344; the shift drops the half and leaves 319, the last source column.
  EXPECT_EQ(n.positions.blocks[2].colInt[639], (639 * 4096) >> 13);
  // A tenth in Q13 is 819.2, cut to 819.
  EXPECT_EQ(n.positions.tenth, 819);
  // Offsets on the doubled grid, pitch 640.
  EXPECT_EQ(n.neighbourOffsets[0], -2 * 640 - 2);
  EXPECT_EQ(n.neighbourOffsets[7], 2);
  EXPECT_EQ(n.diagWindow[0], -7 * 640 - 7);
  EXPECT_EQ(n.axialWindow[63], 0 * 640 + 7);
  // mapB starts 307200 bytes after mapA, a multiple of 16, so the two are aligned together.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(n.mapB) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uint8_t *>(n.mapB) - reinterpret_cast<uint8_t *>(n.mapA),
            4 * 320 * 240);
}

TEST(NEDIDirections, FindDirAndVariance)
{
  uint8_t ramp[32], flat[32], upper[32], lower[32];
  for (int i = 0; i < 32; ++i) {
    // The cast wraps from column 26 on (260 becomes 4), well to the right of the tested column 12.
    ramp[i] = static_cast<uint8_t>(i * 10);
    flat[i] = 50;
    upper[i] = lower[i] = 0;
  }
  // On the ramp each sideways step changes the value by 10, so only the straight match costs
  // nothing.
  EXPECT_EQ(FindDir(12, ramp, ramp), 0);
  EXPECT_EQ(FindDir(12, flat, flat), 127);
  // A lone bright sample seen three columns left and right: both sides cost 0.
  upper[12] = 200;
  lower[9] = lower[15] = 200;
  EXPECT_EQ(FindDir(12, upper, lower), 127);
  const uint8_t same[4] = {10, 10, 10, 10};
  EXPECT_EQ(CheckVariance(same, 0), 0);
  const uint8_t spread[4] = {0, 0, 10, 10};
  EXPECT_EQ(CheckVariance(spread, 399), 1);  // 4 x 200 - 400 = 400
  // The comparison is strict: 400 does not exceed 400.
  EXPECT_EQ(CheckVariance(spread, 400), 0);
}

TEST(NEDIDirections, NarrowPlaneStaysUnmarked)
{
  State s(14, 8, 28, 16);
  std::vector<uint8_t> plane(14 * 8);
  for (size_t i = 0; i < plane.size(); ++i) {
    // Neighbouring samples differ strongly, so the 127 everywhere cannot come from a flat picture.
    plane[i] = static_cast<uint8_t>((i * 37) & 0xFF);
  }
  EdgeAnalyse(s.state.get(), plane.data(), 14, 8);
  for (int i = 0; i < 14 * 8; ++i) {
    ASSERT_EQ(s.state->directionMap[i], 127);
    ASSERT_EQ(s.state->edgeMask[i], 127);
  }
}

TEST(NEDIFit, InverseAndConditioning)
{
  const double m[16] = {4, 1, 0, 2, 1, 3, 1, 0, 0, 1, 5, 1, 2, 0, 1, 6};
  // The output array goes in holding the identity matrix and comes out as the inverse.
  double inv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(GaussianInvert(inv, m), 1);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += m[r * 4 + k] * inv[k * 4 + c];
      }
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12);
    }
  }
  EXPECT_GT(ConditionNumber(inv, m), 1.0);
  // Row 1 is twice row 0, so elimination runs out of pivots and the routine reports 0.
  const double singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
  double inv2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(GaussianInvert(inv2, singular), 0);
}

TEST(NEDIFit, FlatWindowFallsBackToTheFlatValue)
{
  State s(64, 64, 128, 128);
  uint8_t window[64], neighbours[256];
  std::fill(window, window + 64, 90);
  std::fill(neighbours, neighbours + 256, 90);
  // With identical training rows the four coefficients have no unique solution, so the value has
  // to come from the fallback.
  EXPECT_EQ(nEDI_8x8(s.state.get(), window, neighbours, 0, 1), 90);
  EXPECT_EQ(FallBackFunc_New(s.state.get(), window, 2), 90);
  uint8_t patch[52];
  std::fill(patch, patch + 52, 33);
  EXPECT_EQ(FallBackFunc(s.state.get(), patch, 3), 33);
}

TEST(NEDIFit, EstimatesWithinTheNeighbourBandStand)
{
  // Training targets that are exactly the mean of their four neighbours fit
  // coefficients of 0.25 each; the estimate is the neighbours' mean.
  State s(64, 64, 128, 128);
  uint8_t window[64], neighbours[256];
  uint32_t seed = 1;
  for (int k = 0; k < 64; ++k) {
    int sum = 0;
    for (int j = 0; j < 4; ++j) {
      seed = seed * 1103515245 + 12345;
      // Values run from 40 to 236 in steps of 4, so the sum of any four divides by 4 and the
      // stored mean is exact.
      neighbours[4 * k + j] = static_cast<uint8_t>(40 + ((seed >> 16) % 50) * 4);
      sum += neighbours[4 * k + j];
    }
    window[k] = static_cast<uint8_t>(sum / 4);
  }
  // These are the four centre samples of the 8x8 window, rows 3 and 4, columns 3 and 4. Their mean
  // is 105, and the accepted band of 95 to 115 reaches 5 beyond the lowest and the highest.
  window[27] = window[28] = 100;
  window[35] = window[36] = 110;
  const int estimate = nEDI_8x8(s.state.get(), window, neighbours, 0, 1);
  EXPECT_GE(estimate, 95);
  EXPECT_LE(estimate, 115);
  double coefficients[4];
  double limit = 5000.0;
  ASSERT_EQ(CalNEDICoff(&limit, window, neighbours, 64, coefficients), 1);
}
