// Multi-candidate and three-mode costs against the single metrics and predictors they
// stand for; sums, variance and the level test against their definitions.
#include <cstring>

#include "kernel_test_util.h"
#include "xj264e_pixel.h"
#include "xj264e_predict.h"

using namespace xj264e_test;

namespace {

// One metric in its three-candidate, four-candidate and single forms; the test demands equal
// scores from them.
struct Family {
  XJ264E_PIXEL_CMP_X3_FXN x3;
  XJ264E_PIXEL_CMP_X4_FXN x4;
  XJ264E_PIXEL_CMP_FXN single;
};

// The multi-candidate SATD kernels are paired with the 4x4 Hadamard metric at every size,
// including those for which an 8x8 form exists.
const Family kFamilies[] = {
    {XJ264E_SAD_16x16_M3, XJ264E_SAD_16x16_M4, XJ264E_SAD_16x16},
    {XJ264E_SAD_16x8_M3, XJ264E_SAD_16x8_M4, XJ264E_SAD_16x8},
    {XJ264E_SAD_8x16_M3, XJ264E_SAD_8x16_M4, XJ264E_SAD_8x16},
    {XJ264E_SAD_8x8_M3, XJ264E_SAD_8x8_M4, XJ264E_SAD_8x8},
    {XJ264E_SAD_8x4_M3, XJ264E_SAD_8x4_M4, XJ264E_SAD_8x4},
    {XJ264E_SAD_4x8_M3, XJ264E_SAD_4x8_M4, XJ264E_SAD_4x8},
    {XJ264E_SAD_4x4_M3, XJ264E_SAD_4x4_M4, XJ264E_SAD_4x4},
    {XJ264E_SATD_16x16_M3, XJ264E_SATD_16x16_M4, XJ264E_SATD4_16x16},
    {XJ264E_SATD_16x8_M3, XJ264E_SATD_16x8_M4, XJ264E_SATD4_16x8},
    {XJ264E_SATD_8x16_M3, XJ264E_SATD_8x16_M4, XJ264E_SATD4_8x16},
    {XJ264E_SATD_8x8_M3, XJ264E_SATD_8x8_M4, XJ264E_SATD4_8x8},
    {XJ264E_SATD_8x4_M3, XJ264E_SATD_8x4_M4, XJ264E_SATD4_8x4},
    {XJ264E_SATD_4x8_M3, XJ264E_SATD_4x8_M4, XJ264E_SATD4_4x8},
    {XJ264E_SATD_4x4_M3, XJ264E_SATD_4x4_M4, XJ264E_SATD4_4x4},
};

class MultiTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MultiTest, CandidateFormsEqualTheSingleMetric)
{
  Rng rng(GetParam());
  // The furthest candidate starts at 61 * 5 + 1 = 306 and its 16 rows end at 306 + 15 * 61 + 15 =
  // 1236, inside the 2560 bytes of ref. A new candidate has to keep within that limit.
  std::vector<uint8_t> enc(16 * 16), ref(64 * 40);
  rng.Fill(enc);
  rng.Fill(ref);
  const int stride = 61;
  for (const Family &f : kFamilies) {
    const uint8_t *c[4] = {&ref[3], &ref[stride * 5 + 1], &ref[stride * 2 + 7],
                           &ref[3]};  // cand 3 repeats cand 0
    int out3[3], out4[4];
    // The candidates share one stride argument, while none is passed for the source block. The
    // comparison below reads it at kFenc, so that is the layout the kernels must assume.
    f.x3(enc.data(), c[0], c[1], c[2], stride, out3);
    f.x4(enc.data(), c[0], c[1], c[2], c[3], stride, out4);
    for (int k = 0; k < 3; k++)
      ASSERT_EQ(out3[k], f.single(enc.data(), kFenc, c[k], stride));
    for (int k = 0; k < 4; k++)
      ASSERT_EQ(out4[k], f.single(enc.data(), kFenc, c[k], stride));
    // Candidates 0 and 3 are the same address, so a score that depended on the candidate's slot
    // would show here.
    ASSERT_EQ(out4[0], out4[3]);
  }
}

// Ties a combined kernel to the separate predictors and the metric it must agree with. The modes
// are listed in the order in which the kernel writes its scores.
struct ThreeMode {
  XJ264E_IPRED_CMP_X3_FXN fn;
  XJ264E_PRED_FXN modes[3];
  XJ264E_PIXEL_CMP_FXN metric;
  int size;
};

