// Quantisation and dequantisation against the formulas of clauses 8.5.9 to 8.5.13,
// and the level-domain kernels against the examples and their defining properties.
#include <cmath>
#include <cstring>

#include "kernel_test_util.h"
#include "xj264e_dct.h"
#include "xj264e_quant.h"

using namespace xj264e_test;

namespace {

// Scaling by LevelScale with the shift of the block size: 4 for 4x4, 6 for 8x8
// and the 4x4 DC; rounded when the shift goes right.
int RefDequant(int level, int ls, int q6, int shift)
{
  // Going left, a multiplication by a power of two is used because the level may be negative.
  // Going right, half the divisor is added first: q6 = 0 with shift 4 adds 8 and shifts by 4.
  return q6 >= shift ? level * ls * (1 << (q6 - shift))
                     : (level * ls + (1 << (shift - 1 - q6))) >> (shift - q6);
}

int RefQuant(int c, int mf, int bias)
{
  // The bias is added to the magnitude before the multiplication, and the sign is put back
  // afterwards, so c and -c give opposite levels. The 64-bit product leaves room for large
  // factors.
  const int q = static_cast<int>((static_cast<int64_t>(std::abs(c)) + bias) * mf >> 16);
  return c > 0 ? q : -q;
}

// Normalisation values v of clause 8.5.9 and the flat LevelScale tables (16 * v).
const int kV4[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16},
                       {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
const int kV8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                       {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                       {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

// The position class depends on the parity of both coordinates: both even, both odd, or mixed. For
// m = 0 at (1, 1) this gives 16 * 16 = 256.
int LevelScale4(int m, int i, int j)
{
  if (i % 2 == 0 && j % 2 == 0)
    return 16 * kV4[m][0];
  if (i % 2 == 1 && j % 2 == 1)
    return 16 * kV4[m][1];
  return 16 * kV4[m][2];
}

// The classes go by the coordinates modulo 4 and are symmetric in i and j. What remains for c = 5
// is one coordinate that is 2 modulo 4 with the other odd. For m = 0 at (0, 2) the class is 4 and
// the scale 16 * 25 = 400.
int LevelScale8(int m, int i, int j)
{
  int c;
  if (i % 4 == 0 && j % 4 == 0)
    c = 0;
  else if (i % 2 == 1 && j % 2 == 1)
    c = 1;
  else if (i % 4 == 2 && j % 4 == 2)
    c = 2;
  else if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0))
    c = 3;
  else if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0))
    c = 4;
  else
    c = 5;
  return 16 * kV8[m][c];
}

// Flat scaling tables in raster order, one row for each QP % 6. The kernels receive the address of
// the first row together with the full QP.
struct Tables {
  int32_t d4[6][16];
  int32_t d8[6][64];
  Tables()
  {
    for (int m = 0; m < 6; m++) {
      for (int k = 0; k < 16; k++)
        d4[m][k] = LevelScale4(m, k % 4, k / 4);
      for (int k = 0; k < 64; k++)
        d8[m][k] = LevelScale8(m, k % 8, k / 8);
    }
  }
};

class QuantTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(QuantTest, QuantisersMatchTheFormula)
{
  Rng rng(GetParam());
  for (int round = 0; round < 200; round++) {
    alignas(16) int16_t coef[64], orig[64];
    alignas(16) uint16_t mf[64], bias[64];
    for (int i = 0; i < 64; i++) {
      orig[i] = static_cast<int16_t>(rng.Int(0, 3) == 0 ? rng.Int(-3, 3) : rng.Int(-20000, 20000));
      mf[i] = static_cast<uint16_t>(rng.Int(1, 65535));
      // This bound keeps bias * mf at 32768 or less, below 65536, so a zero coefficient quantises
      // to zero. With mf = 65535 the bias can only be 0.
      bias[i] = static_cast<uint16_t>(rng.Int(0, 32768 / mf[i]));
    }
    // The quantisers overwrite their input, so the original coefficients are restored before each
    // one is tried.
    memcpy(coef, orig, sizeof(coef));
    const int nz = XJ264E_Quant8x8(coef, mf, bias);
    bool any = false;
    for (int i = 0; i < 64; i++) {
      ASSERT_EQ(coef[i], static_cast<int16_t>(RefQuant(orig[i], mf[i], bias[i])));
      any |= coef[i] != 0;
    }
    EXPECT_EQ(nz != 0, any);

    memcpy(coef, orig, sizeof(coef));
    // The four blocks share the first 16 factors and biases. Bit b of the result reports a
    // non-zero level in block b, and no higher bit may be set.
    const int mask = XJ264E_Quant4x4x4(coef, mf, bias);
    for (int b = 0; b < 4; b++) {
      bool blockAny = false;
      for (int i = 0; i < 16; i++) {
        ASSERT_EQ(coef[16 * b + i],
                  static_cast<int16_t>(RefQuant(orig[16 * b + i], mf[i], bias[i])));
        blockAny |= coef[16 * b + i] != 0;
      }
      EXPECT_EQ((mask >> b) & 1, blockAny ? 1 : 0);
    }
    EXPECT_EQ(mask >> 4, 0);

    memcpy(coef, orig, sizeof(coef));
    // One factor and one bias serve all 16 DC values. The result must be exactly 0 or 1, while
    // Quant8x8 and Quant2x2Dc are held only to zero or non-zero. Entry 16 shows that the kernel
    // stops in time.
    const int dcNz = XJ264E_Quant4x4Dc(coef, mf[0], bias[0]);
    any = false;
    for (int i = 0; i < 16; i++) {
      ASSERT_EQ(coef[i], static_cast<int16_t>(RefQuant(orig[i], mf[0], bias[0])));
      any |= coef[i] != 0;
    }
    EXPECT_EQ(dcNz, any ? 1 : 0);
    EXPECT_EQ(coef[16], orig[16]);

    memcpy(coef, orig, sizeof(coef));
    any = false;
    const int dc2Nz = XJ264E_Quant2x2Dc(coef, mf[1], bias[1]);
    for (int i = 0; i < 4; i++) {
      ASSERT_EQ(coef[i], static_cast<int16_t>(RefQuant(orig[i], mf[1], bias[1])));
      any |= coef[i] != 0;
    }
    EXPECT_EQ(dc2Nz != 0, any);
    EXPECT_EQ(coef[4], orig[4]);
  }
}

