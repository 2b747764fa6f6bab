// NEON luma edge filters: 16 lines at once, loaded directly for a horizontal edge
// and through a transpose for a vertical one.
#include "xj264e_neon_deblock.h"
#include "xj264e_neon_deblock_core.h"

namespace {

using namespace xj264e_neon;

// Segment i of a luma edge is lines 4i to 4i + 3.
const uint8_t s_auLumaSegment[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};

// x1 + clip3(-tc0, tc0, ((x2 + ((p0 + q0 + 1) >> 1)) >> 1) - x1), with saturating bounds,
// which the 0..255 target never reaches beyond.
XJ264E_INLINE uint8x16_t NormalX1(uint8x16_t x2, uint8x16_t x1, uint8x16_t avg, uint8x16_t tc0)
{
  const uint8x16_t target = vhaddq_u8(x2, avg);
  return vminq_u8(vmaxq_u8(target, vqsubq_u8(x1, tc0)), vqaddq_u8(x1, tc0));
}

// v holds p2, p1, p0, q0, q1, q2.
XJ264E_INLINE void NormalLuma(uint8x16_t *v, int32_t iAlpha, int32_t iBeta, const int8_t *pTc0)
{
  const uint8x16_t p2 = v[0], p1 = v[1], q1 = v[4], q2 = v[5];
  const int8x16_t tc0 = SpreadTc(pTc0, s_auLumaSegment);
  const uint8x16_t active =
      vandq_u8(EdgeActive(p1, v[2], v[3], q1, iAlpha, iBeta), vcgeq_s8(tc0, vdupq_n_s8(0)));
  const uint8x16_t ap = vandq_u8(active, Below(p2, v[2], iBeta));
  const uint8x16_t aq = vandq_u8(active, Below(q2, v[3], iBeta));
  const uint8x16_t avg = vrhaddq_u8(v[2], v[3]);
  const uint8x16_t tc0u = vreinterpretq_u8_s8(tc0);
  v[1] = vbslq_u8(ap, NormalX1(p2, p1, avg, tc0u), p1);
  v[4] = vbslq_u8(aq, NormalX1(q2, q1, avg, tc0u), q1);
  // Each side whose outer sample moved raises the bound by one.
  const int8x16_t tc = vsubq_s8(vsubq_s8(tc0, vreinterpretq_s8_u8(ap)), vreinterpretq_s8_u8(aq));
  NormalP0Q0(p1, &v[2], &v[3], q1, tc, active);
}

// Strong forms of one side: x3..x0 on this side, y0, y1 across the edge.
struct StrongSide {
  uint8x16_t x0, x1, x2;
};

XJ264E_INLINE uint8x8_t Half(uint8x16_t v, int iHigh)
{
  return iHigh ? vget_high_u8(v) : vget_low_u8(v);
}

XJ264E_INLINE StrongSide StrongTaps(uint8x16_t x3, uint8x16_t x2, uint8x16_t x1, uint8x16_t x0,
                                    uint8x16_t y0, uint8x16_t y1)
{
  uint8x8_t out[3][2];
  for (int h = 0; h < 2; h++) {
    const uint16x8_t w2 = vmovl_u8(Half(x2, h));
    const uint16x8_t s = vaddw_u8(vaddl_u8(Half(x1, h), Half(x0, h)), Half(y0, h));
    // (x2 + 2 (x1 + x0 + y0) + y1 + 4) >> 3
    out[0][h] = vrshrn_n_u16(vaddq_u16(vaddw_u8(w2, Half(y1, h)), vshlq_n_u16(s, 1)), 3);
    // (x2 + x1 + x0 + y0 + 2) >> 2
    out[1][h] = vrshrn_n_u16(vaddq_u16(w2, s), 2);
    // (2 x3 + 3 x2 + x1 + x0 + y0 + 4) >> 3
    const uint16x8_t outer = vshlq_n_u16(vaddl_u8(Half(x3, h), Half(x2, h)), 1);
    out[2][h] = vrshrn_n_u16(vaddq_u16(vaddq_u16(outer, w2), s), 3);
  }
  return StrongSide{vcombine_u8(out[0][0], out[0][1]), vcombine_u8(out[1][0], out[1][1]),
                    vcombine_u8(out[2][0], out[2][1])};
}

// v holds p3, p2, p1, p0, q0, q1, q2, q3.
XJ264E_INLINE void StrongLuma(uint8x16_t *v, int32_t iAlpha, int32_t iBeta)
{
  const uint8x16_t p3 = v[0], p2 = v[1], p1 = v[2], p0 = v[3];
  const uint8x16_t q0 = v[4], q1 = v[5], q2 = v[6], q3 = v[7];
  const uint8x16_t active = EdgeActive(p1, p0, q0, q1, iAlpha, iBeta);
  const uint8x16_t near = vandq_u8(active, Below(p0, q0, (iAlpha >> 2) + 2));
  const uint8x16_t ap = vandq_u8(near, Below(p2, p0, iBeta));
  const uint8x16_t aq = vandq_u8(near, Below(q2, q0, iBeta));
  const StrongSide p = StrongTaps(p3, p2, p1, p0, q0, q1);
  const StrongSide q = StrongTaps(q3, q2, q1, q0, p0, p1);
  v[3] = vbslq_u8(ap, p.x0, vbslq_u8(active, ThreeTap(p1, p0, q1), p0));
  v[2] = vbslq_u8(ap, p.x1, p1);
  v[1] = vbslq_u8(ap, p.x2, p2);
  v[4] = vbslq_u8(aq, q.x0, vbslq_u8(active, ThreeTap(q1, q0, p1), q0));
  v[5] = vbslq_u8(aq, q.x1, q1);
  v[6] = vbslq_u8(aq, q.x2, q2);
}

// Rows from pix - iFirst * stride, 16-byte aligned.
XJ264E_INLINE void LoadRows(const uint8_t *pPix, int32_t iStride, int iFirst, int iCount,
                            uint8x16_t *v)
{
  for (int i = 0; i < iCount; i++) {
    v[i] = vld1q_u8(
        static_cast<const uint8_t *>(__builtin_assume_aligned(pPix + (i - iFirst) * iStride, 16)));
  }
}

XJ264E_INLINE void StoreRows(uint8_t *pPix, int32_t iStride, int iFirst, int iCount,
                             const uint8x16_t *v)
{
  for (int i = 0; i < iCount; i++) {
    vst1q_u8(static_cast<uint8_t *>(__builtin_assume_aligned(pPix + (i - iFirst) * iStride, 16)),
             v[i]);
  }
}

}  // namespace

