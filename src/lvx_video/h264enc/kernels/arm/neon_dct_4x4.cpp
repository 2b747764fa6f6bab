// NEON 4x4 forward and inverse transforms: single blocks and 8x4 strips of two
// horizontally adjacent blocks, from which the larger areas are built.
#include "xj264e_clip.h"
#include "xj264e_neon_dct.h"
#include "xj264e_neon_dct_util.h"
#include "xj264e_neon_transpose.h"

namespace {

using namespace xj264e_neon;

// Forward core transform of four vectors (one per input position).
template <typename V>
XJ264E_INLINE void Fdct4(V *r)
{
  const V s03 = Add(r[0], r[3]);
  const V d03 = Sub(r[0], r[3]);
  const V s12 = Add(r[1], r[2]);
  const V d12 = Sub(r[1], r[2]);
  r[0] = Add(s03, s12);
  r[1] = Add(Shl1(d03), d12);
  r[2] = Sub(s03, s12);
  r[3] = Sub(d03, Shl1(d12));
}

// Inverse transform of clause 8.5.12.2 on four vectors.
template <typename V>
XJ264E_INLINE void Idct4(V *r)
{
  const V e0 = Add(r[0], r[2]);
  const V e1 = Sub(r[0], r[2]);
  const V e2 = Sub(Shr1(r[1]), r[3]);
  const V e3 = Add(r[1], Shr1(r[3]));
  r[0] = Add(e0, e3);
  r[1] = Add(e1, e2);
  r[2] = Sub(e1, e2);
  r[3] = Sub(e0, e3);
}

// The two blocks of an 8x4 strip: rows in lanes 0-7, the left block in lanes 0-3.
XJ264E_INLINE void SubDct4x4Pair(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  int16x8_t r[4];
  for (int y = 0; y < 4; y++) {
    r[y] = vreinterpretq_s16_u16(
        vsubl_u8(vld1_u8(pEnc + y * XJ264E_FENC_STRIDE), vld1_u8(pDec + y * XJ264E_FDEC_STRIDE)));
  }
  Fdct4(r);  // down the columns: r[v] over x
  XJ264E_Transpose4x4PairS16(&r[0], &r[1], &r[2], &r[3]);
  Fdct4(r);  // along the rows: r[u] over v, per block
  int16_t *pRight = pCoef + 16;
  vst1q_s16(pCoef, vcombine_s16(vget_low_s16(r[0]), vget_low_s16(r[1])));
  vst1q_s16(pCoef + 8, vcombine_s16(vget_low_s16(r[2]), vget_low_s16(r[3])));
  vst1q_s16(pRight, vcombine_s16(vget_high_s16(r[0]), vget_high_s16(r[1])));
  vst1q_s16(pRight + 8, vcombine_s16(vget_high_s16(r[2]), vget_high_s16(r[3])));
}

XJ264E_INLINE void AddIDct4x4Pair(uint8_t *pDec, const int16_t *pCoef)
{
  int16x8_t r[4];  // r[u] over v, left block in lanes 0-3
  for (int u = 0; u < 4; u++) {
    r[u] = vcombine_s16(vld1_s16(pCoef + 4 * u), vld1_s16(pCoef + 16 + 4 * u));
  }
  Idct4(r);  // along the rows: r[x] over v
  XJ264E_Transpose4x4PairS16(&r[0], &r[1], &r[2], &r[3]);
  Idct4(r);  // down the columns: r[y] over x
  for (int y = 0; y < 4; y++) {
    uint8_t *pRow = pDec + y * XJ264E_FDEC_STRIDE;
    vst1_u8(pRow, AddClip(vrshrq_n_s16(r[y], 6), vld1_u8(pRow)));
  }
}

}  // namespace

extern "C" {

void XJ264E_SubDct4x4K4_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  const int16x8_t d01 = vreinterpretq_s16_u16(
      vsubl_u8(Load4x2(pEnc, XJ264E_FENC_STRIDE), Load4x2(pDec, XJ264E_FDEC_STRIDE)));
  const int16x8_t d23 =
      vreinterpretq_s16_u16(vsubl_u8(Load4x2(pEnc + 2 * XJ264E_FENC_STRIDE, XJ264E_FENC_STRIDE),
                                     Load4x2(pDec + 2 * XJ264E_FDEC_STRIDE, XJ264E_FDEC_STRIDE)));
  int16x4_t r[4] = {vget_low_s16(d01), vget_high_s16(d01), vget_low_s16(d23), vget_high_s16(d23)};
  Fdct4(r);
  XJ264E_Transpose4x4S16(&r[0], &r[1], &r[2], &r[3]);
  Fdct4(r);
  vst1q_s16(pCoef, vcombine_s16(r[0], r[1]));
  vst1q_s16(pCoef + 8, vcombine_s16(r[2], r[3]));
}

void XJ264E_SubDct8x8K4_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  for (int s = 0; s < 2; s++) {
    SubDct4x4Pair(pCoef + 32 * s, pEnc + 4 * s * XJ264E_FENC_STRIDE,
                  pDec + 4 * s * XJ264E_FDEC_STRIDE);
  }
}

// Eight strips: the upper and lower strip of each quadrant in block order.
void XJ264E_SubDct16x16K4_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  for (int s = 0; s < 8; s++) {
    const int iHalf = 4 * (s & 1);
    SubDct4x4Pair(pCoef + 32 * s, pEnc + EncQuadrant(s >> 1) + iHalf * XJ264E_FENC_STRIDE,
                  pDec + DecQuadrant(s >> 1) + iHalf * XJ264E_FDEC_STRIDE);
  }
}

void XJ264E_AddIDct4x4K4_neon(uint8_t *pDec, int16_t *pCoef)
{
  int16x4_t r[4] = {vld1_s16(pCoef), vld1_s16(pCoef + 4), vld1_s16(pCoef + 8),
                    vld1_s16(pCoef + 12)};
  Idct4(r);
  XJ264E_Transpose4x4S16(&r[0], &r[1], &r[2], &r[3]);
  Idct4(r);
  const int16x8_t h01 = vrshrq_n_s16(vcombine_s16(r[0], r[1]), 6);
  const int16x8_t h23 = vrshrq_n_s16(vcombine_s16(r[2], r[3]), 6);
  uint8_t *pLow = pDec + 2 * XJ264E_FDEC_STRIDE;
  Store4x2(pDec, XJ264E_FDEC_STRIDE, AddClip(h01, Load4x2(pDec, XJ264E_FDEC_STRIDE)));
  Store4x2(pLow, XJ264E_FDEC_STRIDE, AddClip(h23, Load4x2(pLow, XJ264E_FDEC_STRIDE)));
}

void XJ264E_AddIDct8x8K4_neon(uint8_t *pDec, int16_t *pCoef)
{
  for (int s = 0; s < 2; s++) {
    AddIDct4x4Pair(pDec + 4 * s * XJ264E_FDEC_STRIDE, pCoef + 32 * s);
  }
}

void XJ264E_AddIDct16x16K4_neon(uint8_t *pDec, int16_t *pCoef)
{
  for (int s = 0; s < 8; s++) {
    AddIDct4x4Pair(pDec + DecQuadrant(s >> 1) + 4 * (s & 1) * XJ264E_FDEC_STRIDE, pCoef + 32 * s);
  }
}

}  // extern "C"
