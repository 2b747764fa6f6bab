// Conformance harness: every slot of the installed table against the portable table
// on random inputs, several seeds and sizes. Inputs meet the preconditions that the
// accelerated forms may add (16-byte-aligned work blocks and tables, the encoder's
// strides, row counts in whole units), and only the contracted results are compared:
// the documented extra writes and side effects of accelerated forms are left out.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fxn_slots.h"
#include "kernel_test_util.h"
#include "xj264e_fxn.h"
#include "xj264e_predict.h"
#include "xj264e_quant.h"

using namespace xj264e_test;

namespace {

void NoLog(uint64_t, int32_t, const char *, ...) {}

struct Tables {
  XJ264E_FXN installed;
  XJ264E_FXN portable;
  Tables()
  {
    // Slots that no installer fills stay null, and the slot comparison at the end of the tests
    // depends on that.
    memset(&installed, 0, sizeof(installed));
    memset(&portable, 0, sizeof(portable));
    XJ264E_InstallFxn(&installed, NoLog, 0);
    XJ264E_InitPortableFxn(&portable, 0);
  }
};

const Tables &T()
{
  // Built on first use and then shared by the tests, which only read it.
  static const Tables tables;
  return tables;
}

// Two identical aligned byte areas: one per table.
struct Pair {
  Area a, b;
  size_t size;
  explicit Pair(size_t n) : a(n), b(n), size(n) {}
  // With a negative base the bytes are uniformly random and spread is ignored; otherwise they are
  // drawn by Sample from base and spread. The second area is copied from the first, so both tables
  // start from the same input.
  void Fill(Rng &rng, int base = -1, int spread = 255)
  {
    for (size_t i = 0; i < size; i++)
      a.At(0)[i] = base < 0 ? rng.Byte() : rng.Sample(base, spread);
    memcpy(b.At(0), a.At(0), size);
  }
  // Compares bytes from up to but not including to, and the default covers the whole area.
  // ASSERT_EQ returns from this helper only: it stops at the first differing byte, but the calling
  // test carries on.
  void ExpectSame(const char *what, size_t from = 0, size_t to = SIZE_MAX) const
  {
    const uint8_t *x = const_cast<Area &>(a).At(0), *y = const_cast<Area &>(b).At(0);
    for (size_t i = from; i < std::min(to, size); i++)
      ASSERT_EQ(x[i], y[i]) << what << " at byte " << i;
  }
};

// The parameter is the seed of the random generator, so a failing run can be repeated.
class Conformance : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Conformance, Predictors)
{
  Rng rng(GetParam());
  const XJ264E_PREDICT_FXN &in = T().installed.PredictFxn, &pt = T().portable.PredictFxn;
  for (int round = 0; round < 20; round++) {
    // Rows are 32 bytes apart. Row 0 serves as the top neighbours, and blocks start in row 1 with
    // free columns to their left.
    Pair dec(32 * 20);
    const int spread = rng.Int(0, 1) ? 255 : 3;  // steep gradients saturate the plane modes
    dec.Fill(rng, rng.Byte(), spread);
    // The planes are not refilled between modes, so a difference left by one mode can also show in
    // the checks after it.
    for (int m = 0; m < XJ264E_I16_NUM; m++) {
      in.PredI16x16[m](dec.a.At(32 + 16));
      pt.PredI16x16[m](dec.b.At(32 + 16));
      dec.ExpectSame("PredI16x16");
    }
    for (int m = 0; m < XJ264E_CHROMA_NUM; m++) {
      in.PredChroma[m](dec.a.At(32 + 8));
      pt.PredChroma[m](dec.b.At(32 + 8));
      dec.ExpectSame("PredChroma");
    }
    for (int m = 0; m < XJ264E_I4_NUM; m++) {
      // Rows 1, 5, 9 or 13 and columns 4 to 16 leave neighbours above, to the left and to the
      // upper right inside the area. The last choice is 32 * 13 + 16 = 432.
      const int off = 32 * (1 + 4 * rng.Int(0, 3)) + 4 * rng.Int(1, 4);
      in.PredI4x4[m](dec.a.At(off));
      pt.PredI4x4[m](dec.b.At(off));
      dec.ExpectSame("PredI4x4");
    }
    for (int nb = 0; nb < 16; nb++) {
      // Both edge arrays start with the same random bytes and are compared whole, so entries that
      // one filter writes and the other leaves alone are noticed.
      Pair edge(XJ264E_EDGE_SIZE);
      edge.Fill(rng);
      in.PredI8x8Filter(dec.a.At(32 + 16), edge.a.At(0), nb, 7);
      pt.PredI8x8Filter(dec.b.At(32 + 16), edge.b.At(0), nb, 7);
      edge.ExpectSame("PredI8x8Filter");
      for (int m = 0; m < XJ264E_I4_NUM; m++) {
        Pair out(32 * 8);
        out.Fill(rng);
        in.PredI8x8[m](out.a.At(0), edge.a.At(0));
        // Both predictors read the edge of the first area, so a mismatch in the filter is not
        // reported again as a mismatch in the modes.
        pt.PredI8x8[m](out.b.At(0), edge.a.At(0));
        out.ExpectSame("PredI8x8");
      }
    }
  }
}

