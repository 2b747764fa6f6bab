// The extremes and the documented differences of the NEON transform, scan,
// quantisation and deblocking forms, each against the portable kernel. On builds
// without NEON only the portable side runs.
#include <cstring>
#include <vector>

#include "kernel_test_util.h"
#include "xj264e_dct.h"
#include "xj264e_deblock.h"
#include "xj264e_fxn.h"
#include "xj264e_quant.h"
#if defined(__ARM_NEON)
#include "xj264e_neon_dct.h"
#include "xj264e_neon_deblock.h"
#include "xj264e_neon_quant.h"
// The portable kernel comes first, so index 0 of a list built with this macro is the reference and
// index 1 the NEON form.
#define WITH_NEON(portable, neon) \
  {                               \
    portable, neon                \
  }
#else
// The second argument is dropped, so its name need not be declared here. An unsized array then has
// one element, while a member declared as forms[2] gets a null second entry, which is why the
// loops below test for nullptr.
#define WITH_NEON(portable, neon) \
  {                               \
    portable                      \
  }
#endif

using namespace xj264e_test;

namespace {

// The offset counts bytes, not elements of T.
template <typename T>
T *As(Area &area, size_t offset = 0)
{
  return reinterpret_cast<T *>(area.At(offset));
}

void NoLog(uint64_t, int32_t, const char *, ...) {}

TEST(NeonTqd, InstallersReplaceExactlyTheirMembers)
{
  XJ264E_FXN installed, portable;
  // Clearing both tables first means that a slot neither installer fills compares as null with
  // null instead of comparing stack garbage.
  memset(&installed, 0, sizeof(installed));
  memset(&portable, 0, sizeof(portable));
  XJ264E_InstallFxn(&installed, NoLog, 0);
  XJ264E_InitPortableFxn(&portable, 0);
  // These keep the portable kernel on every build.
  EXPECT_EQ(installed.DctFxn.Dct2x2Dc, portable.DctFxn.Dct2x2Dc);
  EXPECT_EQ(installed.ZigzagFxn.Zigzag[XJ264E_ZZ_8x8], portable.ZigzagFxn.Zigzag[XJ264E_ZZ_8x8]);
  EXPECT_EQ(installed.QuantFxn.Dequant[XJ264E_DQ_2x2Dc],
            portable.QuantFxn.Dequant[XJ264E_DQ_2x2Dc]);
  EXPECT_EQ(installed.QuantFxn.FloatLog2, portable.QuantFxn.FloatLog2);
  EXPECT_EQ(installed.QuantFxn.OptimizeChroma2x2Dc, portable.QuantFxn.OptimizeChroma2x2Dc);
#if defined(__ARM_NEON)
  // Function addresses are compared, so a form that gives the right results but sits in the wrong
  // slot still fails here.
  const XJ264E_DCT_FXN &d = installed.DctFxn;
  EXPECT_EQ(d.SubDct[XJ264E_DCT_4x4K4], XJ264E_SubDct4x4K4_neon);
  EXPECT_EQ(d.SubDct[XJ264E_DCT_16x16K4], XJ264E_SubDct16x16K4_neon);
  EXPECT_EQ(d.SubDct[XJ264E_DCT_16x16K8], XJ264E_SubDct16x16K8_neon);
  EXPECT_EQ(d.AddIDct[XJ264E_DCT_8x8K4], XJ264E_AddIDct8x8K4_neon);
  EXPECT_EQ(d.AddIDct[XJ264E_DCT_8x8K8], XJ264E_AddIDct8x8K8_neon);
  EXPECT_EQ(d.Dct4x4Dc, XJ264E_Dct4x4Dc_neon);
  EXPECT_EQ(d.Sub8x8DctDc, XJ264E_Sub8x8DctDc_neon);
  EXPECT_EQ(installed.ZigzagFxn.Zigzag[XJ264E_ZZ_4x4Ac], xjenc_zigzag_scan_4x4_ac_frame_neon);
  EXPECT_EQ(installed.ZigzagFxn.Zigzag[XJ264E_ZZ_2x2Dc], xjenc_zigzag_scan_2x2_dc_frame_neon);
  EXPECT_EQ(installed.QuantFxn.Quant4x4x4, XJ264E_Quant4x4x4_neon);
  EXPECT_EQ(installed.QuantFxn.Dequant[XJ264E_DQ_4x4Dc], XJ264E_Dequant4x4Dc_neon);
  EXPECT_EQ(installed.QuantFxn.DecimateScore[XJ264E_DS_15], DecimateScore15_neon);
  EXPECT_EQ(installed.DeblockFxn.FilterNormal[XJ264E_DEBLOCK_CHROMA_H], FilterNormalChromaH_neon);
  EXPECT_EQ(installed.DeblockFxn.FilterStrong[XJ264E_DEBLOCK_LUMA_V], FilterStrongLumaV_neon);
  // The NEON installer's coeff_last entries win over the portable fill.
  const XJ264E_COEFF_LAST_FXN want[XJ264E_CAT_NUM] = {
      XJ264E_coeff_last16_neon, XJ264E_coeff_last15_neon, XJ264E_coeff_last16_neon,
      XJ264E_coeff_last4_neon,  XJ264E_coeff_last15_neon, XJ264E_coeff_last64_neon};
  // coeff_last is not a member of either table. The check comes after both set-up calls, so it
  // passes only if the later portable one has left the NEON entries in place.
  for (int cat = 0; cat < XJ264E_CAT_NUM; cat++)
    EXPECT_EQ(coeff_last[cat], want[cat]) << cat;
#endif
}

// Flat 4x4 and 8x8 quantisation tables of the standard at one QP (multiplier,
// the largest offset the set-up allows, dequantisation rows).
struct FlatTables {
  // Sizes are in bytes: 16 or 64 uint16_t for each multiplier and offset table, and six rows of 16
  // or 64 int32_t, one row per QP remainder, for dequantisation.
  Area mf4{32}, bias4{32}, mf8{128}, bias8{128}, deq4{6 * 16 * 4}, deq8{6 * 64 * 4};
  explicit FlatTables(int qp)
  {
    // Rows go by qp % 6. Columns go by position class: 0 where row and column are both even, 1
    // where one of them is odd, 2 where both are.
    static const int kMf4[6][3] = {{13107, 8066, 5243}, {11916, 7490, 4660}, {10082, 6554, 4194},
                                   {9362, 5825, 3647},  {8192, 5243, 3355},  {7282, 4559, 2893}};
    static const int kV4[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                  {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
    static const int kMf8[6][6] = {
        {13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
        {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
        {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640}};
    static const int kV8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                                  {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                                  {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
    // The 8x8 classes repeat every four rows and columns, so 16 entries serve 64 positions.
    // Position 9 is row 1, column 1, which reads entry 4 * 1 + 1 = 5 and gives class 1.
    static const int kClass8[16] = {0, 3, 4, 3, 3, 1, 5, 1, 4, 5, 2, 5, 3, 1, 5, 1};
    const int q6 = qp / 6, r6 = qp % 6;
    for (int j = 0; j < 16; j++) {
      // Position 5 is row 1, column 1: (5 & 1) + ((5 >> 2) & 1) = 2.
      const int c = (j & 1) + ((j >> 2) & 1);
      // The shift is one less than q6, hence the doubling at q6 = 0, and the added term is half
      // the divisor. QP 51 has q6 = 8 and r6 = 3, so class 0 gives (9362 + 64) >> 7 = 73; QP 0
      // gives 2 * 13107 = 26214, which still fits uint16_t.
      const int mf = q6 == 0 ? 2 * kMf4[r6][c] : (kMf4[r6][c] + (1 << q6 >> 2)) >> (q6 - 1);
      As<uint16_t>(mf4)[j] = static_cast<uint16_t>(mf);
      // This keeps offset times multiplier at or below 32768, half of the 65536 that makes one
      // level. With mf = 73 the offset is 448, and 448 * 73 = 32704.
      As<uint16_t>(bias4)[j] = static_cast<uint16_t>(32768 / mf);
      // The dequantiser is handed the whole table together with the QP, so all six rows are filled
      // whatever qp is. The factor 16 is the flat matrix weight.
      for (int r = 0; r < 6; r++)
        As<int32_t>(deq4)[16 * r + j] = 16 * kV4[r][c];
    }
    for (int j = 0; j < 64; j++) {
      const int c = kClass8[4 * ((j >> 3) & 3) + (j & 3)];
      // Here the shift is the full q6, one more than for 4x4, so nothing is doubled at QP 0. At QP
      // 51 class 0 gives (9362 + 128) >> 8 = 37.
      const int mf = q6 == 0 ? kMf8[r6][c] : (kMf8[r6][c] + (1 << (q6 - 1))) >> q6;
      As<uint16_t>(mf8)[j] = static_cast<uint16_t>(mf);
      As<uint16_t>(bias8)[j] = static_cast<uint16_t>(32768 / mf);
      for (int r = 0; r < 6; r++)
        As<int32_t>(deq8)[64 * r + j] = 16 * kV8[r][c];
    }
  }
};

// The encoder's residual path on a 16x16 checkerboard of 0 and 255 over a flat 255
// prediction: every form gives the portable reconstruction at both ends of the QP range.
TEST(NeonTqd, CheckerboardRoundTripAtQp0And51)
{
  XJ264E_FXN installed, portable;
  memset(&installed, 0, sizeof(installed));
  memset(&portable, 0, sizeof(portable));
  XJ264E_InstallFxn(&installed, NoLog, 0);
  XJ264E_InitPortableFxn(&portable, 0);
  for (int qp : {0, 51}) {
    FlatTables t(qp);
    for (int size8 = 0; size8 < 2; size8++) {
      std::vector<uint8_t> recon[2];
      // The portable table runs first, so recon[0] is the expected picture.
      const XJ264E_FXN *tables[2] = {&portable, &installed};
      for (int f = 0; f < 2; f++) {
        const XJ264E_FXN &x = *tables[f];
        // The kernels take no stride: source rows are 16 bytes apart and prediction rows 32. The
        // 512 bytes of coef hold the 256 coefficients of the macroblock.
        Area enc(16 * 16), dec(32 * 16), coef(512);
        for (int i = 0; i < 256; i++)
          enc.At(0)[i] = ((i >> 4) + i) & 1 ? 255 : 0;
        // Against 255 the checkerboard makes each difference either 0 or the full 255 in size, the
        // largest that 8-bit samples allow.
        memset(dec.At(0), 255, 32 * 16);
        int16_t *c = As<int16_t>(coef);
        x.DctFxn.SubDct[size8 ? XJ264E_DCT_16x16K8 : XJ264E_DCT_16x16K4](c, enc.At(0), dec.At(0));
        for (int b = 0; b < (size8 ? 4 : 16); b++) {
          // Coefficient blocks lie one after another, 16 or 64 levels each, so a block index is
          // enough to find one.
          int16_t *block = c + (size8 ? 64 : 16) * b;
          if (size8) {
            x.QuantFxn.Quant[XJ264E_QUANT_8x8](block, As<uint16_t>(t.mf8), As<uint16_t>(t.bias8));
            x.QuantFxn.Dequant[XJ264E_DQ_8x8](block, As<int32_t>(t.deq8), qp);
          } else {
            x.QuantFxn.Quant[XJ264E_QUANT_4x4](block, As<uint16_t>(t.mf4), As<uint16_t>(t.bias4));
            x.QuantFxn.Dequant[XJ264E_DQ_4x4](block, As<int32_t>(t.deq4), qp);
          }
        }
        // The inverse transform adds to the prediction in place, so dec now holds the
        // reconstruction.
        x.DctFxn.AddIDct[size8 ? XJ264E_DCT_16x16K8 : XJ264E_DCT_16x16K4](dec.At(0), c);
        // Whole 32-byte rows are kept, so a write into the 16 columns beside the block shows up as
        // a difference too.
        recon[f].assign(dec.At(0), dec.At(0) + 32 * 16);
      }
      ExpectSameBytes(recon[1], recon[0], size8 ? "8x8 round trip" : "4x4 round trip");
    }
  }
}

TEST(NeonTqd, AddIDct4x4Extremes)
{
  const XJ264E_ADD_IDCT_FXN forms[] = WITH_NEON(XJ264E_AddIDct4x4K4, XJ264E_AddIDct4x4K4_neon);
  std::vector<uint8_t> want;
  Rng rng(5);
  int16_t input[16];
  // These are not the output of a forward transform. Several large values of one sign can add up
  // to push a sample of 200 past 0 or 255, so the clipping is exercised as well. The fixed seed
  // makes the input repeatable.
  for (auto &v : input)
    v = static_cast<int16_t>(rng.Int(-2000, 2000));
  for (auto form : forms) {
    Area dec(32 * 4), coef(32);
    memset(dec.At(0), 200, 32 * 4);
    memcpy(coef.At(0), input, sizeof(input));
    form(dec.At(0), As<int16_t>(coef));
    std::vector<uint8_t> got(dec.At(0), dec.At(0) + 32 * 4);
    // The first form in the list is the portable one; its output becomes the reference and is
    // compared with itself on that pass.
    if (want.empty())
      want = got;
    ExpectSameBytes(got, want, "AddIDct4x4K4");
    if (form != XJ264E_AddIDct4x4K4) {  // the portable kernel may use the block as scratch
      EXPECT_EQ(0, memcmp(coef.At(0), input, sizeof(input))) << "coefficients changed";
    }
  }
}

TEST(NeonTqd, Dct4x4DcAtTheLargestLumaDc)
{
  const XJ264E_DC_FXN forms[] = WITH_NEON(XJ264E_Dct4x4Dc, XJ264E_Dct4x4Dc_neon);
  for (int sign : {1, -1}) {
    for (auto form : forms) {
      Area dc(32);
      // A 4x4 block whose differences are all 255 has a DC of 16 * 255 = 4080. Sixteen of these
      // add up to 65280, too much for int16_t, while the halved result 32640 fits, so a form must
      // not lose the top bit on the way.
      for (int i = 0; i < 16; i++)
        As<int16_t>(dc)[i] = static_cast<int16_t>(sign * 4080);
      form(As<int16_t>(dc));
      EXPECT_EQ(As<int16_t>(dc)[0], sign * 32640);
      for (int i = 1; i < 16; i++)
        EXPECT_EQ(As<int16_t>(dc)[i], 0) << i;
    }
  }
}

TEST(NeonTqd, Scan4x4AcWritesASixteenthLevel)
{
  Area coef(32);
  // Distinct values show which coefficient ended up in which place.
  for (int i = 0; i < 16; i++)
    As<int16_t>(coef)[i] = static_cast<int16_t>(100 + i);
  const int16_t kGuard = 0x5A5A;
  Area want(64);
  std::fill(As<int16_t>(want), As<int16_t>(want) + 32, kGuard);
  XJ264E_ZigzagScan4x4AcFrame(As<int16_t>(want), As<int16_t>(coef));
  // The portable scan writes 15 levels and leaves the sixteenth place alone.
  EXPECT_EQ(As<int16_t>(want)[15], kGuard);
#if defined(__ARM_NEON)
  Area got(64);
  std::fill(As<int16_t>(got), As<int16_t>(got) + 32, kGuard);
  xjenc_zigzag_scan_4x4_ac_frame_neon(As<int16_t>(got), As<int16_t>(coef));
  EXPECT_EQ(0, memcmp(got.At(0), want.At(0), 15 * 2));
  // The NEON scan also stores the DC coefficient behind the 15 AC levels, so its destination needs
  // room for 16. The guard at index 16 shows that it stops there.
  EXPECT_EQ(As<int16_t>(got)[15], As<int16_t>(coef)[0]);
  EXPECT_EQ(As<int16_t>(got)[16], kGuard);
#endif
}

// All-zero levels give 0 from every form; a lone -1 gives 1 from the NEON forms and
// the OR of the level patterns from the portable ones.
TEST(NeonTqd, QuantiserResultIsZeroOrOne)
{
  struct Block {
    XJ264E_QUANT_FXN forms[2];
    int count;
  };
  const Block blocks[] = {{WITH_NEON(XJ264E_Quant4x4, XJ264E_Quant4x4_neon), 16},
                          {WITH_NEON(XJ264E_Quant8x8, XJ264E_Quant8x8_neon), 64}};
  Area mf(128), bias(128), coef(128);
  for (int i = 0; i < 64; i++) {
    // With offset 2 a zero coefficient stays zero, since 2 * 13107 = 26214 is below 65536.
    As<uint16_t>(mf)[i] = 13107;
    As<uint16_t>(bias)[i] = 2;
  }
  for (const Block &b : blocks) {
    for (int f = 0; f < 2 && b.forms[f] != nullptr; f++) {
      memset(coef.At(0), 0, 128);
      EXPECT_EQ(b.forms[f](As<int16_t>(coef), As<uint16_t>(mf), As<uint16_t>(bias)), 0);
      // Only the last coefficient is set, so a form that misses the end of the block fails.
      As<int16_t>(coef)[b.count - 1] = -5;  // -((5 + 2) * 13107 >> 16) = -1
      const int32_t result = b.forms[f](As<int16_t>(coef), As<uint16_t>(mf), As<uint16_t>(bias));
      EXPECT_EQ(As<int16_t>(coef)[b.count - 1], -1);
      // The level -1 is 0xFFFF as a 16-bit pattern, and that is what the portable OR returns.
      // Callers may therefore rely on zero or non-zero only.
      EXPECT_EQ(result, f == 0 ? 0xFFFF : 1);
    }
  }
  struct Dc {
    XJ264E_QUANT_DC_FXN forms[2];
    int count;
    // What the portable form returns for a lone -1. The 4x4 DC kernel already gives 1, while the
    // 2x2 DC kernel returns the OR of the patterns.
    int32_t oneResult;
  };
  const Dc dcs[] = {{WITH_NEON(XJ264E_Quant4x4Dc, XJ264E_Quant4x4Dc_neon), 16, 1},
                    {WITH_NEON(XJ264E_Quant2x2Dc, XJ264E_Quant2x2Dc_neon), 4, 0xFFFF}};
  for (const Dc &d : dcs) {
    for (int f = 0; f < 2 && d.forms[f] != nullptr; f++) {
      memset(coef.At(0), 0, 128);
      // The offset is just small enough to keep zeros at zero: 10 * 6553 = 65530, short of 65536.
      EXPECT_EQ(d.forms[f](As<int16_t>(coef), 6553, 10), 0);
      As<int16_t>(coef)[0] = -5;  // -((5 + 10) * 6553 >> 16) = -1
      const int32_t result = d.forms[f](As<int16_t>(coef), 6553, 10);
      EXPECT_EQ(As<int16_t>(coef)[0], -1);
      EXPECT_EQ(result, f == 0 ? d.oneResult : 1);
    }
  }
  const XJ264E_QUANT_FXN x4[] = WITH_NEON(XJ264E_Quant4x4x4, XJ264E_Quant4x4x4_neon);
  for (auto form : x4) {
    memset(coef.At(0), 0, 128);
    EXPECT_EQ(form(As<int16_t>(coef), As<uint16_t>(mf), As<uint16_t>(bias)), 0);
    // The result has one bit per 4x4 block. Index 39 lies in levels 32 to 47, which are block 2,
    // so bit 2 is set and the value is 4. Here the portable and NEON forms must agree exactly.
    As<int16_t>(coef)[32 + 7] = -5;  // block 2 only
    EXPECT_EQ(form(As<int16_t>(coef), As<uint16_t>(mf), As<uint16_t>(bias)), 4);
  }
}

TEST(NeonTqd, DecimateScores)
{
  struct Case {
    int which;                                // 0: 15 levels, 1: 16, 2: 64
    std::vector<std::pair<int, int>> levels;  // position, value
    int32_t score;
  };
  // A level of 1 or -1 adds a weight chosen by the run of zeros before it: levels at 0 and 6 have
  // runs of 0 and 5, giving 3 + 1 = 4. The cases with a larger level expect 9 whatever its
  // position. The value -32768 is there because its magnitude does not fit int16_t.
  const Case cases[] = {
      {1, {{0, 1}, {6, -1}}, 4},  // 3 + T[5]
      {1, {}, 0},
      {1, {{9, 2}}, 9},
      {1, {{15, -1}}, 0},        // a run of 15 weighs nothing
      {0, {{1, 1}, {4, 1}}, 5},  // the run starts at position 1: T[0] + T[2]
      {0, {{15, -32768}}, 9},
      {2, {{0, 1}, {13, 1}, {63, -1}}, 4},  // T8[0] + T8[12] + T8[49]
      {2, {{4, 1}}, 2},
      {2, {{40, 300}}, 9},
  };
  // The first index matches Case::which.
  const XJ264E_DECIMATE_FXN forms[3][2] = {WITH_NEON(DecimateScore15, DecimateScore15_neon),
                                           WITH_NEON(DecimateScore16, DecimateScore16_neon),
                                           WITH_NEON(DecimateScore64, DecimateScore64_neon)};
  for (const Case &c : cases) {
    Area area(128);
    int16_t *levels = As<int16_t>(area);
    memset(levels, 0, 128);
    for (auto [pos, value] : c.levels)
      levels[pos] = static_cast<int16_t>(value);
    for (auto form : forms[c.which]) {
      if (form != nullptr) {
        EXPECT_EQ(form(levels), c.score) << "member " << c.which << " case score " << c.score;
      }
    }
  }
}

TEST(NeonTqd, CoeffLastExtremes)
{
  struct Case {
    int count;
    int position;
  };
  // Every last position of each size, the overlap of the 15-level form's two loads
  // (position 7) included.
  const Case cases[] = {{4, 0},  {4, 3},   {15, 0}, {15, 7},  {15, 8},  {15, 14},
                        {16, 0}, {16, 15}, {64, 0}, {64, 31}, {64, 32}, {64, 63}};
  struct Forms {
    int count;
    XJ264E_COEFF_LAST_FXN forms[2];
  };
  const Forms all[] = {{4, WITH_NEON(XJ264E_coeff_last4, XJ264E_coeff_last4_neon)},
                       {15, WITH_NEON(XJ264E_coeff_last15, XJ264E_coeff_last15_neon)},
                       {16, WITH_NEON(XJ264E_coeff_last16, XJ264E_coeff_last16_neon)},
                       {64, WITH_NEON(XJ264E_coeff_last64, XJ264E_coeff_last64_neon)}};
  // 160 bytes hold 80 levels, which leaves room for the guard behind a 64-level block.
  Area area(160);
  int16_t *levels = As<int16_t>(area);
  for (const Case &c : cases) {
    for (const Forms &f : all) {
      if (f.count != c.count)
        continue;
      for (int k = 0; k < 2 && f.forms[k] != nullptr; k++) {
        memset(levels, 0, 160);
        levels[c.count] = 9;  // past the block: must not count
        levels[c.position] = -1;
        // A second level at the front catches a form that reports the first non-zero level instead
        // of the last. At position 0 it would overwrite the level under test.
        if (c.position > 0)
          levels[0] = 1;
        EXPECT_EQ(f.forms[k](levels), c.position) << c.count << " levels, form " << k;
      }
      // An all-zero block: -1 from the portable kernels, 0 from the NEON ones.
      memset(levels, 0, 160);
      EXPECT_EQ(f.forms[0](levels), -1);
#if defined(__ARM_NEON)
      // The NEON result for an empty block equals that of a block with a single level at position
      // 0, so callers must know beforehand that the block has a level.
      EXPECT_EQ(f.forms[1](levels), 0);
#endif
    }
  }
}

// Chroma clipping entries (3, 0, 3, 0): only segments 0 and 2 move, in both directions.
TEST(NeonTqd, ChromaNormalFiltersOnlySegmentsWithPositiveTc)
{
  const XJ264E_DEBLOCK_NORMAL_FXN h[] = WITH_NEON(FilterNormalChromaH, FilterNormalChromaH_neon);
  const XJ264E_DEBLOCK_NORMAL_FXN v[] = WITH_NEON(FilterNormalChromaV, FilterNormalChromaV_neon);
  const int8_t tc[4] = {3, 0, 3, 0};
  const int stride = 32;
  // Before the edge 60, after it 70: every line passes the thresholds and moves.
  auto plane = [&](bool vertical) {
    std::vector<uint8_t> p(stride * 16 + 16);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < stride; x++)
        p[y * stride + x] = (vertical ? x >= 16 : y >= 8) ? 70 : 60;
    return p;
  };
  for (int dir = 0; dir < 2; dir++) {
    const bool vertical = dir == 0;
    std::vector<uint8_t> want;
    // The H forms filter across the vertical edge and the V forms across the horizontal one.
    for (auto form : vertical ? h : v) {
      Area area(stride * 16);
      std::vector<uint8_t> p = plane(vertical);
      memcpy(area.At(0), p.data(), stride * 16);
      uint8_t *q0 = area.At(vertical ? 16 : 8 * stride);
      // The step of 10 is under the alpha of 40, and the flat sides are under the beta of 10. The
      // unclipped change is (4 * 10 + (60 - 70) + 4) >> 3 = 4, which tc = 3 limits to 3, so p0
      // goes from 60 to 63.
      form(q0, stride, 40, 10, tc);
      std::vector<uint8_t> got(area.At(0), area.At(0) + stride * 16);
      if (want.empty())
        want = got;
      ExpectSameBytes(got, want, vertical ? "vertical edge" : "horizontal edge");
      for (int seg = 0; seg < 4; seg++) {
        // Sample p0 of the first line of the segment, in Cb and in Cr.
        for (int plane2 = 0; plane2 < 2; plane2++) {
          // Cb and Cr alternate, so p0 across a vertical edge is the pair at -2 and -1. A segment
          // spans two rows there, and two CbCr pairs, or 4 bytes, along a horizontal edge.
          const int offset =
              vertical ? (2 * seg) * stride - 2 + plane2 : -stride + 4 * seg + plane2;
          EXPECT_EQ(q0[offset], seg % 2 == 0 ? 63 : 60) << "segment " << seg;
        }
      }
    }
  }
}

}  // namespace
