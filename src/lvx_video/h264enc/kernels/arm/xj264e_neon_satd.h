/* The SATD cores of the NEON forms, inline so that the multi-candidate and
 * three-mode entries run them in their own bodies. The last butterfly stage of each
 * transform is replaced by max(|a|, |b|), since |a + b| + |a - b| = 2 max(|a|, |b|);
 * the sums of maxima are exact halves of the absolute Hadamard sums. */
#ifndef XJ264E_NEON_SATD_H
#define XJ264E_NEON_SATD_H

#include "xj264e_neon_rows.h"
#include "xj264e_neon_transpose.h"

/* Differences of one 8-wide row in signed 16-bit lanes; the first row start is
 * aligned to 8. */
XJ264E_INLINE int16x8_t XJ264E_DiffRow8(const uint8_t *pPix1, const uint8_t *pPix2)
{
  return vreinterpretq_s16_u16(
      vsubl_u8(XJ264E_Rows<8>::Load<true>(pPix1, 0), XJ264E_Rows<8>::Load<false>(pPix2, 0)));
}

/* Differences of two 4-wide rows (p and p + iSkip) in lanes 0-3 and 4-7. */
XJ264E_INLINE int16x8_t XJ264E_DiffRow4x2(const uint8_t *pPix1, int32_t iSkip1,
                                          const uint8_t *pPix2, int32_t iSkip2)
{
  return vreinterpretq_s16_u16(
      vsubl_u8(XJ264E_Load4x2(pPix1, iSkip1), XJ264E_Load4x2(pPix2, iSkip2)));
}

XJ264E_INLINE void XJ264E_Butterfly(int16x8_t *a, int16x8_t *b)
{
  const int16x8_t s = vaddq_s16(*a, *b);
  *b = vsubq_s16(*a, *b);
  *a = s;
}

XJ264E_INLINE int16x8_t XJ264E_MaxAbs(int16x8_t a, int16x8_t b)
{
  return vmaxq_s16(vabsq_s16(a), vabsq_s16(b));
}

/* Two 4x4 difference blocks side by side (lanes 0-3 and 4-7 of four rows): per lane
 * the sum of two maxima, at most 2 x 2040. */
XJ264E_INLINE uint16x8_t XJ264E_Hadamard4Max(int16x8_t d0, int16x8_t d1, int16x8_t d2, int16x8_t d3)
{
  XJ264E_Butterfly(&d0, &d1);
  XJ264E_Butterfly(&d2, &d3);
  XJ264E_Butterfly(&d0, &d2);
  XJ264E_Butterfly(&d1, &d3);
  // Transpose each 4x4 block so that lane i holds row i of one column.
  const int16x8x2_t p01 = vtrnq_s16(d0, d1);
  const int16x8x2_t p23 = vtrnq_s16(d2, d3);
  const int32x4x2_t c02 =
      vtrnq_s32(vreinterpretq_s32_s16(p01.val[0]), vreinterpretq_s32_s16(p23.val[0]));
  const int32x4x2_t c13 =
      vtrnq_s32(vreinterpretq_s32_s16(p01.val[1]), vreinterpretq_s32_s16(p23.val[1]));
  int16x8_t c0 = vreinterpretq_s16_s32(c02.val[0]), c2 = vreinterpretq_s16_s32(c02.val[1]);
  int16x8_t c1 = vreinterpretq_s16_s32(c13.val[0]), c3 = vreinterpretq_s16_s32(c13.val[1]);
  XJ264E_Butterfly(&c0, &c1);
  XJ264E_Butterfly(&c2, &c3);
  return vreinterpretq_u16_s16(vaddq_s16(XJ264E_MaxAbs(c0, c2), XJ264E_MaxAbs(c1, c3)));
}

/* Sum of the 8x4-tile values over a partition of width 8 or 16: a lane collects at
 * most 16 maxima (16x16), so 16 bits hold it. */
template <int32_t W, int32_t H>
XJ264E_INLINE int32_t XJ264E_Satd4Tiles(const uint8_t *pPix1, int32_t iStride1,
                                        const uint8_t *pPix2, int32_t iStride2)
{
  uint16x8_t acc = vdupq_n_u16(0);
  for (int32_t y = 0; y < H; y += 4) {
    for (int32_t x = 0; x < W; x += 8) {
      const uint8_t *p1 = pPix1 + y * iStride1 + x;
      const uint8_t *p2 = pPix2 + y * iStride2 + x;
      acc =
          vaddq_u16(acc, XJ264E_Hadamard4Max(
                             XJ264E_DiffRow8(p1, p2), XJ264E_DiffRow8(p1 + iStride1, p2 + iStride2),
                             XJ264E_DiffRow8(p1 + 2 * iStride1, p2 + 2 * iStride2),
                             XJ264E_DiffRow8(p1 + 3 * iStride1, p2 + 3 * iStride2)));
    }
  }
  return (int32_t)XJ264E_SumU16(acc);
}

/* 4x8: the upper and lower 4x4 blocks side by side (row r with row r + 4). */
XJ264E_INLINE int32_t XJ264E_Satd4x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                     int32_t iStride2)
{
  int16x8_t d[4];
  for (int32_t r = 0; r < 4; r++) {
    d[r] =
        XJ264E_DiffRow4x2(pPix1 + r * iStride1, 4 * iStride1, pPix2 + r * iStride2, 4 * iStride2);
  }
  return (int32_t)XJ264E_SumU16(XJ264E_Hadamard4Max(d[0], d[1], d[2], d[3]));
}

