// The NEON motion-compensation forms at the extremes of their contracts, called by
// name against the portable kernels: every chroma fraction, every source alignment
// of the half-sample planes, the saturating vertical sums, and guard bytes just past
// each documented over-write.
#if defined(__ARM_NEON)

#include <cstring>

#include "kernel_test_util.h"
#include "xj264e_mc.h"
#include "xj264e_neon_mc.h"

using namespace xj264e_test;

namespace {

// Fill value for bytes that must stay unwritten. A stray write shows up only if it stores
// something other than this value.
const uint8_t kGuard = 0xA5;

// Two aligned copies of one random area: one for each form.
struct Twin {
  Area a, b;
  size_t size;
  explicit Twin(size_t n) : a(n), b(n), size(n) {}
  uint8_t *A(size_t off = 0)
  {
    return a.At(off);
  }
  uint8_t *B(size_t off = 0)
  {
    return b.At(off);
  }
  // Fills the first copy and duplicates it, so both forms start from identical bytes and a later
  // difference comes from what they wrote. With extreme set, samples are 0 or 255 and nothing
  // between.
  void Fill(Rng &rng, bool extreme = false)
  {
    for (size_t i = 0; i < size; i++)
      A()[i] = extreme ? (rng.Int(0, 1) ? 255 : 0) : rng.Byte();
    memcpy(B(), A(), size);
  }
  void Set(uint8_t v)
  {
    memset(A(), v, size);
    memset(B(), v, size);
  }
  // Compares the half-open range from .. to, with the end clipped to the area. The assertion
  // returns from this method alone; a caller that must stop has to test HasFatalFailure itself.
  void ExpectSame(const char *what, size_t from = 0, size_t to = SIZE_MAX)
  {
    for (size_t i = from; i < std::min(to, size); i++)
      ASSERT_EQ(A()[i], B()[i]) << what << " at byte " << i;
  }
};

// The parameter is the seed of the random generator, so a failing case can be repeated from the
// test's parameter.
class NeonMc : public ::testing::TestWithParam<uint32_t> {};

struct WAvgCase {
  XJ264E_WAVG_FXN neon, portable;
  int w, h;
};

// Pairs each NEON form with the portable kernel of the same block size; w and h bound the samples
// checked in the weight-range test.
const WAvgCase kWAvg[] = {
    {PixelWAvg16x16_neon, PixelWAvg16x16, 16, 16}, {PixelWAvg16x8_neon, PixelWAvg16x8, 16, 8},
    {PixelWAvg8x16_neon, PixelWAvg8x16, 8, 16},    {PixelWAvg8x8_neon, PixelWAvg8x8, 8, 8},
    {PixelWAvg8x4_neon, PixelWAvg8x4, 8, 4},       {PixelWAvg4x8_neon, PixelWAvg4x8, 4, 8},
    {PixelWAvg4x4_neon, PixelWAvg4x4, 4, 4},       {PixelWAvg4x2_neon, PixelWAvg4x2, 4, 2},
};

TEST_P(NeonMc, WeightedAverageEqualsPortableForWeights0To64)
{
  Rng rng(GetParam());
  Twin src(64 * 24);
  for (const WAvgCase &c : kWAvg) {
    // Both ends of the range, the neighbours of the even split at 32, and one random weight.
    for (int weight : {0, 1, 31, 32, 33, 63, 64, rng.Int(0, 64)}) {
      src.Fill(rng, rng.Int(0, 3) == 0);
      Twin dst(32 * 18);
      dst.Fill(rng);
      // The sources start at odd and even offsets, so the NEON loads cannot rely on alignment.
      // Both forms read the same bytes and differ only in their destination.
      const uint8_t *s1 = src.A(64 * 2 + rng.Int(1, 15)), *s2 = src.A(64 * 4 + rng.Int(17, 31));
      // The block starts one row into the 18-row area, which leaves a row above and a row below a
      // 16-row block to reveal stray writes.
      c.neon(dst.A(32), 32, s1, 64, s2, 64, weight);
      c.portable(dst.B(32), 32, s1, 64, s2, 64, weight);
      dst.ExpectSame("PixelWAvg");  // the whole area: nothing beside the block is written
    }
  }
}

TEST(NeonMcExtremes, WeightedAverageEndsOfTheWeightRange)
{
  // 1 and 2 at weight 32 give 2; weights 64 and 0 select a source; outside 0 .. 64
  // the value is clip((s1 w + s2 (64 - w) + 32) >> 6).
  Twin s1(16 * 16), s2(16 * 16);
  Rng rng(5);
  for (const WAvgCase &c : kWAvg) {
    for (int weight : {-64, -1, 32, 0, 64, 65, 128}) {
      s1.Fill(rng, true);
      s2.Fill(rng);
      // (1 x 32 + 2 x 32 + 32) >> 6 = 128 >> 6 = 2, so the half is rounded up.
      if (weight == 32) {
        s1.Set(1);
        s2.Set(2);
      }
      alignas(16) uint8_t dst[16 * 16];
      c.neon(dst, 16, s1.A(), 16, s2.A(), 16, weight);
      for (int y = 0; y < c.h; y++) {
        for (int x = 0; x < c.w; x++) {
          const int i = 16 * y + x;
          // Weights outside 0 .. 64 make one factor negative, so the value can leave the byte
          // range. With s1 = 255 and s2 = 0, weight 65 gives 16607 >> 6 = 259, clipped to 255, and
          // weight -1 gives -223 >> 6 = -4, clipped to 0.
          const int v = (s1.A()[i] * weight + s2.A()[i] * (64 - weight) + 32) >> 6;
          ASSERT_EQ(dst[i], Clip1(v)) << c.w << "x" << c.h << " weight " << weight;
        }
      }
    }
  }
}

TEST_P(NeonMc, BlockCopiesFromUnalignedSources)
{
  Rng rng(GetParam());
  const struct {
    XJ264E_BLOCK_COPY_FXN neon, portable;
    int height;
  } cases[] = {{BlockCopyW16_neon, BlockCopyW16, 16}, {BlockCopyW16_neon, BlockCopyW16, 4},
               {BlockCopyW8_neon, BlockCopyW8, 8},    {BlockCopyW8_neon, BlockCopyW8, 16},
               {BlockCopyW4_neon, BlockCopyW4, 4},    {BlockCopyW4_neon, BlockCopyW4, 8}};
  Twin src(48 * 20);
  src.Fill(rng);
  for (const auto &c : cases) {
    Twin dst(32 * 18);
    dst.Fill(rng);
    // Starting one row in with an offset of 1 to 15 keeps the source off a 16-byte boundary.
    const uint8_t *s = src.A(48 + rng.Int(1, 15));
    c.neon(dst.A(32), 32, s, 48, c.height);
    c.portable(dst.B(32), 32, s, 48, c.height);
    dst.ExpectSame("BlockCopy");
  }
}

TEST_P(NeonMc, ChromaAllFractionsWidthsAndHeights)
{
  Rng rng(GetParam());
  const int stride = 64;
  Twin plane(stride * 24);
  for (int w : {2, 4, 8}) {
    for (int h : {2, 4, 8}) {
      for (int frac = 0; frac < 64; frac++) {
        plane.Fill(rng, frac % 5 == 0);
        // Whole parts -1 .. 1 pair and row: mvx = -1 reads pair -1 with fx = 7.
        const int mvx = 8 * rng.Int(-1, 1) + (frac & 7), mvy = 8 * rng.Int(-1, 1) + (frac >> 3);
        // Four rows down and 16 bytes in, so that a vector reaching one row up or one pair left
        // still reads inside the plane.
        const uint8_t *src = plane.A(stride * 4 + 16);
        Twin dst(32 * 9);
        dst.Fill(rng);
        XJ264E_McChroma_neon(dst.A(), dst.A(16), 32, src, stride, mvx, mvy, w, h);
        XJ264E_McChroma(dst.B(), dst.B(16), 32, src, stride, mvx, mvy, w, h);
        dst.ExpectSame("McChroma");
      }
    }
  }
}

TEST(NeonMcExtremes, ChromaWholeSampleVectorCopiesThePairs)
{
  Rng rng(3);
  Twin plane(64 * 12);
  plane.Fill(rng);
  alignas(16) uint8_t dst[32 * 8];
  // A horizontal vector of 16 is two whole pairs, or 4 bytes, and a vertical one of -8 is one row
  // up. Reading therefore starts at row 1, byte 20, with no interpolation.
  XJ264E_McChroma_neon(dst, dst + 16, 32, plane.A(64 * 2 + 16), 64, 16, -8, 8, 8);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      const uint8_t *pair = plane.A(64 * (1 + y) + 16 + 4 + 2 * x);
      ASSERT_EQ(dst[32 * y + x], pair[0]);
      ASSERT_EQ(dst[32 * y + 16 + x], pair[1]);
    }
  }
}

