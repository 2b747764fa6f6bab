/* Lane-wise pieces shared by the NEON edge filters: 16 lines per vector, one line
 * per byte lane, p and q samples in separate vectors. */
#ifndef XJ264E_NEON_DEBLOCK_CORE_H
#define XJ264E_NEON_DEBLOCK_CORE_H

#include <arm_neon.h>
#include <string.h>

#include "xj264e_neon_transpose.h"

namespace xj264e_neon {

/* Lanes where |a - b| < iLimit; a limit of 0 or less passes no lane, and one above
 * 255 passes every lane. */
XJ264E_INLINE uint8x16_t Below(uint8x16_t a, uint8x16_t b, int32_t iLimit)
{
  if (iLimit <= 0) {
    return vdupq_n_u8(0);
  }
  const int32_t iMax = (iLimit > 256 ? 256 : iLimit) - 1;
  return vcleq_u8(vabdq_u8(a, b), vdupq_n_u8(static_cast<uint8_t>(iMax)));
}

/* The three threshold tests of a line. */
XJ264E_INLINE uint8x16_t EdgeActive(uint8x16_t p1, uint8x16_t p0, uint8x16_t q0, uint8x16_t q1,
                                    int32_t iAlpha, int32_t iBeta)
{
  return vandq_u8(Below(p0, q0, iAlpha), vandq_u8(Below(p1, p0, iBeta), Below(q1, q0, iBeta)));
}

/* The four clipping entries, each spread over the lanes of its segment by pIndex. */
XJ264E_INLINE int8x16_t SpreadTc(const int8_t *pTc, const uint8_t *pIndex)
{
  uint32_t uiTc;
  memcpy(&uiTc, pTc, 4);
  const uint8x8_t tc = vreinterpret_u8_u32(vdup_n_u32(uiTc));
  return vreinterpretq_s8_u8(
      vcombine_u8(vtbl1_u8(tc, vld1_u8(pIndex)), vtbl1_u8(tc, vld1_u8(pIndex + 8))));
}

/* Whether all four clipping entries are negative. */
XJ264E_INLINE bool AllNegative(const int8_t *pTc)
{
  uint32_t uiTc;
  memcpy(&uiTc, pTc, 4);
  return (uiTc & 0x80808080u) == 0x80808080u;
}

/* Eight lanes of p0 + delta and q0 - delta, delta = clip3(-tc, tc,
 * (4 (q0 - p0) + (p1 - q1) + 4) >> 3), clipped to 0..255. */
XJ264E_INLINE void NormalP0Q0Half(uint8x8_t p1, uint8x8_t p0, uint8x8_t q0, uint8x8_t q1,
                                  int8x8_t tc, uint8x8_t *pNewP0, uint8x8_t *pNewQ0)
{
  const int16x8_t step = vreinterpretq_s16_u16(vsubl_u8(q0, p0));
  const int16x8_t outer = vreinterpretq_s16_u16(vsubl_u8(p1, q1));
  const int16x8_t tc16 = vmovl_s8(tc);
  int16x8_t delta = vrshrq_n_s16(vaddq_s16(vshlq_n_s16(step, 2), outer), 3);
  delta = vminq_s16(vmaxq_s16(delta, vnegq_s16(tc16)), tc16);
  *pNewP0 = vqmovun_s16(vreinterpretq_s16_u16(vaddw_u8(vreinterpretq_u16_s16(delta), p0)));
  *pNewQ0 = vqmovun_s16(vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(q0)), delta));
}

/* The p0/q0 step of the normal filters on 16 lines, applied where active. */
XJ264E_INLINE void NormalP0Q0(uint8x16_t p1, uint8x16_t *p0, uint8x16_t *q0, uint8x16_t q1,
                              int8x16_t tc, uint8x16_t active)
{
  uint8x8_t p0Lo, q0Lo, p0Hi, q0Hi;
  NormalP0Q0Half(vget_low_u8(p1), vget_low_u8(*p0), vget_low_u8(*q0), vget_low_u8(q1),
                 vget_low_s8(tc), &p0Lo, &q0Lo);
  NormalP0Q0Half(vget_high_u8(p1), vget_high_u8(*p0), vget_high_u8(*q0), vget_high_u8(q1),
                 vget_high_s8(tc), &p0Hi, &q0Hi);
  *p0 = vbslq_u8(active, vcombine_u8(p0Lo, p0Hi), *p0);
  *q0 = vbslq_u8(active, vcombine_u8(q0Lo, q0Hi), *q0);
}

/* (2 x1 + x0 + y1 + 2) >> 2: the three-tap form of the strong filters. */
XJ264E_INLINE uint8x16_t ThreeTap(uint8x16_t x1, uint8x16_t x0, uint8x16_t y1)
{
  const uint16x8_t lo =
      vaddq_u16(vaddl_u8(vget_low_u8(x0), vget_low_u8(y1)), vshll_n_u8(vget_low_u8(x1), 1));
  const uint16x8_t hi =
      vaddq_u16(vaddl_u8(vget_high_u8(x0), vget_high_u8(y1)), vshll_n_u8(vget_high_u8(x1), 1));
  return vcombine_u8(vrshrn_n_u16(lo, 2), vrshrn_n_u16(hi, 2));
}

/* 16 rows of eight bytes from p - 4 of each row, as eight column vectors (row i in
 * lane i), and back. */
XJ264E_INLINE void LoadColumns16(const uint8_t *pRow0, int32_t iStride, uint8x16_t *pCols)
{
  uint8x8_t top[8], bottom[8];
  for (int i = 0; i < 8; i++) {
    top[i] = vld1_u8(pRow0 + i * iStride);
    bottom[i] = vld1_u8(pRow0 + (i + 8) * iStride);
  }
  XJ264E_Transpose8x8U8(top);
  XJ264E_Transpose8x8U8(bottom);
  for (int i = 0; i < 8; i++) {
    pCols[i] = vcombine_u8(top[i], bottom[i]);
  }
}

XJ264E_INLINE void StoreColumns16(uint8_t *pRow0, int32_t iStride, const uint8x16_t *pCols)
{
  uint8x8_t top[8], bottom[8];
  for (int i = 0; i < 8; i++) {
    top[i] = vget_low_u8(pCols[i]);
    bottom[i] = vget_high_u8(pCols[i]);
  }
  XJ264E_Transpose8x8U8(top);
  XJ264E_Transpose8x8U8(bottom);
  for (int i = 0; i < 8; i++) {
    vst1_u8(pRow0 + i * iStride, top[i]);
    vst1_u8(pRow0 + (i + 8) * iStride, bottom[i]);
  }
}

}  // namespace xj264e_neon

#endif
