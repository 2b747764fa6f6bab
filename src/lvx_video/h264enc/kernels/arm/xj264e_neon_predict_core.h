/* Inline bodies of the NEON V, H and DC predictors that the three-mode SATD entries
 * also run in their own bodies. Rows of the decode block (stride 32) are stored
 * with aligned accesses: 16x16 blocks are aligned to 16, chroma and 8x8 blocks to 8. */
#ifndef XJ264E_NEON_PREDICT_CORE_H
#define XJ264E_NEON_PREDICT_CORE_H

#include "xj264e_neon_util.h"

const int32_t XJ264E_NEON_FDEC = XJ264E_FDEC_STRIDE;

XJ264E_INLINE void XJ264E_StoreRow16(uint8_t *p, uint8x16_t v)
{
  vst1q_u8((uint8_t *)__builtin_assume_aligned(p, 16), v);
}

XJ264E_INLINE void XJ264E_StoreRow8(uint8_t *p, uint8x8_t v)
{
  vst1_u8((uint8_t *)__builtin_assume_aligned(p, 8), v);
}

XJ264E_INLINE void XJ264E_Fill16x16(uint8_t *pDst, uint8x16_t v)
{
  for (int32_t y = 0; y < 16; y++) {
    XJ264E_StoreRow16(pDst + y * XJ264E_NEON_FDEC, v);
  }
}

XJ264E_INLINE void XJ264E_Fill8Rows(uint8_t *pDst, int32_t iRows, uint8x8_t v)
{
  for (int32_t y = 0; y < iRows; y++) {
    XJ264E_StoreRow8(pDst + y * XJ264E_NEON_FDEC, v);
  }
}

XJ264E_INLINE uint32_t XJ264E_SumTop16(const uint8_t *pDst)
{
  return XJ264E_SumU16(vpaddlq_u8(vld1q_u8(pDst - XJ264E_NEON_FDEC)));
}

XJ264E_INLINE uint32_t XJ264E_SumLeft16(const uint8_t *pDst)
{
  return XJ264E_SumU16(vpaddlq_u8(XJ264E_LoadLeft16(pDst)));
}

XJ264E_INLINE void XJ264E_PredV16x16(uint8_t *pDst)
{
  XJ264E_Fill16x16(pDst, vld1q_u8(pDst - XJ264E_NEON_FDEC));
}

XJ264E_INLINE void XJ264E_PredH16x16(uint8_t *pDst)
{
  for (int32_t y = 0; y < 16; y++) {
    uint8_t *pRow = pDst + y * XJ264E_NEON_FDEC;
    XJ264E_StoreRow16(pRow, vld1q_dup_u8(pRow - 1));
  }
}

XJ264E_INLINE void XJ264E_PredDC16x16(uint8_t *pDst)
{
  const uint32_t uiDc = (XJ264E_SumTop16(pDst) + XJ264E_SumLeft16(pDst) + 16) >> 5;
  XJ264E_Fill16x16(pDst, vdupq_n_u8((uint8_t)uiDc));
}

/* Each 32-bit lane's value in all four of its bytes. */
XJ264E_INLINE uint8x8_t XJ264E_Splat4(uint32x2_t values)
{
  return vreinterpret_u8_u32(vmul_u32(values, vdup_n_u32(0x01010101u)));
}

/* Chroma DC rows of one 8x8 plane: rows 0-3 and rows 4-7, each 4x4 quarter with its
 * own value from the sums of the top and left halves. */
struct XJ264E_ChromaDCRows {
  uint8x8_t upper, lower;
};

XJ264E_INLINE XJ264E_ChromaDCRows XJ264E_ChromaDC(const uint8_t *pDst)
{
  const uint32x2_t t = vpaddl_u16(vpaddl_u8(vld1_u8(pDst - XJ264E_NEON_FDEC)));
  const uint32x2_t l = vpaddl_u16(vpaddl_u8(XJ264E_LoadLeft8(pDst)));
  const uint32_t t0 = vget_lane_u32(t, 0), t1 = vget_lane_u32(t, 1);
  const uint32_t l0 = vget_lane_u32(l, 0), l1 = vget_lane_u32(l, 1);
  const uint32x2_t upper = {(t0 + l0 + 4) >> 3, (t1 + 2) >> 2};
  const uint32x2_t lower = {(l1 + 2) >> 2, (t1 + l1 + 4) >> 3};
  return {XJ264E_Splat4(upper), XJ264E_Splat4(lower)};
}

