// Eighth-sample bilinear interpolation of interleaved chroma (clause 8.4.2.2.2) and
// the half-size downsampling of the pre-analysis.
#include <stddef.h>

#include "xj264e_clip.h"
#include "xj264e_mc.h"

extern "C" {

XJ264E_KERNEL void XJ264E_McChroma(uint8_t *__restrict pDstU, uint8_t *__restrict pDstV,
                                   int32_t iDstStride, const uint8_t *__restrict pSrc,
                                   int32_t iSrcStride, int32_t iMvx, int32_t iMvy, int32_t iWidth,
                                   int32_t iHeight)
{
  const uint8_t *pRow0 = pSrc + (iMvy >> 3) * iSrcStride + 2 * (iMvx >> 3);
  const int32_t iFx = iMvx & 7;
  const int32_t iFy = iMvy & 7;
  const int32_t iA = (8 - iFx) * (8 - iFy);
  const int32_t iB = iFx * (8 - iFy);
  const int32_t iC = (8 - iFx) * iFy;
  const int32_t iD = iFx * iFy;
  // Both planes at once along the interleaved row, then apart: the one loop over
  // twice the width is long enough for the vectoriser.
  const size_t uPairs = (size_t)iWidth;
  uint8_t auMixed[2 * XJ264E_FDEC_STRIDE];  // widths up to the work block's
  for (int32_t y = 0; y < iHeight; y++) {
    const uint8_t *pRow1 = pRow0 + iSrcStride;
    for (size_t i = 0; i < 2 * uPairs; i++) {
      auMixed[i] =
          (uint8_t)((iA * pRow0[i] + iB * pRow0[i + 2] + iC * pRow1[i] + iD * pRow1[i + 2] + 32) >>
                    6);
    }
    for (size_t x = 0; x < uPairs; x++) {
      pDstU[x] = auMixed[2 * x];
      pDstV[x] = auMixed[2 * x + 1];
    }
    pDstU += iDstStride;
    pDstV += iDstStride;
    pRow0 += iSrcStride;
  }
}

// Three roundings: each column pair vertically, then the two results.
XJ264E_KERNEL void DownSampleLowres(const uint8_t *pSrc, uint8_t *pDst, int32_t iSrcStride,
                                    int32_t iDstStride, int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    const uint8_t *pRow0 = pSrc;
    const uint8_t *pRow1 = pSrc + iSrcStride;
    for (int32_t x = 0; x < iWidth; x++) {
      const int32_t iA = (pRow0[2 * x] + pRow1[2 * x] + 1) >> 1;
      const int32_t iB = (pRow0[2 * x + 1] + pRow1[2 * x + 1] + 1) >> 1;
      pDst[x] = (uint8_t)((iA + iB + 1) >> 1);
    }
    pSrc += 2 * iSrcStride;
    pDst += iDstStride;
  }
}

}  // extern "C"