TEST_P(Conformance, BlockMetrics)
{
  Rng rng(GetParam());
  const XJ264E_PIXEL_FXN &in = T().installed.PixelFxn, &pt = T().portable.PixelFxn;
  for (int round = 0; round < 20; round++) {
    // The strides differ by buffer: 16 for the source, 32 for the reconstruction and 64 for the
    // reference.
    Area enc(16 * 16), dec(32 * 16), ref(64 * 40);
    // Half of the rounds, on average, use similar content with small differences, the others the
    // full range.
    const int spread = rng.Int(0, 1) ? 255 : 10;
    const int base = rng.Byte();
    for (size_t i = 0; i < 16 * 16; i++)
      enc.At(0)[i] = rng.Sample(base, spread);
    for (size_t i = 0; i < 32 * 16; i++)
      dec.At(0)[i] = rng.Sample(base, spread);
    for (size_t i = 0; i < 64 * 40; i++)
      ref.At(0)[i] = rng.Sample(base, spread);
    if (round == 0) {  // the extremes: all 0 against all 255
      // A 16x16 block then has a SAD of 256 * 255 = 65280, just inside 16 bits, and an SSD of 256
      // * 65025 = 16646400, far outside them, so accumulators that are too narrow are found.
      memset(enc.At(0), 255, 16 * 16);
      memset(dec.At(0), 0, 32 * 16);
    }
    // The column runs from 1 to 15, so it is never a multiple of 16. Row 8 leaves room for the
    // candidate one row up and one column left.
    const uint8_t *cand = ref.At(64 * 8 + 8 + rng.Int(-7, 7));  // unaligned reference position
    for (int k = 0; k < XJ264E_PART_NUM; k++) {
      ASSERT_EQ(in.Sad[k](enc.At(0), 16, cand, 64), pt.Sad[k](enc.At(0), 16, cand, 64)) << k;
      // The aligned form gets the start of the reconstruction buffer instead of the unaligned
      // candidate.
      ASSERT_EQ(in.SadAligned[k](enc.At(0), 16, dec.At(0), 32),
                pt.SadAligned[k](enc.At(0), 16, dec.At(0), 32))
          << k;
      ASSERT_EQ(in.Satd4[k](enc.At(0), 16, cand, 64), pt.Satd4[k](enc.At(0), 16, cand, 64)) << k;
      ASSERT_EQ(in.Ssd[k](dec.At(0), 32, enc.At(0), 16), pt.Ssd[k](dec.At(0), 32, enc.At(0), 16))
          << k;
      if (k < 4) {
        ASSERT_EQ(in.Satd8[k](enc.At(0), 16, cand, 64), pt.Satd8[k](enc.At(0), 16, cand, 64)) << k;
      }
      // The four candidates have different alignments but share one stride, as the multi-candidate
      // kernels take a single stride for all of them.
      const uint8_t *c[4] = {cand, cand + 1, cand + 64 + 3, cand - 64 - 1};
      int o3a[3], o3b[3], o4a[4], o4b[4];
      in.SadM3[k](enc.At(0), c[0], c[1], c[2], 64, o3a);
      pt.SadM3[k](enc.At(0), c[0], c[1], c[2], 64, o3b);
      ASSERT_EQ(0, memcmp(o3a, o3b, sizeof(o3a))) << k;
      in.SatdM3[k](enc.At(0), c[0], c[1], c[2], 64, o3a);
      pt.SatdM3[k](enc.At(0), c[0], c[1], c[2], 64, o3b);
      ASSERT_EQ(0, memcmp(o3a, o3b, sizeof(o3a))) << k;
      in.SadM4[k](enc.At(0), c[0], c[1], c[2], c[3], 64, o4a);
      pt.SadM4[k](enc.At(0), c[0], c[1], c[2], c[3], 64, o4b);
      ASSERT_EQ(0, memcmp(o4a, o4b, sizeof(o4a))) << k;
      in.SatdM4[k](enc.At(0), c[0], c[1], c[2], c[3], 64, o4a);
      pt.SatdM4[k](enc.At(0), c[0], c[1], c[2], c[3], 64, o4b);
      ASSERT_EQ(0, memcmp(o4a, o4b, sizeof(o4a))) << k;
    }
    ASSERT_EQ(in.Var16x16(ref.At(64), 64), pt.Var16x16(ref.At(64), 64));
    ASSERT_EQ(in.Var8x8(ref.At(64 + 8), 64), pt.Var8x8(ref.At(64 + 8), 64));
    ASSERT_EQ(in.LevelTest16x16(ref.At(64), 64), pt.LevelTest16x16(ref.At(64), 64));
    // The pair is 8-byte aligned so that a form may store both sums with one 64-bit write.
    alignas(8) int ssdA[2], ssdB[2];
    ASSERT_EQ(in.Var2_8x8(enc.At(0), dec.At(0), ssdA), pt.Var2_8x8(enc.At(0), dec.At(0), ssdB));
    ASSERT_EQ(0, memcmp(ssdA, ssdB, sizeof(ssdA)));
  }
}