TEST_P(QuantTest, DequantisersMatchTheClauses)
{
  Rng rng(GetParam());
  static const Tables t;
  // The full QP range takes both branches of RefDequant: the 4x4 scaling stops shifting right at
  // QP 24, the 8x8 and 4x4 DC scalings at QP 36.
  for (int qp = 0; qp <= 51; qp++) {
    const int q6 = qp / 6, r6 = qp % 6;
    int16_t c4[16], c8[64], dc[16], dc2[4], in[64];
    for (auto &v : in)
      v = static_cast<int16_t>(rng.Int(-60, 60));
    memcpy(c4, in, sizeof(c4));
    XJ264E_Dequant4x4(c4, &t.d4[0][0], qp);
    for (int k = 0; k < 16; k++) {
      const int ls = t.d4[r6][k];
      const int want = RefDequant(in[k], ls, q6, 4);
      // At high QP the product can exceed 16 bits, for instance 60 * 368 * 16 = 353280 at QP 51.
      // The cast brings the reference down to the width in which the kernel stores its result.
      ASSERT_EQ(c4[k], static_cast<int16_t>(want)) << "qp " << qp;
    }
    memcpy(c8, in, sizeof(c8));
    XJ264E_Dequant8x8(c8, &t.d8[0][0], qp);
    for (int k = 0; k < 64; k++) {
      const int ls = t.d8[r6][k];
      const int want = RefDequant(in[k], ls, q6, 6);
      ASSERT_EQ(c8[k], static_cast<int16_t>(want)) << "qp " << qp;
    }
    memcpy(dc, in, sizeof(dc));
    XJ264E_Dequant4x4Dc(dc, &t.d4[0][0], qp);
    for (int k = 0; k < 16; k++) {
      // Each DC value is scaled with the entry for position (0, 0), whatever its own index, and
      // with shift 6 instead of 4.
      const int ls = t.d4[r6][0];
      const int want = RefDequant(in[k], ls, q6, 6);
      ASSERT_EQ(dc[k], static_cast<int16_t>(want)) << "qp " << qp;
    }
    memcpy(dc2, in, sizeof(dc2));
    XJ264E_Dequant2x2Dc(dc2, &t.d4[0][0], qp);
    for (int k = 0; k < 4; k++) {
      const int ls = t.d4[r6][0];
      // The 2x2 chroma DC scales up first and then shifts right by 5 without a rounding term, so
      // RefDequant does not apply.
      ASSERT_EQ(dc2[k], static_cast<int16_t>((in[k] * ls * (1 << q6)) >> 5)) << "qp " << qp;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, QuantTest, ::testing::ValuesIn(kSeeds));

TEST(Quant, ZeroStaysZeroAndSignsAreSymmetric)
{
  alignas(16) int16_t coef[16] = {0, 1, -1, 0, 5, -5};
  alignas(16) uint16_t mf[16], bias[16];
  for (int i = 0; i < 16; i++) {
    mf[i] = 26214;
    bias[i] = 1;
  }
  XJ264E_Quant4x4(coef, mf, bias);
  EXPECT_EQ(coef[0], 0);
  // Both are 0 here, as (1 + 1) * 26214 = 52428 stays below 65536; the pair 5 and -5 tests the
  // sign on non-zero levels.
  EXPECT_EQ(coef[1], -coef[2]);
  EXPECT_EQ(coef[4], -coef[5]);
  EXPECT_EQ(coef[4], 2);  // ((5 + 1) * 26214) >> 16
}

TEST(Quant, Quant4x4x4ReportsTheBlock)
{
  alignas(16) int16_t coef[64] = {};
  alignas(16) uint16_t mf[16], bias[16];
  for (int i = 0; i < 16; i++)
    mf[i] = 13107, bias[i] = 2;
  EXPECT_EQ(XJ264E_Quant4x4x4(coef, mf, bias), 0);
  coef[32 + 5] = 100;
  // Index 37 lies in block 2, so bit 2 is set. The level is (100 + 2) * 13107 >> 16 = 20.
  EXPECT_EQ(XJ264E_Quant4x4x4(coef, mf, bias), 4);
}

TEST(Quant, DequantThresholds)
{
  static const Tables t;
  int16_t c[16] = {3};
  XJ264E_Dequant4x4(c, &t.d4[0][0], 23);  // rounds with 2^0, shifts by 1
  // QP 23 gives q6 = 3 and row 5, whose first scale is 16 * 18 = 288, so the level 3 becomes 432.
  // One QP higher the row starts again at 160 and the result is 480.
  EXPECT_EQ(c[0], (3 * t.d4[5][0] + 1) >> 1);
  c[0] = 3;
  XJ264E_Dequant4x4(c, &t.d4[0][0], 24);  // no shift
  EXPECT_EQ(c[0], 3 * t.d4[0][0]);
  int16_t dc[4] = {3, -3};
  XJ264E_Dequant2x2Dc(dc, &t.d4[0][0], 29);  // shifts right by 1 without rounding
  EXPECT_EQ(dc[0], (3 * t.d4[5][0]) >> 1);
  EXPECT_EQ(dc[1], (-3 * t.d4[5][0]) >> 1);
  dc[0] = 3;
  XJ264E_Dequant2x2Dc(dc, &t.d4[0][0], 30);
  EXPECT_EQ(dc[0], 3 * t.d4[0][0]);
}

// Dequantisation plus the inverse transform is the decoder's reconstruction: a 4x4
// block with one level at QP 28 against a flat prediction.
TEST(Quant, DequantAndInverseGiveTheDecoderSamples)
{
  static const Tables t;
  int16_t coef[16] = {};
  coef[4] = 2;  // horizontal frequency 1
  XJ264E_Dequant4x4(coef, &t.d4[0][0], 28);
  // LevelScale(28 % 6, 0, 1) = 16 * 20 = 320, and 2 * 320 << (4 - 4) = 640.
  EXPECT_EQ(coef[4], 640);
  std::vector<uint8_t> dec(32 * 4, 128);
  XJ264E_AddIDct4x4K4(dec.data(), coef);
  // Row transform of (0, 640, 0, 0): (640, 320, -320, -640); the columns carry it
  // down unchanged; (r + 32) >> 6 rounds towards minus infinity.
  const int expect[4] = {128 + 10, 128 + 5, 128 - 5, 128 - 10};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      EXPECT_EQ(dec[y * kFdec + x], expect[x]);
}

TEST(Quant, DecimateScores)
{
  // A level of 1 or -1 adds a weight that depends on the number of zeros before it: 3 for none, 1
  // for five. The zeros after the last level add nothing.
  int16_t l[64] = {1, 0, 0, 0, 0, 0, -1};
  EXPECT_EQ(DecimateScore16(l), 4);  // 3 + T[5]
  l[6] = 0;
  EXPECT_EQ(DecimateScore16(l), 3);
  int16_t lone[16] = {0, 0, 0, 0, 0, 1};
  EXPECT_EQ(DecimateScore16(lone), 1);
  // Six zeros in between give the second level weight 0, so the first one's 3 is the whole score.
  int16_t apart[16] = {1, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(DecimateScore16(apart), 3);
  // A magnitude above 1 scores 9 at once, even after a run long enough to make a lone 1 free.
  int16_t big[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2};
  EXPECT_EQ(DecimateScore16(big), 9);
  int16_t zero[64] = {};
  EXPECT_EQ(DecimateScore16(zero), 0);
  EXPECT_EQ(DecimateScore15(zero), 0);
  EXPECT_EQ(DecimateScore64(zero), 0);
  // The 15-level score counts runs from position 1 and ignores position 0.
  int16_t ac[16] = {5, 1};
  EXPECT_EQ(DecimateScore15(ac), 3);
  int16_t ac2[16] = {0, 0, 1};
  EXPECT_EQ(DecimateScore15(ac2), 2);
  // 64 levels: runs weighted by the 8x8 table.
  int16_t l8[64] = {};
  l8[4] = 1;    // run 4: 2
  l8[17] = 1;   // run 12: 1
  l8[63] = -1;  // run 45: 0
  EXPECT_EQ(DecimateScore64(l8), 3);
}

// Contribution of the DC levels to chroma block k: the 2x2 transform, scaling by dmf with a shift
// of 5, then the rounding of the final shift by 6. Two sets of levels with equal results for k = 0
// to 3 reconstruct alike.
int ChromaRecon(const int16_t *l, int dmf, int k)
{
  const int h[4] = {l[0] + l[1] + l[2] + l[3], l[0] + l[1] - l[2] - l[3], l[0] - l[1] + l[2] - l[3],
                    l[0] - l[1] - l[2] + l[3]};
  return static_cast<int16_t>(32 + ((h[k] * dmf) >> 5)) >> 6;
}

TEST(Quant, OptimizeChromaDcExamples)
{
  int16_t one[4] = {1, 0, 0, 0};
  // 700 >> 5 = 21 and (32 + 21) >> 6 = 0, so the level has no visible effect. The function then
  // returns 0 but leaves the level in place, so the return value has to be consulted, not the
  // array.
  EXPECT_EQ(optimize_chroma_2x2_dc_c(one, 700), 0);
  EXPECT_EQ(one[0], 1);
  int16_t three[4] = {3, 0, 0, 0};
  // Level 3 gives (32 + 65) >> 6 = 1 and level 2 gives (32 + 43) >> 6 = 1, while level 1 gives 0.
  // The smallest level that keeps the result is therefore 2.
  EXPECT_EQ(optimize_chroma_2x2_dc_c(three, 700), 1);
  EXPECT_EQ(three[0], 2);
}

TEST(Quant, OptimizeChromaDcKeepsTheReconstructionAndShrinksAsFarAsItCan)
{
  Rng rng(3);
  for (int round = 0; round < 2000; round++) {
    int16_t l[4], orig[4];
    for (auto &v : l)
      v = static_cast<int16_t>(rng.Int(-6, 6));
    memcpy(orig, l, sizeof(l));
    const int dmf = rng.Int(160, 1500);
    const int r = optimize_chroma_2x2_dc_c(l, dmf);
    bool allZeroRecon = true;
    for (int k = 0; k < 4; k++)
      allZeroRecon &= ChromaRecon(orig, dmf, k) == 0;
    if (allZeroRecon) {
      ASSERT_EQ(r, 0);
      ASSERT_EQ(0, memcmp(l, orig, sizeof(l)));
      continue;
    }
    bool anyNonZero = false;
    for (int i = 0; i < 4; i++) {
      // A level may move towards zero or reach it, but it must not grow or change sign.
      ASSERT_LE(std::abs(l[i]), std::abs(orig[i]));
      ASSERT_TRUE(l[i] == 0 || (l[i] > 0) == (orig[i] > 0));
      anyNonZero |= l[i] != 0;
    }
    for (int k = 0; k < 4; k++)
      ASSERT_EQ(ChromaRecon(l, dmf, k), ChromaRecon(orig, dmf, k));
    EXPECT_EQ(r, anyNonZero ? 1 : 0);
  }
}

TEST(Quant, CoeffLast)
{
  // The array is filled step by step and each check builds on the earlier entries. The functions
  // return the index of the last non-zero level within their length, or -1 when there is none; the
  // 15-level form must overlook entry 15.
  int16_t l[64] = {};
  EXPECT_EQ(XJ264E_coeff_last16(l), -1);
  l[0] = 1;
  EXPECT_EQ(XJ264E_coeff_last4(l), 0);
  l[3] = -1;
  EXPECT_EQ(XJ264E_coeff_last4(l), 3);
  l[14] = 2;
  EXPECT_EQ(XJ264E_coeff_last15(l), 14);
  l[15] = 1;
  EXPECT_EQ(XJ264E_coeff_last15(l), 14);
  EXPECT_EQ(XJ264E_coeff_last16(l), 15);
  l[63] = 1;
  EXPECT_EQ(XJ264E_coeff_last64(l), 63);
}

TEST(Quant, FloatLog2FillsSymmetricCosts)
{
  // There is room for differences from -8193 to 8193, one more on either side than is filled. The
  // marker value reveals writes to the centre and below -8192.
  std::vector<int16_t> table(2 * 8193 + 1, 0x7777);
  int16_t *centre = &table[8193];
  const float lambda = 91.0f;
  FloatLog2f_c(centre, lambda, lambda * 1.718f + 0.5f);
  EXPECT_EQ(centre[0], 0x7777);
  EXPECT_EQ(centre[1], 338);  // (uint16)(91 * 2 + 91 * 1.718 + 0.5)
  for (int d = 1; d <= 8192; d++) {
    ASSERT_EQ(centre[d], centre[-d]);
    const double approx = lambda * (2 * std::log2(d + 1.0) + 1.718) + 0.5;
    // The tolerance, about 3.7 for this lambda, covers an approximate logarithm and the truncation
    // to an integer.
    ASSERT_NEAR(static_cast<uint16_t>(centre[d]), approx, lambda * 0.03 + 1) << d;
  }
  EXPECT_EQ(table[0], 0x7777);
}

}  // namespace
