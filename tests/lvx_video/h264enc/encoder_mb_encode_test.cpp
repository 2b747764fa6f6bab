// Macroblock coding against straight formula forms: the levels in pCoeff are the
// forward transform and quantisation of the residual, and the reconstruction in the
// decode block is what a decoder makes of those levels (H.264 clauses 8.5.10 to
// 8.5.13) on the same prediction. Bytes of the decode block outside the coded area
// and unused coefficient slots act as guards.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "encoder_test_util.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"

namespace {

using namespace xj264e_test;

// Raster position, 4 * row + column, for each zigzag index. Callers split it as v = ZZ4[k] / 4 and
// u = ZZ4[k] % 4, so index 1 gives v 0, u 1 and index 2 gives v 1, u 0.
const int ZZ4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};  // raster
const int ZZ8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Row = frequency, column = sample position. Rows 1 to 3 add up to zero, so a flat residual leaves
// only the DC coefficient.
const int C4[4][4] = {{1, 1, 1, 1}, {2, 1, -1, -2}, {1, -1, -1, 1}, {1, -2, 2, -1}};
// This matrix is symmetric, so the I16x16 test multiplies by it on both sides without a transpose,
// for the forward and the inverse DC transform alike.
const int H4[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};

int Clip(int v)
{
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The quantiser of the kernels: magnitude (|c| + f) * m >> 16 with the sign of c.
int Quant(int c, int m, int f)
{
  // The sum is made non-negative before the multiplication, so the shift truncates a magnitude and
  // the sign is put back afterwards. With c -10, m 16384 and f 2 it is 12 * 16384 >> 16 = 3,
  // giving -3.
  const int q = static_cast<int>((static_cast<uint32_t>(c > 0 ? c + f : f - c) * m) >> 16);
  return c > 0 ? q : -q;
}

// Forward 4x4 of a residual r[y][x] into Y[v][u].
void Forward4(const int r[4][4], int out[4][4])
{
  for (int v = 0; v < 4; v++) {
    for (int u = 0; u < 4; u++) {
      int s = 0;
      for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
          // The double sum is the matrix product C4 * r * C4^T written out, slow but free of
          // butterflies that could share a mistake with the kernels. A flat residual of 9 gives
          // out[0][0] = 16 * 9 = 144 and zero elsewhere.
          s += C4[v][y] * C4[u][x] * r[y][x];
        }
      }
      out[v][u] = s;
    }
  }
}

// One pass of the 8-point transform: b0 to b3 give the even outputs and b4 to b7 the odd ones. The
// right shifts drop low bits, so regrouping the terms can change the result by a unit and break
// the exact comparisons.
void Forward8_1d(const int *x, int *y)
{
  const int a0 = x[0] + x[7], a1 = x[1] + x[6], a2 = x[2] + x[5], a3 = x[3] + x[4];
  const int a4 = x[0] - x[7], a5 = x[1] - x[6], a6 = x[2] - x[5], a7 = x[3] - x[4];
  const int b0 = a0 + a3, b1 = a1 + a2, b2 = a0 - a3, b3 = a1 - a2;
  const int b4 = a5 + a6 + a4 + (a4 >> 1), b5 = a4 - a7 - a6 - (a6 >> 1);
  const int b6 = a4 + a7 - a5 - (a5 >> 1), b7 = a5 - a6 + a7 + (a7 >> 1);
  y[0] = b0 + b1;
  y[4] = b0 - b1;
  y[2] = b2 + (b3 >> 1);
  y[6] = (b2 >> 1) - b3;
  y[1] = b4 + (b7 >> 2);
  y[3] = b5 + (b6 >> 2);
  y[5] = b6 - (b5 >> 2);
  y[7] = (b4 >> 2) - b7;
}

// Forward 8x8: columns first, then rows; out[v][u].
void Forward8(const int r[8][8], int out[8][8])
{
  // t[v][x] holds vertical frequency v at column x, and the second pass turns x into u. Because
  // Forward8_1d truncates, swapping the two passes can give different coefficients.
  int t[8][8];
  for (int x = 0; x < 8; x++) {
    int col[8], res[8];
    for (int y = 0; y < 8; y++)
      col[y] = r[y][x];
    Forward8_1d(col, res);
    for (int v = 0; v < 8; v++)
      t[v][x] = res[v];
  }
  for (int v = 0; v < 8; v++)
    Forward8_1d(t[v], out[v]);
}

// Clause 8.5.12.2 on d[i][j] (i vertical), giving the residual r[i][j].
void Inverse4(const int d[4][4], int r[4][4])
{
  // The horizontal pass fills f and the vertical pass fills h. The halvings truncate, so the pass
  // order is part of the exact result a decoder has to reproduce.
  int f[4][4], h[4][4];
  for (int i = 0; i < 4; i++) {
    const int e0 = d[i][0] + d[i][2], e1 = d[i][0] - d[i][2];
    const int e2 = (d[i][1] >> 1) - d[i][3], e3 = d[i][1] + (d[i][3] >> 1);
    f[i][0] = e0 + e3;
    f[i][1] = e1 + e2;
    f[i][2] = e1 - e2;
    f[i][3] = e0 - e3;
  }
  for (int j = 0; j < 4; j++) {
    const int g0 = f[0][j] + f[2][j], g1 = f[0][j] - f[2][j];
    const int g2 = (f[1][j] >> 1) - f[3][j], g3 = f[1][j] + (f[3][j] >> 1);
    h[0][j] = g0 + g3;
    h[1][j] = g1 + g2;
    h[2][j] = g1 - g2;
    h[3][j] = g0 - g3;
  }
  // Rounding happens once, after both passes. A lone d[0][0] of 640 spreads unchanged over the
  // block and becomes (640 + 32) >> 6 = 10 in all 16 samples.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r[i][j] = (h[i][j] + 32) >> 6;
}

// The even inputs give b0, b2, b4, b6 and the odd inputs b1, b3, b5, b7. Each output pair, such as
// o[0] and o[7], is the sum and the difference of one even and one odd term.
void Inverse8_1d(const int *d, int *o)
{
  const int a0 = d[0] + d[4], a4 = d[0] - d[4];
  const int a2 = (d[2] >> 1) - d[6], a6 = d[2] + (d[6] >> 1);
  const int b0 = a0 + a6, b2 = a4 + a2, b4 = a4 - a2, b6 = a0 - a6;
  const int a1 = -d[3] + d[5] - d[7] - (d[7] >> 1);
  const int a3 = d[1] + d[7] - d[3] - (d[3] >> 1);
  const int a5 = -d[1] + d[7] + d[5] + (d[5] >> 1);
  const int a7 = d[3] + d[5] + d[1] + (d[1] >> 1);
  const int b1 = a1 + (a7 >> 2), b7 = a7 - (a1 >> 2), b3 = a3 + (a5 >> 2), b5 = (a3 >> 2) - a5;
  o[0] = b0 + b7;
  o[1] = b2 + b5;
  o[2] = b4 + b3;
  o[3] = b6 + b1;
  o[4] = b6 - b1;
  o[5] = b4 - b3;
  o[6] = b2 - b5;
  o[7] = b0 - b7;
}

// Clause 8.5.13.2.
void Inverse8(const int d[8][8], int r[8][8])
{
  // Rows first, then columns, with the division by 64 only at the end, as in Inverse4.
  int f[8][8];
  for (int i = 0; i < 8; i++)
    Inverse8_1d(d[i], f[i]);
  for (int j = 0; j < 8; j++) {
    int col[8], res[8];
    for (int i = 0; i < 8; i++)
      col[i] = f[i][j];
    Inverse8_1d(col, res);
    for (int i = 0; i < 8; i++)
      r[i][j] = (res[i] + 32) >> 6;
  }
}

