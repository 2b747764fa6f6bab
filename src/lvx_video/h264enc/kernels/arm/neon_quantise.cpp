// NEON quantisation and dequantisation. The quantisers add |c| and the offset in
// 16 bits and keep the upper half of the 16x16-bit product; the dequantisers take
// the 16-bit factors and widen only for the rounding right shift.
#include <arm_neon.h>

#include "xj264e_clip.h"
#include "xj264e_neon_quant.h"

namespace {

// Eight levels ((|c| + f) * m) >> 16 with the sign of c restored as (x ^ s) - s.
XJ264E_INLINE int16x8_t Quant8(int16x8_t coef, uint16x8_t mf, uint16x8_t bias)
{
  const uint16x8_t magnitude = vaddq_u16(vreinterpretq_u16_s16(vabsq_s16(coef)), bias);
  const uint16x8_t level =
      vcombine_u16(vshrn_n_u32(vmull_u16(vget_low_u16(magnitude), vget_low_u16(mf)), 16),
                   vshrn_n_u32(vmull_u16(vget_high_u16(magnitude), vget_high_u16(mf)), 16));
  const int16x8_t sign = vshrq_n_s16(coef, 15);
  return vsubq_s16(veorq_s16(vreinterpretq_s16_u16(level), sign), sign);
}

// Quantises iCount (a multiple of 8) values in place; returns the OR of the levels.
XJ264E_INLINE uint16x8_t QuantRow(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias,
                                  int iCount)
{
  uint16x8_t any = vdupq_n_u16(0);
  for (int i = 0; i < iCount; i += 8) {
    const int16x8_t level = Quant8(vld1q_s16(pCoef + i), vld1q_u16(pMf + i), vld1q_u16(pBias + i));
    vst1q_s16(pCoef + i, level);
    any = vorrq_u16(any, vreinterpretq_u16_s16(level));
  }
  return any;
}

XJ264E_INLINE uint16x8_t QuantFlat(int16_t *pDc, int32_t iMf, int32_t iBias, int iCount)
{
  const uint16x8_t mf = vdupq_n_u16(static_cast<uint16_t>(iMf));
  const uint16x8_t bias = vdupq_n_u16(static_cast<uint16_t>(iBias));
  uint16x8_t any = vdupq_n_u16(0);
  for (int i = 0; i < iCount; i += 8) {
    const int16x8_t level = Quant8(vld1q_s16(pDc + i), mf, bias);
    vst1q_s16(pDc + i, level);
    any = vorrq_u16(any, vreinterpretq_u16_s16(level));
  }
  return any;
}

// 1 when some lane is non-zero, else 0.
XJ264E_INLINE int32_t AnyNonZero(uint16x4_t v)
{
  const uint64x1_t folded = vreinterpret_u64_u16(v);
  return vget_lane_u64(folded, 0) != 0 ? 1 : 0;
}

XJ264E_INLINE int32_t AnyNonZero(uint16x8_t v)
{
  return AnyNonZero(vorr_u16(vget_low_u16(v), vget_high_u16(v)));
}

// One block of 8 values per step: c = (c * s) << shift, or for a negative shift
// c = (c * s + 2^(-shift - 1)) >> -shift taken to 16 bits.
XJ264E_INLINE void Dequant8(int16_t *pCoef, int16x8_t scale, int32_t iShift)
{
  const int16x8_t coef = vld1q_s16(pCoef);
  if (iShift >= 0) {
    vst1q_s16(pCoef, vshlq_s16(vmulq_s16(coef, scale), vdupq_n_s16(static_cast<int16_t>(iShift))));
    return;
  }
  const int32x4_t round = vdupq_n_s32(1 << (-iShift - 1));
  const int32x4_t shift = vdupq_n_s32(iShift);
  const int32x4_t lo = vmlal_s16(round, vget_low_s16(coef), vget_low_s16(scale));
  const int32x4_t hi = vmlal_s16(round, vget_high_s16(coef), vget_high_s16(scale));
  vst1q_s16(pCoef, vcombine_s16(vmovn_s32(vshlq_s32(lo, shift)), vmovn_s32(vshlq_s32(hi, shift))));
}

// Eight factors of a table row narrowed to 16 bits.
XJ264E_INLINE int16x8_t Factors(const int32_t *pRow)
{
  return vcombine_s16(vmovn_s32(vld1q_s32(pRow)), vmovn_s32(vld1q_s32(pRow + 4)));
}

// QP / 6 by multiplication, exact for QP 0 to 130.
XJ264E_INLINE int32_t Div6(int32_t iQp)
{
  return (iQp * 43) >> 8;
}

XJ264E_INLINE void DequantBlock(int16_t *pCoef, const int32_t *pTable, int32_t iQp, int iCount,
                                int32_t iBase)
{
  const int32_t iQ6 = Div6(iQp);
  const int32_t *pRow = pTable + iCount * (iQp - 6 * iQ6);
  for (int i = 0; i < iCount; i += 8) {
    Dequant8(pCoef + i, Factors(pRow + i), iQ6 - iBase);
  }
}

}  // namespace

