// Transforms, DC Hadamards and scans against straight forms of clauses 8.5.6 to 8.5.13.
#include <cstring>

#include "kernel_test_util.h"
#include "xj264e_dct.h"

using namespace xj264e_test;

namespace {

// Forward core transform Cf * X * Cf^T written as a matrix product.
const int kCf[4][4] = {{1, 1, 1, 1}, {2, 1, -1, -2}, {1, -1, -1, 1}, {1, -2, 2, -1}};

// Coefficients are stored column by column: u is the horizontal and v the vertical frequency, and
// the result goes to coef[4 * u + v]. The reference inverses, the tests and the scans index the
// same way, so changing it here breaks them all. At u = v = 0 the sum is the plain sum of 16
// differences, at most 16 * 255 = 4080 in magnitude.
void RefForward4x4(const uint8_t *enc, const uint8_t *dec, int16_t *coef)
{
  for (int u = 0; u < 4; u++) {
    for (int v = 0; v < 4; v++) {
      int sum = 0;
      for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
          sum += kCf[v][y] * kCf[u][x] * (enc[y * kFenc + x] - dec[y * kFdec + x]);
        }
      }
      coef[4 * u + v] = static_cast<int16_t>(sum);
    }
  }
}

// Clause 8.5.12.2 with d[i][j] = row i (vertical frequency), column j.
void RefInverse4x4(const int16_t *coef, uint8_t *dec)
{
  // Loading d undoes the column-wise storage, so that the first index is the row as in the clause.
  int d[4][4], f[4][4], h[4][4];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      d[i][j] = coef[4 * j + i];
  // Rows must be transformed before columns, because the halving shifts drop a bit and the passes
  // do not commute. With only d[1][1] = 1, row 1 becomes 1, 0, 0, -1, and the column pass then
  // gives h[1][3] = -1 but h[3][1] = 0. The other order would swap these two.
  for (int i = 0; i < 4; i++) {
    int e0 = d[i][0] + d[i][2], e1 = d[i][0] - d[i][2];
    int e2 = (d[i][1] >> 1) - d[i][3], e3 = d[i][1] + (d[i][3] >> 1);
    f[i][0] = e0 + e3, f[i][1] = e1 + e2, f[i][2] = e1 - e2, f[i][3] = e0 - e3;
  }
  for (int j = 0; j < 4; j++) {
    int g0 = f[0][j] + f[2][j], g1 = f[0][j] - f[2][j];
    int g2 = (f[1][j] >> 1) - f[3][j], g3 = f[1][j] + (f[3][j] >> 1);
    h[0][j] = g0 + g3, h[1][j] = g1 + g2, h[2][j] = g1 - g2, h[3][j] = g0 - g3;
  }
  // The residual is rounded and added to the prediction already in dec, so the caller must put the
  // prediction there first. A lone DC of 64 makes each h equal 64, and (64 + 32) >> 6 adds 1 to
  // each sample.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      dec[y * kFdec + x] = Clip1(dec[y * kFdec + x] + ((h[y][x] + 32) >> 6));
}

// One 1-D inverse of clause 8.5.13.2.
void RefIdct8(const int *d, int *out)
{
  // Even inputs pass through e0, e2, e4 and e6, odd ones through e1, e3, e5 and e7. The f values
  // then combine in mirrored pairs, so out[k] and out[7 - k] differ only in the sign of the odd
  // part. The shifts truncate, so regrouping terms can change results.
  int e0 = d[0] + d[4], e1 = -d[3] + d[5] - d[7] - (d[7] >> 1);
  int e2 = d[0] - d[4], e3 = d[1] + d[7] - d[3] - (d[3] >> 1);
  int e4 = (d[2] >> 1) - d[6], e5 = -d[1] + d[7] + d[5] + (d[5] >> 1);
  int e6 = d[2] + (d[6] >> 1), e7 = d[3] + d[5] + d[1] + (d[1] >> 1);
  int f0 = e0 + e6, f1 = e1 + (e7 >> 2), f2 = e2 + e4, f3 = e3 + (e5 >> 2);
  int f4 = e2 - e4, f5 = (e3 >> 2) - e5, f6 = e0 - e6, f7 = e7 - (e1 >> 2);
  out[0] = f0 + f7, out[1] = f2 + f5, out[2] = f4 + f3, out[3] = f6 + f1;
  out[4] = f6 - f1, out[5] = f4 - f3, out[6] = f2 - f5, out[7] = f0 - f7;
}