// Clause 8.5.12.1 for a 4x4 AC or whole block (qp >= 0).
int Scale4(int c, int ls, int qp)
{
  // From QP 24 on the scale is a whole power of two; below it a rounded right shift is needed.
  // With c 3 and ls 160, QP 28 gives 480 and QP 12 gives (480 + 2) >> 2 = 120. The upscale
  // multiplies rather than shifts because c may be negative.
  return qp >= 24 ? c * ls * (1 << (qp / 6 - 4)) : (c * ls + (1 << (3 - qp / 6))) >> (4 - qp / 6);
}

int Scale8(int c, int ls, int qp)
{
  // Same form as Scale4 with the turning point at QP 36, since the 8x8 scale carries two more
  // bits. At QP 30 it is (c * ls + 1) >> 1.
  return qp >= 36 ? c * ls * (1 << (qp / 6 - 6)) : (c * ls + (1 << (5 - qp / 6))) >> (6 - qp / 6);
}

// Fixture holding a real 64x64 encoder whose current macroblock is driven by hand. A test fills
// source and decode block, forms the prediction, keeps copies with PredCopy and SaveFdec, runs one
// coder entry and compares its levels, counts, cbp and samples with values worked out here. Both
// copies have to be taken before the coder runs, because it reconstructs over the prediction.
class MbEncode : public ::testing::Test {
 protected:
  void SetUp() override
  {
    tagIXJ264E_INIT_PARAM p = ValidInit(&cb_, 64, 64);
    ASSERT_EQ(IXJ264E_Create(&handle_, &p), IXJ264E_OK);
    ctx_ = static_cast<XJ264ENCODER *>(handle_);
    XJ264E_InitMB(&ctx_->stMainSlice);  // the frame driver does this on a real encode
    ASSERT_EQ(ctx_->stMM.bOk, 1);
    mb_ = &ctx_->stMainSlice.stCurMb;
    // The luma area begins 64 bytes, two rows of 32, into the decode block. Working from the start
    // of the block brings the neighbour samples and gaps into the fill and the guard checks.
    fdecBase_ = mb_->pFdecY - 64;
  }
  void TearDown() override
  {
    EXPECT_EQ(IXJ264E_Delete(handle_), IXJ264E_OK);
  }
  // Source near a flat level plus noise of the given amplitude; decode block (edges
  // included) at random, pCoeff filled with a marker.
  void Fill(int amp, int qp)
  {
    std::uniform_int_distribution<int> any(0, 255);
    const int base = any(rng_);
    // Source and decode block share one base, so amp bounds the residual before prediction. With
    // amp 0 both buffers are flat and equal, which gives a macroblock without any residual.
    std::uniform_int_distribution<int> noise(-amp, amp);
    for (int i = 0; i < XJ264E_FENC_SIZE; i++)
      mb_->pFencY[i] = static_cast<uint8_t>(Clip(base + noise(rng_)));
    for (int i = 0; i < XJ264E_FDEC_SIZE; i++)
      fdecBase_[i] = static_cast<uint8_t>(Clip(base + noise(rng_)));
    // The 688 slots, as the tests use them: 0 to 255 luma 4x4 levels, 256 to 383 chroma AC, 384 to
    // 399 luma DC, 400 to 655 luma 8x8 levels, then 16 each from 656 for Cb DC and from 672 for Cr
    // DC.
    for (int i = 0; i < 688; i++)
      mb_->pCoeff[i] = MARK;
    // 0x55 is 85, above the largest count of 16, so a cell the coder fails to write shows up in
    // the comparisons.
    std::memset(mb_->pCache->auNnz, 0x55, sizeof(mb_->pCache->auNnz));
    mb_->iQp = qp;
    // Kept different from qp in every case, 1 for QP 0 and qp - 1 otherwise, so that a coder
    // falling back to the previous QP can be told from one keeping its own.
    mb_->iPrevQp = qp == 0 ? 1 : qp - 1;
    mb_->iChromaQp = CHROMA_QP_TABLE[qp];
    // The block coders set quadrant bits here, so starting from zero means a set bit comes from
    // coding done after this call.
    mb_->iCbpLuma = 0;
  }
  void SaveFdec()
  {
    // Has to follow any prediction written into the decode block and come before the coder, or the
    // guard comparison would report the prediction itself as a stray write.
    fdecBefore_.assign(fdecBase_, fdecBase_ + XJ264E_FDEC_SIZE);
  }
  // Decode block bytes outside the w x h area at pArea keep their value.
  void ExpectGuardsKept(const uint8_t *pArea, int w, int h, const std::vector<uint8_t> &after)
  {
    const int off = static_cast<int>(pArea - fdecBase_);
    for (int i = 0; i < XJ264E_FDEC_SIZE; i++) {
      const int rel = i - off;
      // rel >= 0 is tested first because division and remainder of a negative offset would not
      // give row and column. The byte just left of the second row has rel 31, and 31 % 32 is not
      // below w, so it counts as outside.
      const bool inside = rel >= 0 && rel / 32 < h && rel % 32 < w;
      if (!inside) {
        // A fatal assertion leaves only this helper; the test that called it runs on with the
        // failure recorded.
        ASSERT_EQ(after[i], fdecBefore_[i]) << "decode block byte " << i;
      }
    }
  }
  // Quantiser row of 16 multipliers, 52 QPs per list. The tests use list 0 for intra luma, 1 for
  // inter luma, 2 and 4 for intra Cb and Cr, 3 and 5 for inter Cb and Cr.
  const uint16_t *Mf(int list, int qp) const
  {
    return ctx_->stMainSlice.stQuant.pQuantMf4 + (list * 52 + qp) * 16;
  }
  const uint16_t *Bias(int list, int qp) const
  {
    return ctx_->stMainSlice.stQuant.pQuantBias4 + (list * 52 + qp) * 16;
  }
  int Ls4(int list, int qp, int pos) const
  {
    // Only six rows per list are stored, since the scale doubles every 6 QP and Scale4 applies
    // that part from qp / 6. List 3 at QP 28 starts at (18 + 4) * 16 = 352.
    return ctx_->stMainSlice.stQuant.pDequant4[(list * 6 + qp % 6) * 16 + pos];
  }
  // Levels of one 4x4 block (zigzag order) from a residual, with or without its DC.
  void Levels4(const int r[4][4], int list, int qp, int coefOut[4][4], int16_t *levels) const
  {
    // coefOut also goes back to the caller, because I16x16 and chroma need the unquantised DC in
    // coefOut[0][0] for their second transform. Those callers then skip levels[0].
    Forward4(r, coefOut);
    for (int k = 0; k < 16; k++) {
      const int v = ZZ4[k] / 4, u = ZZ4[k] % 4;
      // The tables are laid out with u and v swapped against coefOut, hence 4 * u + v. Zigzag
      // index 1 is v 0, u 1 and reads table entry 4.
      levels[k] = static_cast<int16_t>(
          Quant(coefOut[v][u], Mf(list, qp)[4 * u + v], Bias(list, qp)[4 * u + v]));
    }
  }
  // Reconstruction of one 4x4 block: pred + clause 8.5.12 of the zigzag levels from
  // position first on; with hasDc the DC is given apart, already scaled (I16x16, chroma).
  void Recon4(const uint8_t *pred, int predStride, const int16_t *levels, int first, int list,
              int qp, bool hasDc, int dcScaled, uint8_t *out, int outStride) const
  {
    // Zeroed because with first = 1 the loop never writes the DC position.
    int d[4][4] = {};
    for (int k = first; k < 16; k++) {
      const int v = ZZ4[k] / 4, u = ZZ4[k] % 4;
      // levels is indexed from its own start. With first = 1 the array holds 15 AC levels and
      // position k = 1 reads levels[0].
      d[v][u] = Scale4(levels[k - first], Ls4(list, qp, 4 * u + v), qp);
    }
    if (hasDc)
      d[0][0] = dcScaled;
    int r[4][4];
    Inverse4(d, r);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++)
        out[y * outStride + x] = static_cast<uint8_t>(Clip(pred[y * predStride + x] + r[y][x]));
  }

  // The copy of the decode block on which the expected prediction is formed.
  uint8_t *PredCopy()
  {
    // The whole block is copied, edges included, so a predictor run on the copy sees the same
    // neighbours as one run on the decode block. Each call discards predictions formed in the copy
    // before.
    std::memcpy(pred_, fdecBase_, XJ264E_FDEC_SIZE);
    return pred_ + 64;
  }
  uint8_t *PredU()
  {
    // The copy has the layout of the decode block, so the plane's distance from fdecBase_ finds
    // the same sample in pred_.
    return pred_ + (mb_->pFdecU - fdecBase_);
  }
  uint8_t *PredV()
  {
    return pred_ + (mb_->pFdecV - fdecBase_);
  }
  // Both chroma planes of an intra MB (no decimation) against the formulas.
  void ExpectChroma()
  {
    // Expects the chroma predictions to be in the copy already, and reads the source and the
    // coder's output from the macroblock. Levels, counts, DC, samples and iCbpChroma are checked
    // in that order for Cb and then Cr.
    const int qpc = mb_->iChromaQp;
    int cbpAc = 0, cbpDc = 0;
    for (int p = 0; p < 2; p++) {
      SCOPED_TRACE(p == 0 ? "Cb" : "Cr");
      const int list = 2 + 2 * p;
      const uint8_t *enc = p == 0 ? mb_->pFencU : mb_->pFencV;
      const uint8_t *pred = p == 0 ? PredU() : PredV();
      const uint8_t *dec = p == 0 ? mb_->pFdecU : mb_->pFdecV;
      // DC coefficients stay unquantised here, as they pass through the 2x2 transform before
      // quantisation.
      int dcRaw[4];
      int16_t ac[4][16];
      for (int j = 0; j < 4; j++) {
        const int ox = 4 * (j & 1), oy = 4 * (j >> 1);
        int r[4][4], c[4][4];
        for (int y = 0; y < 4; y++)
          for (int x = 0; x < 4; x++)
            r[y][x] = enc[(oy + y) * 16 + ox + x] - pred[(oy + y) * 32 + ox + x];
        int16_t lv[16];
        Levels4(r, list, qpc, c, lv);
        dcRaw[j] = c[0][0];
        // Only 15 levels are copied; the sixteenth entry of ac[j] stays unset and Recon4 with
        // first = 1 reads no further than index 14.
        std::memcpy(ac[j], lv + 1, 15 * 2);
        int nz = 0;
        for (int k = 0; k < 15; k++) {
          // AC levels are packed from the first slot of each group of 16. Block 2 of Cr starts at
          // 256 + 16 * 6 = 352.
          ASSERT_EQ(mb_->pCoeff[256 + 16 * (4 * p + j) + k], ac[j][k])
              << "AC block " << j << " level " << k;
          nz += ac[j][k] != 0;
        }
        EXPECT_EQ(mb_->pCache->auNnz[SCAN[16 + 4 * p + j]], nz);
        cbpAc |= nz != 0;
      }
      const int d0 = dcRaw[0], d1 = dcRaw[1], d2 = dcRaw[2], d3 = dcRaw[3];
      // 2x2 Hadamard of the four block DCs in raster order. It is its own inverse up to scale, so
      // the same sign pattern returns below for the levels.
      const int had[4] = {d0 + d1 + d2 + d3, d0 - d1 + d2 - d3, d0 + d1 - d2 - d3,
                          d0 - d1 - d2 + d3};
      // The DC path halves the multiplier and doubles the bias, which divides by twice as much
      // while keeping the rounding share. The mask keeps the doubled bias within 16 bits.
      const int m = Mf(list, qpc)[0] >> 1, f = (Bias(list, qpc)[0] << 1) & 0xFFFF;
      int dcLv[4], nzDc = 0;
      for (int k = 0; k < 4; k++) {
        dcLv[k] = Quant(had[k], m, f);
        nzDc |= dcLv[k] != 0;
        EXPECT_EQ(mb_->pCoeff[(p == 0 ? 656 : 672) + k], dcLv[k]) << "DC level " << k;
      }
      // The DC cells hold a 0 or 1 flag, unlike the AC cells, which hold the number of nonzero
      // levels.
      EXPECT_EQ(mb_->pCache->auNnz[SCAN[25 + p]], nzDc);
      cbpDc |= nzDc;
      // Clause 8.5.11: f = H2 c H2, dcC = (f * LS << qp/6) >> 5.
      const int fdc[4] = {
          dcLv[0] + dcLv[1] + dcLv[2] + dcLv[3], dcLv[0] - dcLv[1] + dcLv[2] - dcLv[3],
          dcLv[0] + dcLv[1] - dcLv[2] - dcLv[3], dcLv[0] - dcLv[1] - dcLv[2] + dcLv[3]};
      for (int j = 0; j < 4; j++) {
        const int ox = 4 * (j & 1), oy = 4 * (j >> 1);
        // All four DCs use the scale of position 0. At chroma QP 28 this is fdc * ls * 16 >> 5,
        // with no rounding term.
        const int dcC = (fdc[j] * Ls4(list, qpc, 0) * (1 << (qpc / 6))) >> 5;
        uint8_t out[16];
        Recon4(pred + oy * 32 + ox, 32, ac[j], 1, list, qpc, true, dcC, out, 4);
        for (int y = 0; y < 4; y++)
          for (int x = 0; x < 4; x++)
            ASSERT_EQ(dec[(oy + y) * 32 + ox + x], out[4 * y + x])
                << "block " << j << " " << x << "," << y;
      }
    }
    // The value covers both planes together: 2 when either has an AC level, 1 when only DC levels
    // exist, 0 when there is nothing.
    EXPECT_EQ(mb_->iCbpChroma, cbpAc ? 2 : (cbpDc ? 1 : 0));
  }
  // One intra 4x4 block coded by XJ264E_EncodeI4x4 over the prediction in place.
  void ExpectI4x4Block(int blk, const uint8_t *pred)
  {
    // pred points at this block inside the copy, not at the macroblock origin, so only the source
    // and the decode block need the offsets ox and oy.
    const int ox = 4 * BLK4x4_IDX_X[blk], oy = 4 * BLK4x4_IDX_Y[blk];
    int r[4][4], c[4][4];
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++)
        r[y][x] = mb_->pFencY[(oy + y) * 16 + ox + x] - pred[y * 32 + x];
    int16_t lv[16];
    Levels4(r, 0, mb_->iQp, c, lv);
    int nz = 0;
    for (int k = 0; k < 16; k++) {
      ASSERT_EQ(mb_->pCoeff[16 * blk + k], lv[k]) << "block " << blk << " level " << k;
      nz += lv[k] != 0;
    }
    EXPECT_EQ(mb_->pCache->auNnz[SCAN[blk]], nz);
    // Checked in one direction only: with no levels in this block the bit may still be set by
    // another block of the same quadrant.
    if (nz != 0) {
      EXPECT_EQ((mb_->iCbpLuma >> (blk / 4)) & 1, 1);
    }
    uint8_t out[16];
    Recon4(pred, 32, lv, 0, 0, mb_->iQp, false, 0, out, 4);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++)
        ASSERT_EQ(mb_->pFdecY[(oy + y) * 32 + ox + x], out[4 * y + x])
            << "block " << blk << " " << x << "," << y;
  }
  void ExpectI8x8Block(int b8, const uint8_t *pred)
  {
    // The 8x8 counterpart of ExpectI4x4Block. Levels are computed, compared and rescaled in a
    // single loop, using the first 8x8 list, whose rows start at qp * 64.
    const int ox = 8 * (b8 & 1), oy = 8 * (b8 >> 1), qp = mb_->iQp;
    const XJ264E_QUANT *q = &ctx_->stMainSlice.stQuant;
    int r[8][8], c[8][8];
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        r[y][x] = mb_->pFencY[(oy + y) * 16 + ox + x] - pred[y * 32 + x];
    Forward8(r, c);
    int d[8][8] = {};
    int nz = 0;
    for (int k = 0; k < 64; k++) {
      const int v = ZZ8[k] / 8, u = ZZ8[k] % 8;
      const int lv =
          Quant(c[v][u], q->pQuantMf8[qp * 64 + 8 * u + v], q->pQuantBias8[qp * 64 + 8 * u + v]);
      ASSERT_EQ(mb_->pCoeff[400 + 64 * b8 + k], lv) << "8x8 block " << b8 << " level " << k;
      nz |= lv != 0;
      d[v][u] = Scale8(lv, q->pDequant8[(qp % 6) * 64 + 8 * u + v], qp);
    }
    // With the 8x8 transform all four 4x4 cells of the quadrant carry the same 0 or 1 flag, not a
    // count.
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(mb_->pCache->auNnz[SCAN[4 * b8 + i]], nz);
    if (nz) {
      EXPECT_EQ((mb_->iCbpLuma >> b8) & 1, 1);
    }
    int res[8][8];
    Inverse8(d, res);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        ASSERT_EQ(mb_->pFdecY[(oy + y) * 32 + ox + x], Clip(pred[y * 32 + x] + res[y][x]))
            << "8x8 block " << b8 << " " << x << "," << y;
  }
  // Writes a source equal to the prediction plus a constant (kind 1) or a copy of it
  // (kind 2); kind 0 keeps the noise of Fill.
  void ShapeSource(int kind, const uint8_t *predY)
  {
    if (kind == 0)
      return;
    // A constant difference of 9 leaves only DC in each block. That holds as long as the
    // prediction is at most 246; above it the source clips at 255 and the residual is no longer
    // flat.
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        mb_->pFencY[16 * y + x] =
            static_cast<uint8_t>(Clip(predY[32 * y + x] + (kind == 1 ? 9 : 0)));
  }
  // Mirror of the decode block in which expected predictions are formed; PredCopy, PredU and PredV
  // hand out pointers into it.
  alignas(32) uint8_t pred_[XJ264E_FDEC_SIZE];

  template <typename Case>
  void FillP(const Case &t);
  // Fill puts this into every coefficient slot, so a slot the coder skips can be recognised
  // afterwards.
  static constexpr int16_t MARK = 0x7777;
  // Handed to the encoder by address at creation; as a member it outlives the encoder, which
  // TearDown deletes.
  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
  XJ264ENCODER *ctx_ = nullptr;
  CurMb *mb_ = nullptr;
  uint8_t *fdecBase_ = nullptr;
  std::vector<uint8_t> fdecBefore_;
  // The fixed seed makes runs repeatable, and each test starts from it because gtest builds a new
  // fixture per test. Adding a case or a draw changes the random data of all cases after it in the
  // same test.
  std::mt19937 rng_{20261221};
};