TEST_P(MultiTest, ThreeModeFormsPredictAndScoreInOrder)
{
  Rng rng(GetParam());
  // The chroma kernels score DC, H, V, in contrast to the V, H, DC order of the luma ones. A
  // caller that maps out[] back to a mode has to take this into account.
  const ThreeMode cases[] = {
      {IPredict_V_H_DC_SAD_16x16_M3,
       {PredI16x16V, PredI16x16H, PredI16x16DC},
       XJ264E_SAD_16x16,
       16},
      {IPredict_V_H_DC_SATD_16x16_M3,
       {PredI16x16V, PredI16x16H, PredI16x16DC},
       XJ264E_SATD4_16x16,
       16},
      {IPredict_V_H_DC_SAD_4x4_M3, {PredI4x4V, PredI4x4H, PredI4x4DC}, XJ264E_SAD_4x4, 4},
      {IPredict_V_H_DC_SATD_4x4_M3, {PredI4x4V, PredI4x4H, PredI4x4DC}, XJ264E_SATD4_4x4, 4},
      {IPredict_V_H_DC_SAD_Chroma_M3, {PredChromaDC, PredChromaH, PredChromaV}, XJ264E_SAD_8x8, 8},
      {IPredict_V_H_DC_SATD_Chroma_M3,
       {PredChromaDC, PredChromaH, PredChromaV},
       XJ264E_SATD4_8x8,
       8},
  };
  for (const ThreeMode &c : cases) {
    std::vector<uint8_t> enc(16 * 16), got(32 * 18);
    rng.Fill(enc);
    rng.Fill(got);
    std::vector<uint8_t> want = got;
    // One row down and one column in, so the row above, the left column and the corner lie inside
    // the buffer.
    const int offset = kFdec + 1;
    int out[3];
    c.fn(enc.data(), &got[offset], out);
    // The predictors run one after another on the same block of want. They take their input from
    // the neighbours outside it, so a finished prediction does not disturb the next. After the
    // loop want holds the third prediction, which the kernel must also have left in got.
    for (int m = 0; m < 3; m++) {
      c.modes[m](&want[offset]);
      ASSERT_EQ(out[m], c.metric(enc.data(), kFenc, &want[offset], kFdec)) << m;
    }
    ExpectSameBytes(got, want, "the last prediction stays");  // and nothing else changed
  }
}

TEST_P(MultiTest, ThreeMode8x8FormsLeaveTheDecodeBlockAlone)
{
  Rng rng(GetParam());
  std::vector<uint8_t> enc(16 * 16), dec(32 * 10);
  rng.Fill(enc);
  rng.Fill(dec);
  alignas(16) uint8_t edge[XJ264E_EDGE_SIZE];
  // The filtered edge has to exist before the two scoring calls, which receive it in place of a
  // decode pointer. Column 8 of row 1 leaves room for the corner and for the eight samples above
  // and to the right.
  XJ264E_predict_8x8_filter_c(&dec[kFdec + 8], edge, 15, 7);
  const std::vector<uint8_t> decBefore = dec;
  uint8_t edgeBefore[XJ264E_EDGE_SIZE];
  memcpy(edgeBefore, edge, sizeof(edge));
  const XJ264E_PRED8x8_FXN modes[3] = {XJ264E_predict_8x8_v_c, XJ264E_predict_8x8_h_c,
                                       XJ264E_predict_8x8_dc_c};
  int sad[3], satd[3];
  IPredict_V_H_DC_SAD_8x8_M3(enc.data(), edge, sad);
  IPredict_V_H_DC_SATD_8x8_M3(enc.data(), edge, satd);
  for (int m = 0; m < 3; m++) {
    // The kernels return scores without handing back a prediction, so each mode is rebuilt here in
    // a scratch block. The SATD form is held to the 8x8 Hadamard, unlike SATD_8x8_M3 and _M4
    // above, which use the 4x4 one.
    std::vector<uint8_t> pred(32 * 8);
    modes[m](pred.data(), edge);
    EXPECT_EQ(sad[m], XJ264E_SAD_8x8(enc.data(), kFenc, pred.data(), kFdec));
    EXPECT_EQ(satd[m], XJ264E_SATD8_8x8(enc.data(), kFenc, pred.data(), kFdec));
  }
  EXPECT_EQ(dec, decBefore);
  EXPECT_EQ(0, memcmp(edge, edgeBefore, sizeof(edge)));
}