TEST_P(Conformance, ThreeModeIntraCosts)
{
  Rng rng(GetParam());
  const XJ264E_PIXEL_FXN &in = T().installed.PixelFxn, &pt = T().portable.PixelFxn;
  const int offsets[4] = {32 + 16, 0, 32 + 8, 32 + 20};  // 16x16, (edge), chroma, 4x4
  for (int round = 0; round < 30; round++) {
    Area enc(16 * 16);
    for (size_t i = 0; i < 256; i++)
      enc.At(0)[i] = rng.Byte();
    Pair dec(32 * 20);
    dec.Fill(rng);
    Pair edge(XJ264E_EDGE_SIZE);
    edge.Fill(rng);
    // The portable filter prepares the edge for both sides, so that this test judges the cost
    // kernels alone.
    T().portable.PredictFxn.PredI8x8Filter(dec.a.At(32 + 16), edge.a.At(0), 15, 7);
    memcpy(edge.b.At(0), edge.a.At(0), XJ264E_EDGE_SIZE);
    for (int k = 0; k < XJ264E_IPRED_FILLED; k++) {
      // Callers clear the results first; the SAD forms may leave the block as it was.
      int a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
      // The 8x8 kernels read the filtered edge array, the others the neighbours around the block,
      // so entry 1 of offsets is not used.
      uint8_t *pa = k == XJ264E_IPRED_8x8 ? edge.a.At(0) : dec.a.At(offsets[k]);
      uint8_t *pb = k == XJ264E_IPRED_8x8 ? edge.b.At(0) : dec.b.At(offsets[k]);
      // Saves the samples from before the SAD calls. One SAD form may leave its prediction in the
      // block and another may not, so both areas are put back before the SATD forms run.
      Pair keep(32 * 20);
      memcpy(keep.a.At(0), dec.a.At(0), 32 * 20);
      in.IPredSadM3[k](enc.At(0), pa, a);
      pt.IPredSadM3[k](enc.At(0), pb, b);
      ASSERT_EQ(0, memcmp(a, b, sizeof(a))) << "IPredSadM3 " << k;
      memcpy(dec.a.At(0), keep.a.At(0), 32 * 20);
      memcpy(dec.b.At(0), keep.a.At(0), 32 * 20);
      memset(a, 0, sizeof(a));
      memset(b, 0, sizeof(b));
      in.IPredSatdM3[k](enc.At(0), pa, a);
      pt.IPredSatdM3[k](enc.At(0), pb, b);
      ASSERT_EQ(0, memcmp(a, b, sizeof(a))) << "IPredSatdM3 " << k;
      // Unlike the SAD forms, the SATD forms must agree on the samples they leave behind, so the
      // whole area is compared.
      dec.ExpectSame("IPredSatdM3 leaves the same prediction");
      edge.ExpectSame("edge array is read only");
    }
  }
}