struct I16Case {
  int qp;
  int amp;
  int mode;
  int kind;  // 0 noise, 1 prediction + 9 (DC only), 2 prediction (no residual)
  int chromaMode;
};

TEST_F(MbEncode, I16x16LevelsAndReconstructionFollowTheFormulas)
{
  // The cases spread over QPs on both sides of 36, where the luma DC scaling changes form, and
  // include QP 0 and 51. The last two replace the noise with a flat residual and with none.
  const I16Case cases[] = {
      {28, 30, XJ264E_I16_DC, 0, XJ264E_CHROMA_DC},
      {12, 60, XJ264E_I16_V, 0, XJ264E_CHROMA_H},
      {40, 12, XJ264E_I16_P, 0, XJ264E_CHROMA_P},
      {22, 6, XJ264E_I16_H, 0, XJ264E_CHROMA_V},
      {51, 90, XJ264E_I16_DC_128, 0, XJ264E_CHROMA_DC_128},
      {0, 100, XJ264E_I16_DC_LEFT, 0, XJ264E_CHROMA_DC_TOP},
      {26, 20, XJ264E_I16_V, 1, XJ264E_CHROMA_DC_LEFT},
      {30, 20, XJ264E_I16_H, 2, XJ264E_CHROMA_DC},
  };
  for (const I16Case &t : cases) {
    SCOPED_TRACE(testing::Message()
                 << "qp " << t.qp << " amp " << t.amp << " mode " << t.mode << " kind " << t.kind);
    Fill(t.amp, t.qp);
    mb_->iMbType = XJ264E_MB_I16x16;
    mb_->iChromaPredMode = t.chromaMode;
    std::memset(mb_->pCache->aiIntraMode, t.mode, sizeof(mb_->pCache->aiIntraMode));
    // The predictors run only on the copy. The decode block still holds its random content when
    // the coder starts, so XJ264E_EncodeMB has to form the prediction itself from the modes set
    // above.
    uint8_t *pred = PredCopy();
    ctx_->stFxn.PredictFxn.PredI16x16[t.mode](pred);
    ctx_->stFxn.PredictFxn.PredChroma[t.chromaMode](PredU());
    ctx_->stFxn.PredictFxn.PredChroma[t.chromaMode](PredV());
    // Needs the finished prediction, as kinds 1 and 2 derive the source from it, and has to come
    // before the residual is taken.
    ShapeSource(t.kind, pred);
    SaveFdec();
    XJ264E_EncodeMB(&ctx_->stMainSlice);
    const int qp = t.qp;
    // Forward: AC levels per block, DC Hadamard with halving.
    int dcX[4][4];
    int16_t ac[16][16];
    int anyAc = 0;
    for (int k = 0; k < 16; k++) {
      const int ox = 4 * BLK4x4_IDX_X[k], oy = 4 * BLK4x4_IDX_Y[k];
      int r[4][4], c[4][4];
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
          r[y][x] = mb_->pFencY[(oy + y) * 16 + ox + x] - pred[(oy + y) * 32 + ox + x];
      int16_t lv[16];
      Levels4(r, 0, qp, c, lv);
      // Stored by block position, not coding order, because the 4x4 DC transform works on the
      // spatial arrangement of the blocks.
      dcX[BLK4x4_IDX_Y[k]][BLK4x4_IDX_X[k]] = c[0][0];
      std::memcpy(ac[k], lv + 1, 15 * 2);
      int nz = 0;
      for (int i = 0; i < 15; i++) {
        ASSERT_EQ(mb_->pCoeff[16 * k + i], ac[k][i]) << "AC block " << k << " level " << i;
        nz += ac[k][i] != 0;
      }
      EXPECT_EQ(mb_->pCache->auNnz[SCAN[k]], nz);
      anyAc |= nz != 0;
    }
    int dcLv[16], anyDc = 0;
    for (int k = 0; k < 16; k++) {
      const int v = ZZ4[k] / 4, u = ZZ4[k] % 4;
      int y = 0;
      for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++)
          y += H4[v][a] * dcX[a][b] * H4[b][u];
      // The Hadamard sum is halved with rounding, then quantised with the halved multiplier and
      // doubled bias of the DC path. For kind 1 every block DC is 144, so the sum is 2304 and
      // (2304 + 1) >> 1 = 1152 at position 0, zero elsewhere.
      dcLv[k] = Quant((y + 1) >> 1, Mf(0, qp)[0] >> 1, (Bias(0, qp)[0] << 1) & 0xFFFF);
      EXPECT_EQ(mb_->pCoeff[384 + k], dcLv[k]) << "DC level " << k;
      anyDc |= dcLv[k] != 0;
    }
    // I16x16 signals luma AC for the whole macroblock or not at all, so a single AC level in any
    // block gives 15.
    EXPECT_EQ(mb_->iCbpLuma, anyAc ? 15 : 0);
    EXPECT_EQ(mb_->pCache->auNnz[SCAN[24]], anyDc);
    EXPECT_EQ(mb_->iQp, qp);  // I16x16 keeps its QP even without residual
    if (t.kind == 1) {
      EXPECT_EQ(anyAc, 0);
      EXPECT_EQ(anyDc, 1);
    }
    // Clause 8.5.10 on the DC levels, then 8.5.12 per block.
    int c[4][4];
    // Undoes the zigzag so the inverse transform sees the levels as a matrix.
    for (int k = 0; k < 16; k++)
      c[ZZ4[k] / 4][ZZ4[k] % 4] = dcLv[k];
    for (int k = 0; k < 16; k++) {
      const int i = BLK4x4_IDX_Y[k], j = BLK4x4_IDX_X[k];
      int fv = 0;
      for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++)
          fv += H4[i][a] * c[a][b] * H4[b][j];
      const int ls = Ls4(0, qp, 0);
      // The luma DC uses the scale of position 0 and turns at QP 36 like Scale8. At QP 28 it is
      // (fv * ls + 2) >> 2.
      const int dcY = qp >= 36 ? fv * ls * (1 << (qp / 6 - 6))
                               : (fv * ls + (1 << (5 - qp / 6))) >> (6 - qp / 6);
      uint8_t out[16];
      Recon4(pred + 4 * i * 32 + 4 * j, 32, ac[k], 1, 0, qp, true, dcY, out, 4);
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
          ASSERT_EQ(mb_->pFdecY[(4 * i + y) * 32 + 4 * j + x], out[4 * y + x]) << "block " << k;
    }
    ExpectChroma();
    // Luma takes the low four bits and chroma the bits above, so luma 15 with chroma 2 gives 47.
    EXPECT_EQ(mb_->iCbp, mb_->iCbpLuma | mb_->iCbpChroma << 4);
    const std::vector<uint8_t> after(fdecBase_, fdecBase_ + XJ264E_FDEC_SIZE);
    // Only the luma, Cb and Cr areas change.
    for (int i = 0; i < XJ264E_FDEC_SIZE; i++) {
      // ExpectGuardsKept handles one rectangle, and three areas change here: luma in rows 2 to 17,
      // Cb and Cr side by side in rows 19 to 26, starting at columns 0 and 16.
      const int row = i / 32, col = i % 32;
      const bool luma = row >= 2 && row < 18 && col < 16;
      const bool chroma = row >= 19 && row < 27;
      const bool chromaPlane = chroma && (col < 8 || (col >= 16 && col < 24));
      if (!luma && !chromaPlane) {
        ASSERT_EQ(after[i], fdecBefore_[i]) << "decode block byte " << i;
      }
    }
  }
}

