// NEON chroma predictors on one 8x8 plane: DC by quarters, H, V, plane and the DC
// forms from one side.
#include "xj264e_neon_predict.h"
#include "xj264e_neon_predict_core.h"

namespace {

const int32_t S = XJ264E_NEON_FDEC;

// Sums of the first and second four samples of v, each rounded and shifted by 2.
XJ264E_INLINE uint32x2_t HalfDC(uint8x8_t v)
{
  return vrshr_n_u32(vpaddl_u16(vpaddl_u8(v)), 2);
}

}  // namespace

extern "C" {

void PredChromaDC_neon(uint8_t *pDst)
{
  XJ264E_PredDCChroma(pDst);
}

void PredChromaH_neon(uint8_t *pDst)
{
  XJ264E_PredHChroma(pDst);
}

void PredChromaV_neon(uint8_t *pDst)
{
  XJ264E_PredVChroma(pDst);
}

void PredChromaDCTop_neon(uint8_t *pDst)
{
  XJ264E_Fill8Rows(pDst, 8, XJ264E_Splat4(HalfDC(vld1_u8(pDst - S))));
}

void PredChromaDCLeft_neon(uint8_t *pDst)
{
  const uint32x2_t l = HalfDC(XJ264E_LoadLeft8(pDst));
  XJ264E_Fill8Rows(pDst, 4, XJ264E_Splat4(vdup_lane_u32(l, 0)));
  XJ264E_Fill8Rows(pDst + 4 * S, 4, XJ264E_Splat4(vdup_lane_u32(l, 1)));
}

// Gradients weighted 1 to 4 from lanes 4-7 of far minus the reversed near samples;
// every intermediate fits a signed 16-bit lane.
void PredChromaP_neon(uint8_t *pDst)
{
  static const int16_t s_aiWeight[8] = {0, 0, 0, 0, 1, 2, 3, 4};
  static const int16_t s_aiX[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  uint8_t auLeft[9];  // the corner, then the left column
  for (int32_t y = -1; y < 8; y++) {
    auLeft[y + 1] = pDst[y * S - 1];
  }
  const uint8_t *pTop = pDst - S;
  const int16x8_t w = vld1q_s16(s_aiWeight);
  const int16x8_t dH = vreinterpretq_s16_u16(vsubl_u8(vld1_u8(pTop), vrev64_u8(vld1_u8(pTop - 1))));
  const int16x8_t dV =
      vreinterpretq_s16_u16(vsubl_u8(vld1_u8(auLeft + 1), vrev64_u8(vld1_u8(auLeft))));
  const int32_t iH = XJ264E_SumS16(vmulq_s16(dH, w));
  const int32_t iV = XJ264E_SumS16(vmulq_s16(dV, w));
  const int32_t iB = (17 * iH + 16) >> 5;
  const int32_t iC = (17 * iV + 16) >> 5;
  const int32_t iA = 16 * (auLeft[8] + pTop[7]);
  int16x8_t row =
      vmlaq_n_s16(vdupq_n_s16((int16_t)(iA + 16 - 3 * iB - 3 * iC)), vld1q_s16(s_aiX), (int16_t)iB);
  const int16x8_t c = vdupq_n_s16((int16_t)iC);
  for (int32_t y = 0; y < 8; y++) {
    XJ264E_StoreRow8(pDst + y * S, vqshrun_n_s16(row, 5));
    row = vaddq_s16(row, c);
  }
}

}  // extern "C"
