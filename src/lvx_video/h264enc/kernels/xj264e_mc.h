/* Motion-compensation and plane kernels: averages, block copies, the six-tap
 * half-sample filters, chroma interpolation, downsampling and chroma layouts. */
#ifndef XJ264E_MC_H
#define XJ264E_MC_H

#include "xj264e_exports.h"
#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Weight on the first source, 64 - weight on the second. */
void PixelWAvg16x16(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                    const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg16x8(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                   const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg8x16(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                   const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg8x8(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                  const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg8x4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                  const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg4x8(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                  const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg4x4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                  const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg4x2(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                  const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg2x4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                  const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg2x2(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                  const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);

void BlockCopyW16(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                  int32_t iHeight);
void BlockCopyW8(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                 int32_t iHeight);
void BlockCopyW4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                 int32_t iHeight);

/* src is the interleaved CbCr plane; the vector is in eighth chroma samples. */
void XJ264E_McChroma(uint8_t *pDstU, uint8_t *pDstV, int32_t iDstStride, const uint8_t *pSrc,
                     int32_t iSrcStride, int32_t iMvx, int32_t iMvy, int32_t iWidth,
                     int32_t iHeight);

/* Half-sample values b (20), h (02) and j (22) of clause 8.4.2.2.1. */
void McHorVer20_c(const uint8_t *pSrc, int32_t iSrcStride, uint8_t *pDst, int32_t iDstStride,
                  int32_t iWidth, int32_t iHeight);
void McHorVer02_c(const uint8_t *pSrc, int32_t iSrcStride, uint8_t *pDst, int32_t iDstStride,
                  int32_t iWidth, int32_t iHeight);
/* Width at most 17. */
void McHorVer22_c(const uint8_t *pSrc, int32_t iSrcStride, uint8_t *pDst, int32_t iDstStride,
                  int32_t iWidth, int32_t iHeight);
/* All three planes of a region; pTmp holds width + 5 values. The vertical plane is
 * written from column -2 to width + 2. */
void HPelFilter(uint8_t *pDstH, uint8_t *pDstV, uint8_t *pDstC, const uint8_t *pSrc,
                int32_t iStride, int32_t iWidth, int32_t iHeight, int16_t *pTmp);

/* Width and height are the output size. */
void DownSampleLowres(const uint8_t *pSrc, uint8_t *pDst, int32_t iSrcStride, int32_t iDstStride,
                      int32_t iWidth, int32_t iHeight);

/* 8 rows of 8 chroma pairs; the row count is always 8 and not read here. */
void StoreInterleaveCbCr(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU,
                         const uint8_t *pSrcV, int32_t iRows);
void XJ264E_LoadDeinterleaveChromaFenc(uint8_t *pDst, const uint8_t *pSrc, int32_t iSrcStride,
                                       int32_t iRows);
void XJ264E_LoadDeinterleaveChromaFdec(uint8_t *pDst, const uint8_t *pSrc, int32_t iSrcStride,
                                       int32_t iRows);

void XJ264E_Memcpy(void *pDst, const void *pSrc, int32_t iBytes);
void XJ264E_Memzero(void *pDst, int32_t iBytes);

void Interleave(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU, int32_t iSrcUStride,
                const uint8_t *pSrcV, int32_t iSrcVStride, int32_t iWidth, int32_t iHeight);
void Deinterleave(uint8_t *pDstU, int32_t iDstUStride, uint8_t *pDstV, int32_t iDstVStride,
                  const uint8_t *pSrc, int32_t iSrcStride, int32_t iWidth, int32_t iHeight);

#ifdef __cplusplus
}
#endif

#endif
