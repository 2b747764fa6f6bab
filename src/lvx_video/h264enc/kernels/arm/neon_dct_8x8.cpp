// NEON 8x8 forward and inverse transforms in 16-bit lanes, one row of the block
// per vector and a transpose between the two passes.
#include "xj264e_clip.h"
#include "xj264e_neon_dct.h"
#include "xj264e_neon_dct_util.h"
#include "xj264e_neon_transpose.h"

namespace {

using namespace xj264e_neon;

// The 8-point forward transform on eight vectors, in the portable kernel's terms.
XJ264E_INLINE void Fdct8(int16x8_t *x)
{
  const int16x8_t a0 = Add(x[0], x[7]);
  const int16x8_t a1 = Add(x[1], x[6]);
  const int16x8_t a2 = Add(x[2], x[5]);
  const int16x8_t a3 = Add(x[3], x[4]);
  const int16x8_t a4 = Sub(x[0], x[7]);
  const int16x8_t a5 = Sub(x[1], x[6]);
  const int16x8_t a6 = Sub(x[2], x[5]);
  const int16x8_t a7 = Sub(x[3], x[4]);
  const int16x8_t b0 = Add(a0, a3);
  const int16x8_t b1 = Add(a1, a2);
  const int16x8_t b2 = Sub(a0, a3);
  const int16x8_t b3 = Sub(a1, a2);
  const int16x8_t b4 = Add(Add(Add(a5, a6), a4), Shr1(a4));
  const int16x8_t b5 = Sub(Sub(Sub(a4, a7), a6), Shr1(a6));
  const int16x8_t b6 = Sub(Sub(Add(a4, a7), a5), Shr1(a5));
  const int16x8_t b7 = Add(Add(Sub(a5, a6), a7), Shr1(a7));
  x[0] = Add(b0, b1);
  x[4] = Sub(b0, b1);
  x[2] = Add(b2, Shr1(b3));
  x[6] = Sub(Shr1(b2), b3);
  x[1] = Add(b4, Shr2(b7));
  x[3] = Add(b5, Shr2(b6));
  x[5] = Sub(b6, Shr2(b5));
  x[7] = Sub(Shr2(b4), b7);
}

// The 8-point inverse transform of clause 8.5.13.2 on eight vectors.
XJ264E_INLINE void Idct8(int16x8_t *w)
{
  const int16x8_t e0 = Add(w[0], w[4]);
  const int16x8_t e1 = Sub(Sub(Sub(w[5], w[3]), w[7]), Shr1(w[7]));
  const int16x8_t e2 = Sub(w[0], w[4]);
  const int16x8_t e3 = Sub(Sub(Add(w[1], w[7]), w[3]), Shr1(w[3]));
  const int16x8_t e4 = Sub(Shr1(w[2]), w[6]);
  const int16x8_t e5 = Add(Add(Sub(w[7], w[1]), w[5]), Shr1(w[5]));
  const int16x8_t e6 = Add(w[2], Shr1(w[6]));
  const int16x8_t e7 = Add(Add(Add(w[3], w[5]), w[1]), Shr1(w[1]));
  const int16x8_t f0 = Add(e0, e6);
  const int16x8_t f1 = Add(e1, Shr2(e7));
  const int16x8_t f2 = Add(e2, e4);
  const int16x8_t f3 = Add(e3, Shr2(e5));
  const int16x8_t f4 = Sub(e2, e4);
  const int16x8_t f5 = Sub(Shr2(e3), e5);
  const int16x8_t f6 = Sub(e0, e6);
  const int16x8_t f7 = Sub(e7, Shr2(e1));
  w[0] = Add(f0, f7);
  w[1] = Add(f2, f5);
  w[2] = Add(f4, f3);
  w[3] = Add(f6, f1);
  w[4] = Sub(f6, f1);
  w[5] = Sub(f4, f3);
  w[6] = Sub(f2, f5);
  w[7] = Sub(f0, f7);
}

XJ264E_INLINE void SubDct8x8(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  int16x8_t r[8];
  for (int y = 0; y < 8; y++) {
    r[y] = vreinterpretq_s16_u16(
        vsubl_u8(vld1_u8(pEnc + y * XJ264E_FENC_STRIDE), vld1_u8(pDec + y * XJ264E_FDEC_STRIDE)));
  }
  Fdct8(r);  // down the columns: r[v] over x
  XJ264E_Transpose8x8S16(r);
  Fdct8(r);  // along the rows: r[u] over v
  for (int u = 0; u < 8; u++) {
    vst1q_s16(pCoef + 8 * u, r[u]);
  }
}

XJ264E_INLINE void AddIDct8x8(uint8_t *pDec, const int16_t *pCoef)
{
  int16x8_t r[8];  // r[u] over v
  for (int u = 0; u < 8; u++) {
    r[u] = vld1q_s16(pCoef + 8 * u);
  }
  // +32 on the DC reaches every output once and rounds the final shift.
  r[0] = vaddq_s16(r[0], vsetq_lane_s16(32, vdupq_n_s16(0), 0));
  Idct8(r);  // along the rows: r[x] over v
  XJ264E_Transpose8x8S16(r);
  Idct8(r);  // down the columns: r[y] over x
  for (int y = 0; y < 8; y++) {
    uint8_t *pRow = pDec + y * XJ264E_FDEC_STRIDE;
    vst1_u8(pRow, AddClip(vshrq_n_s16(r[y], 6), vld1_u8(pRow)));
  }
}

}  // namespace

extern "C" {

void XJ264E_SubDct8x8K8_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  SubDct8x8(pCoef, pEnc, pDec);
}

void XJ264E_SubDct16x16K8_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  for (int q = 0; q < 4; q++) {
    SubDct8x8(pCoef + 64 * q, pEnc + EncQuadrant(q), pDec + DecQuadrant(q));
  }
}

void XJ264E_AddIDct8x8K8_neon(uint8_t *pDec, int16_t *pCoef)
{
  AddIDct8x8(pDec, pCoef);
}

void XJ264E_AddIDct16x16K8_neon(uint8_t *pDec, int16_t *pCoef)
{
  for (int q = 0; q < 4; q++) {
    AddIDct8x8(pDec + DecQuadrant(q), pCoef + 64 * q);
  }
}

}  // extern "C"