TEST_F(MbEncode, I4x4BlocksFollowTheFormulasAndTouchOnlyTheirBlock)
{
  const int qps[] = {0, 10, 24, 33, 51};
  std::uniform_int_distribution<int> modeDist(0, XJ264E_I4_NUM - 1);
  for (int qp : qps) {
    SCOPED_TRACE(testing::Message() << "qp " << qp);
    Fill(50, qp);
    for (int blk = 0; blk < 16; blk++) {
      const int mode = modeDist(rng_);
      uint8_t *dst = mb_->pFdecY + 4 * BLK4x4_IDX_X[blk] + 4 * 32 * BLK4x4_IDX_Y[blk];
      // XJ264E_EncodeI4x4 expects the prediction in place, so the predictor runs on the decode
      // block itself. Later blocks predict from the reconstruction of earlier ones, as in a real
      // macroblock.
      ctx_->stFxn.PredictFxn.PredI4x4[mode](dst);
      SaveFdec();
      // Taken after the prediction and before coding; this copy is the only place where the
      // prediction survives the reconstruction.
      uint8_t *pred = PredCopy() + (dst - mb_->pFdecY);
      std::vector<int16_t> coeffBefore(mb_->pCoeff, mb_->pCoeff + 688);
      XJ264E_EncodeI4x4(&ctx_->stMainSlice, blk, qp);
      ExpectI4x4Block(blk, pred);
      ExpectGuardsKept(dst, 4, 4, std::vector<uint8_t>(fdecBase_, fdecBase_ + XJ264E_FDEC_SIZE));
      for (int i = 0; i < 688; i++) {
        // Only the 16 slots of this block may change. For slots from 256 on, i / 16 is at least 16
        // and never matches a block, so chroma, DC and 8x8 levels are guarded too.
        if (i / 16 != blk) {
          ASSERT_EQ(mb_->pCoeff[i], coeffBefore[i]) << "coefficient " << i;
        }
      }
    }
  }
}