// Works like RefInverse4x4: transposed load, rows, columns, then a rounded add to the prediction
// in dec. The copies in row and col let RefIdct8 work on contiguous values in both passes.
void RefInverse8x8(const int16_t *coef, uint8_t *dec)
{
  int g[8][8], m[8][8];
  for (int i = 0; i < 8; i++) {
    int row[8];
    for (int j = 0; j < 8; j++)
      row[j] = coef[8 * j + i];
    RefIdct8(row, g[i]);
  }
  for (int j = 0; j < 8; j++) {
    int col[8], out[8];
    for (int i = 0; i < 8; i++)
      col[i] = g[i][j];
    RefIdct8(col, out);
    for (int i = 0; i < 8; i++)
      m[i][j] = out[i];
  }
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      dec[y * kFdec + x] = Clip1(dec[y * kFdec + x] + ((m[y][x] + 32) >> 6));
}

// Hadamard of clause 8.5.10.
const int kH[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};

// kH is symmetric, so the same table serves on both sides without a transpose. No scaling is
// applied: sixteen ones give 16 at y[0][0] and 0 elsewhere. The output must not be the input
// array, since x is read until the last element is done.
void HXH(const int x[4][4], int y[4][4])
{
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      int s = 0;
      for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
          s += kH[r][i] * x[i][j] * kH[j][c];
      y[r][c] = s;
    }
}

// The zig-zag order walked along the anti-diagonals (first step to the right), as
// (x, y) pairs, for an n x n block.
std::vector<std::pair<int, int>> Zigzag(int n)
{
  std::vector<std::pair<int, int>> order;
  for (int s = 0; s < 2 * n - 1; s++) {
    for (int k = 0; k <= s; k++) {
      // Odd diagonals run from the top right down to the left, even ones back up. The order starts
      // (0,0), (1,0), (0,1), (0,2), (1,1), (2,0).
      int x = (s % 2 == 1) ? s - k : k;
      int y = s - x;
      // Past the main anti-diagonal, part of each walk lies outside the block; those positions are
      // skipped without disturbing the order.
      if (x < n && y < n)
        order.push_back({x, y});
    }
  }
  return order;
}

// Offset of block b of a 16x16 form in a buffer of the given stride: 4x4 blocks
// by 8x8 quadrant in raster order and in raster order inside each, 8x8 blocks in
// raster order.
int BlockOffset(int side, int b, int stride)
{
  if (side == 8)
    return 8 * (b / 2) * stride + 8 * (b % 2);
  // For b = 6, bx = 2 * 1 + 0 = 2 and by = 0 + 1 = 1, so the block starts at x = 8, y = 4. Any
  // side other than 8 is treated as 4.
  int bx = 2 * ((b / 4) % 2) + (b % 2), by = 2 * (b / 8) + ((b / 2) % 2);
  return 4 * by * stride + 4 * bx;
}

// Describes one pair of inverses under test with their shared reference. The tested functions take
// a non-const coefficient pointer, the reference a const one, which is why CheckInverse hands out
// copies.
struct InverseCase {
  int side;
  int magnitude;  // coefficients drawn from [-magnitude, magnitude]
  int offset;     // of the single block: odd, inside a guarded area
  void (*block)(uint8_t *, int16_t *);
  void (*macroblock)(uint8_t *, int16_t *);
  void (*ref)(const int16_t *, uint8_t *);
  const char *blockName, *macroblockName;
};

// A single-block inverse and its 16x16 form against the reference run block by block.
void CheckInverse(uint32_t seed, const InverseCase &c)
{
  Rng rng(seed);
  for (int round = 0; round < 50; round++) {
    // 18 rows of 32 bytes leave a row above and below the 16x16 area and 16 columns beside it. The
    // comparisons cover the whole buffer, so a write outside the block shows up as a difference.
    std::vector<uint8_t> got(32 * 18), want;
    rng.Fill(got);
    want = got;
    int16_t coef[256], copy[256];
    for (auto &v : coef)
      v = static_cast<int16_t>(rng.Int(-c.magnitude, c.magnitude));
    memcpy(copy, coef, sizeof(coef));
    c.block(&got[c.offset], copy);
    c.ref(coef, &want[c.offset]);
    ExpectSameBytes(got, want, c.blockName);

    // The copy is refreshed because the first call may have altered it. The macroblock pass builds
    // on the samples left by the single-block pass in both buffers.
    memcpy(copy, coef, sizeof(coef));
    c.macroblock(&got[32], copy);
    // Each block owns area consecutive coefficients: 16 blocks of 16 for side 4, 4 blocks of 64
    // for side 8.
    const int area = c.side * c.side;
    for (int b = 0; b < 256 / area; b++)
      c.ref(coef + area * b, &want[32 + BlockOffset(c.side, b, kFdec)]);
    ExpectSameBytes(got, want, c.macroblockName);
  }
}