TEST_P(Conformance, TransformsAndScans)
{
  Rng rng(GetParam());
  const XJ264E_DCT_FXN &in = T().installed.DctFxn, &pt = T().portable.DctFxn;
  const XJ264E_ZIGZAG_FXN_SET &zin = T().installed.ZigzagFxn, &zpt = T().portable.ZigzagFxn;
  for (int round = 0; round < 20; round++) {
    // Each coefficient area is 512 bytes, the 256 coefficients of a 16x16 block.
    Area enc(16 * 16), ca(512), cb(512);
    for (size_t i = 0; i < 256; i++)
      enc.At(0)[i] = rng.Byte();
    Pair dec(32 * 16);
    dec.Fill(rng);
    int16_t *a = reinterpret_cast<int16_t *>(ca.At(0)), *b = reinterpret_cast<int16_t *>(cb.At(0));
    for (int k = 0; k < 5; k++) {
      in.SubDct[k](a, enc.At(0), dec.a.At(0));
      pt.SubDct[k](b, enc.At(0), dec.a.At(0));
      // The whole area is compared for the smaller sizes as well, so a write past their own blocks
      // is caught.
      ASSERT_EQ(0, memcmp(a, b, 512)) << "SubDct " << k;
    }
    in.Sub8x8DctDc(a, enc.At(0), dec.a.At(0));
    pt.Sub8x8DctDc(b, enc.At(0), dec.a.At(0));
    // The result is four DC values of 2 bytes each.
    ASSERT_EQ(0, memcmp(a, b, 8));
    // Residual blocks as the coder makes them: transformed, quantised, dequantised.
    for (int k = 0; k < 5; k++) {
      const int shift = rng.Int(0, 4);
      // The portable transform makes the input for both sides, so that the inverse is tested on
      // its own with coefficients of realistic size.
      pt.SubDct[k](a, enc.At(0), dec.a.At(0));
      // Rounds down to a multiple of 1 << shift, as coarse quantisation would: with shift 2, 5
      // becomes 4 and -5 becomes -8. The multiplication avoids a left shift of a negative value.
      for (int i = 0; i < 256; i++)
        a[i] = static_cast<int16_t>((a[i] >> shift) * (1 << shift));
      // Each form gets its own copy because an inverse transform may use the block as scratch.
      memcpy(b, a, 512);
      in.AddIDct[k](dec.a.At(0), a);
      pt.AddIDct[k](dec.b.At(0), b);
      dec.ExpectSame("AddIDct");
    }
    // 4080 is 16 * 255, the largest DC that a 4x4 block of differences can have.
    for (int i = 0; i < 16; i++)
      a[i] = static_cast<int16_t>(rng.Int(-4080, 4080));
    memcpy(b, a, 32);
    in.Dct4x4Dc(a);
    pt.Dct4x4Dc(b);
    ASSERT_EQ(0, memcmp(a, b, 32));
    // The inverse runs on the output of the forward transform, which the check above has just
    // compared. The 2x2 transform then takes the first four of those values.
    in.IDct4x4Dc(a);
    pt.IDct4x4Dc(b);
    ASSERT_EQ(0, memcmp(a, b, 32));
    in.Dct2x2Dc(a);
    pt.Dct2x2Dc(b);
    ASSERT_EQ(0, memcmp(a, b, 8));
    for (int i = 0; i < 16; i++)
      a[i] = b[i] = static_cast<int16_t>(rng.Int(-3000, 3000));
    in.Add16x16IDctDc(dec.a.At(0), a);
    pt.Add16x16IDctDc(dec.b.At(0), b);
    dec.ExpectSame("Add16x16IDctDc");
    // Column 8 is aligned to 8 bytes but not to 16.
    in.Add8x8IDctDc(dec.a.At(8), a);
    pt.Add8x8IDctDc(dec.b.At(8), b);
    dec.ExpectSame("Add8x8IDctDc");

    Area coef(128);
    int16_t *c = reinterpret_cast<int16_t *>(coef.At(0));
    for (int i = 0; i < 64; i++)
      c[i] = static_cast<int16_t>(rng.Int(-200, 200));
    const int counts[4] = {16, 64, 15, 4};  // the AC scan may write a 16th level
    for (int k = 0; k < 4; k++) {
      memset(a, 0, 256);
      memset(b, 0, 256);
      zin.Zigzag[k](a, c);
      zpt.Zigzag[k](b, c);
      // Only the levels that belong to the scan are compared: for the AC scan 15 levels, or 30
      // bytes.
      ASSERT_EQ(0, memcmp(a, b, 2 * counts[k])) << "Zigzag " << k;
    }
  }
}

