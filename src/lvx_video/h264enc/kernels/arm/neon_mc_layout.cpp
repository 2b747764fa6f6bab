// NEON chroma layout conversions: interleaved CbCr rows to and from the work blocks
// (one row per pass), and whole-plane (de)interleaving in steps of 16 pairs.
#include "xj264e_neon_mc.h"
#include "xj264e_neon_mc_util.h"

namespace {

// Rows of 8 pairs into a work block with Cr iCrOffset bytes after Cb.
XJ264E_INLINE void LoadDeinterleaveRows(uint8_t *pDst, int32_t iDstStride, int32_t iCrOffset,
                                        const uint8_t *pSrc, int32_t iSrcStride, int32_t iRows)
{
  // Each pass reads 16 source bytes and writes 8 to each plane, whatever the picture width; a row
  // count of zero or less writes nothing.
  for (int32_t y = 0; y < iRows; y++) {
    const uint8x8x2_t vPairs = vld2_u8(pSrc);
    vst1_u8(pDst, vPairs.val[0]);
    vst1_u8(pDst + iCrOffset, vPairs.val[1]);
    pDst += iDstStride;
    pSrc += iSrcStride;
  }
}

}  // namespace

extern "C" {

// Both sources are read at the fixed XJ264E_FDEC_STRIDE, so they must lie in a work block of that
// layout; only the destination stride is free. Each row writes 16 bytes.
void StoreInterleaveCbCr_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU,
                              const uint8_t *pSrcV, int32_t iRows)
{
  for (int32_t y = 0; y < iRows; y++) {
    uint8x8x2_t vPairs;
    vPairs.val[0] = vld1_u8(pSrcU + y * XJ264E_FDEC_STRIDE);
    vPairs.val[1] = vld1_u8(pSrcV + y * XJ264E_FDEC_STRIDE);
    vst2_u8(pDst, vPairs);
    pDst += iDstStride;
  }
}

// Cr starts right after the 8 Cb bytes of the same row.
void XJ264E_LoadDeinterleaveChromaFenc_neon(uint8_t *pDst, const uint8_t *pSrc, int32_t iSrcStride,
                                            int32_t iRows)
{
  LoadDeinterleaveRows(pDst, XJ264E_FENC_STRIDE, 8, pSrc, iSrcStride, iRows);
}

// Cr starts 16 bytes after Cb, so the 8 bytes between the two planes are left untouched.
void XJ264E_LoadDeinterleaveChromaFdec_neon(uint8_t *pDst, const uint8_t *pSrc, int32_t iSrcStride,
                                            int32_t iRows)
{
  LoadDeinterleaveRows(pDst, XJ264E_FDEC_STRIDE, 16, pSrc, iSrcStride, iRows);
}

void Interleave_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU, int32_t iSrcUStride,
                     const uint8_t *pSrcV, int32_t iSrcVStride, int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    // The width counts pairs and is in effect rounded up to 16: a width of 20 reads 32 bytes from
    // each plane and writes 64, so rows need room for the excess.
    for (int32_t x = 0; x < iWidth; x += 16) {
      uint8x16x2_t vPairs;
      vPairs.val[0] = vld1q_u8(pSrcU + x);
      vPairs.val[1] = vld1q_u8(pSrcV + x);
      vst2q_u8(pDst + 2 * x, vPairs);
    }
    pDst += iDstStride;
    pSrcU += iSrcUStride;
    pSrcV += iSrcVStride;
  }
}

void Deinterleave_neon(uint8_t *pDstU, int32_t iDstUStride, uint8_t *pDstV, int32_t iDstVStride,
                       const uint8_t *pSrc, int32_t iSrcStride, int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    // Rounds up the same way: a width of 20 reads 64 bytes and writes 32 to each plane.
    for (int32_t x = 0; x < iWidth; x += 16) {
      const uint8x16x2_t vPairs = vld2q_u8(pSrc + 2 * x);
      vst1q_u8(pDstU + x, vPairs.val[0]);
      vst1q_u8(pDstV + x, vPairs.val[1]);
    }
    pDstU += iDstUStride;
    pDstV += iDstVStride;
    pSrc += iSrcStride;
  }
}

}  // extern "C"