// Runs both forms on one region and compares the three planes on it; the NEON form
// may write only the 16-byte-aligned span of each row, and its scratch only
// width + 48 entries.
void CompareHalfSamples(const Twin &source, int m, int w, int h)
{
  // The stride is a multiple of 16, so m is the misalignment of every row alike. The eight spare
  // rows above and below cover the reach of the vertical filter, two rows up and three down.
  const int stride = 96, top = 8;
  const size_t n = stride * (top + h + 8);
  const size_t off = stride * top + 32 + m;
  Twin hp(n), vp(n), cp(n);
  hp.Set(kGuard);
  vp.Set(kGuard);
  cp.Set(kGuard);
  std::vector<int16_t> tmpB(w + 48 + 8);
  Area tmpArea(2 * (w + 48 + 8));
  int16_t *tmp = reinterpret_cast<int16_t *>(tmpArea.At(0));
  for (int i = 0; i < w + 48 + 8; i++)
    tmp[i] = 0x5A5A;
  // A() has no const form, hence the cast; the block is used as input here.
  Twin &src = const_cast<Twin &>(source);
  HPelFilter_neon(hp.A(off), vp.A(off), cp.A(off), src.A(off), stride, w, h, tmp);
  HPelFilter(hp.B(off), vp.B(off), cp.B(off), src.A(off), stride, w, h, tmpB.data());
  // The span is counted from the aligned address m bytes left of the block. For m = 3 and w = 17
  // it is (17 + 3 + 15) & ~15 = 32 bytes, so writes may run from 3 bytes before the block to 12
  // bytes past it.
  const int span = (w + m + 15) & ~15;
  for (int y = 0; y < h; y++) {
    const size_t row = off + y * stride;
    hp.ExpectSame("H", row, row + w);
    vp.ExpectSame("V", row, row + w);
    cp.ExpectSame("C", row, row + w);
    for (Twin *p : {&hp, &cp, &vp}) {
      for (size_t i = row - m - 16; i < row - m; i++)
        ASSERT_EQ(p->A()[i], kGuard) << "written left of the span, m " << m << " w " << w;
      // For w = 48 and m above 0 the span ends at column 96, so this range falls on the first 16
      // bytes of the following row, which must be untouched as well.
      for (size_t i = row - m + span; i < row - m + span + 16; i++)
        ASSERT_EQ(p->A()[i], kGuard) << "written right of the span, m " << m << " w " << w;
    }
  }
  for (int i = w + 48; i < w + 48 + 8; i++)
    ASSERT_EQ(tmp[i], 0x5A5A) << "scratch overrun";
}

