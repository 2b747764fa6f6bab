// NEON chroma edge filters on interleaved Cb/Cr: a horizontal edge filters 16 bytes
// of each row at once; a vertical edge is transposed so that the 8 Cb lines and the
// 8 Cr lines share one vector.
#include "xj264e_neon_deblock.h"
#include "xj264e_neon_deblock_core.h"

namespace {

using namespace xj264e_neon;

// Segment i of a horizontal edge is bytes 4i to 4i + 3; of a vertical edge rows 2i
// and 2i + 1 of both planes.
const uint8_t s_auSegmentV[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
const uint8_t s_auSegmentH[16] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3};

struct Lines {
  uint8x16_t p1, p0, q0, q1;
};

XJ264E_INLINE void Normal(Lines *l, int32_t iAlpha, int32_t iBeta, const int8_t *pTc,
                          const uint8_t *pSegment)
{
  const int8x16_t tc = SpreadTc(pTc, pSegment);
  const uint8x16_t active =
      vandq_u8(EdgeActive(l->p1, l->p0, l->q0, l->q1, iAlpha, iBeta), vcgtq_s8(tc, vdupq_n_s8(0)));
  NormalP0Q0(l->p1, &l->p0, &l->q0, l->q1, tc, active);
}

XJ264E_INLINE void Strong(Lines *l, int32_t iAlpha, int32_t iBeta)
{
  const uint8x16_t active = EdgeActive(l->p1, l->p0, l->q0, l->q1, iAlpha, iBeta);
  const uint8x16_t p0 = ThreeTap(l->p1, l->p0, l->q1);
  const uint8x16_t q0 = ThreeTap(l->q1, l->q0, l->p1);
  l->p0 = vbslq_u8(active, p0, l->p0);
  l->q0 = vbslq_u8(active, q0, l->q0);
}

// Horizontal edge: rows p1, p0, q0, q1 around 16-byte-aligned rows.
XJ264E_INLINE const uint8_t *Row(const uint8_t *pPix, int32_t iStride, int i)
{
  return static_cast<const uint8_t *>(__builtin_assume_aligned(pPix + i * iStride, 16));
}

XJ264E_INLINE Lines LoadV(const uint8_t *pPix, int32_t iStride)
{
  return Lines{vld1q_u8(Row(pPix, iStride, -2)), vld1q_u8(Row(pPix, iStride, -1)),
               vld1q_u8(Row(pPix, iStride, 0)), vld1q_u8(Row(pPix, iStride, 1))};
}

XJ264E_INLINE void StoreV(uint8_t *pPix, int32_t iStride, const Lines &l)
{
  vst1q_u8(const_cast<uint8_t *>(Row(pPix, iStride, -1)), l.p0);
  vst1q_u8(const_cast<uint8_t *>(Row(pPix, iStride, 0)), l.q0);
}

// Vertical edge: bytes -4..3 of 8 rows hold Cb/Cr p1, p0, q0, q1 in turn; after the
// transpose column 2k is Cb and 2k + 1 Cr, which go to lanes 0-7 and 8-15.
XJ264E_INLINE Lines LoadH(const uint8_t *pPix, int32_t iStride, uint8x8_t *cols)
{
  for (int i = 0; i < 8; i++) {
    cols[i] = vld1_u8(pPix - 4 + i * iStride);
  }
  XJ264E_Transpose8x8U8(cols);
  return Lines{vcombine_u8(cols[0], cols[1]), vcombine_u8(cols[2], cols[3]),
               vcombine_u8(cols[4], cols[5]), vcombine_u8(cols[6], cols[7])};
}

XJ264E_INLINE void StoreH(uint8_t *pPix, int32_t iStride, uint8x8_t *cols, const Lines &l)
{
  cols[2] = vget_low_u8(l.p0);
  cols[3] = vget_high_u8(l.p0);
  cols[4] = vget_low_u8(l.q0);
  cols[5] = vget_high_u8(l.q0);
  XJ264E_Transpose8x8U8(cols);
  for (int i = 0; i < 8; i++) {
    vst1_u8(pPix - 4 + i * iStride, cols[i]);
  }
}

}  // namespace

extern "C" {

void FilterNormalChromaH_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                              const int8_t *pTc)
{
  if (AllNegative(pTc)) {
    return;
  }
  uint8x8_t cols[8];
  Lines l = LoadH(pPix, iStride, cols);
  Normal(&l, iAlpha, iBeta, pTc, s_auSegmentH);
  StoreH(pPix, iStride, cols, l);
}

void FilterNormalChromaV_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                              const int8_t *pTc)
{
  if (AllNegative(pTc)) {
    return;
  }
  Lines l = LoadV(pPix, iStride);
  Normal(&l, iAlpha, iBeta, pTc, s_auSegmentV);
  StoreV(pPix, iStride, l);
}

void FilterStrongChromaH_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta)
{
  uint8x8_t cols[8];
  Lines l = LoadH(pPix, iStride, cols);
  Strong(&l, iAlpha, iBeta);
  StoreH(pPix, iStride, cols, l);
}

void FilterStrongChromaV_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta)
{
  Lines l = LoadV(pPix, iStride);
  Strong(&l, iAlpha, iBeta);
  StoreV(pPix, iStride, l);
}

}  // extern "C"