XJ264E_INLINE void XJ264E_PredDCChroma(uint8_t *pDst)
{
  const XJ264E_ChromaDCRows dc = XJ264E_ChromaDC(pDst);
  XJ264E_Fill8Rows(pDst, 4, dc.upper);
  XJ264E_Fill8Rows(pDst + 4 * XJ264E_NEON_FDEC, 4, dc.lower);
}

/* Rows 0-7 of an 8-wide block, row y filled with lane y of the left samples: the
 * samples are doubled by zips until each fills a row. */
XJ264E_INLINE void XJ264E_FillRowsFromLeft8(uint8_t *pDst, uint8x8_t left)
{
  const uint8x8x2_t pairs = vzip_u8(left, left);
  for (int32_t half = 0; half < 2; half++) {
    const uint16x4_t p = vreinterpret_u16_u8(pairs.val[half]);
    const uint16x4x2_t quads = vzip_u16(p, p);
    for (int32_t q = 0; q < 2; q++) {
      const uint32x2_t w = vreinterpret_u32_u16(quads.val[q]);
      const uint32x2x2_t rows = vzip_u32(w, w);
      uint8_t *pRow = pDst + (4 * half + 2 * q) * XJ264E_NEON_FDEC;
      XJ264E_StoreRow8(pRow, vreinterpret_u8_u32(rows.val[0]));
      XJ264E_StoreRow8(pRow + XJ264E_NEON_FDEC, vreinterpret_u8_u32(rows.val[1]));
    }
  }
}

XJ264E_INLINE void XJ264E_PredHChroma(uint8_t *pDst)
{
  XJ264E_FillRowsFromLeft8(pDst, XJ264E_LoadLeft8(pDst));
}

XJ264E_INLINE void XJ264E_PredVChroma(uint8_t *pDst)
{
  XJ264E_Fill8Rows(pDst, 8, vld1_u8(pDst - XJ264E_NEON_FDEC));
}

/* 8x8 luma on the edge array: left of row y at 14 - y, top at 16. */
XJ264E_INLINE uint8x8_t XJ264E_EdgeTop8(const uint8_t *pEdge)
{
  return vld1_u8((const uint8_t *)__builtin_assume_aligned(pEdge, 16) + 16);
}

/* Left samples of rows 0..7 in lanes 0..7. */
XJ264E_INLINE uint8x8_t XJ264E_EdgeLeft8(const uint8_t *pEdge)
{
  return vrev64_u8(vld1_u8(pEdge + 7));
}

XJ264E_INLINE uint8_t XJ264E_EdgeDC8x8(const uint8_t *pEdge)
{
  const uint16x8_t s = vaddl_u8(XJ264E_EdgeTop8(pEdge), vld1_u8(pEdge + 7));
  return (uint8_t)((XJ264E_SumU16(s) + 8) >> 4);
}

XJ264E_INLINE void XJ264E_PredV8x8(uint8_t *pDst, const uint8_t *pEdge)
{
  XJ264E_Fill8Rows(pDst, 8, XJ264E_EdgeTop8(pEdge));
}

XJ264E_INLINE void XJ264E_PredH8x8(uint8_t *pDst, const uint8_t *pEdge)
{
  XJ264E_FillRowsFromLeft8(pDst, XJ264E_EdgeLeft8(pEdge));
}

XJ264E_INLINE void XJ264E_PredDC8x8(uint8_t *pDst, const uint8_t *pEdge)
{
  XJ264E_Fill8Rows(pDst, 8, vdup_n_u8(XJ264E_EdgeDC8x8(pEdge)));
}

#endif
