// NEON Intra_16x16 predictors: V, H, DC, plane and the DC forms from one side.
#include "xj264e_neon_predict.h"
#include "xj264e_neon_predict_core.h"

namespace {

const int32_t S = XJ264E_NEON_FDEC;

// Weighted sum (i + 1) * (far[i] - near[7 - i]) of the plane gradient; near holds
// the eight samples that run towards the corner, far the eight beyond the middle.
XJ264E_INLINE int32_t Gradient8(uint8x8_t far, uint8x8_t nearReversed)
{
  static const int16_t s_aiWeight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int16x8_t d = vreinterpretq_s16_u16(vsubl_u8(far, vrev64_u8(nearReversed)));
  return XJ264E_SumS16(vmulq_s16(d, vld1q_s16(s_aiWeight)));
}

}  // namespace

extern "C" {

void PredI16x16V_neon(uint8_t *pDst)
{
  XJ264E_PredV16x16(pDst);
}

void PredI16x16H_neon(uint8_t *pDst)
{
  XJ264E_PredH16x16(pDst);
}

void PredI16x16DC_neon(uint8_t *pDst)
{
  XJ264E_PredDC16x16(pDst);
}

void PredI16x16DCLeft_neon(uint8_t *pDst)
{
  XJ264E_Fill16x16(pDst, vdupq_n_u8((uint8_t)((XJ264E_SumLeft16(pDst) + 8) >> 4)));
}

void PredI16x16DCTop_neon(uint8_t *pDst)
{
  XJ264E_Fill16x16(pDst, vdupq_n_u8((uint8_t)((XJ264E_SumTop16(pDst) + 8) >> 4)));
}

// Every intermediate fits a signed 16-bit lane for 8-bit neighbours; the
// saturating narrow of value >> 5 is the clip to 0..255.
void PredI16x16P_neon(uint8_t *pDst)
{
  uint8_t auLeft[17];  // the corner, then the left column
  for (int32_t y = -1; y < 16; y++) {
    auLeft[y + 1] = pDst[y * S - 1];
  }
  const uint8_t *pTop = pDst - S;
  const int32_t iH = Gradient8(vld1_u8(pTop + 8), vld1_u8(pTop - 1));
  const int32_t iV = Gradient8(vld1_u8(auLeft + 9), vld1_u8(auLeft));
  const int32_t iB = (5 * iH + 32) >> 6;
  const int32_t iC = (5 * iV + 32) >> 6;
  const int32_t iA = 16 * (auLeft[16] + pTop[15]);
  static const int16_t s_aiX[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  int16x8_t lo =
      vmlaq_n_s16(vdupq_n_s16((int16_t)(iA + 16 - 7 * iB - 7 * iC)), vld1q_s16(s_aiX), (int16_t)iB);
  int16x8_t hi = vaddq_s16(lo, vdupq_n_s16((int16_t)(8 * iB)));
  const int16x8_t c = vdupq_n_s16((int16_t)iC);
  for (int32_t y = 0; y < 16; y++) {
    XJ264E_StoreRow16(pDst + y * S, vcombine_u8(vqshrun_n_s16(lo, 5), vqshrun_n_s16(hi, 5)));
    lo = vaddq_s16(lo, c);
    hi = vaddq_s16(hi, c);
  }
}

}  // extern "C"