// The parameter is the random seed, so each parameterised test runs once per entry of kSeeds.
class DctTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DctTest, Forward4x4MatchesMatrixFormAndMultiBlockOrder)
{
  Rng rng(GetParam());
  std::vector<uint8_t> enc(16 * 16), dec(32 * 16);
  rng.Fill(enc);
  rng.Fill(dec);
  int16_t got[256], want[256];
  for (auto &g : got)
    g = 0x5A5A;  // guard values behind the block
  XJ264E_SubDct4x4K4(got, enc.data(), dec.data());
  RefForward4x4(enc.data(), dec.data(), want);
  ASSERT_EQ(0, memcmp(got, want, 32));
  for (int i = 16; i < 256; i++)
    ASSERT_EQ(got[i], 0x5A5A);

  // Block order 16x16: quadrants in raster order, 4x4 blocks in raster order inside.
  XJ264E_SubDct16x16K4(got, enc.data(), dec.data());
  for (int b = 0; b < 16; b++)
    RefForward4x4(&enc[BlockOffset(4, b, kFenc)], &dec[BlockOffset(4, b, kFdec)], want + 16 * b);
  ASSERT_EQ(0, memcmp(got, want, sizeof(got)));
  for (auto &g : got)
    g = 0x5A5A;
  // Offset 8 selects the top right quadrant, which is blocks 4 to 7 in BlockOffset's order. Its
  // expected values therefore start at want + 4 * 16, and 128 bytes cover its 64 coefficients.
  XJ264E_SubDct8x8K4(got, enc.data() + 8, dec.data() + 8);
  ASSERT_EQ(0, memcmp(got, want + 64, 128));
  for (int i = 64; i < 256; i++)
    ASSERT_EQ(got[i], 0x5A5A);
}

TEST_P(DctTest, Inverse4x4MatchesClauseAndTouchesOnlyItsBlock)
{
  CheckInverse(GetParam(), {4, 4096, 32 + 3, XJ264E_AddIDct4x4K4, XJ264E_AddIDct16x16K4,
                            RefInverse4x4, "AddIDct4x4K4", "AddIDct16x16K4"});
}

TEST_P(DctTest, Inverse8x8MatchesClauseAndTouchesOnlyItsBlock)
{
  // Magnitudes for which every intermediate stays inside 16 bits.
  CheckInverse(GetParam(), {8, 1024, 33, XJ264E_AddIDct8x8K8, XJ264E_AddIDct16x16K8, RefInverse8x8,
                            "AddIDct8x8K8", "AddIDct16x16K8"});
}