/* 4x4: rows 0 and 2, and 1 and 3, share a register. */
XJ264E_INLINE int32_t XJ264E_Satd4x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                     int32_t iStride2)
{
  int16x8_t d02 = XJ264E_DiffRow4x2(pPix1, 2 * iStride1, pPix2, 2 * iStride2);
  int16x8_t d13 = XJ264E_DiffRow4x2(pPix1 + iStride1, 2 * iStride1, pPix2 + iStride2, 2 * iStride2);
  XJ264E_Butterfly(&d02, &d13);  // (s | u) and (t | v)
  int16x8_t st = vcombine_s16(vget_low_s16(d02), vget_low_s16(d13));
  int16x8_t uv = vcombine_s16(vget_high_s16(d02), vget_high_s16(d13));
  XJ264E_Butterfly(&st, &uv);  // rows (0 | 2) and (1 | 3)
  const int16x8x2_t p = vtrnq_s16(st, uv);
  const int32x4x2_t c = vuzpq_s32(vreinterpretq_s32_s16(p.val[0]), vreinterpretq_s32_s16(p.val[1]));
  int16x8_t c01 = vreinterpretq_s16_s32(c.val[0]);  // columns (0 | 1)
  int16x8_t c23 = vreinterpretq_s16_s32(c.val[1]);  // columns (2 | 3)
  XJ264E_Butterfly(&c01, &c23);  // pairs (0, 2) and (1, 3): the same set of outputs
  const int16x8_t a = vabsq_s16(c01), b = vabsq_s16(c23);
  const int16x8_t m = vmaxq_s16(vcombine_s16(vget_low_s16(a), vget_low_s16(b)),
                                vcombine_s16(vget_high_s16(a), vget_high_s16(b)));
  return (int32_t)XJ264E_SumU16(vreinterpretq_u16_s16(m));
}

/* The Satd4 core of a partition size. */
template <int32_t W, int32_t H>
struct XJ264E_Satd4Size {
  __attribute__((always_inline)) static int32_t Run(const uint8_t *pPix1, int32_t iStride1,
                                                    const uint8_t *pPix2, int32_t iStride2)
  {
    return XJ264E_Satd4Tiles<W, H>(pPix1, iStride1, pPix2, iStride2);
  }
};

template <>
struct XJ264E_Satd4Size<4, 8> {
  __attribute__((always_inline)) static int32_t Run(const uint8_t *pPix1, int32_t iStride1,
                                                    const uint8_t *pPix2, int32_t iStride2)
  {
    return XJ264E_Satd4x8(pPix1, iStride1, pPix2, iStride2);
  }
};

template <>
struct XJ264E_Satd4Size<4, 4> {
  __attribute__((always_inline)) static int32_t Run(const uint8_t *pPix1, int32_t iStride1,
                                                    const uint8_t *pPix2, int32_t iStride2)
  {
    return XJ264E_Satd4x4(pPix1, iStride1, pPix2, iStride2);
  }
};

template <int32_t W, int32_t H>
XJ264E_INLINE int32_t XJ264E_Satd4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                   int32_t iStride2)
{
  return XJ264E_Satd4Size<W, H>::Run(pPix1, iStride1, pPix2, iStride2);
}

/* Eight-point butterflies across the eight vectors; with bLast false the third stage
 * is left to the caller. */
XJ264E_INLINE void XJ264E_Hadamard8Stages(int16x8_t *r, bool bLast)
{
  for (int32_t i = 0; i < 4; i++) {
    XJ264E_Butterfly(&r[i], &r[i + 4]);
  }
  for (int32_t i = 0; i < 2; i++) {
    XJ264E_Butterfly(&r[i], &r[i + 2]);
    XJ264E_Butterfly(&r[i + 4], &r[i + 6]);
  }
  if (bLast) {
    for (int32_t i = 0; i < 8; i += 2) {
      XJ264E_Butterfly(&r[i], &r[i + 1]);
    }
  }
}

/* One 8x8 tile: per lane the sum of four maxima (at most 4 x 8160). */
XJ264E_INLINE uint16x8_t XJ264E_Hadamard8Max(const uint8_t *pPix1, int32_t iStride1,
                                             const uint8_t *pPix2, int32_t iStride2)
{
  int16x8_t r[8];
  for (int32_t y = 0; y < 8; y++) {
    r[y] = XJ264E_DiffRow8(pPix1 + y * iStride1, pPix2 + y * iStride2);
  }
  XJ264E_Hadamard8Stages(r, true);
  XJ264E_Transpose8x8S16(r);
  XJ264E_Hadamard8Stages(r, false);
  const int16x8_t m = vaddq_s16(vaddq_s16(XJ264E_MaxAbs(r[0], r[1]), XJ264E_MaxAbs(r[2], r[3])),
                                vaddq_s16(XJ264E_MaxAbs(r[4], r[5]), XJ264E_MaxAbs(r[6], r[7])));
  return vreinterpretq_u16_s16(m);
}

/* The maxima of the tiles summed in 32-bit lanes; (sum + 1) >> 1 equals the portable
 * (sum of |coefficients| + 2) >> 2, since that sum is twice the sum of maxima. */
template <int32_t W, int32_t H>
XJ264E_INLINE int32_t XJ264E_Satd8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                   int32_t iStride2)
{
  uint32x4_t acc = vdupq_n_u32(0);
  for (int32_t x = 0; x < W; x += 8) {
    for (int32_t y = 0; y < H; y += 8) {
      acc = vpadalq_u16(acc, XJ264E_Hadamard8Max(pPix1 + y * iStride1 + x, iStride1,
                                                 pPix2 + y * iStride2 + x, iStride2));
    }
  }
  return (int32_t)((XJ264E_SumU32(acc) + 1) >> 1);
}

#endif