TEST_P(NeonMc, HalfSamplePlanesAtEverySourceAlignment)
{
  Rng rng(GetParam());
  Twin src(96 * 32);
  for (int w : {1, 8, 16, 17, 30, 32, 48}) {
    for (int m = 0; m < 16; m++) {
      src.Fill(rng, rng.Int(0, 2) == 0);
      CompareHalfSamples(src, m, w, 3);
      // A failed assertion in CompareHalfSamples returns from that function alone, so without this
      // check the loops would go on and repeat the failure.
      if (HasFatalFailure())
        return;
    }
  }
}

TEST(NeonMcExtremes, HalfSampleCentreFromExtremeVerticalSums)
{
  // Columns 255,0,255,255,0,255 sum to 10710 and their inverse to -2550; the pattern
  // P N P P N P of such columns gives a centre sum of 475320 (255), the inverse 0.
  Twin src(96 * 32);
  for (bool inverse : {false, true}) {
    for (int m = 0; m < 16; m++) {
      for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 96; x++) {
          // The pattern is anchored at the block's first sample, column 32 + m. The extra + 6
          // keeps the phase in 0 .. 5 for columns left of it, where % yields a negative result.
          const bool pCol = ((x - 32 - m) % 6 + 6) % 6 != 1 && ((x - 32 - m) % 6 + 6) % 6 != 4;
          const bool pRow = (y % 6) != 1 && (y % 6) != 4;
          // A P column reads 255,0,255,255,0,255 down the rows and an N column the opposite;
          // inverse swaps the two. Sixteen columns and six rows of output then meet each phase of
          // the pattern at least once.
          src.A()[96 * y + x] = (pCol != inverse) == pRow ? 255 : 0;
        }
      }
      CompareHalfSamples(src, m, 16, 6);
      if (HasFatalFailure())
        return;
    }
  }
  // One value of each pattern, checked outright.
  const int stride = 96;
  // The scratch is 64 entries of two bytes, exactly the width of 16 plus 48 that the filter may
  // use.
  Area h(stride * 16), v(stride * 16), c(stride * 16), tmpArea(2 * 64);
  for (bool inverse : {false, true}) {
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 96; x++) {
        const bool pCol = (x % 6) != 1 && (x % 6) != 4;
        const bool pRow = (y % 6) != 1 && (y % 6) != 4;
        src.A()[stride * y + x] = (pCol != inverse) == pRow ? 255 : 0;
      }
    }
    // Row 8 and column 32 see rows 6..11 and vertical sums of columns 30..35: P N P P N P.
    HPelFilter_neon(h.At(stride * 8 + 32), v.At(stride * 8 + 32), c.At(stride * 8 + 32),
                    src.A(stride * 8 + 32), stride, 16, 1,
                    reinterpret_cast<int16_t *>(tmpArea.At(0)));
    // The P columns carry weights 1, 20, 20, 1 and the N columns -5 twice: 42 x 10710 + 10 x 2550
    // = 475320. After (v + 512) >> 10 that is 464, which clips to 255.
    EXPECT_EQ(c.At(stride * 8 + 32)[0], inverse ? 0 : 255);
  }
}