// Forward 8x8 has no clause; it must invert the decoder's transform: with the flat
// 8x8 scaling (forward norm 2^-(6+?)), a quantiser-free round trip through the
// dequantiser at QP 0 gives back the residual within one sample.
TEST_P(DctTest, Forward8x8InvertsTheDecoderTransform)
{
  Rng rng(GetParam());
  // Per 8x8 position class: forward multiplier at QP 0 and decoder LevelScale8x8.
  const int kMf[6] = {13107, 11428, 20972, 12222, 16777, 15481};
  const int kV[6] = {20, 18, 32, 19, 25, 24};
  // The class depends only on u and v modulo 4 and is symmetric in them. Class 5 is what remains:
  // one index odd, the other 2 modulo 4, as for u = 3, v = 6. The result indexes both kMf and kV,
  // so their order must match.
  auto cls = [](int u, int v) {
    int i = v % 4, j = u % 4;
    if (i == 0 && j == 0)
      return 0;
    if (i % 2 == 1 && j % 2 == 1)
      return 1;
    if (i == 2 && j == 2)
      return 2;
    if ((i == 0 && j % 2 == 1) || (i % 2 == 1 && j == 0))
      return 3;
    if ((i == 0 && j == 2) || (i == 2 && j == 0))
      return 4;
    return 5;
  };
  for (int round = 0; round < 20; round++) {
    std::vector<uint8_t> enc(16 * 8), pred(32 * 8);
    for (auto &b : enc)
      b = rng.Sample(128, 60);
    for (auto &b : pred)
      b = rng.Sample(128, 60);
    int16_t coef[64];
    XJ264E_SubDct8x8K8(coef, enc.data(), pred.data());
    int16_t levels[64];
    for (int u = 0; u < 8; u++)
      for (int v = 0; v < 8; v++) {
        int c = coef[8 * u + v], m = kMf[cls(u, v)];
        // Rounding works on the magnitude and the sign is put back afterwards, so positive and
        // negative values round alike. A coefficient of 640 at (0,0) gives level 128, the scaling
        // below returns (128 * 16 * 20 + 32) >> 6 = 640, and the inverse turns that into a
        // residual of 10.
        int q = (std::abs(c) * m + (1 << 15)) >> 16;  // QP 0, rounding to nearest
        levels[8 * u + v] = static_cast<int16_t>(c < 0 ? -q : q);
      }
    // Decoder: QP 0 scaling of clause 8.5.13.1, then the inverse.
    for (int u = 0; u < 8; u++)
      for (int v = 0; v < 8; v++)
        levels[8 * u + v] =
            static_cast<int16_t>((levels[8 * u + v] * 16 * kV[cls(u, v)] + 32) >> 6);
    // The reconstruction starts as a copy of the prediction because RefInverse8x8 adds to its
    // destination.
    std::vector<uint8_t> rec = pred;
    RefInverse8x8(levels, rec.data());
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        ASSERT_LE(std::abs(rec[y * kFdec + x] - enc[y * kFenc + x]), 1) << x << "," << y;
  }
}

TEST_P(DctTest, Forward8x8MultiBlockOrder)
{
  Rng rng(GetParam());
  std::vector<uint8_t> enc(16 * 16), dec(32 * 16);
  rng.Fill(enc);
  rng.Fill(dec);
  int16_t all[256], one[64];
  XJ264E_SubDct16x16K8(all, enc.data(), dec.data());
  for (int b = 0; b < 4; b++) {
    // The single-block transform acts as the reference here, so this checks only block order and
    // addressing; Forward8x8InvertsTheDecoderTransform covers the values.
    XJ264E_SubDct8x8K8(one, &enc[BlockOffset(8, b, kFenc)], &dec[BlockOffset(8, b, kFdec)]);
    ASSERT_EQ(0, memcmp(one, all + 64 * b, sizeof(one))) << b;
  }
}

