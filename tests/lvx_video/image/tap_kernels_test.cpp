// The installed tap kernels (the vector forms on ARM, their portable forms
// elsewhere) against the portable arithmetic, byte for byte, on banks designed
// by InitFilter and on random coefficients with the extremes; the vertical ones
// also against the plain kernel where their 16-bit accumulator and 8-column
// groups make them differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "image_test_util.h"
#include "resize_filter.h"
#include "resize_kernels.h"
#include "tap_arithmetic.h"

namespace {

using image_test::Guarded;

// A horizontal bank with its source row: count outputs of stride coefficients.
struct HorzCase {
  int count, stride;
  std::vector<int16_t> coef;
  std::vector<int32_t> pos;
  std::vector<uint8_t> src;
};

// Random samples (runs of 0 and 255 included) and random Q14/Q15 coefficients
// over the whole int16 range, with -32768, 32767 and 16384 among them.
HorzCase RandomHorz(int count, int stride, uint32_t seed)
{
  std::mt19937 rng(seed);
  HorzCase c{count, stride, {}, {}, {}};
  const int srcSize = 2 * count + stride;
  for (int i = 0; i < srcSize; ++i) {
    c.src.push_back(i % 13 == 0 ? 255 : (i % 11 == 0 ? 0 : static_cast<uint8_t>(rng())));
  }
  const int16_t extremes[] = {-32768, 32767, 16384, 0};
  for (int i = 0; i < count * stride; ++i) {
    c.coef.push_back(i % 7 == 0 ? extremes[(i / 7) % 4] : static_cast<int16_t>(rng()));
  }
  for (int k = 0; k < count; ++k) {
    // The last output reads the very end of the row.
    c.pos.push_back(k + 1 == count ? srcSize - stride
                                   : static_cast<int32_t>(rng() % (srcSize - stride + 1)));
    c.pos.push_back(0);
  }
  return c;
}

// A bank of InitFilter for src -> dst outputs, with a source row of src samples.
HorzCase DesignedHorz(int src, int dst, int type, uint32_t seed)
{
  std::vector<uint8_t> memory(1 << 22);
  uintptr_t cursor = (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15);
  int16_t *coef = nullptr;
  int32_t *pos = nullptr;
  int32_t taps = 0, stride = 0;
  EXPECT_EQ(InitFilter(0, 0, &coef, &pos, &taps, &stride, src, dst, type, &cursor), 0);
  HorzCase c{dst, stride, std::vector<int16_t>(coef, coef + dst * stride),
             std::vector<int32_t>(pos, pos + 2 * dst), image_test::RandomBytes(src, seed)};
  return c;
}

typedef void (*HorzKernel)(const uint8_t *, int16_t *, const int16_t *, const int32_t *, int, int);

std::vector<int16_t> RunHorz(HorzKernel kernel, const HorzCase &c)
{
  std::vector<int16_t> out(c.count + 4, 0x5A5A);
  kernel(c.src.data(), out.data(), c.coef.data(), c.pos.data(), c.count, c.stride);
  return out;
}

std::vector<int16_t> RunModel(bool fast, const HorzCase &c)
{
  std::vector<int16_t> out(c.count + 4, 0x5A5A);
  (fast ? HorzScaleTapsFast : HorzScaleTaps)(c.src.data(), out.data(), c.coef.data(), c.pos.data(),
                                             c.count, c.stride, c.stride);
  return out;
}

// Widened vertical coefficients: each tap's coefficient in 8 lanes.
std::vector<int16_t> Widen(const std::vector<int16_t> &taps)
{
  std::vector<int16_t> wide;
  for (int16_t c : taps) {
    wide.insert(wide.end(), 8, c);
  }
  return wide;
}

// Rows of Q6 samples of the given width.
struct VertRows {
  std::vector<std::vector<int16_t>> rows;
  std::vector<const int16_t *> pointers;
  VertRows(int taps, int width, uint32_t seed, int low, int high)
  {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sample(low, high);
    for (int j = 0; j < taps; ++j) {
      rows.emplace_back();
      for (int x = 0; x < width; ++x) {
        rows.back().push_back(static_cast<int16_t>(x % 9 == 0 ? high : sample(rng)));
      }
    }
    for (auto &r : rows) {
      pointers.push_back(r.data());
    }
  }
};

typedef void (*VertKernel)(const int16_t *const *, uint8_t *, const int16_t *, int, int);

std::vector<uint8_t> RunVert(VertKernel kernel, const VertRows &rows,
                             const std::vector<int16_t> &wide, int width, int taps)
{
  Guarded out(width);
  kernel(rows.pointers.data(), out.data(), wide.data(), width, taps);
  EXPECT_TRUE(out.GuardsIntact());
  return out.Copy();
}

std::vector<uint8_t> RunVertModel(const VertRows &rows, const std::vector<int16_t> &wide, int width,
                                  int taps)
{
  Guarded out(width);
  VertScaleTaps(rows.pointers.data(), out.data(), wide.data(), width, taps, true);
  return out.Copy();
}

const int kCounts[] = {4, 8, 12, 64, 5, 7, 1};

const TapKernelTable &kInstalled = InstalledTapKernels();

// The portable layer fills every slot; the installed table holds the NEON forms on
// ARM (every processor the ARM builds run on has NEON) and the portable ones elsewhere.
TEST(TapKernelTable, PortableFormsThenTheVectorFormsOfTheBuild)
{
  TapKernelTable expected{};
  InstallPortableTapKernels(&expected);
  EXPECT_EQ(expected.HorzScale4Tap, HorzScale1Tap_C);
  EXPECT_EQ(expected.VertScaleAnyTap, VertScaleAnyTapBlocks_C);
#if defined(__ARM_NEON)
  expected = {HorzScale4Tap_NEON, HorzScale8Tap_NEON, HorzScaleAnyTap_NEON, VertScale3Tap_NEON,
              VertScaleAnyTap_NEON};
#endif
  EXPECT_EQ(kInstalled.HorzScale4Tap, expected.HorzScale4Tap);
  EXPECT_EQ(kInstalled.HorzScale8Tap, expected.HorzScale8Tap);
  EXPECT_EQ(kInstalled.HorzScaleAnyTap, expected.HorzScaleAnyTap);
  EXPECT_EQ(kInstalled.VertScale3Tap, expected.VertScale3Tap);
  EXPECT_EQ(kInstalled.VertScaleAnyTap, expected.VertScaleAnyTap);
}

TEST(HorzTapKernels, FixedAndAnyTapFormsMatchThePortableArithmetic)
{
  struct {
    HorzKernel kernel;
    int stride;
  } kernels[] = {{kInstalled.HorzScale4Tap, 4},    {kInstalled.HorzScale8Tap, 8},
                 {kInstalled.HorzScaleAnyTap, 4},  {kInstalled.HorzScaleAnyTap, 16},
                 {kInstalled.HorzScaleAnyTap, 24}, {kInstalled.HorzScaleAnyTap, 32}};
  for (const auto &k : kernels) {
    for (int count : kCounts) {
      HorzCase c = RandomHorz(count, k.stride, count * 100 + k.stride);
      EXPECT_EQ(RunHorz(k.kernel, c), RunModel(false, c)) << count << " x " << k.stride;
      // The plain kernel computes the same values one output at a time.
      EXPECT_EQ(RunHorz(k.kernel, c), RunHorz(HorzScaleAnyTap_C, c));
    }
  }
}

#if defined(__ARM_NEON)
// No handle slot takes the fast forms: the vector code alone, on ARM.
TEST(HorzTapKernels, FastFormsMatchThePortableArithmetic)
{
  struct {
    HorzKernel kernel;
    int stride;
  } kernels[] = {{HorzScale4Tap_fast_NEON, 4},    {HorzScale8Tap_fast_NEON, 8},
                 {HorzScaleAnyTap_fast_NEON, 4},  {HorzScaleAnyTap_fast_NEON, 16},
                 {HorzScaleAnyTap_fast_NEON, 24}, {HorzScaleAnyTap_fast_NEON, 32}};
  for (const auto &k : kernels) {
    for (int count : kCounts) {
      HorzCase c = RandomHorz(count, k.stride, count * 200 + k.stride);
      EXPECT_EQ(RunHorz(k.kernel, c), RunModel(true, c)) << count << " x " << k.stride;
    }
  }
}

// Designed Q15 banks through the fast forms.
TEST(HorzTapKernels, FastFormsOnDesignedBanks)
{
  struct {
    int src, dst, type;
    HorzKernel fast;
  } cases[] = {
      {640, 1280, RESIZE_FILTER_BILINEAR, HorzScale4Tap_fast_NEON},
      {1280, 640, RESIZE_FILTER_CUBIC, HorzScale8Tap_fast_NEON},
      {400, 200, RESIZE_FILTER_LANCZOS3, HorzScaleAnyTap_fast_NEON},
  };
  for (const auto &d : cases) {
    HorzCase c = DesignedHorz(d.src, d.dst, d.type, d.src);
    DoubleFilter(c.coef.data(), c.stride, c.stride, c.count);
    EXPECT_EQ(RunHorz(d.fast, c), RunModel(true, c)) << d.src << "->" << d.dst;
  }
}
#endif

TEST(HorzTapKernels, DesignedBanksThroughTheSelectedKernels)
{
  // Enlarging bilinear (3 taps, stride 4), cubic 2:1 (8 taps), Lanczos-3 2:1 (12 taps, stride 16).
  struct {
    int src, dst, type;
    HorzKernel kernel;
  } cases[] = {
      {640, 1280, RESIZE_FILTER_BILINEAR, kInstalled.HorzScale4Tap},
      {1280, 640, RESIZE_FILTER_CUBIC, kInstalled.HorzScale8Tap},
      {400, 200, RESIZE_FILTER_LANCZOS3, kInstalled.HorzScaleAnyTap},
  };
  for (const auto &d : cases) {
    HorzCase c = DesignedHorz(d.src, d.dst, d.type, d.src);
    EXPECT_EQ(RunHorz(d.kernel, c), RunHorz(HorzScaleAnyTap_C, c)) << d.src << "->" << d.dst;
  }
}

TEST(VertTapKernels, MatchThe16BitArithmeticAndLeaveThePartialGroup)
{
  const int widths[] = {8, 16, 64, 13, 7, 1};
  const std::vector<int16_t> coefs[] = {{4096, 8192, 4096},
                                        {-32768, 32767, -32768},
                                        {16384, 16384, 16384},
                                        {-1200, 9000, 9000, -1200},
                                        {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}};
  for (const auto &taps : coefs) {
    const int t = static_cast<int>(taps.size());
    const std::vector<int16_t> wide = Widen(taps);
    for (int width : widths) {
      VertRows rows(t, width, width * 10 + t, -32768, 32767);
      EXPECT_EQ(RunVert(kInstalled.VertScaleAnyTap, rows, wide, width, t),
                RunVertModel(rows, wide, width, t))
          << t << " taps, width " << width;
      if (t == 3) {
        EXPECT_EQ(RunVert(kInstalled.VertScale3Tap, rows, wide, width, t),
                  RunVertModel(rows, wide, width, t))
            << "width " << width;
      }
    }
  }
}

TEST(VertTapKernels, EqualThePlainKernelOnWholeGroupsOfRealBanks)
{
  // Q6 samples of 8-bit pictures with some overshoot, and unit-sum coefficients.
  const std::vector<int16_t> coefs[] = {{4096, 8192, 4096}, {-1200, 9000, 9784, -1200}, {16384}};
  for (const auto &taps : coefs) {
    const int t = static_cast<int>(taps.size());
    const std::vector<int16_t> wide = Widen(taps);
    VertRows rows(t, 37, t, -2000, 18000);
    std::vector<uint8_t> vector = RunVert(kInstalled.VertScaleAnyTap, rows, wide, 37, t);
    std::vector<uint8_t> plain = RunVert(VertScaleAnyTap_C, rows, wide, 37, t);
    EXPECT_TRUE(std::equal(vector.begin(), vector.begin() + 32, plain.begin()));
    // Columns 32..36 are the partial group the vector form leaves as they were.
    EXPECT_EQ(vector[32], 0xEE);
  }
}

TEST(VertTapKernels, The16BitAccumulatorWrapsWhereThePlainSumDoesNot)
{
  // Five reduced products of 8191 sum to 40955: the plain kernel clamps to 255,
  // the vector sum wraps to -24581 and clamps to 0.
  const int width = 8, taps = 5;
  const std::vector<int16_t> wide = Widen(std::vector<int16_t>(taps, 16384));
  VertRows rows(taps, width, 1, 32767, 32767);
  EXPECT_EQ(RunVert(kInstalled.VertScaleAnyTap, rows, wide, width, taps),
            std::vector<uint8_t>(8, 0));
  EXPECT_EQ(RunVert(VertScaleAnyTap_C, rows, wide, width, taps), std::vector<uint8_t>(8, 255));
}

}  // namespace