TEST_F(MbEncode, I8x8BlocksFollowTheFormulasAndTouchOnlyTheirBlock)
{
  const int qps[] = {0, 12, 30, 36, 51};
  std::uniform_int_distribution<int> modeDist(0, XJ264E_I4_NUM - 1);
  for (int qp : qps) {
    SCOPED_TRACE(testing::Message() << "qp " << qp);
    Fill(60, qp);
    for (int b8 = 0; b8 < 4; b8++) {
      const int mode = modeDist(rng_);
      uint8_t *dst = mb_->pFdecY + 8 * (b8 & 1) + 8 * 32 * (b8 >> 1);
      alignas(16) uint8_t edge[48];
      // 8x8 prediction takes two steps: the filter writes the smoothed neighbours to edge, then
      // the predictor reads them from there. The value 15 sets all four neighbour flags, and the
      // last argument names those the mode needs.
      ctx_->stFxn.PredictFxn.PredI8x8Filter(dst, edge, 15, XJ264E_PredI8x8Neighbors[mode]);
      ctx_->stFxn.PredictFxn.PredI8x8[mode](dst, edge);
      SaveFdec();
      uint8_t *pred = PredCopy() + (dst - mb_->pFdecY);
      std::vector<int16_t> coeffBefore(mb_->pCoeff, mb_->pCoeff + 688);
      XJ264E_EncodeI8x8(&ctx_->stMainSlice, b8, qp);
      ExpectI8x8Block(b8, pred);
      ExpectGuardsKept(dst, 8, 8, std::vector<uint8_t>(fdecBase_, fdecBase_ + XJ264E_FDEC_SIZE));
      for (int i = 0; i < 688; i++) {
        // Block b8 owns the 64 slots from 400 + 64 * b8, so block 1 may change 464 to 527 and
        // nothing else.
        if (i < 400 + 64 * b8 || i >= 464 + 64 * b8) {
          ASSERT_EQ(mb_->pCoeff[i], coeffBefore[i]) << "coefficient " << i;
        }
      }
    }
  }
}

// The intra analysis codes all luma blocks but the last and saves reconstruction,
// counts and luma cbp in pIntraBuf; the MB coder restores them, codes the last block
// and the chroma. Its result equals coding every block in one run.
struct SavedCase {
  int type;
  int qp;
  int amp;
};

