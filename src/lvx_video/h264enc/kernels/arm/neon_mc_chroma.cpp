// NEON eighth-sample chroma interpolation of the interleaved CbCr plane. Rows are
// split into Cb and Cr by pair loads; two output rows per pass share their middle
// source row. When one fraction is 0 a two-tap loop takes the place of the four taps.
#include "xj264e_neon_mc.h"
#include "xj264e_neon_mc_util.h"

namespace {

enum Taps {
  FOUR,       // both fractions non-zero
  VERTICAL,   // fx = 0: the sample below
  HORIZONTAL  // fy = 0 (and the whole-sample case): the next pair
};

struct Weights {
  uint8x8_t a, b, c, d;
};

// One plane's samples of a row and the same shifted by one pair.
struct PlaneRow {
  uint8x8_t p, pNext;
};

struct ChromaRow {
  PlaneRow u, v;
};

// Widths 2 and 4 read 16 bytes of the row, width 8 reads 32.
template <int W>
XJ264E_INLINE ChromaRow LoadRow(const uint8_t *pSrc)
{
  if constexpr (W == 8) {
    const uint8x16x2_t q = vld2q_u8(pSrc);
    return ChromaRow{{vget_low_u8(q.val[0]), vget_low_u8(vextq_u8(q.val[0], q.val[0], 1))},
                     {vget_low_u8(q.val[1]), vget_low_u8(vextq_u8(q.val[1], q.val[1], 1))}};
  } else {
    const uint8x8x2_t d = vld2_u8(pSrc);
    return ChromaRow{{d.val[0], vext_u8(d.val[0], d.val[0], 1)},
                     {d.val[1], vext_u8(d.val[1], d.val[1], 1)}};
  }
}

template <Taps K>
XJ264E_INLINE uint8x8_t Interpolate(const PlaneRow &r0, const PlaneRow &r1, const Weights &w)
{
  uint16x8_t vSum;
  if constexpr (K == FOUR) {
    vSum =
        vmlal_u8(vmlal_u8(vmlal_u8(vmull_u8(r0.p, w.a), r0.pNext, w.b), r1.p, w.c), r1.pNext, w.d);
  } else if constexpr (K == VERTICAL) {
    vSum = vmlal_u8(vmull_u8(r0.p, w.a), r1.p, w.c);
  } else {
    vSum = vmlal_u8(vmull_u8(r0.p, w.a), r0.pNext, w.b);
  }
  return vrshrn_n_u16(vSum, 6);
}

template <int W>
XJ264E_INLINE void StoreRow(uint8_t *pDst, uint8x8_t v)
{
  if constexpr (W == 8) {
    vst1_u8(pDst, v);
  } else if constexpr (W == 4) {
    XJ264E_Store4<0>(pDst, v);
  } else {
    XJ264E_Store2(pDst, v);
  }
}

struct Dest {
  uint8_t *pU, *pV;
  int32_t iStride;
};

template <int W, Taps K>
XJ264E_INLINE void OutputRow(const Dest &d, int32_t y, const ChromaRow &r0, const ChromaRow &r1,
                             const Weights &w)
{
  StoreRow<W>(d.pU + y * d.iStride, Interpolate<K>(r0.u, r1.u, w));
  StoreRow<W>(d.pV + y * d.iStride, Interpolate<K>(r0.v, r1.v, w));
}

template <int W, Taps K>
XJ264E_INLINE void ChromaLoop(const Dest &d, const uint8_t *pSrc, int32_t iSrcStride,
                              int32_t iHeight, const Weights &w)
{
  ChromaRow r0 = LoadRow<W>(pSrc);
  for (int32_t y = 0; y < iHeight; y += 2) {
    const ChromaRow r1 = LoadRow<W>(pSrc + (y + 1) * iSrcStride);
    const ChromaRow r2 = LoadRow<W>(pSrc + (y + 2) * iSrcStride);
    OutputRow<W, K>(d, y, r0, r1, w);
    OutputRow<W, K>(d, y + 1, r1, r2, w);
    r0 = r2;
  }
}

template <int W>
XJ264E_INLINE void ChromaWidth(const Dest &d, const uint8_t *pSrc, int32_t iSrcStride,
                               int32_t iHeight, int32_t iFx, int32_t iFy)
{
  const Weights w{vdup_n_u8((uint8_t)((8 - iFx) * (8 - iFy))),
                  vdup_n_u8((uint8_t)(iFx * (8 - iFy))), vdup_n_u8((uint8_t)((8 - iFx) * iFy)),
                  vdup_n_u8((uint8_t)(iFx * iFy))};
  if (iFx != 0 && iFy != 0) {
    ChromaLoop<W, FOUR>(d, pSrc, iSrcStride, iHeight, w);
  } else if (iFy != 0) {
    ChromaLoop<W, VERTICAL>(d, pSrc, iSrcStride, iHeight, w);
  } else {
    ChromaLoop<W, HORIZONTAL>(d, pSrc, iSrcStride, iHeight, w);
  }
}

}  // namespace

extern "C" void XJ264E_McChroma_neon(uint8_t *pDstU, uint8_t *pDstV, int32_t iDstStride,
                                     const uint8_t *pSrc, int32_t iSrcStride, int32_t iMvx,
                                     int32_t iMvy, int32_t iWidth, int32_t iHeight)
{
  const uint8_t *pBase = pSrc + (iMvy >> 3) * iSrcStride + 2 * (iMvx >> 3);
  const Dest d{pDstU, pDstV, iDstStride};
  const int32_t iFx = iMvx & 7, iFy = iMvy & 7;
  if (iWidth > 4) {
    ChromaWidth<8>(d, pBase, iSrcStride, iHeight, iFx, iFy);
  } else if (iWidth == 4) {
    ChromaWidth<4>(d, pBase, iSrcStride, iHeight, iFx, iFy);
  } else {
    ChromaWidth<2>(d, pBase, iSrcStride, iHeight, iFx, iFy);
  }
}