TEST_P(Conformance, Quantisation)
{
  Rng rng(GetParam());
  const XJ264E_QUANT_FXN_SET &in = T().installed.QuantFxn, &pt = T().portable.QuantFxn;
  Area mfArea(128), biasArea(128), tableArea(6 * 64 * 4), ca(128), cb(128);
  uint16_t *mf = reinterpret_cast<uint16_t *>(mfArea.At(0));
  uint16_t *bias = reinterpret_cast<uint16_t *>(biasArea.At(0));
  int32_t *table = reinterpret_cast<int32_t *>(tableArea.At(0));
  int16_t *a = reinterpret_cast<int16_t *>(ca.At(0)), *b = reinterpret_cast<int16_t *>(cb.At(0));
  for (int round = 0; round < 100; round++) {
    for (int i = 0; i < 64; i++) {
      mf[i] = static_cast<uint16_t>(rng.Int(1, 52428));
      // The upper bound keeps offset times multiplier at or below 32768, half of the 65536 that
      // makes one level. A multiplier of 13107 allows offsets up to 2. The offset never exceeds
      // 32768, so adding it to a coefficient of magnitude 30000 still fits 16 unsigned bits.
      bias[i] = static_cast<uint16_t>(rng.Int(0, 32768 / mf[i]));
    }
    // The largest entry is 2047, which still fits int16_t when shifted left by 4: 2047 * 16 =
    // 32752.
    for (int i = 0; i < 6 * 64; i++)
      table[i] = rng.Int(160, 32767 >> 4);
    // Int includes both ends, so about two coefficients in three become zero. Only the first n
    // levels are set and copied; later ones keep what earlier steps left.
    auto fillCoef = [&](int n, int range) {
      for (int i = 0; i < n; i++)
        a[i] = static_cast<int16_t>(rng.Int(0, 2) ? 0 : rng.Int(-range, range));
      memcpy(b, a, 2 * n);
    };
    const int qp = rng.Int(0, 51);
    fillCoef(64, 30000);
    // The forms agree on zero or non-zero but not on the value they return, so only that much is
    // compared. The levels themselves must match byte for byte.
    ASSERT_EQ(in.Quant[XJ264E_QUANT_8x8](a, mf, bias) != 0,
              pt.Quant[XJ264E_QUANT_8x8](b, mf, bias) != 0);
    ASSERT_EQ(0, memcmp(a, b, 128));
    fillCoef(16, 30000);
    ASSERT_EQ(in.Quant[XJ264E_QUANT_4x4](a, mf, bias) != 0,
              pt.Quant[XJ264E_QUANT_4x4](b, mf, bias) != 0);
    ASSERT_EQ(0, memcmp(a, b, 32));
    fillCoef(64, 30000);
    // This result tells callers which of the four blocks have levels, so it must match exactly.
    ASSERT_EQ(in.Quant4x4x4(a, mf, bias), pt.Quant4x4x4(b, mf, bias));
    ASSERT_EQ(0, memcmp(a, b, 128));
    fillCoef(16, 30000);
    // DC blocks use half the multiplier and twice the offset, which keeps their product about the
    // same: 13107 and 2 become 6553 and 4, or 26212 instead of 26214.
    ASSERT_EQ(in.Quant4x4Dc(a, mf[0] >> 1, bias[0] << 1),
              pt.Quant4x4Dc(b, mf[0] >> 1, bias[0] << 1));
    ASSERT_EQ(0, memcmp(a, b, 32));
    fillCoef(4, 30000);
    ASSERT_EQ(in.Quant2x2Dc(a, mf[1] >> 1, bias[1] << 1) != 0,
              pt.Quant2x2Dc(b, mf[1] >> 1, bias[1] << 1) != 0);
    ASSERT_EQ(0, memcmp(a, b, 8));
    const int counts[4] = {16, 64, 16, 4};
    for (int k = 0; k < 4; k++) {
      // Small levels are enough here, as the table entry and the QP supply the scale.
      fillCoef(counts[k], 40);
      in.Dequant[k](a, table, qp);
      pt.Dequant[k](b, table, qp);
      ASSERT_EQ(0, memcmp(a, b, 2 * counts[k])) << "Dequant " << k << " qp " << qp;
    }
    // These counts only label the failure message; the block is always filled with 64 levels.
    const int levelCounts[3] = {16, 16, 64};
    for (int k = 0; k < 3; k++) {
      // With levels of at most 1 in size the score depends on the zero runs. A range of 3 brings
      // in larger levels, which are scored differently.
      fillCoef(64, rng.Int(0, 1) ? 1 : 3);
      if (k == 0)
        a[0] = b[0] = 0;  // callers clear position 0 for the 15-level score
      ASSERT_EQ(in.DecimateScore[k](a), pt.DecimateScore[k](b))
          << "DecimateScore " << levelCounts[k];
    }
    fillCoef(4, 8);
    const int dmf = rng.Int(160, 1500);
    ASSERT_EQ(in.OptimizeChroma2x2Dc(a, dmf), pt.OptimizeChroma2x2Dc(b, dmf));
    ASSERT_EQ(0, memcmp(a, b, 8));
  }
  // The pointer passed is the middle of 16385 entries, so the kernel may index from -8192 to 8192.
  // The vectors start at zero, so entries that neither form writes compare equal.
  std::vector<int16_t> costA(16385), costB(16385);
  in.FloatLog2(&costA[8192], 25.0f, 25.0f * 1.718f + 0.5f);
  pt.FloatLog2(&costB[8192], 25.0f, 25.0f * 1.718f + 0.5f);
  EXPECT_EQ(costA, costB);
}

TEST_P(Conformance, CoeffLastOnNonEmptyBlocks)
{
  Rng rng(GetParam());
  T();  // installation fills coeff_last
  // The order follows the coefficient categories, as does the list of counts below.
  const XJ264E_COEFF_LAST_FXN portable[XJ264E_CAT_NUM] = {XJ264E_coeff_last16, XJ264E_coeff_last15,
                                                          XJ264E_coeff_last16, XJ264E_coeff_last4,
                                                          XJ264E_coeff_last15, XJ264E_coeff_last64};
  const int counts[XJ264E_CAT_NUM] = {16, 15, 16, 4, 15, 64};
  Area area(128);
  int16_t *levels = reinterpret_cast<int16_t *>(area.At(0));
  for (int round = 0; round < 200; round++) {
    for (int cat = 0; cat < XJ264E_CAT_NUM; cat++) {
      memset(levels, 0, 128);
      // At least one level is set, and its value is never 0. An empty block has to be avoided
      // because the portable kernels answer -1 and the NEON ones 0. Positions may repeat, which
      // only leaves fewer levels.
      const int n = rng.Int(1, 3);
      for (int i = 0; i < n; i++)
        levels[rng.Int(0, counts[cat] - 1)] = static_cast<int16_t>(rng.Int(1, 5));
      ASSERT_EQ(coeff_last[cat](levels), portable[cat](levels)) << cat;
    }
  }
}