TEST_P(MultiTest, SumsAndVariance)
{
  Rng rng(GetParam());
  std::vector<uint8_t> pix(40 * 16), enc(16 * 8), dec(32 * 8);
  rng.Fill(pix);
  rng.Fill(enc);
  rng.Fill(dec);
  for (int n : {16, 8}) {
    uint64_t s = 0, q = 0;
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++)
        s += pix[1 + y * 40 + x], q += pix[1 + y * 40 + x] * pix[1 + y * 40 + x];
    const uint64_t got =
        n == 16 ? XJ264E_pixel_var_16x16(&pix[1], 40) : XJ264E_pixel_var_8x8(&pix[1], 40);
    // The pixel sum sits in the low 32 bits and the sum of squares in the high 32. For 16x16 they
    // reach at most 65280 and 16646400, so neither half spills into the other.
    EXPECT_EQ(got, s | (q << 32));
  }
  int ssd[2];
  const int v = XJ264E_pixel_var2_8x8(enc.data(), dec.data(), ssd);
  int want = 0;
  // The two planes lie side by side: 8 columns apart in the encode buffer and 16 apart in the
  // decode buffer.
  for (int plane = 0; plane < 2; plane++) {
    int s = 0, q = 0;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const int d = enc[y * kFenc + 8 * plane + x] - dec[y * kFdec + 16 * plane + x];
        s += d, q += d * d;
      }
    EXPECT_EQ(ssd[plane], q);
    // This is the squared error less the squared sum over 64 samples. Squaring as unsigned gives
    // the right product for a negative s too, since the wrap is modulo 2^32 and |s| is at most
    // 16320.
    want += q - static_cast<int>((static_cast<uint32_t>(s) * static_cast<uint32_t>(s)) >> 6);
  }
  EXPECT_EQ(v, want);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MultiTest, ::testing::ValuesIn(kSeeds));

TEST(MultiMetrics, VarianceExamples)
{
  std::vector<uint8_t> white(16 * 8, 255);
  const uint64_t v = XJ264E_pixel_var_8x8(white.data(), 16);
  EXPECT_EQ(v & 0xFFFFFFFFu, 64u * 255);
  EXPECT_EQ(v >> 32, 64u * 255 * 255);
  std::vector<uint8_t> enc(16 * 8, 50), dec(32 * 8, 50);
  // Starting from -1 shows that the kernel stores both entries even when they are 0.
  int ssd[2] = {-1, -1};
  EXPECT_EQ(XJ264E_pixel_var2_8x8(enc.data(), dec.data(), ssd), 0);
  EXPECT_EQ(ssd[0], 0);
  EXPECT_EQ(ssd[1], 0);
  // A constant offset has error but no variance: the sum is 64 * 3 = 192, the squares add to 576,
  // and 192 * 192 >> 6 is also 576, so the result stays 0.
  for (int y = 0; y < 8; y++)
    memset(&enc[y * kFenc], 53, 8);  // Cb differs by 3
  EXPECT_EQ(XJ264E_pixel_var2_8x8(enc.data(), dec.data(), ssd), 0);
  EXPECT_EQ(ssd[0], 576);
  EXPECT_EQ(ssd[1], 0);
}

TEST(MultiMetrics, LevelTestWindow)
{
  // A case sets count pixels to value and the rest to other. The first four fix the accepted count
  // at 120 to 253 inclusive. Those with 130 pixels probe the level bands: if 15 and its filler 14
  // both counted, the total would be 256 and the result 0. With 19 and 14, counting just one of
  // them would give 130 or 126 and a result of 1.
  struct Case {
    int count, value, other;
    uint64_t want;
  } cases[] = {{120, 16, 0, 1},    {119, 16, 0, 0},  {253, 143, 200, 1}, {254, 143, 200, 0},
               {256, 17, 0, 0},    {130, 15, 14, 1}, {130, 18, 19, 1},   {130, 142, 141, 1},
               {130, 145, 146, 1}, {130, 19, 14, 0}};
  for (const Case &c : cases) {
    std::vector<uint8_t> pix(20 * 16, static_cast<uint8_t>(c.other));
    int placed = 0;
    // Pixels are placed in raster order, so 120 of them fill seven rows and half of the eighth.
    // The four bytes after each row keep the other value and lie outside the tested block.
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        if (placed < c.count)
          pix[y * 20 + x] = static_cast<uint8_t>(c.value), placed++;
    EXPECT_EQ(XJ264E_pixel_level_test_16x16(pix.data(), 20), c.want)
        << c.count << " of " << c.value;
  }
}

}  // namespace