TEST_F(MbEncode, I4x4AndI8x8MbsTakeTheAnalysisSavesAndCodeTheLastBlock)
{
  // The two cases with amp 0 at QP 51 give a macroblock without levels, which exercises the
  // fallback to the previous QP.
  const SavedCase cases[] = {{XJ264E_MB_I4x4, 20, 40}, {XJ264E_MB_I4x4, 51, 0},
                             {XJ264E_MB_I8x8, 26, 40}, {XJ264E_MB_I8x8, 51, 0},
                             {XJ264E_MB_I4x4, 6, 80},  {XJ264E_MB_I8x8, 0, 80}};
  std::uniform_int_distribution<int> modeDist(0, XJ264E_I4_NUM - 1);
  std::uniform_int_distribution<int> any(0, 255);
  for (const SavedCase &t : cases) {
    SCOPED_TRACE(testing::Message() << "type " << t.type << " qp " << t.qp << " amp " << t.amp);
    Fill(t.amp, t.qp);
    const bool is8 = t.type == XJ264E_MB_I8x8;
    const int last = is8 ? 3 : 15;
    uint8_t *buf = static_cast<uint8_t *>(mb_->pIntraBuf);
    const int rec = is8 ? XJ264E_INTRA_I8x8_REC : XJ264E_INTRA_I4x4_REC;
    const int nnz = is8 ? XJ264E_INTRA_I8x8_NNZ : XJ264E_INTRA_I4x4_NNZ;
    const int cbpAt = is8 ? XJ264E_INTRA_I8x8_CBP : XJ264E_INTRA_I4x4_CBP;
    // The bottom right 8x8 block has no top-right neighbour. The reference run below filters block
    // 3 with these same flags, so its prediction agrees with what they describe.
    mb_->auBlkNeighbours[3] = XJ264E_NB_LEFT | XJ264E_NB_TOP | XJ264E_NB_TOPLEFT;
    mb_->iChromaPredMode = XJ264E_CHROMA_P;
    // The analysis: predict and code every block, saving before the last one.
    for (int b = 0; b <= last; b++) {
      const int mode = t.amp == 0 ? XJ264E_I4_DC : modeDist(rng_);  // DC_128 would leave residual
      if (is8) {
        // An 8x8 block's mode goes into all four of its 4x4 cells. The modes must be in the cache
        // because the coder has to predict the last block again.
        for (int i = 0; i < 4; i++)
          mb_->pCache->aiIntraMode[LUMA_SCAN[4 * b + i]] = static_cast<int8_t>(mode);
      } else {
        mb_->pCache->aiIntraMode[LUMA_SCAN[b]] = static_cast<int8_t>(mode);
      }
      // Saved before the last block is predicted, so the buffer lacks that block's samples, count
      // and cbp contribution. 512 bytes are 16 rows at the stride of 32, and the counts are four
      // cells from each of four cache rows of 8.
      if (b == last) {
        std::memcpy(buf + rec, mb_->pFdecY, 512);
        for (int r = 0; r < 4; r++)
          std::memcpy(buf + nnz + 4 * r, &mb_->pCache->auNnz[20 + 8 * r], 4);
        std::memcpy(buf + cbpAt, &mb_->iCbpLuma, 4);
      }
      if (is8) {
        uint8_t *dst = mb_->pFdecY + 8 * (b & 1) + 8 * 32 * (b >> 1);
        alignas(16) uint8_t edge[48];
        ctx_->stFxn.PredictFxn.PredI8x8Filter(dst, edge, b == 3 ? mb_->auBlkNeighbours[3] : 15,
                                              XJ264E_PredI8x8Neighbors[mode]);
        ctx_->stFxn.PredictFxn.PredI8x8[mode](dst, edge);
        XJ264E_EncodeI8x8(&ctx_->stMainSlice, b, t.qp);
      } else {
        ctx_->stFxn.PredictFxn.PredI4x4[mode](mb_->pFdecY + 4 * BLK4x4_IDX_X[b] +
                                              4 * 32 * BLK4x4_IDX_Y[b]);
        XJ264E_EncodeI4x4(&ctx_->stMainSlice, b, t.qp);
      }
    }
    // The loop above has coded all blocks, the last included, so these values are the reference
    // for the run through XJ264E_EncodeMB.
    std::vector<uint8_t> wantY(16 * 16);
    for (int y = 0; y < 16; y++)
      std::memcpy(&wantY[16 * y], mb_->pFdecY + 32 * y, 16);
    const std::vector<uint8_t> wantNnz(mb_->pCache->auNnz, mb_->pCache->auNnz + 48);
    const std::vector<int16_t> wantCoeff(mb_->pCoeff, mb_->pCoeff + 656);
    const int wantCbpLuma = mb_->iCbpLuma;
    // Another decision tried since: luma area, counts and cbp hold other values.
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        mb_->pFdecY[32 * y + x] = static_cast<uint8_t>(any(rng_));
    for (int r = 0; r < 4; r++)
      std::memset(&mb_->pCache->auNnz[20 + 8 * r], 9, 4);
    mb_->iCbpLuma = 0x33;
    mb_->iMbType = t.type;
    // Only the chroma part of this copy is used. It has to be formed before the coder runs,
    // because the neighbours and planes are read from the decode block.
    PredCopy();
    ctx_->stFxn.PredictFxn.PredChroma[mb_->iChromaPredMode](PredU());
    ctx_->stFxn.PredictFxn.PredChroma[mb_->iChromaPredMode](PredV());
    XJ264E_EncodeMB(&ctx_->stMainSlice);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        ASSERT_EQ(mb_->pFdecY[32 * y + x], wantY[16 * y + x]) << x << "," << y;
    for (int i = 0; i < 16; i++)
      EXPECT_EQ(mb_->pCache->auNnz[SCAN[i]], wantNnz[SCAN[i]]) << "cell of block " << i;
    // Compares only the level range of the transform in use: 400 to 655 for 8x8, 0 to 255 for 4x4.
    const int from = is8 ? 400 : 0, to = is8 ? 656 : 256;
    for (int i = from; i < to; i++)
      ASSERT_EQ(mb_->pCoeff[i], wantCoeff[i]) << "coefficient " << i;
    EXPECT_EQ(mb_->iCbpLuma, wantCbpLuma);
    EXPECT_EQ(mb_->bTransform8x8, is8 ? 1 : 0);
    ExpectChroma();
    EXPECT_EQ(mb_->iCbp, mb_->iCbpLuma | mb_->iCbpChroma << 4);
    const bool empty = mb_->iCbpLuma == 0 && mb_->iCbpChroma == 0;
    EXPECT_EQ(mb_->iQp, empty ? mb_->iPrevQp : t.qp);  // no residual, no mb_qp_delta
    if (t.amp == 0) {
      EXPECT_TRUE(empty);
    } else {
      EXPECT_FALSE(empty);
    }
  }
}

// Decimation weights by zero run, as listed for 4x4 and 8x8 blocks.
int Score(const int16_t *lv, int n)
{
  // Runs of 0, 1 to 2 and 3 to 5 zeros weigh 3, 2 and 1; longer runs weigh nothing because the
  // remaining entries are zero.
  static const int t4[16] = {3, 2, 2, 1, 1, 1};
  int t8[64] = {};
  for (int i = 0; i < 24; i++)
    t8[i] = i < 4 ? 3 : (i < 12 ? 2 : 1);
  // Starts at the highest nonzero level and walks down. A magnitude above 1 returns 9 at once,
  // enough to pass both the quadrant and the macroblock limit. Otherwise each level adds a weight
  // for the zeros directly below it: ones at positions 0 and 3 of a 4x4 block give 2 for the run
  // of two and 3 for the run of none, 5 in all.
  int s = 0, i = n - 1;
  while (i >= 0 && lv[i] == 0)
    i--;
  while (i >= 0) {
    if (lv[i] > 1 || lv[i] < -1)
      return 9;
    int run = 0;
    for (i--; i >= 0 && lv[i] == 0; i--)
      run++;
    s += n == 64 ? t8[run] : t4[run];
  }
  return s;
}

