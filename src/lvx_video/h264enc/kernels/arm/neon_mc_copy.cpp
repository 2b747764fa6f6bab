// NEON block copies: four rows per pass, unaligned loads, aligned stores.
#include "xj264e_neon_mc.h"
#include "xj264e_neon_mc_util.h"

namespace {

// Widths 8 and 16 copy a row per register, width 4 two rows per register.
template <int W>
XJ264E_INLINE void CopyRows4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc,
                             int32_t iSrcStride)
{
  if constexpr (W == 4) {
#pragma GCC unroll 2
    for (int32_t r = 0; r < 4; r += 2) {
      uint8x8_t v = XJ264E_Load4x2(pSrc + r * iSrcStride, iSrcStride);
      // Without this the compiler moves the rows through general registers.
      __asm__("" : "+w"(v));
      XJ264E_Store4<0>(pDst + r * iDstStride, v);
      XJ264E_Store4<1>(pDst + (r + 1) * iDstStride, v);
    }
  } else {
#pragma GCC unroll 8
    for (int32_t r = 0; r < 4; r++) {
      if constexpr (W == 16) {
        vst1q_u8(pDst + r * iDstStride, vld1q_u8(pSrc + r * iSrcStride));
      } else {
        vst1_u8(pDst + r * iDstStride, vld1_u8(pSrc + r * iSrcStride));
      }
    }
  }
}

template <int W>
XJ264E_INLINE void CopyBlock(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc,
                             int32_t iSrcStride, int32_t iHeight)
{
  for (; iHeight > 0; iHeight -= 4) {
    CopyRows4<W>(pDst, iDstStride, pSrc, iSrcStride);
    pDst += 4 * iDstStride;
    pSrc += 4 * iSrcStride;
  }
}

}  // namespace

extern "C" {

void BlockCopyW16_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                       int32_t iHeight)
{
  CopyBlock<16>(pDst, iDstStride, pSrc, iSrcStride, iHeight);
}

void BlockCopyW8_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                      int32_t iHeight)
{
  CopyBlock<8>(pDst, iDstStride, pSrc, iSrcStride, iHeight);
}

void BlockCopyW4_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                      int32_t iHeight)
{
  CopyBlock<4>(pDst, iDstStride, pSrc, iSrcStride, iHeight);
}

}  // extern "C"
