// NEON half-sample planes of a region. Each row is done over its 16-byte-aligned span:
// the vertical sums first (kept in the scratch row, two columns further left and
// three further right than the span, which the centre filter reads), then the
// vertical and centre planes from them, then the horizontal plane.
#include <stdint.h>

#include "xj264e_neon_mc.h"
#include "xj264e_neon_mc_util.h"

namespace {

// The scratch entry of the span's first column; the two before it hold the sums of
// the columns left of the span.
const int32_t kTmpStart = 8;

// The six-tap sum of bytes; exact in 16-bit lanes since it lies in -2550 .. 10710.
XJ264E_INLINE int16x8_t Tap6(uint8x8_t m2, uint8x8_t m1, uint8x8_t p0, uint8x8_t p1, uint8x8_t p2,
                             uint8x8_t p3)
{
  uint16x8_t t = vmlaq_n_u16(vaddl_u8(m2, p3), vaddl_u8(p0, p1), 20);
  t = vmlsq_n_u16(t, vaddl_u8(m1, p2), 5);
  return vreinterpretq_s16_u16(t);
}

XJ264E_INLINE uint8x8_t Round5(int16x8_t vSum)
{
  return vqrshrun_n_s16(vSum, 5);
}

// Vertical sums of 8 columns from the six rows around the row of pSrc.
XJ264E_INLINE int16x8_t ColumnSums8(const uint8_t *pSrc, int32_t iStride)
{
  return Tap6(vld1_u8(pSrc - 2 * iStride), vld1_u8(pSrc - iStride), vld1_u8(pSrc),
              vld1_u8(pSrc + iStride), vld1_u8(pSrc + 2 * iStride), vld1_u8(pSrc + 3 * iStride));
}

// iCount sums from column pSrc on, 8 per step, the last step overlapping the one before.
XJ264E_INLINE void VerticalSums(const uint8_t *pSrc, int32_t iStride, int32_t iCount,
                                int16_t *pSums)
{
  for (int32_t j = 0; j < iCount; j += 8) {
    const int32_t k = j + 8 <= iCount ? j : iCount - 8;
    vst1q_s16(pSums + k, ColumnSums8(pSrc + k, iStride));
  }
}

// The centre sum over 16-bit vertical sums reaches 475320, so it is formed in 32 bits
// from pair sums that still fit 16 bits.
XJ264E_INLINE uint16x4_t Centre4(int16x4_t vOuter, int16x4_t vMid, int16x4_t vInner)
{
  const int32x4_t vSum = vmlsl_n_s16(vmlal_n_s16(vmovl_s16(vOuter), vInner, 20), vMid, 5);
  return vqrshrun_n_s32(vSum, 10);
}

// Centre samples of 8 columns; pSums points at the sum two columns left of the first.
XJ264E_INLINE uint8x8_t Centre8(const int16_t *pSums)
{
  const int16x8_t vOuter = vaddq_s16(vld1q_s16(pSums), vld1q_s16(pSums + 5));
  const int16x8_t vMid = vaddq_s16(vld1q_s16(pSums + 1), vld1q_s16(pSums + 4));
  const int16x8_t vInner = vaddq_s16(vld1q_s16(pSums + 2), vld1q_s16(pSums + 3));
  const uint16x8_t v =
      vcombine_u16(Centre4(vget_low_s16(vOuter), vget_low_s16(vMid), vget_low_s16(vInner)),
                   Centre4(vget_high_s16(vOuter), vget_high_s16(vMid), vget_high_s16(vInner)));
  return vqmovn_u16(v);
}

// Vertical and centre planes of iSpan columns from the sums of the span.
XJ264E_INLINE void VerticalCentreRow(const int16_t *pSums, uint8_t *pDstV, uint8_t *pDstC,
                                     int32_t iSpan)
{
  for (int32_t x = 0; x < iSpan; x += 16) {
    const int16_t *s = pSums + x;
    vst1q_u8(pDstV + x, vcombine_u8(Round5(vld1q_s16(s)), Round5(vld1q_s16(s + 8))));
    vst1q_u8(pDstC + x, vcombine_u8(Centre8(s - 2), Centre8(s + 6)));
  }
}

XJ264E_INLINE uint8x8_t Horizontal8(uint8x16_t m2, uint8x16_t m1, uint8x16_t p0, uint8x16_t p1,
                                    uint8x16_t p2, uint8x16_t p3, bool bHigh)
{
  if (bHigh) {
    return Round5(Tap6(vget_high_u8(m2), vget_high_u8(m1), vget_high_u8(p0), vget_high_u8(p1),
                       vget_high_u8(p2), vget_high_u8(p3)));
  }
  return Round5(Tap6(vget_low_u8(m2), vget_low_u8(m1), vget_low_u8(p0), vget_low_u8(p1),
                     vget_low_u8(p2), vget_low_u8(p3)));
}

// Horizontal plane of iSpan columns; each step reads 16 bytes either side.
XJ264E_INLINE void HorizontalRow(const uint8_t *pSrc, uint8_t *pDstH, int32_t iSpan)
{
  for (int32_t x = 0; x < iSpan; x += 16) {
    const uint8x16_t vPrev = vld1q_u8(pSrc + x - 16);
    const uint8x16_t vCur = vld1q_u8(pSrc + x);
    const uint8x16_t vNext = vld1q_u8(pSrc + x + 16);
    const uint8x16_t m2 = vextq_u8(vPrev, vCur, 14), m1 = vextq_u8(vPrev, vCur, 15);
    const uint8x16_t p1 = vextq_u8(vCur, vNext, 1), p2 = vextq_u8(vCur, vNext, 2);
    const uint8x16_t p3 = vextq_u8(vCur, vNext, 3);
    vst1q_u8(pDstH + x, vcombine_u8(Horizontal8(m2, m1, vCur, p1, p2, p3, false),
                                    Horizontal8(m2, m1, vCur, p1, p2, p3, true)));
  }
}

}  // namespace

extern "C" void HPelFilter_neon(uint8_t *pDstH, uint8_t *pDstV, uint8_t *pDstC, const uint8_t *pSrc,
                                int32_t iStride, int32_t iWidth, int32_t iHeight, int16_t *pTmp)
{
  for (int32_t y = 0; y < iHeight; y++) {
    const int32_t m = (int32_t)((uintptr_t)pSrc & 15);
    const int32_t iSpan = (iWidth + m + 15) & ~15;
    // Sums of columns -m - 2 .. iSpan - m + 2: all that the centre filter reads.
    VerticalSums(pSrc - m - 2, iStride, iSpan + 5, pTmp + kTmpStart - 2);
    VerticalCentreRow(pTmp + kTmpStart, pDstV - m, pDstC - m, iSpan);
    HorizontalRow(pSrc - m, pDstH - m, iSpan);
    pDstH += iStride;
    pDstV += iStride;
    pDstC += iStride;
    pSrc += iStride;
  }
}
