// SATD with 4x4 Hadamard of every partition size, SATD with 8x8 Hadamard of the
// 16x16 and 8x8 blocks, and the three- and four-candidate SATD forms, which score
// each candidate with the Satd4 core of the size.
#include "xj264e_neon_pixel.h"
#include "xj264e_neon_satd.h"

namespace {

// Scores blocks by the transformed difference of their pixels, leaving the arithmetic to the
// XJ264E_Satd4 and XJ264E_Satd8 templates and supplying the sizes, strides and C entry points. A
// single comparison goes straight to the template with both strides from the caller. The
// multi-candidate forms gather their pointers in an array and pass through SatdMulti, which fixes
// the encode stride at XJ264E_FENC_STRIDE and lets the candidates share one stride.
template <int32_t W, int32_t H, int32_t N>
XJ264E_INLINE void SatdMulti(const uint8_t *pEnc, const uint8_t *const *ppCand, int32_t iStride,
                             int32_t *piOut)
{
  // Candidates are scored one after another, each in a full pass over both blocks, so piOut[i]
  // equals what the single form returns for the same pointers and strides. An entry is stored
  // before the next candidate is read, so piOut must not overlap the pixels.
  for (int32_t i = 0; i < N; i++) {
    piOut[i] = XJ264E_Satd4<W, H>(pEnc, XJ264E_FENC_STRIDE, ppCand[i], iStride);
  }
}

}  // namespace

extern "C" {

// The single form is named SATD4 but the _M3 and _M4 forms plain SATD, though all three use the
// 4x4 transform. Callers link against these names, so keep the difference when editing the macro.
#define XJ264E_DEFINE_SATD4(size, w, h)                                                            \
  int32_t XJ264E_SATD4_##size##_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2, \
                                     int32_t iStride2)                                             \
  {                                                                                                \
    return XJ264E_Satd4<w, h>(pPix1, iStride1, pPix2, iStride2);                                   \
  }                                                                                                \
  void XJ264E_SATD_##size##_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0,                    \
                                    const uint8_t *pCand1, const uint8_t *pCand2,                  \
                                    int32_t iCandStride, int32_t *piOut)                           \
  {                                                                                                \
    const uint8_t *const apCand[3] = {pCand0, pCand1, pCand2};                                     \
    SatdMulti<w, h, 3>(pEnc, apCand, iCandStride, piOut);                                          \
  }                                                                                                \
  void XJ264E_SATD_##size##_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0,                    \
                                    const uint8_t *pCand1, const uint8_t *pCand2,                  \
                                    const uint8_t *pCand3, int32_t iCandStride, int32_t *piOut)    \
  {                                                                                                \
    const uint8_t *const apCand[4] = {pCand0, pCand1, pCand2, pCand3};                             \
    SatdMulti<w, h, 4>(pEnc, apCand, iCandStride, piOut);                                          \
  }

// Both dimensions of each size are multiples of 4, so 4x4 transforms tile it exactly; 16x8 takes
// eight of them.
XJ264E_DEFINE_SATD4(16x16, 16, 16)
XJ264E_DEFINE_SATD4(16x8, 16, 8)
XJ264E_DEFINE_SATD4(8x16, 8, 16)
XJ264E_DEFINE_SATD4(8x8, 8, 8)
XJ264E_DEFINE_SATD4(8x4, 8, 4)
XJ264E_DEFINE_SATD4(4x8, 4, 8)
XJ264E_DEFINE_SATD4(4x4, 4, 4)

int32_t XJ264E_SATD8_16x16_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                int32_t iStride2)
{
  // Four 8x8 transforms cover this block where the SATD4 form needs sixteen 4x4 ones, so the two
  // can score the same pixels differently.
  return XJ264E_Satd8<16, 16>(pPix1, iStride1, pPix2, iStride2);
}

// The smallest block that an 8x8 transform fits, covered by just one.
int32_t XJ264E_SATD8_8x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2)
{
  return XJ264E_Satd8<8, 8>(pPix1, iStride1, pPix2, iStride2);
}

}  // extern "C"