TEST_P(NeonMc, DownSampleWritesWholeStepsOfSixteen)
{
  Rng rng(GetParam());
  Twin src(64 * 20);
  for (int w : {1, 15, 16, 17, 24, 32}) {
    const int h = rng.Int(1, 8);
    src.Fill(rng);
    Twin dst(64 * 9);
    dst.Set(kGuard);
    DownSampleLowres_neon(src.A(), dst.A(), 64, 64, w, h);
    DownSampleLowres(src.A(), dst.B(), 64, 64, w, h);
    // The NEON form may fill whole groups of sixteen: a width of 17 may write 32 bytes. Samples
    // between w and this bound are left unchecked, since the portable form need not write them.
    const int written = (w + 15) & ~15;
    for (int y = 0; y < h; y++) {
      dst.ExpectSame("DownSampleLowres", 64 * y, 64 * y + w);
      for (int x = written; x < 64; x++)
        ASSERT_EQ(dst.A()[64 * y + x], kGuard) << "w " << w << " column " << x;
    }
    for (int i = 64 * h; i < 64 * 9; i++)
      ASSERT_EQ(dst.A()[i], kGuard) << "row past the height";
  }
  // The three roundings: 0 1 / 0 0 gives 1, where one rounding would give 0.
  src.Set(0);
  // Averaging in pairs gives (0 + 1 + 1) >> 1 = 1 and 0, then (1 + 0 + 1) >> 1 = 1. A single (1 +
  // 2) >> 2 would give 0.
  src.A()[1] = 1;
  alignas(16) uint8_t out[16];
  DownSampleLowres_neon(src.A(), out, 64, 16, 1, 1);
  EXPECT_EQ(out[0], 1);
}

