// SAD of every partition size, the forms for two aligned blocks and the three- and
// four-candidate forms that read the encode block once per row.
#include "xj264e_neon_pixel.h"
#include "xj264e_neon_rows.h"

namespace {

// Adds up absolute pixel differences between blocks, R::kRows rows per step, in a pair of 16-bit
// accumulators that is folded to one total after the last row. Sad compares two blocks, while
// SadMulti runs several candidates side by side against one encode block; the macros below turn
// both into C functions per size. No lane can overflow: even a 16x16 block that differs by 255
// everywhere totals 256 * 255 = 65280, below 65536. The first block is loaded as aligned in every
// form, the second only where Aligned2 is true.
template <int32_t W, int32_t H, bool Aligned2>
XJ264E_INLINE int32_t Sad(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                          int32_t iStride2)
{
  typedef XJ264E_Rows<W> R;
  uint16x8_t acc[2] = {vdupq_n_u16(0), vdupq_n_u16(0)};
  for (int32_t y = 0; y < H; y += R::kRows) {
    XJ264E_AbsDiffAdd(acc, R::template Load<true>(pPix1 + y * iStride1, iStride1),
                      R::template Load<Aligned2>(pPix2 + y * iStride2, iStride2));
  }
  return XJ264E_FoldSad(acc);
}

// N candidates against the encode block (stride 16), one accumulator pair each.
template <int32_t W, int32_t H, int32_t N>
XJ264E_INLINE void SadMulti(const uint8_t *pEnc, const uint8_t *const *ppCand, int32_t iStride,
                            int32_t *piOut)
{
  // H has to be a multiple of R::kRows, or the last step would load rows below the block.
  typedef XJ264E_Rows<W> R;
  // The pairs hold nothing defined until the loop below clears them, so that loop has to run
  // before any row is added.
  uint16x8_t acc[N][2];
#pragma GCC unroll 4
  for (int32_t i = 0; i < N; i++) {
    acc[i][0] = acc[i][1] = vdupq_n_u16(0);
  }
  for (int32_t y = 0; y < H; y += R::kRows) {
    // Loaded outside the candidate loop so that all N differences of this step use the same
    // vector.
    const typename R::Vec e =
        R::template Load<true>(pEnc + y * XJ264E_FENC_STRIDE, XJ264E_FENC_STRIDE);
#pragma GCC unroll 4
    for (int32_t i = 0; i < N; i++) {
      // Candidates may start at any address, hence Load<false>, but they share one stride and so
      // have to lie in planes of equal pitch.
      XJ264E_AbsDiffAdd(acc[i], e, R::template Load<false>(ppCand[i] + y * iStride, iStride));
    }
  }
#pragma GCC unroll 4
  // piOut gets N totals in the order of ppCand, written only after the last pixel has been read.
  for (int32_t i = 0; i < N; i++) {
    piOut[i] = XJ264E_FoldSad(acc[i]);
  }
}

}  // namespace

extern "C" {

// One use defines the single, _M3 and _M4 functions of a size. The size argument only forms the
// names, while w and h choose the template, so the two must agree. The single form makes no
// alignment demand on pPix2.
#define XJ264E_DEFINE_SAD(size, w, h)                                                            \
  int32_t XJ264E_SAD_##size##_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2, \
                                   int32_t iStride2)                                             \
  {                                                                                              \
    return Sad<w, h, false>(pPix1, iStride1, pPix2, iStride2);                                   \
  }                                                                                              \
  void XJ264E_SAD_##size##_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0,                   \
                                   const uint8_t *pCand1, const uint8_t *pCand2,                 \
                                   int32_t iCandStride, int32_t *piOut)                          \
  {                                                                                              \
    const uint8_t *const apCand[3] = {pCand0, pCand1, pCand2};                                   \
    SadMulti<w, h, 3>(pEnc, apCand, iCandStride, piOut);                                         \
  }                                                                                              \
  void XJ264E_SAD_##size##_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0,                   \
                                   const uint8_t *pCand1, const uint8_t *pCand2,                 \
                                   const uint8_t *pCand3, int32_t iCandStride, int32_t *piOut)   \
  {                                                                                              \
    const uint8_t *const apCand[4] = {pCand0, pCand1, pCand2, pCand3};                           \
    SadMulti<w, h, 4>(pEnc, apCand, iCandStride, piOut);                                         \
  }

// Width comes first: 8x16 is 8 samples wide and 16 rows high.
XJ264E_DEFINE_SAD(16x16, 16, 16)
XJ264E_DEFINE_SAD(16x8, 16, 8)
XJ264E_DEFINE_SAD(8x16, 8, 16)
XJ264E_DEFINE_SAD(8x8, 8, 8)
XJ264E_DEFINE_SAD(8x4, 8, 4)
XJ264E_DEFINE_SAD(4x8, 4, 8)
XJ264E_DEFINE_SAD(4x4, 4, 4)

#define XJ264E_DEFINE_SAD_ALIGNED(size, w, h)                                      \
  int32_t XJ264E_SAD_##size##_aligned_neon(const uint8_t *pPix1, int32_t iStride1, \
                                           const uint8_t *pPix2, int32_t iStride2) \
  {                                                                                \
    return Sad<w, h, true>(pPix1, iStride1, pPix2, iStride2);                      \
  }

XJ264E_DEFINE_SAD_ALIGNED(16x16, 16, 16)
XJ264E_DEFINE_SAD_ALIGNED(16x8, 16, 8)
XJ264E_DEFINE_SAD_ALIGNED(8x16, 8, 16)
XJ264E_DEFINE_SAD_ALIGNED(8x8, 8, 8)
XJ264E_DEFINE_SAD_ALIGNED(8x4, 8, 4)

}  // extern "C"