TEST_P(DctTest, DcHadamardsMatchMatrixForms)
{
  Rng rng(GetParam());
  for (int round = 0; round < 50; round++) {
    int x[4][4], y[4][4];
    int16_t dc[16];
    for (int i = 0; i < 16; i++)
      dc[i] = static_cast<int16_t>(x[i / 4][i % 4] = rng.Int(-4080, 4080));
    // Input is in raster order, but the output is stored column-wise, hence y[v][u] below. The
    // range of 4080 is the largest 4x4 DC; sixteen of them sum to 65280, which halves to 32640 and
    // still fits 16 bits.
    XJ264E_Dct4x4Dc(dc);
    HXH(x, y);
    for (int u = 0; u < 4; u++)
      for (int v = 0; v < 4; v++)
        ASSERT_EQ(dc[4 * u + v], (y[v][u] + 1) >> 1);

    int c[4][4];
    for (int i = 0; i < 16; i++)
      dc[i] = static_cast<int16_t>(rng.Int(-2000, 2000));
    // The inverse takes column-wise input and returns raster order, the reverse of the forward
    // one. It does not halve, so inputs stay within 2000: 16 * 2000 = 32000 fits 16 bits.
    for (int u = 0; u < 4; u++)
      for (int v = 0; v < 4; v++)
        c[v][u] = dc[4 * u + v];
    XJ264E_IDct4x4Dc(dc);
    HXH(c, y);
    for (int i = 0; i < 16; i++)
      ASSERT_EQ(dc[i], y[i / 4][i % 4]);

    int16_t d2[4] = {
        static_cast<int16_t>(rng.Int(-4080, 4080)), static_cast<int16_t>(rng.Int(-4080, 4080)),
        static_cast<int16_t>(rng.Int(-4080, 4080)), static_cast<int16_t>(rng.Int(-4080, 4080))};
    int16_t orig[4];
    memcpy(orig, d2, sizeof(d2));
    XJ264E_Dct2x2Dc(d2);
    // (sum, top - bottom, left - right, diagonal), and applied twice 4 times the input.
    EXPECT_EQ(d2[0], orig[0] + orig[1] + orig[2] + orig[3]);
    EXPECT_EQ(d2[1], orig[0] + orig[1] - orig[2] - orig[3]);
    EXPECT_EQ(d2[2], orig[0] - orig[1] + orig[2] - orig[3]);
    EXPECT_EQ(d2[3], orig[0] - orig[1] - orig[2] + orig[3]);
    // The sign matrix is symmetric with orthogonal rows, so its square is 4 times the identity.
    // Results reach at most 4 * 4080 = 16320.
    XJ264E_Dct2x2Dc(d2);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(d2[i], 4 * orig[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DctTest, ::testing::ValuesIn(kSeeds));

TEST(Dct, Dct4x4DcRounding)
{
  int16_t dc[16];
  for (auto &v : dc)
    v = 1;
  XJ264E_Dct4x4Dc(dc);
  EXPECT_EQ(dc[0], 8);  // (16 + 1) >> 1
  // A zero sum must stay zero after rounding: (0 + 1) >> 1 = 0.
  for (int i = 1; i < 16; i++)
    EXPECT_EQ(dc[i], 0);
  // A Hadamard sum of -3 rounds to -1, of 3 to 2.
  int16_t neg[16] = {-3};
  XJ264E_Dct4x4Dc(neg);
  EXPECT_EQ(neg[0], -1);
  int16_t pos[16] = {3};
  XJ264E_Dct4x4Dc(pos);
  EXPECT_EQ(pos[0], 2);
}

TEST(Dct, SingleDcCoefficientAndClipping)
{
  std::vector<uint8_t> dec(32 * 4, 100);
  dec[0] = 255;
  dec[1] = 0;
  int16_t coef[16] = {64};
  XJ264E_AddIDct4x4K4(dec.data(), coef);
  EXPECT_EQ(dec[0], 255);
  EXPECT_EQ(dec[1], 1);
  EXPECT_EQ(dec[2], 101);
  // The residual is (-12800 + 32) >> 6 = -200, which takes the 101 left by the first call below
  // zero, so it clips to 0.
  int16_t neg[16] = {-64 * 200};
  XJ264E_AddIDct4x4K4(dec.data(), neg);
  EXPECT_EQ(dec[2], 0);
}

TEST(Dct, EqualBlocksGiveZeroAndZeroCoefficientsChangeNothing)
{
  std::vector<uint8_t> enc(16 * 16, 77), dec(32 * 16, 77);
  int16_t coef[256];
  const struct {
    XJ264E_SUB_DCT_FXN fn;
    int count;
  } subs[] = {{XJ264E_SubDct4x4K4, 16},
              {XJ264E_SubDct8x8K4, 64},
              {XJ264E_SubDct16x16K4, 256},
              {XJ264E_SubDct8x8K8, 64},
              {XJ264E_SubDct16x16K8, 256}};
  for (const auto &sub : subs) {
    // The nonzero fill makes a coefficient that the transform fails to write show up as a
    // mismatch.
    memset(coef, 0x55, sizeof(coef));
    sub.fn(coef, enc.data(), dec.data());
    for (int i = 0; i < sub.count; i++)
      ASSERT_EQ(coef[i], 0);
  }
  for (auto add : {XJ264E_AddIDct4x4K4, XJ264E_AddIDct8x8K4, XJ264E_AddIDct16x16K4,
                   XJ264E_AddIDct8x8K8, XJ264E_AddIDct16x16K8}) {
    // Coefficients are cleared before each call, while dec is carried over and must still be 77
    // throughout.
    memset(coef, 0, sizeof(coef));
    add(dec.data(), coef);
    for (auto b : dec)
      ASSERT_EQ(b, 77);
  }
}

TEST(Dct, DcOnlyReconstruction)
{
  Rng rng(5);
  std::vector<uint8_t> got(32 * 18), want;
  rng.Fill(got);
  want = got;
  int16_t dc[16];
  for (auto &d : dc)
    d = static_cast<int16_t>(rng.Int(-3000, 3000));
  dc[0] = -32;  // adds (−32 + 32) >> 6 = 0
  dc[1] = -33;  // subtracts 1
  // The 16 DC values belong to the 4x4 blocks in plain raster order, dc[4 * by + bx], not in the
  // quadrant order of BlockOffset. Starting at 33 leaves a guard on all four sides.
  XJ264E_add16x16_idct_dc(&got[33], dc);
  for (int by = 0; by < 4; by++)
    for (int bx = 0; bx < 4; bx++)
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
          uint8_t &p = want[33 + (4 * by + y) * kFdec + 4 * bx + x];
          p = Clip1(p + ((dc[4 * by + bx] + 32) >> 6));
        }
  ExpectSameBytes(got, want, "add16x16_idct_dc");

  // This adds on top of the previous result and uses only dc[0] to dc[3], for the four blocks in
  // raster order.
  XJ264E_add8x8_idct_dc(&got[33], dc);
  for (int b = 0; b < 4; b++)
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) {
        uint8_t &p = want[33 + (4 * (b / 2) + y) * kFdec + 4 * (b % 2) + x];
        p = Clip1(p + ((dc[b] + 32) >> 6));
      }
  ExpectSameBytes(got, want, "add8x8_idct_dc");
}

TEST(Dct, Sub8x8DctDcIsTheHadamardOfBlockSums)
{
  Rng rng(9);
  std::vector<uint8_t> enc(16 * 8), dec(32 * 8);
  rng.Fill(enc);
  rng.Fill(dec);
  // Each entry sums the 16 differences of one 4x4 block, in raster order: x = 5, y = 2 goes to
  // s[1]. The expected signs below are those of XJ264E_Dct2x2Dc.
  int s[4] = {0, 0, 0, 0};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      s[2 * (y / 4) + x / 4] += enc[y * kFenc + x] - dec[y * kFdec + x];
  int16_t dc[4];
  XJ264E_Sub8x8DctDc(dc, enc.data(), dec.data());
  EXPECT_EQ(dc[0], s[0] + s[1] + s[2] + s[3]);
  EXPECT_EQ(dc[1], s[0] + s[1] - s[2] - s[3]);
  EXPECT_EQ(dc[2], s[0] - s[1] + s[2] - s[3]);
  EXPECT_EQ(dc[3], s[0] - s[1] - s[2] + s[3]);
}

TEST(Dct, ScansFollowTheZigzagOfTheStandard)
{
  // Each coefficient holds its index plus one, so a wrong position gives a wrong value. The extra
  // element of levels leaves room for a guard behind 64 outputs.
  int16_t coef[64], levels[65];
  for (int i = 0; i < 64; i++)
    coef[i] = static_cast<int16_t>(i + 1);

  auto z4 = Zigzag(4);
  levels[16] = 999;
  XJ264E_ZigzagScan4x4Frame(levels, coef);
  for (int k = 0; k < 16; k++)
    ASSERT_EQ(levels[k], coef[4 * z4[k].first + z4[k].second]) << k;
  EXPECT_EQ(levels[16], 999);

  // The AC scan drops the DC and starts at the second zig-zag position, (1,0), so levels[0] is
  // coef[4] = 5. It writes 15 values, which moves the guard to index 15.
  levels[15] = 999;
  XJ264E_ZigzagScan4x4AcFrame(levels, coef);
  for (int k = 0; k < 15; k++)
    ASSERT_EQ(levels[k], coef[4 * z4[k + 1].first + z4[k + 1].second]);
  EXPECT_EQ(levels[15], 999);

  auto z8 = Zigzag(8);
  levels[64] = 999;
  XJ264E_ZigzagScan8x8Frame(levels, coef);
  for (int k = 0; k < 64; k++)
    ASSERT_EQ(levels[k], coef[8 * z8[k].first + z8[k].second]) << k;
  EXPECT_EQ(levels[64], 999);

  // The middle two values swap, since the 2x2 transform stores top - bottom at index 1 and left -
  // right at index 2, while the scan takes the horizontal one first.
  XJ264E_ZigzagScan2x2DcFrame(levels, coef);
  EXPECT_EQ(levels[0], 1);
  EXPECT_EQ(levels[1], 3);
  EXPECT_EQ(levels[2], 2);
  EXPECT_EQ(levels[3], 4);
}

}  // namespace