struct PCase {
  int qp;
  int amp;
  int topLeftAmp;  // extra noise in the top-left 8x8 block only
  int bumpSize;    // side of the flat offset at the top left of 8x8 block 1
};
// Amplitudes and QPs are mixed so that together they reach each outcome counted in seen by the two
// luma tests; changing them can leave a counter at zero. bumpSize has effect only where topLeftAmp
// is not zero.
const PCase P_CASES[] = {
    {30, 1, 0, 0},  {26, 1, 0, 0},  {24, 2, 0, 0},  {22, 2, 0, 0},  {20, 2, 0, 0},  {18, 3, 0, 0},
    {28, 4, 0, 0},  {12, 6, 0, 0},  {34, 9, 0, 0},  {26, 2, 30, 4}, {30, 3, 40, 4}, {22, 2, 20, 4},
    {22, 5, 20, 4}, {22, 1, 20, 8}, {24, 1, 20, 8}, {34, 2, 20, 8}, {28, 3, 20, 8}};

// Residual of a P MB: small everywhere, larger in one 8x8 block when asked.
void AddTopLeftNoise(uint8_t *fenc, int amp, std::mt19937 *rng)
{
  std::uniform_int_distribution<int> noise(-amp, amp);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      fenc[16 * y + x] = static_cast<uint8_t>(Clip(fenc[16 * y + x] + noise(*rng)));
}

template <typename Case>
void MbEncode::FillP(const Case &t)
{
  Fill(t.amp, t.qp);
  // The noise from Fill is replaced by a copy of the decode block, so 8x8 blocks 2 and 3 have no
  // residual at all.
  if (t.topLeftAmp != 0) {
    // No residual but noise in block 0 and a small flat offset in block 1.
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        mb_->pFencY[16 * y + x] = mb_->pFdecY[32 * y + x];
    AddTopLeftNoise(mb_->pFencY, t.topLeftAmp, &rng_);
    for (int y = 0; y < t.bumpSize; y++) {
      for (int x = 8; x < 8 + t.bumpSize; x++) {
        // Both sides are set, so the residual is exactly t.amp whatever the random base was. An
        // offset of 2 on a 4x4 patch gives one DC coefficient of 16 * 2 = 32.
        mb_->pFdecY[32 * y + x] = 100;
        mb_->pFencY[16 * y + x] = static_cast<uint8_t>(100 + t.amp);
      }
    }
  }
}

