// The quantiser tables of a context against their formulas, and the constant tables.
#include <gtest/gtest.h>

#include <cmath>

#include "encoder_test_util.h"
#include "xj264e_context.h"

namespace {

using namespace xj264e_test;

// Creates a real encoder through the public calls for each test, then reads the quantiser tables
// straight out of its main slice. q_ points into the context, so it must not be used after
// TearDown deletes the handle.
class EncoderQuantizer : public ::testing::Test {
 protected:
  void SetUp() override
  {
    tagIXJ264E_INIT_PARAM p = ValidInit(&cb_);
    // A fatal failure here makes Google Test skip the test body, so no test dereferences q_ while
    // it is still null.
    ASSERT_EQ(IXJ264E_Create(&handle_, &p), IXJ264E_OK);
    q_ = &static_cast<XJ264ENCODER *>(handle_)->stMainSlice.stQuant;
  }
  void TearDown() override
  {
    EXPECT_EQ(IXJ264E_Delete(handle_), IXJ264E_OK);
  }
  uint16_t Mf4(int l, int qp, int j) const
  {
    // The table is flat: 16 coefficients per QP and 52 QPs per list. List 1, QP 24, coefficient 0
    // is at (52 + 24) * 16 = 1216.
    return q_->pQuantMf4[(l * 52 + qp) * 16 + j];
  }
  uint16_t Bias4(int l, int qp, int j) const
  {
    return q_->pQuantBias4[(l * 52 + qp) * 16 + j];
  }
  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
  const XJ264E_QUANT *q_ = nullptr;
};

TEST_F(EncoderQuantizer, WorkedValuesOfTheLumaIntraList)
{
  EXPECT_EQ(static_cast<XJ264ENCODER *>(handle_)->stPic.bDecimate, 1);
  EXPECT_EQ(q_->iCqmType, 0);
  EXPECT_EQ(Mf4(0, 0, 0), 26214);
  EXPECT_EQ(Bias4(0, 0, 0), 1);
  // QP 24 gives s = 4, so the base 13107 becomes (13107 + 4) >> 3 = 1638. The bias below is then
  // (21 * 1024 + 819) / 1638 = 13, under its cap of 32768 / 1638 = 20.
  EXPECT_EQ(Mf4(0, 24, 0), 1638);
  EXPECT_EQ(Bias4(0, 24, 0), 13);
  EXPECT_EQ(q_->pDequant4[0 * 16 + 0], 160);
  EXPECT_EQ(q_->pDequant4[0 * 16 + 1], 208);
  EXPECT_EQ(q_->pDequant4[0 * 16 + 5], 256);
  for (uintptr_t p :
       {reinterpret_cast<uintptr_t>(q_->pQuantMf4), reinterpret_cast<uintptr_t>(q_->pQuantBias8),
        reinterpret_cast<uintptr_t>(q_->pDequant8)}) {
    EXPECT_EQ(p % 32, 0u);
  }
}

// The multipliers keep the quantiser's 16-bit shift: a 4x4 step of QP is the standard's
// quantisation step, so mf * step * 2^(QP/6) stays near 2^16 * 2 for every class.
TEST_F(EncoderQuantizer, TablesFollowTheirFormulas)
{
  for (int l = 0; l < 6; l++) {
    for (int qp = 0; qp < 52; qp++) {
      for (int j = 0; j < 16; j++) {
        // The class counts the odd coordinates of the position: j = 0 gives 0, j = 1 gives 1 and j
        // = 5 gives 2.
        const int c = (j & 1) + ((j >> 2) & 1);
        const uint32_t m = static_cast<uint32_t>(QUANT_4_SCALEING_TABLE[qp % 6][c]);
        const int s = qp / 6;
        // All three branches are 2 * m / 2^s. The first two are separate because the shift counts
        // s - 1 and s - 2 would be negative there.
        const uint32_t mf = qp < 6 ? 2 * m : qp < 12 ? m : (m + (1u << (s - 2))) >> (s - 1);
        ASSERT_EQ(Mf4(l, qp, j), mf);
        // Out of 2^16 the dead zone is 21/64, about a third, for even lists and 11/64, about a
        // sixth, for odd ones.
        const uint32_t dz = l % 2 == 0 ? 21 : 11;
        // Adding mf / 2 rounds the division to nearest. The cap 32768 / mf keeps bias * mf within
        // half of 2^16, so the bias adds at most half a level.
        ASSERT_EQ(Bias4(l, qp, j), std::min((dz * 1024 + mf / 2) / mf, 32768 / mf));
        ASSERT_LE(Bias4(l, qp, j) * mf, 32768u);
      }
    }
  }
  for (int l = 0; l < 2; l++) {
    for (int qp = 0; qp < 52; qp++) {
      for (int j = 0; j < 64; j++) {
        // The 8x8 classes repeat every four rows and columns, so position 63 (row 7, column 7)
        // folds to entry 15 of the 4x4 scan table.
        const int row = (j >> 3) & 3, col = j & 3;
        const int c = QUANT_4_SCAN_TABLE[4 * row + col];
        const uint32_t m = static_cast<uint32_t>(QUANT_8_SCALEING_TABLE[qp % 6][c]);
        const int s = qp / 6;
        const uint32_t mf = qp < 6 ? m : (m + (1u << (s - 1))) >> s;
        const int k = (l * 52 + qp) * 64 + j;
        ASSERT_EQ(q_->pQuantMf8[k], mf);
        const uint32_t dz = l == 0 ? 21 : 11;
        ASSERT_EQ(q_->pQuantBias8[k], std::min((dz * 1024 + mf / 2) / mf, 32768 / mf));
        ASSERT_LE(q_->pQuantBias8[k] * mf, 32768u);
        // The 8x8 inverse table is indexed with six QPs per list, so a larger qp would run into
        // the next list or past the end.
        if (qp < 6) {
          ASSERT_EQ(q_->pDequant8[(l * 6 + qp) * 64 + j], 16 * DEQUANT_8_SCALEING_TABLE[qp][c]);
        }
      }
    }
  }
}

// Forward and inverse factors of one class undo each other: mf * v is the same for every
// QP mod 6 (2^17 times the class weight for 4x4, 2^18 times it for 8x8), which ties the
// standard's normalisation values to the given multipliers.
TEST(EncoderQuantTables, ForwardAndInverseScalesMatch)
{
  const double w4[3] = {1.0, 0.8, 0.64};
  for (int r = 0; r < 6; r++) {
    for (int c = 0; c < 3; c++) {
      const double p = QUANT_4_SCALEING_TABLE[r][c] * DEQUANT_4_SCALEING_TABLE[r][c];
      // For class 0 at QP 0 the product is 13107 * 10 = 131070, within the 0.1% tolerance of 2^17.
      EXPECT_NEAR(p / (131072.0 * w4[c]), 1.0, 0.001) << r << " " << c;
    }
    for (int c = 0; c < 6; c++) {
      const double p = QUANT_8_SCALEING_TABLE[r][c] * DEQUANT_8_SCALEING_TABLE[r][c];
      // The 8x8 class weights are not written out: each row is compared with row 0 of its class,
      // and only class 0 is tied to 2^18, after the loops.
      const double p0 = QUANT_8_SCALEING_TABLE[0][c] * DEQUANT_8_SCALEING_TABLE[0][c];
      EXPECT_NEAR(p / p0, 1.0, 0.001) << r << " " << c;
    }
  }
  EXPECT_NEAR(QUANT_8_SCALEING_TABLE[0][0] * DEQUANT_8_SCALEING_TABLE[0][0] / 262144.0, 1.0, 0.001);
}

TEST(EncoderQuantTables, LambdaAndChromaTables)
{
  for (int qp = 0; qp < 52; qp++) {
    // Rounded 2^((qp - 12) / 6), at least 1: QP 15 gives 1.41, so 1; QP 16 gives 1.59, so 2; QP 51
    // gives 90.5, so 91.
    const int lambda =
        std::max(1, static_cast<int>(std::floor(std::pow(2.0, (qp - 12) / 6.0) + 0.5)));
    EXPECT_EQ(QP_LAMBDA_TABLE[qp], lambda) << qp;
    if (qp > 0) {
      // The index steps by one exactly where lambda changes, so neighbouring QPs with equal lambda
      // share an index.
      EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[qp] - QP_LAMBDA_TABLE_INDEX[qp - 1],
                QP_LAMBDA_TABLE[qp] != QP_LAMBDA_TABLE[qp - 1] ? 1 : 0);
    }
    // Table 8-15: QPc follows qPI up to 29, then grows more slowly to 39.
    const int qpc = CHROMA_QP_TABLE[qp];
    EXPECT_EQ(qpc, qp < 30 ? qp : qpc);
    if (qp > 0) {
      EXPECT_LE(qpc - CHROMA_QP_TABLE[qp - 1], 1);
      EXPECT_GE(qpc - CHROMA_QP_TABLE[qp - 1], 0);
    }
  }
  EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[15], 0);
  EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[16], 1);
  EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[26], 4);
  EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[51], 28);
  const int qpc30[] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                       36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
  for (int i = 0; i < 22; i++) {
    EXPECT_EQ(CHROMA_QP_TABLE[30 + i], qpc30[i]);
  }
  for (int k = 0; k < 82; k++) {
    // k = 0 gives 0.9 * 16 = 14.4, so 14. The cap of 2^27 - 1 first applies at k = 70, since k =
    // 69 is still 0.9 * 2^27.
    const double v = std::floor(0.9 * std::pow(2.0, (k + 12) / 3.0));
    const int32_t want = static_cast<int32_t>(std::min(v, double((1 << 27) - 1)));
    EXPECT_EQ(XJ264_Tab_CHROMA_LAMBDA[k], want) << k;
    EXPECT_EQ(XJ264_Tab_LAMBDA2[k], want);
  }
  EXPECT_EQ(XJ264_Tab_LAMBDA2[0], 14);
  EXPECT_EQ(XJ264_Tab_LAMBDA2[69] < (1 << 27) - 1, true);
  EXPECT_EQ(XJ264_Tab_LAMBDA2[70], (1 << 27) - 1);
}

