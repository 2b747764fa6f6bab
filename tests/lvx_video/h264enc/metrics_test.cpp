// SAD, SSD and SATD against their definitions: the Hadamard forms as matrix products
// with the Sylvester matrices H4 and H8.
#include <cstring>

#include "kernel_test_util.h"
#include "xj264e_pixel.h"

using namespace xj264e_test;

namespace {

// The sign is the parity of the bits that i and j share: 3 and 1 share one bit, giving -1, while 3
// and 3 share two, giving +1. H4 is the top-left corner of H8, so one function serves both tile
// sizes.
int Sylvester(int i, int j)
{
  return __builtin_popcount(i & j) % 2 ? -1 : 1;
}

// Sum of |H D H^T| over one n x n tile of differences.
long HadamardAbsSum(const uint8_t *a, int sa, const uint8_t *b, int sb, int n)
{
  long sum = 0;
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      long v = 0;
      // Output (r, c) is written out as a plain double sum over the tile, without butterflies. The
      // order of the outputs has no effect on the result, because their absolute values are added
      // up.
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
          v += Sylvester(r, i) * (a[i * sa + j] - b[i * sb + j]) * Sylvester(c, j);
      sum += std::labs(v);
    }
  return sum;
}

struct Size {
  int w, h;
};
// The sizes whose sides are both multiples of 8 come first. The tables below run parallel to this
// one, so a size moved here must move in each of them, and the k < 4 test relies on the first
// four.
const Size kSizes[7] = {{16, 16}, {16, 8}, {8, 16}, {8, 8}, {8, 4}, {4, 8}, {4, 4}};

const XJ264E_PIXEL_CMP_FXN kSad[7] = {XJ264E_SAD_16x16, XJ264E_SAD_16x8, XJ264E_SAD_8x16,
                                      XJ264E_SAD_8x8,   XJ264E_SAD_8x4,  XJ264E_SAD_4x8,
                                      XJ264E_SAD_4x4};
const XJ264E_PIXEL_CMP_FXN kSsd[7] = {XJ264E_SSD_16x16, XJ264E_SSD_16x8, XJ264E_SSD_8x16,
                                      XJ264E_SSD_8x8,   XJ264E_SSD_8x4,  XJ264E_SSD_4x8,
                                      XJ264E_SSD_4x4};
const XJ264E_PIXEL_CMP_FXN kSatd4[7] = {XJ264E_SATD4_16x16, XJ264E_SATD4_16x8, XJ264E_SATD4_8x16,
                                        XJ264E_SATD4_8x8,   XJ264E_SATD4_8x4,  XJ264E_SATD4_4x8,
                                        XJ264E_SATD4_4x4};
// This table stops at 8x8 because smaller blocks hold no whole 8x8 tile; it must not be indexed
// with k of 4 or more.
const XJ264E_PIXEL_CMP_FXN kSatd8[4] = {XJ264E_SATD8_16x16, XJ264E_SATD8_16x8, XJ264E_SATD8_8x16,
                                        XJ264E_SATD8_8x8};

class MetricsTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MetricsTest, MetricsMatchDefinitions)
{
  Rng rng(GetParam());
  for (int round = 0; round < 20; round++) {
    // Odd strides and offsets; the portable kernels need no alignment.
    const int s1 = 16 + rng.Int(0, 40), s2 = 17 + rng.Int(0, 40);
    // The blocks start at index 1 and span up to 16 rows. Seventeen strides plus one byte
    // therefore cover the largest size at either stride.
    std::vector<uint8_t> a(s1 * 17 + 1), b(s2 * 17 + 1);
    const int spread = rng.Int(0, 1) ? 255 : 8;
    const int base = rng.Byte();
    for (auto &v : a)
      v = rng.Sample(base, spread);
    for (auto &v : b)
      v = rng.Sample(base, spread);
    const uint8_t *p1 = &a[1], *p2 = &b[1];
    for (int k = 0; k < 7; k++) {
      const int w = kSizes[k].w, h = kSizes[k].h;
      long sad = 0, ssd = 0, satd4 = 0, satd8 = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const int d = p1[y * s1 + x] - p2[y * s2 + x];
          sad += std::abs(d);
          ssd += d * d;
        }
      for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4)
          satd4 += HadamardAbsSum(p1 + y * s1 + x, s1, p2 + y * s2 + x, s2, 4);
      ASSERT_EQ(kSad[k](p1, s1, p2, s2), sad) << k;
      ASSERT_EQ(kSsd[k](p1, s1, p2, s2), ssd) << k;
      // The 16 outputs of a tile share the parity of the sum of its differences, so their absolute
      // sum is even. The halving is exact, and it makes no difference whether a kernel halves per
      // tile or once at the end.
      ASSERT_EQ(kSatd4[k](p1, s1, p2, s2), satd4 / 2) << k;
      if (k < 4) {
        for (int y = 0; y < h; y += 8)
          for (int x = 0; x < w; x += 8)
            satd8 += HadamardAbsSum(p1 + y * s1 + x, s1, p2 + y * s2 + x, s2, 8);
        ASSERT_EQ(kSatd8[k](p1, s1, p2, s2), (satd8 + 2) >> 2) << k;
        // The block form takes both pointers first, then width and height, then both strides,
        // unlike the fixed-size kernels, which pair each pointer with its stride.
        ASSERT_EQ(XJ264E_SATD8_Block(p1, p2, w, h, s1, s2), (satd8 + 2) >> 2);
      }
    }
    // PixelSSD over any rectangle.
    const int w = rng.Int(1, 16), h = rng.Int(1, 16);
    // At most 16 x 16 differences of 255 are added, 16646400 in total, which fits 32 bits.
    uint32_t ssd = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        ssd += (p1[y * s1 + x] - p2[y * s2 + x]) * (p1[y * s1 + x] - p2[y * s2 + x]);
    EXPECT_EQ(PixelSSD(p1, p2, w, h, s1, s2), ssd);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MetricsTest, ::testing::ValuesIn(kSeeds));