TEST_P(NeonMc, ChromaLayoutsWithEightRows)
{
  Rng rng(GetParam());
  const int stride = 80;
  // Nine rows for kernels called with eight: the last row shows a write past the height.
  Twin plane(stride * 9), fenc(16 * 9), fdec(32 * 9), out(stride * 9);
  plane.Fill(rng);
  fenc.Fill(rng);
  fdec.Fill(rng);
  out.Fill(rng);
  XJ264E_LoadDeinterleaveChromaFenc_neon(fenc.A(), plane.A(16), stride, 8);
  XJ264E_LoadDeinterleaveChromaFenc(fenc.B(), plane.A(16), stride, 8);
  fenc.ExpectSame("LoadDeinterleaveChromaFenc");
  XJ264E_LoadDeinterleaveChromaFdec_neon(fdec.A(), plane.A(32), stride, 8);
  XJ264E_LoadDeinterleaveChromaFdec(fdec.B(), plane.A(32), stride, 8);
  fdec.ExpectSame("LoadDeinterleaveChromaFdec");
  // Both stores read the NEON copy of fdec, so a difference in out comes from the store and not
  // from its input.
  StoreInterleaveCbCr_neon(out.A(16), stride, fdec.A(), fdec.A(16), 8);
  StoreInterleaveCbCr(out.B(16), stride, fdec.A(), fdec.A(16), 8);
  out.ExpectSame("StoreInterleaveCbCr");
}

TEST(NeonMcExtremes, MemcpyAndMemzeroTouchExactlyTheirBytes)
{
  Rng rng(11);
  Twin src(1024);
  src.Fill(rng);
  for (int srcOff : {0, 16, 32, 48}) {  // 0 and 16 modulo 32
    for (int dstOff : {16, 32}) {
      Area dst(1024);
      memset(dst.At(0), kGuard, 1024);
      XJ264E_Memcpy_neon(dst.At(dstOff), src.A(srcOff), 512);
      for (int i = 0; i < 1024; i++) {
        const bool in = i >= dstOff && i < dstOff + 512;
        // The whole kilobyte is checked, so a copy that runs short and one that spills on either
        // side both fail.
        ASSERT_EQ(dst.At(0)[i], in ? src.A(srcOff)[i - dstOff] : kGuard) << i;
      }
    }
  }
  Area z(512);
  memset(z.At(0), kGuard, 512);
  XJ264E_Memzero_neon(z.At(128), 128);
  for (int i = 0; i < 512; i++)
    ASSERT_EQ(z.At(0)[i], i >= 128 && i < 256 ? 0 : kGuard) << i;
}

TEST_P(NeonMc, PlaneInterleaveInStepsOfSixteen)
{
  Rng rng(GetParam());
  Twin u(48 * 4), v(48 * 4);
  u.Fill(rng);
  v.Fill(rng);
  for (int w : {1, 16, 17, 20}) {
    // The width counts chroma pairs. A width of 17 rounds to 32 pairs, so interleaving may write
    // up to 64 bytes of the 96-byte row and the rest must keep the guard.
    const int h = 3, wide = (w + 15) & ~15;
    Twin inter(96 * h);
    inter.Set(kGuard);
    Interleave_neon(inter.A(), 96, u.A(), 48, v.A(), 48, w, h);
    Interleave(inter.B(), 96, u.A(), 48, v.A(), 48, w, h);
    for (int y = 0; y < h; y++) {
      inter.ExpectSame("Interleave", 96 * y, 96 * y + 2 * w);
      for (int x = 2 * wide; x < 96; x++)
        ASSERT_EQ(inter.A()[96 * y + x], kGuard);
    }
    Twin du(48 * h), dv(48 * h);
    du.Set(kGuard);
    dv.Set(kGuard);
    // Both forms split the portable interleaved plane, so a fault in the NEON interleave cannot
    // hide or cause a difference here.
    Deinterleave_neon(du.A(), 48, dv.A(), 48, inter.B(), 96, w, h);
    Deinterleave(du.B(), 48, dv.B(), 48, inter.B(), 96, w, h);
    for (int y = 0; y < h; y++) {
      du.ExpectSame("Deinterleave U", 48 * y, 48 * y + w);
      dv.ExpectSame("Deinterleave V", 48 * y, 48 * y + w);
      for (int x = wide; x < 48; x++)
        ASSERT_EQ(du.A()[48 * y + x], kGuard);
    }
  }
}

// Runs each TEST_P of this suite once per entry of kSeeds; the NeonMcExtremes tests use fixed
// inputs or seeds and run once.
INSTANTIATE_TEST_SUITE_P(Seeds, NeonMc, ::testing::ValuesIn(kSeeds));

}  // namespace

#endif