// The default matrices are the standard's, symmetric in raster order.
TEST(EncoderQuantTables, DefaultMatrices)
{
  EXPECT_EQ(CQM_JVT_4I_TABLE[0], 6);
  EXPECT_EQ(CQM_JVT_4I_TABLE[15], 42);
  EXPECT_EQ(CQM_JVT_4P_TABLE[0], 10);
  EXPECT_EQ(CQM_JVT_8I_TABLE[63], 42);
  EXPECT_EQ(CQM_JVT_8P_TABLE[0], 9);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      EXPECT_EQ(CQM_JVT_8I_TABLE[8 * y + x], CQM_JVT_8I_TABLE[8 * x + y]);
      EXPECT_EQ(CQM_JVT_8P_TABLE[8 * y + x], CQM_JVT_8P_TABLE[8 * x + y]);
      // The 4x4 matrix has only 16 entries, so its check must stay inside the first four rows and
      // columns.
      if (x < 4 && y < 4) {
        EXPECT_EQ(CQM_JVT_4I_TABLE[4 * y + x], CQM_JVT_4I_TABLE[4 * x + y]);
      }
    }
  }
}

TEST_F(EncoderQuantizer, MotionVectorCosts)
{
  // QP 0..15 share one table (lambda 1); QP 51 uses table 28.
  for (int qp = 1; qp <= 15; qp++) {
    EXPECT_EQ(q_->apMvCost[qp], q_->apMvCost[0]);
  }
  EXPECT_NE(q_->apMvCost[16], q_->apMvCost[15]);
  // Each cost table has 16385 entries, for differences from -8192 to 8192, and the stored pointer
  // is at the middle one so that negative indices work.
  EXPECT_EQ(q_->apMvCost[51], q_->pMvCostBase + 28 * 16385 + 8192);
  // A zero difference costs one unit less than the formula below gives: 91 * 0.718 + 0.5 truncates
  // to 65. This is why the loop starts at d = 1, where 91 * 3.718 + 0.5 gives 338.
  EXPECT_EQ(q_->apMvCost[51][0], 65);
  EXPECT_EQ(q_->apMvCost[51][1], 338);
  EXPECT_EQ(q_->apMvCost[51][-1], 338);
  EXPECT_EQ(q_->apMvCost[0][0], 1);
  for (int qp : {0, 20, 33, 51}) {
    const int16_t *c = q_->apMvCost[qp];
    const double lambda = QP_LAMBDA_TABLE[qp];
    for (int d : {1, 2, 3, 100, 1000, 8191, 8192}) {
      ASSERT_EQ(c[d], c[-d]);
      // About lambda * (2 log2(d + 1) + 1.718) + 0.5, with a 7-bit mantissa.
      EXPECT_NEAR(c[d], lambda * (2 * std::log2(d + 1.0) + 1.718) + 0.5, lambda * 0.02 + 1)
          << qp << " " << d;
    }
  }
}

}  // namespace