TEST_P(Conformance, MotionCompensationAndPlanes)
{
  Rng rng(GetParam());
  const XJ264E_PIXELMC_FXN &in = T().installed.PixelMcFxn, &pt = T().portable.PixelMcFxn;
  const int stride = 96;
  Area ref(stride * 48);
  for (size_t i = 0; i < stride * 48; i++)
    ref.At(0)[i] = rng.Byte();
  // Starting at row 16, column 32 leaves room for the negative offsets and motion vectors used
  // below.
  const uint8_t *src = ref.At(stride * 16 + 32);
  for (int round = 0; round < 10; round++) {
    // The first round is sure to use 32, the even average, which a form may handle on a separate
    // path.
    const int weight = round == 0 ? 32 : rng.Int(0, 64);
    for (int k = 0; k < 10; k++) {
      // The destination starts at the second row and the whole area is compared, so writes above
      // or beside the block are noticed.
      Pair dst(32 * 17);
      dst.Fill(rng);
      const uint8_t *s1 = src + rng.Int(-9, 9), *s2 = src + stride + rng.Int(-9, 9);
      in.PixelWAvg[k](dst.a.At(32), 32, s1, stride, s2, stride, weight);
      pt.PixelWAvg[k](dst.b.At(32), 32, s1, stride, s2, stride, weight);
      dst.ExpectSame("PixelWAvg");
    }
    for (int k = 0; k < 4; k++) {
      for (int height : {4, 8, 16}) {
        Pair dst(32 * 17);
        dst.Fill(rng);
        const uint8_t *s = src + rng.Int(-9, 9);
        in.BlockCopy[k](dst.a.At(32), 32, s, stride, height);
        pt.BlockCopy[k](dst.b.At(32), 32, s, stride, height);
        dst.ExpectSame("BlockCopy");
      }
    }
    for (int size : {2, 4, 8}) {
      // Covers all 64 pairs of eighth-sample fractions, x in the low three bits and y in the next
      // three: 19 means x = 3, y = 2. A random whole part from -2 to 2 is added, so negative
      // vectors occur as well.
      for (int frac = 0; frac < 64; frac++) {
        Pair dst(32 * 9);
        dst.Fill(rng);
        const int mvx = 8 * rng.Int(-2, 2) + (frac & 7), mvy = 8 * rng.Int(-2, 2) + (frac >> 3);
        // The two chroma blocks share the rows of one area, the second 16 bytes after the first,
        // so a form that writes too wide would spoil its neighbour.
        in.McChroma(dst.a.At(0), dst.a.At(16), 32, src, stride, mvx, mvy, size, size);
        pt.McChroma(dst.b.At(0), dst.b.At(16), 32, src, stride, mvx, mvy, size, size);
        dst.ExpectSame("McChroma");
      }
    }
    for (int k = 0; k < 3; k++) {
      // The sizes are 16x16 and 17x17, because the height gets the same extra row as the width
      // gets column.
      for (int w : {16, 17}) {
        Pair dst(32 * 18);
        dst.Fill(rng);
        const uint8_t *s = src + rng.Int(-3, 3);
        in.McHorVer[k](s, stride, dst.a.At(32), 32, w, 16 + (w & 1));
        pt.McHorVer[k](s, stride, dst.b.At(32), 32, w, 16 + (w & 1));
        dst.ExpectSame("McHorVer");
      }
    }
    {
      // The three planes share the source's stride and offset modulo 16; only the
      // region is compared.
      const int w = 16 * rng.Int(1, 3), h = 8, off = stride * 16 + 32 + rng.Int(0, 15);
      // The output areas are as large as the reference because one offset is used in all four. It
      // lies in row 16 at column 32 to 47, and with at most 48 columns the region ends by column
      // 94, inside the stride of 96.
      Pair hp(stride * 48), vp(stride * 48), cp(stride * 48);
      hp.Fill(rng);
      vp.Fill(rng);
      cp.Fill(rng);
      // Each side has its own scratch buffer of w + 64 int16_t values, so neither can pick up
      // intermediate results of the other.
      Area tmpA(2 * (w + 64)), tmpB(2 * (w + 64));
      in.HPelFilter(hp.a.At(off), vp.a.At(off), cp.a.At(off), ref.At(off), stride, w, h,
                    reinterpret_cast<int16_t *>(tmpA.At(0)));
      pt.HPelFilter(hp.b.At(off), vp.b.At(off), cp.b.At(off), ref.At(off), stride, w, h,
                    reinterpret_cast<int16_t *>(tmpB.At(0)));
      for (int y = 0; y < h; y++) {
        const size_t row = off + y * stride;
        hp.ExpectSame("HPelFilter H", row, row + w);
        vp.ExpectSame("HPelFilter V", row, row + w);
        cp.ExpectSame("HPelFilter C", row, row + w);
      }
    }
    {
      const int w = rng.Int(1, 40), h = rng.Int(1, 8);
      Pair dst(64 * 9);
      dst.Fill(rng);
      // Widths need not be a multiple of the vector size. A form may write past the end of a row,
      // so the loop below checks just the first w bytes of each.
      in.DownSampleLowres(ref.At(0), dst.a.At(0), stride, 64, w, h);
      pt.DownSampleLowres(ref.At(0), dst.b.At(0), stride, 64, w, h);
      for (int y = 0; y < h; y++)
        dst.ExpectSame("DownSampleLowres", y * 64, y * 64 + w);
    }
    {
      Pair fenc(16 * 8), fdec(32 * 8), plane(stride * 8);
      fenc.Fill(rng);
      fdec.Fill(rng);
      plane.Fill(rng);
      in.LoadDeinterleaveChromaFenc(fenc.a.At(0), ref.At(0), stride, 8);
      pt.LoadDeinterleaveChromaFenc(fenc.b.At(0), ref.At(0), stride, 8);
      fenc.ExpectSame("LoadDeinterleaveChromaFenc");
      in.LoadDeinterleaveChromaFdec(fdec.a.At(0), ref.At(16), stride, 8);
      pt.LoadDeinterleaveChromaFdec(fdec.b.At(0), ref.At(16), stride, 8);
      fdec.ExpectSame("LoadDeinterleaveChromaFdec");
      // Both forms read the same deinterleaved samples, Cb at 0 and Cr at 16 of each 32-byte row.
      in.StoreInterleaveCbCr(plane.a.At(16), stride, fdec.a.At(0), fdec.a.At(16), 8);
      pt.StoreInterleaveCbCr(plane.b.At(16), stride, fdec.a.At(0), fdec.a.At(16), 8);
      plane.ExpectSame("StoreInterleaveCbCr");
    }
    {
      Pair dst(1024);
      dst.Fill(rng);
      const uint8_t *s = ref.At(16 * rng.Int(0, 3));  // 0 or 16 modulo 32
      in.Memcpy(dst.a.At(16), s, 512);
      pt.Memcpy(dst.b.At(16), s, 512);
      // The area is twice the copied length and is compared whole, so a copy that runs over at
      // either end is caught.
      dst.ExpectSame("Memcpy");
      in.Memzero(dst.a.At(128), 128);
      pt.Memzero(dst.b.At(128), 128);
      dst.ExpectSame("Memzero");
    }
    {
      const int w = rng.Int(1, 20), h = rng.Int(1, 4);
      Pair inter(stride * 4), u(48 * 4), v(48 * 4);
      inter.Fill(rng);
      u.Fill(rng);
      v.Fill(rng);
      // The second source starts 48 bytes into the same rows as the first, which is clear of its
      // 20 columns at most.
      in.Interleave(inter.a.At(0), stride, ref.At(0), stride, ref.At(48), stride, w, h);
      pt.Interleave(inter.b.At(0), stride, ref.At(0), stride, ref.At(48), stride, w, h);
      // Each pair of samples makes two output bytes, so a row has 2 * w of them; bytes past that
      // may differ between forms.
      for (int y = 0; y < h; y++)
        inter.ExpectSame("Interleave", y * stride, y * stride + 2 * w);
      in.Deinterleave(u.a.At(0), 48, v.a.At(0), 48, ref.At(0), stride, w, h);
      pt.Deinterleave(u.b.At(0), 48, v.b.At(0), 48, ref.At(0), stride, w, h);
      for (int y = 0; y < h; y++) {
        u.ExpectSame("Deinterleave U", y * 48, y * 48 + w);
        v.ExpectSame("Deinterleave V", y * 48, y * 48 + w);
      }
    }
  }
}

