/*
 * Checks how fixed-point resize filter banks are built and how the tap kernels apply them.
 * InitFilter lays each bank out through an aligned cursor over memory the test owns, and the tests
 * read back taps, strides, source positions and row sums. Some banks then go on to the kernels: a
 * horizontal bank is used as built, while a vertical one is first widened by ExtendVertFilter. The
 * plain C kernels serve as the reference for the installed table. Coefficients are Q14, so 16384
 * stands for 1.0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "resize_filter.h"
#include "resize_kernels.h"

namespace {

struct Bank {
  int16_t *coef = nullptr;
  int32_t *pos = nullptr;
  int32_t taps = 0, stride = 0;
  int result = 0;
  std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 22);

  Bank(int direction, int src, int dst, int type)
  {
    // Rounds up to a multiple of 16: an address ending in 8 moves up 8 bytes, and an aligned one
    // stays put.
    uintptr_t cursor = (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15);
    result = InitFilter(0, direction, &coef, &pos, &taps, &stride, src, dst, type, &cursor);
  }
};

}  // namespace

TEST(GetTapCount, CeilingPlusOne)
{
  // The filter width is scaled by the shrink ratio, rounded up, plus one: 4 * 1280 / 640 + 1 = 9.
  EXPECT_EQ(GetTapCount(1280, 640, 4), 9);
  EXPECT_EQ(GetTapCount(100, 50, 6), 13);
  EXPECT_EQ(GetTapCount(640, 640, 2), 3);
  EXPECT_EQ(GetTapCount(5, 0, 4), 1);
}

TEST(InitFilter, TapCountsAfterTrimming)
{
  // The stored tap count can be lower than GetTapCount's: cubic 1280 to 640 goes from 9 to 8. In
  // these cases the stride is 4 for up to 4 taps and otherwise the next multiple of 8, so 5 taps
  // take 8 and 12 take 16.
  struct {
    int src, dst, type, taps, stride;
  } cases[] = {
      {1280, 640, RESIZE_FILTER_CUBIC, 8, 8},    {640, 1280, RESIZE_FILTER_BILINEAR, 3, 4},
      {100, 50, RESIZE_FILTER_LANCZOS3, 12, 16}, {640, 640, RESIZE_FILTER_BILINEAR, 1, 4},
      {3, 1, RESIZE_FILTER_CUBIC, 1, 4},         {3, 20, RESIZE_FILTER_LANCZOS3, 1, 4},
      {640, 1280, RESIZE_FILTER_CUBIC, 5, 8},
  };
  for (const auto &c : cases) {
    Bank bank(0, c.src, c.dst, c.type);
    EXPECT_EQ(bank.result, 0);
    EXPECT_EQ(bank.taps, c.taps) << c.src << "->" << c.dst << " type " << c.type;
    EXPECT_EQ(bank.stride, c.stride) << c.src << "->" << c.dst << " type " << c.type;
  }
  Bank equal(1, 640, 640, RESIZE_FILTER_BILINEAR);
  // pos holds a pair per output row, the first and the last contributing source sample, hence the
  // index 2 * i.
  for (int i = 0; i < 640; i += 71) {
    EXPECT_EQ(equal.coef[i * 4], 16384);
    EXPECT_EQ(equal.pos[2 * i], i);
  }
}

TEST(InitFilter, EdgeFoldingOfAnEnlargingBilinearBank)
{
  Bank bank(1, 640, 1280, RESIZE_FILTER_BILINEAR);
  ASSERT_EQ(bank.taps, 3);
  // Output 0 is centred at 0.5 / 2 - 0.5 = -0.25, so a quarter of its weight falls on sample -1.
  // Folding that onto sample 0 gives the full 16384. Output 1 is centred at 0.25 and splits 0.75
  // to 0.25, which is 12288 and 4096.
  EXPECT_EQ(bank.coef[0], 16384);
  EXPECT_EQ(bank.coef[1], 0);
  EXPECT_EQ(bank.pos[0], 0);
  EXPECT_EQ(bank.pos[1], 0);
  EXPECT_EQ(bank.coef[4], 12288);
  EXPECT_EQ(bank.coef[5], 4096);
  EXPECT_EQ(bank.coef[6], 0);
  EXPECT_EQ(bank.pos[2], 0);
  EXPECT_EQ(bank.pos[3], 1);
  // The last row folds onto the last source sample.
  EXPECT_EQ(bank.pos[2 * 1279 + 1], 639);
}

// Every row sums to about 1.0 in Q14 and every stride-wide read of a
// horizontal row stays inside the source.
TEST(InitFilter, RowsAreNormalisedAndInside)
{
  const int types[] = {RESIZE_FILTER_BILINEAR, RESIZE_FILTER_CUBIC, RESIZE_FILTER_LANCZOS3};
  const int sizes[][2] = {{1920, 1280}, {1280, 1920}, {722, 400}, {64, 3840}, {7680, 32}};
  for (int type : types) {
    for (const auto &s : sizes) {
      Bank bank(0, s[0], s[1], type);
      ASSERT_EQ(bank.result, 0);
      for (int i = 0; i < s[1]; ++i) {
        int sum = 0;
        // Summing the whole stride, not just the taps, also catches a padding coefficient that is
        // not zero.
        for (int j = 0; j < bank.stride; ++j) {
          sum += bank.coef[i * bank.stride + j];
        }
        ASSERT_NEAR(sum, 16384, bank.taps) << s[0] << "->" << s[1] << " row " << i;
        ASSERT_GE(bank.pos[2 * i], 0);
        ASSERT_LE(bank.pos[2 * i] + bank.stride, s[0]);
        ASSERT_LE(bank.pos[2 * i + 1], s[0] - 1);
      }
    }
  }
}

TEST(InitFilter, NearestAndRefusedTypes)
{
  // Nearest banks carry positions only. Each is the floor of (i + 0.5) * src / dst: 4 to 2 gives 1
  // and 3, while 4 to 8 repeats each sample.
  Bank down(0, 4, 2, RESIZE_FILTER_NEAREST);
  EXPECT_EQ(down.coef, nullptr);
  EXPECT_EQ(down.taps, 1);
  EXPECT_EQ(down.pos[0], 1);
  EXPECT_EQ(down.pos[2], 3);
  Bank up(0, 4, 8, RESIZE_FILTER_NEAREST);
  const int expected[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(up.pos[2 * i], expected[i]);
  }
  EXPECT_EQ(Bank(0, 100, 50, 3).result, RESIZE_ERR_FILTER_TYPE);
  // An empty source counts as success but builds no bank, so a result of 0 alone does not mean
  // coef can be read.
  Bank none(0, 0, 50, RESIZE_FILTER_CUBIC);
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.coef, nullptr);
}

TEST(FilterTables, WideningAndDoubling)
{
  const int16_t coef[8] = {100, -200, 300, 0, 16384, 5, 6, 0};
  std::vector<int16_t> memory(64 + 8);
  uintptr_t cursor = (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15);
  int16_t *wide = nullptr;
  ExtendVertFilter(coef, &wide, 2, 3, 4, &cursor);
  // Each coefficient fills 8 lanes and the padding of the narrow row is dropped, so row 1 starts
  // at group 3, right after the three taps of row 0.
  EXPECT_EQ(wide[8 * 1 + 7], -200);
  EXPECT_EQ(wide[8 * 3], 16384);
  EXPECT_EQ(cursor, reinterpret_cast<uintptr_t>(wide) + 2 * 3 * 16);
  int16_t doubled[8] = {100, -200, 300, 7, 16384, 5, 6, 7};
  DoubleFilter(doubled, 3, 4, 2);
  EXPECT_EQ(doubled[1], -400);
  EXPECT_EQ(doubled[3], 7);
  EXPECT_EQ(doubled[4], -32768);  // wraps: 16384 does not fit Q15
}

TEST(TapKernels, VerticalRounding)
{
  // Intermediate rows carry 6 fraction bits: 16320 / 64 = 255, and results outside 0 to 255 are
  // clamped.
  const int16_t row[3] = {-64, 16320, 32767};
  const int16_t *rows[1] = {row};
  uint8_t out[3];
  VertScale1Tap_C(rows, out, nullptr, 3, 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 255);
}

// A flat picture stays flat through a horizontal and a vertical pass, and the
// installed vector slots give the plain forms' bytes.
TEST(TapKernels, PassesAgree)
{
  const int w = 64, outW = 48;
  Bank horz(0, w, outW, RESIZE_FILTER_CUBIC);
  std::vector<uint8_t> src(w);
  for (int i = 0; i < w; ++i) {
    src[i] = static_cast<uint8_t>(i * 3 + 7);
  }
  std::vector<int16_t> plain(outW), vec(outW);
  HorzScaleAnyTap_C(src.data(), plain.data(), horz.coef, horz.pos, outW, horz.stride);
  const TapKernelTable &installed = InstalledTapKernels();
  installed.HorzScale8Tap(src.data(), vec.data(), horz.coef, horz.pos, outW, horz.stride);
  EXPECT_EQ(plain, vec);
  installed.HorzScaleAnyTap(src.data(), vec.data(), horz.coef, horz.pos, outW, horz.stride);
  EXPECT_EQ(plain, vec);

  Bank vert(1, 40, 24, RESIZE_FILTER_CUBIC);
  std::vector<uint8_t> memory(1 << 16);
  uintptr_t cursor = (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15);
  int16_t *wide = nullptr;
  ExtendVertFilter(vert.coef, &wide, 24, vert.taps, vert.stride, &cursor);
  std::vector<int16_t> flat(24, 100 * 64);
  std::vector<const int16_t *> rows(vert.taps, flat.data());
  std::vector<uint8_t> a(24), b(24, 0xEE);
  VertScaleAnyTap_C(rows.data(), a.data(), wide, 24, vert.taps);
  // With a width of 20 the installed kernel fills only 16 columns, so its caller has to finish the
  // last 4.
  installed.VertScaleAnyTap(rows.data(), b.data(), wide, 20, vert.taps);
  for (int x = 0; x < 24; ++x) {
    EXPECT_NEAR(a[x], 100, 1);
  }
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 16, b.begin()));
  EXPECT_EQ(b[16], 0xEE);  // beyond the last multiple of 8
}

TEST(TapKernels, NearestCopy)
{
  const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2, pitch 4
  const int32_t cols[4] = {3, 3, 0, 0};
  const int32_t rows[4] = {1, 1, 1, 1};
  uint8_t dst[4] = {};
  NearestNeighborScale_C(src, dst, cols, rows, 2, 2, 4, 2);
  EXPECT_EQ(dst[0], 8);
  EXPECT_EQ(dst[1], 5);
  EXPECT_EQ(dst[2], 8);
}