TEST(Metrics, Extremes)
{
  std::vector<uint8_t> white(16 * 16, 255), black(16 * 16, 0);
  EXPECT_EQ(XJ264E_SAD_16x16(white.data(), 16, black.data(), 16), 65280);
  EXPECT_EQ(XJ264E_SSD_16x16(white.data(), 16, black.data(), 16), 256 * 255 * 255);
  for (int k = 0; k < 7; k++)
    EXPECT_EQ(kSatd4[k](white.data(), 16, white.data(), 16), 0);
  // Constant difference v: 8|v| per 4x4, 16|v| per 8x8, 64|v| for 16x16 with 8x8 Hadamard.
  EXPECT_EQ(XJ264E_SATD4_4x4(white.data(), 16, black.data(), 16), 2040);
  // The tile has one non-zero output, 64 * 255 = 16320, and (16320 + 2) >> 2 = 4080. Four such
  // tiles give 65280 before the shift and 16320 after it.
  EXPECT_EQ(XJ264E_SATD8_8x8(white.data(), 16, black.data(), 16), 16 * 255);
  EXPECT_EQ(XJ264E_SATD8_16x16(white.data(), 16, black.data(), 16), 64 * 255);
  // A single difference of 1 makes all 16 outputs +-1.
  std::vector<uint8_t> one(16 * 16, 0);
  one[0] = 1;
  EXPECT_EQ(XJ264E_SATD4_4x4(one.data(), 16, black.data(), 16), 8);
  EXPECT_EQ(XJ264E_SATD8_8x8(one.data(), 16, black.data(), 16), (64 + 2) >> 2);
  // An empty block, by width here and by height in the next call, must score 0.
  EXPECT_EQ(XJ264E_SATD8_Block(one.data(), black.data(), 0, 8, 16, 16), 0);
  EXPECT_EQ(PixelSSD(one.data(), black.data(), 16, 0, 16, 16), 0u);
}

// The +2 >> 2 applies once per call: two tiles with sums 4a + 2 and 4b + 2 give
// a + b + 1 together.
TEST(Metrics, Satd8RoundsOncePerCall)
{
  Rng rng(21);
  std::vector<uint8_t> a(16 * 8), b(16 * 8);
  long left = 0, right = 0;
  // Tile sums are even, so the remainder modulo 4 is 0 or 2. The draw repeats until both tiles
  // have remainder 2, the case in which rounding once and rounding twice differ.
  do {
    rng.Fill(a);
    rng.Fill(b);
    left = HadamardAbsSum(a.data(), 16, b.data(), 16, 8);
    right = HadamardAbsSum(a.data() + 8, 16, b.data() + 8, 16, 8);
  } while (left % 4 != 2 || right % 4 != 2);
  EXPECT_EQ(XJ264E_SATD8_16x8(a.data(), 16, b.data(), 16), (left + right + 2) >> 2);
  // Scored apart, sums 4a + 2 and 4b + 2 round up to a + 1 and b + 1, one more in total than the
  // joint call gives.
  EXPECT_EQ(XJ264E_SATD8_16x8(a.data(), 16, b.data(), 16) + 1,
            XJ264E_SATD8_8x8(a.data(), 16, b.data(), 16) +
                XJ264E_SATD8_8x8(a.data() + 8, 16, b.data() + 8, 16));
}

}  // namespace