TEST_P(Conformance, DeblockingFilters)
{
  Rng rng(GetParam());
  const XJ264E_DEBLOCK_FXN &in = T().installed.DeblockFxn, &pt = T().portable.DeblockFxn;
  const int stride = 64;
  for (int round = 0; round < 100; round++) {
    Pair plane(stride * 32);
    // A spread of 30 at most keeps many neighbouring samples close enough to pass the thresholds,
    // so the filters really act instead of skipping nearly all lines.
    plane.Fill(rng, rng.Byte(), rng.Int(1, 30));
    const int alpha = rng.Int(0, 255), beta = rng.Int(0, 18);
    // The luma range includes -1, which switches a segment off. The chroma range is one higher, as
    // its values already include the extra 1 and 0 is the value that means off.
    const int8_t tcLuma[4] = {
        static_cast<int8_t>(rng.Int(-1, 25)), static_cast<int8_t>(rng.Int(-1, 25)),
        static_cast<int8_t>(rng.Int(-1, 25)), static_cast<int8_t>(rng.Int(-1, 25))};
    const int8_t tcChroma[4] = {
        static_cast<int8_t>(rng.Int(0, 26)), static_cast<int8_t>(rng.Int(0, 26)),
        static_cast<int8_t>(rng.Int(0, 26)), static_cast<int8_t>(rng.Int(0, 26))};
    // Row 8, column 16 leaves samples on both sides of the edge in either direction.
    const int q0 = 8 * stride + 16;
    for (int k = 0; k < 4; k++) {
      // Slots 0 and 1 are the luma filters, 2 and 3 the chroma ones. The plane is not refilled
      // between calls, so each filter works on the output of the one before.
      const int8_t *tc = k < 2 ? tcLuma : tcChroma;
      in.FilterNormal[k](plane.a.At(q0), stride, alpha, beta, tc);
      pt.FilterNormal[k](plane.b.At(q0), stride, alpha, beta, tc);
      plane.ExpectSame("FilterNormal");
      in.FilterStrong[k](plane.a.At(q0), stride, alpha, beta);
      pt.FilterStrong[k](plane.b.At(q0), stride, alpha, beta);
      plane.ExpectSame("FilterStrong");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Conformance, ::testing::ValuesIn(kSeeds));

#if defined(__arm__) || defined(__aarch64__)
// This depends on the ARM architecture and not on NEON, so on ARM builds the list of expected
// slots applies either way.
constexpr bool kAcceleratedLayer = true;
#else
constexpr bool kAcceleratedLayer = false;
#endif

// Slots the ARM layer leaves to the portable kernels; kAllSlots for a whole member.
// The selector families and the spare members are null in both tables.
constexpr size_t kAllSlots = SIZE_MAX;
// The slot list must not be empty, because the lookup reads its first entry to test for kAllSlots.
// A member may have several entries, as PredI4x4 does on builds without the ARMv6 SIMD
// instructions.
struct KeptPortable {
  const char *member;
  std::vector<size_t> slots;
};
const KeptPortable kKeptPortable[] = {
    {"PredictFxn.PredI16x16", {6}},                // DC128
    {"PredictFxn.PredI4x4", {5, 6, 7, 8, 9, 11}},  // VR, HD, VL, HU, DCLeft, DC128
#if !defined(__ARM_FEATURE_SIMD32)
    {"PredictFxn.PredI4x4", {0, 1, 2, 4}},  // V, H, DC, DDR: the ARMv6 forms need its SIMD
#endif
    {"PredictFxn.PredChroma", {6}},        // DC128
    {"PredictFxn.PredI8x8", {9, 10, 11}},  // DCLeft, DCTop, DC128
    {"PredictFxn.PredI8x8Filter", {kAllSlots}},
    {"PixelFxn.SadAligned", {5, 6}},  // 4x8, 4x4
    {"PixelFxn.Satd8", {1, 2}},       // 16x8, 8x16
    {"PixelFxn.LevelTest16x16", {kAllSlots}},
    {"DctFxn.Dct2x2Dc", {kAllSlots}},
    {"ZigzagFxn.Zigzag", {1}},  // 8x8
    {"QuantFxn.Dequant", {3}},  // 2x2Dc
    {"QuantFxn.FloatLog2", {kAllSlots}},
    {"QuantFxn.OptimizeChroma2x2Dc", {kAllSlots}},
    {"PixelMcFxn.PixelWAvg", {8, 9}},  // 2x4, 2x2
    {"PixelMcFxn.McHorVer", {kAllSlots}},
};

bool KeptPortableSlot(const FxnMember &m, size_t i)
{
  // The search goes on after an entry that names the member but not the slot, since a later entry
  // for the same member may still list it.
  for (const KeptPortable &kept : kKeptPortable) {
    if (std::strcmp(kept.member, m.name) == 0 &&
        (kept.slots[0] == kAllSlots ||
         std::find(kept.slots.begin(), kept.slots.end(), i) != kept.slots.end()))
      return true;
  }
  return false;
}

std::string SlotName(const FxnMember &m, size_t i)
{
  // A member with one slot keeps its plain name; others get the index, such as
  // QuantFxn.Dequant[3].
  return m.count > 1 ? std::string(m.name) + "[" + std::to_string(i) + "]" : m.name;
}

// The forms the harness runs against the portable ones: on ARM every filled slot but
// those the layer keeps portable, elsewhere none.
TEST(ConformanceForms, AcceleratedSlotsAreThoseTheLayerReplaces)
{
  // The sets keep the names sorted, which set_difference needs.
  std::set<std::string> replaced, expected;
  for (const FxnMember &m : kFxnMembers) {
    for (size_t i = 0; i < m.count; i++) {
      // A slot counts as replaced when its function pointer differs between the tables. This does
      // not depend on the build, so a replaced slot is reported even where none is expected.
      if (Slot(T().installed, m, i) != Slot(T().portable, m, i))
        replaced.insert(SlotName(m, i));
      // Slots that are null in the portable table are left out, as there is no reference kernel to
      // replace.
      if (kAcceleratedLayer && Slot(T().portable, m, i) != nullptr && !KeptPortableSlot(m, i))
        expected.insert(SlotName(m, i));
    }
  }
  // The difference is taken both ways, so a failure names the slots and tells a form installed
  // without being listed from one that was expected but did not get installed.
  std::vector<std::string> unexpected, missing;
  std::set_difference(replaced.begin(), replaced.end(), expected.begin(), expected.end(),
                      std::back_inserter(unexpected));
  std::set_difference(expected.begin(), expected.end(), replaced.begin(), replaced.end(),
                      std::back_inserter(missing));
  EXPECT_EQ(unexpected, std::vector<std::string>{}) << "replaced, though kept portable";
  EXPECT_EQ(missing, std::vector<std::string>{}) << "left portable, though replaced";
}

}  // namespace