extern "C" {

int32_t XJ264E_Quant4x4_neon(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  return AnyNonZero(QuantRow(pCoef, pMf, pBias, 16));
}

int32_t XJ264E_Quant8x8_neon(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  return AnyNonZero(QuantRow(pCoef, pMf, pBias, 64));
}

int32_t XJ264E_Quant4x4x4_neon(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  uint16x4_t folded[4];
  for (int b = 0; b < 4; b++) {
    const uint16x8_t any = QuantRow(pCoef + 16 * b, pMf, pBias, 16);
    folded[b] = vorr_u16(vget_low_u16(any), vget_high_u16(any));
  }
  // Lane b of the pairwise maxima is non-zero iff block b is.
  const uint16x4_t perBlock =
      vpmax_u16(vpmax_u16(folded[0], folded[1]), vpmax_u16(folded[2], folded[3]));
  static const uint16_t s_auBit[4] = {1, 2, 4, 8};
  const uint16x4_t bits = vand_u16(vtst_u16(perBlock, perBlock), vld1_u16(s_auBit));
  const uint16x4_t sum = vpadd_u16(vpadd_u16(bits, bits), bits);
  return vget_lane_u16(sum, 0);
}

int32_t XJ264E_Quant4x4Dc_neon(int16_t *pDc, int32_t iMf, int32_t iBias)
{
  return AnyNonZero(QuantFlat(pDc, iMf, iBias, 16));
}

int32_t XJ264E_Quant2x2Dc_neon(int16_t *pDc, int32_t iMf, int32_t iBias)
{
  const uint16x4_t mf = vdup_n_u16(static_cast<uint16_t>(iMf));
  const uint16x4_t bias = vdup_n_u16(static_cast<uint16_t>(iBias));
  const int16x4_t coef = vld1_s16(pDc);
  const uint16x4_t magnitude = vadd_u16(vreinterpret_u16_s16(vabs_s16(coef)), bias);
  const uint16x4_t level = vshrn_n_u32(vmull_u16(magnitude, mf), 16);
  const int16x4_t sign = vshr_n_s16(coef, 15);
  const int16x4_t out = vsub_s16(veor_s16(vreinterpret_s16_u16(level), sign), sign);
  vst1_s16(pDc, out);
  return AnyNonZero(vreinterpret_u16_s16(out));
}

void XJ264E_Dequant4x4_neon(int16_t *pCoef, const int32_t *pTable, int32_t iQp)
{
  DequantBlock(pCoef, pTable, iQp, 16, 4);
}

void XJ264E_Dequant8x8_neon(int16_t *pCoef, const int32_t *pTable, int32_t iQp)
{
  DequantBlock(pCoef, pTable, iQp, 64, 6);
}

void XJ264E_Dequant4x4Dc_neon(int16_t *pDc, const int32_t *pTable, int32_t iQp)
{
  const int32_t iQ6 = Div6(iQp);
  const int16x8_t scale = vdupq_n_s16(static_cast<int16_t>(pTable[16 * (iQp - 6 * iQ6)]));
  Dequant8(pDc, scale, iQ6 - 6);
  Dequant8(pDc + 8, scale, iQ6 - 6);
}

}  // extern "C"