extern "C" {

void FilterNormalLumaH_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                            const int8_t *pTc0)
{
  if (AllNegative(pTc0)) {
    return;
  }
  uint8x16_t cols[8];  // p3 .. q3
  LoadColumns16(pPix - 4, iStride, cols);
  NormalLuma(cols + 1, iAlpha, iBeta, pTc0);
  StoreColumns16(pPix - 4, iStride, cols);
}

void FilterNormalLumaV_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                            const int8_t *pTc0)
{
  if (AllNegative(pTc0)) {
    return;
  }
  uint8x16_t rows[6];  // p2 .. q2
  LoadRows(pPix, iStride, 3, 6, rows);
  NormalLuma(rows, iAlpha, iBeta, pTc0);
  StoreRows(pPix, iStride, 2, 4, rows + 1);
}

void FilterStrongLumaH_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta)
{
  uint8x16_t cols[8];
  LoadColumns16(pPix - 4, iStride, cols);
  StrongLuma(cols, iAlpha, iBeta);
  StoreColumns16(pPix - 4, iStride, cols);
}

void FilterStrongLumaV_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta)
{
  uint8x16_t rows[8];  // p3 .. q3
  LoadRows(pPix, iStride, 4, 8, rows);
  StrongLuma(rows, iAlpha, iBeta);
  StoreRows(pPix, iStride, 3, 6, rows + 1);
}

}  // extern "C"