// Luma of P MBs, 4x4 transform, with and without decimation.
TEST_F(MbEncode, PLuma4x4DropsQuadrantsAndMbsByTheirScores)
{
  int seen[3] = {0, 0, 0};  // whole luma dropped with levels, a quadrant dropped, all kept
  for (int decimate = 0; decimate < 2; decimate++) {
    for (const PCase &t : P_CASES) {
      SCOPED_TRACE(testing::Message()
                   << "decimate " << decimate << " qp " << t.qp << " amp " << t.amp);
      FillP(t);
      // No predictor runs in this test: the content of the decode block stands for the motion
      // compensated prediction.
      uint8_t *pred = PredCopy();
      SaveFdec();
      if (decimate) {
        XJ264E_EncodePBLumaDct4x4(&ctx_->stMainSlice);
      } else {
        XJ264E_EncodePBLumaDct4x4NoDecimate(&ctx_->stMainSlice);
      }
      int16_t lv[16][16];
      int cnt[16], sq[4] = {0, 0, 0, 0}, nzq[4] = {0, 0, 0, 0};
      for (int k = 0; k < 16; k++) {
        const int ox = 4 * BLK4x4_IDX_X[k], oy = 4 * BLK4x4_IDX_Y[k];
        int r[4][4], c[4][4];
        for (int y = 0; y < 4; y++)
          for (int x = 0; x < 4; x++)
            r[y][x] = mb_->pFencY[(oy + y) * 16 + ox + x] - pred[(oy + y) * 32 + ox + x];
        Levels4(r, 1, t.qp, c, lv[k]);
        cnt[k] = 0;
        for (int i = 0; i < 16; i++) {
          // Compared for every block, dropped or not: decimation leaves the levels in pCoeff and
          // shows only in the counts, the cbp and the samples.
          ASSERT_EQ(mb_->pCoeff[16 * k + i], lv[k][i]) << "block " << k << " level " << i;
          cnt[k] += lv[k][i] != 0;
        }
        sq[k / 4] += cnt[k] ? Score(lv[k], 16) : 0;
        nzq[k / 4] |= cnt[k] != 0;
      }
      // The macroblock limit is applied to the sum of the quadrant scores. A single quadrant
      // scoring 4 would pass its own limit, yet with a sum below 6 the whole luma is dropped.
      const bool mbDropped = decimate && sq[0] + sq[1] + sq[2] + sq[3] < 6;
      int cbp = 0;
      for (int q = 0; q < 4; q++) {
        // With scores 3, 3, 0, 0 the sum of 6 passes, but no quadrant exceeds 3 and the cbp is
        // still 0. Without decimation any level keeps its quadrant.
        const bool kept = !mbDropped && (decimate ? sq[q] > 3 : nzq[q] != 0);
        cbp |= kept << q;
        for (int j = 0; j < 4; j++) {
          const int k = 4 * q + j;
          const int ox = 4 * BLK4x4_IDX_X[k], oy = 4 * BLK4x4_IDX_Y[k];
          EXPECT_EQ(mb_->pCache->auNnz[SCAN[k]], kept ? cnt[k] : 0) << "block " << k;
          uint8_t out[16];
          // A dropped quadrant has to show the plain prediction, even in blocks whose levels would
          // have changed it.
          Recon4(pred + oy * 32 + ox, 32, lv[k], 0, 1, t.qp, false, 0, out, 4);
          for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
              ASSERT_EQ(mb_->pFdecY[(oy + y) * 32 + ox + x],
                        kept ? out[4 * y + x] : pred[(oy + y) * 32 + ox + x])
                  << "block " << k;
        }
      }
      EXPECT_EQ(mb_->iCbpLuma, cbp);
      ExpectGuardsKept(mb_->pFdecY, 16, 16,
                       std::vector<uint8_t>(fdecBase_, fdecBase_ + XJ264E_FDEC_SIZE));
      // Counts how often each outcome occurred. The second counter needs a kept quadrant alongside
      // one that had levels and lost them.
      if (decimate) {
        const bool anyLevel = nzq[0] | nzq[1] | nzq[2] | nzq[3];
        seen[0] += mbDropped && anyLevel;
        seen[1] +=
            !mbDropped && cbp != 0 && cbp != (nzq[0] | nzq[1] << 1 | nzq[2] << 2 | nzq[3] << 3);
        seen[2] += !mbDropped && cbp == 15;
      }
    }
  }
  // Guards against test data that no longer reaches a decimation branch, where the comparisons
  // above would pass without testing it.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

TEST_F(MbEncode, PLuma8x8KeepsBlocksByTheirScores)
{
  int seen[3] = {0, 0, 0};
  const XJ264E_QUANT *q = &ctx_->stMainSlice.stQuant;
  for (int decimate = 0; decimate < 2; decimate++) {
    for (const PCase &t : P_CASES) {
      SCOPED_TRACE(testing::Message()
                   << "decimate " << decimate << " qp " << t.qp << " amp " << t.amp);
      FillP(t);
      uint8_t *pred = PredCopy();
      SaveFdec();
      if (decimate) {
        XJ264E_EncodePBLumaDct8x8(&ctx_->stMainSlice);
      } else {
        XJ264E_EncodePBLumaDct8x8NoDecimate(&ctx_->stMainSlice);
      }
      int d[4][8][8] = {};
      int sb[4], nzb[4];
      for (int b = 0; b < 4; b++) {
        const int ox = 8 * (b & 1), oy = 8 * (b >> 1);
        int r[8][8], c[8][8];
        for (int y = 0; y < 8; y++)
          for (int x = 0; x < 8; x++)
            r[y][x] = mb_->pFencY[(oy + y) * 16 + ox + x] - pred[(oy + y) * 32 + ox + x];
        Forward8(r, c);
        int16_t lv[64];
        nzb[b] = 0;
        for (int k = 0; k < 64; k++) {
          // Inter blocks use the second 8x8 list, 52 rows of 64 further on in the quantiser tables
          // and 6 rows further on in the dequantiser table.
          const int v = ZZ8[k] / 8, u = ZZ8[k] % 8, at = (52 + t.qp) * 64 + 8 * u + v;
          lv[k] = static_cast<int16_t>(Quant(c[v][u], q->pQuantMf8[at], q->pQuantBias8[at]));
          ASSERT_EQ(mb_->pCoeff[400 + 64 * b + k], lv[k]) << "8x8 block " << b << " level " << k;
          nzb[b] |= lv[k] != 0;
          d[b][v][u] = Scale8(lv[k], q->pDequant8[(6 + t.qp % 6) * 64 + 8 * u + v], t.qp);
        }
        sb[b] = nzb[b] ? Score(lv, 64) : 0;
      }
      const bool mbDropped = decimate && sb[0] + sb[1] + sb[2] + sb[3] < 6;
      int cbp = 0;
      for (int b = 0; b < 4; b++) {
        // Same limits as for the 4x4 transform, with one score per 8x8 block instead of the sum of
        // four.
        const bool kept = !mbDropped && (decimate ? sb[b] >= 4 : nzb[b] != 0);
        cbp |= kept << b;
        for (int i = 0; i < 4; i++)
          EXPECT_EQ(mb_->pCache->auNnz[SCAN[4 * b + i]], kept ? 1 : 0);
        const int ox = 8 * (b & 1), oy = 8 * (b >> 1);
        int res[8][8];
        Inverse8(d[b], res);
        for (int y = 0; y < 8; y++)
          for (int x = 0; x < 8; x++) {
            const int p = pred[(oy + y) * 32 + ox + x];
            ASSERT_EQ(mb_->pFdecY[(oy + y) * 32 + ox + x], kept ? Clip(p + res[y][x]) : p)
                << "8x8 block " << b;
          }
      }
      EXPECT_EQ(mb_->iCbpLuma, cbp);
      ExpectGuardsKept(mb_->pFdecY, 16, 16,
                       std::vector<uint8_t>(fdecBase_, fdecBase_ + XJ264E_FDEC_SIZE));
      if (decimate) {
        const int nzMask = nzb[0] | nzb[1] << 1 | nzb[2] << 2 | nzb[3] << 3;
        seen[0] += mbDropped && nzMask != 0;
        // Unlike its 4x4 counterpart, this counter also accepts a cbp of 0, when the sum passes
        // but every block fails its own limit.
        seen[1] += !mbDropped && cbp != nzMask;
        seen[2] += !mbDropped && cbp == 15;
      }
    }
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

// A P MB's chroma with a flat residual (no variance) takes the DC-only path from QP 18
// on: no AC is computed (the AC slots keep what they held) and the planes get their DC.
TEST_F(MbEncode, PChromaTakesTheDcOnlyPathFromQp18)
{
  // 17 and 18 lie on either side of the switch, so the same flat residual is seen on both paths.
  for (int qp : {17, 18, 30}) {
    SCOPED_TRACE(testing::Message() << "qp " << qp);
    Fill(0, qp);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        // Fill with amp 0 leaves a single value in both buffers, so the residual stays flat even
        // if the offset of 20 is clipped.
        mb_->pFencU[16 * y + x] = static_cast<uint8_t>(Clip(mb_->pFdecU[32 * y + x] + 20));
        mb_->pFencV[16 * y + x] = static_cast<uint8_t>(Clip(mb_->pFdecV[32 * y + x] - 20));
      }
    PredCopy();
    XJ264E_EncodeChroma(&ctx_->stMainSlice, 1);
    const int qpc = mb_->iChromaQp;
    for (int p = 0; p < 2; p++) {
      // The call with argument 1 is checked against the inter chroma lists, 3 for Cb and 5 for Cr.
      const int list = 3 + 2 * p;
      // These are the coder's own DC levels. The test does not recompute them but checks that the
      // planes hold what a decoder makes of them.
      const int16_t *dcLv = mb_->pCoeff + (p == 0 ? 656 : 672);
      for (int i = 0; i < 60; i++) {
        // Maps 60 AC levels onto four groups of 16 slots, skipping the last slot of each: i = 15
        // goes to offset 16.
        const int16_t v = mb_->pCoeff[256 + 64 * p + i / 15 * 16 + i % 15];
        if (qp >= 18) {
          ASSERT_EQ(v, MARK) << "AC level " << i;
        } else {
          ASSERT_EQ(v, 0) << "AC level " << i;
        }
      }
      const int fdc[4] = {
          dcLv[0] + dcLv[1] + dcLv[2] + dcLv[3], dcLv[0] - dcLv[1] + dcLv[2] - dcLv[3],
          dcLv[0] + dcLv[1] - dcLv[2] - dcLv[3], dcLv[0] - dcLv[1] - dcLv[2] + dcLv[3]};
      const uint8_t *pp = p == 0 ? PredU() : PredV();
      const uint8_t *dec = p == 0 ? mb_->pFdecU : mb_->pFdecV;
      EXPECT_NE(dcLv[0], 0);
      for (int j = 0; j < 4; j++) {
        const int dcC = (fdc[j] * Ls4(list, qpc, 0) * (1 << (qpc / 6))) >> 5;
        // With only a DC the inverse transform gives the same value at every sample, so the whole
        // block shifts by one rounded amount.
        const int add = (dcC + 32) >> 6;
        for (int y = 0; y < 4; y++)
          for (int x = 0; x < 4; x++) {
            const int at = (4 * (j >> 1) + y) * 32 + 4 * (j & 1) + x;
            ASSERT_EQ(dec[at], Clip(pp[at] + add)) << "plane " << p << " block " << j;
          }
      }
      EXPECT_EQ(mb_->pCache->auNnz[SCAN[25 + p]], 1);
    }
    // 1 stands for chroma DC without AC, on both paths: at QP 17 the AC levels are computed but
    // all come out zero.
    EXPECT_EQ(mb_->iCbpChroma, 1);
  }
}

// Pins the scores with hand-made levels, without an encoder instance, so a wrong weight shows up
// here directly and not only through a changed drop decision.
TEST(MbEncodeDecimate, CoeffDecimateScores)
{
  int16_t lv[64] = {};
  EXPECT_EQ(CoeffDecimate(lv, 16), 0);
  lv[0] = 1;
  EXPECT_EQ(CoeffDecimate(lv, 16), 3);
  lv[0] = 0;
  lv[7] = -2;
  EXPECT_EQ(CoeffDecimate(lv, 16), 9);
  lv[7] = 1;
  lv[9] = -1;  // one zero below the level at 9, seven below the level at 7
  EXPECT_EQ(CoeffDecimate(lv, 16), 0 + 2);
  // The 8x8 weights fall off more slowly: a run of one still weighs 3 and a run of seven weighs 2,
  // where the 4x4 weights give 2 and 0.
  EXPECT_EQ(CoeffDecimate(lv, 64), 2 + 3);
}

}  // namespace
