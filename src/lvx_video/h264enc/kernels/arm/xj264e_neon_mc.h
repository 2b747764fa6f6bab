/* NEON forms of the motion-compensation and plane kernels. Each gives the bytes of
 * its portable kernel under the extra conditions noted here: aligned row starts,
 * counts in whole units, and some reads and writes past the block. */
#ifndef XJ264E_NEON_MC_H
#define XJ264E_NEON_MC_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Destination aligned to the block width; weight in -64 .. 128 (0 .. 64 equals the
 * portable kernel). */
void PixelWAvg16x16_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                         int32_t iSrc1Stride, const uint8_t *pSrc2, int32_t iSrc2Stride,
                         int32_t iWeight);
void PixelWAvg16x8_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                        int32_t iSrc1Stride, const uint8_t *pSrc2, int32_t iSrc2Stride,
                        int32_t iWeight);
void PixelWAvg8x16_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                        int32_t iSrc1Stride, const uint8_t *pSrc2, int32_t iSrc2Stride,
                        int32_t iWeight);
void PixelWAvg8x8_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                       const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg8x4_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                       const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg4x8_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                       const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg4x4_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                       const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);
void PixelWAvg4x2_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, int32_t iSrc1Stride,
                       const uint8_t *pSrc2, int32_t iSrc2Stride, int32_t iWeight);

/* Destination aligned to the width; height a positive multiple of 4. */
void BlockCopyW16_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                       int32_t iHeight);
void BlockCopyW8_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                      int32_t iHeight);
void BlockCopyW4_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc, int32_t iSrcStride,
                      int32_t iHeight);

/* Width 2, 4 or 8 (above 4 is taken as 8, below 4 as 2); height a positive even
 * number; destinations aligned to the width. Each source row is read 16 bytes wide
 * (32 for width 8) from the block's first pair. */
void XJ264E_McChroma_neon(uint8_t *pDstU, uint8_t *pDstV, int32_t iDstStride, const uint8_t *pSrc,
                          int32_t iSrcStride, int32_t iMvx, int32_t iMvy, int32_t iWidth,
                          int32_t iHeight);

/* The three planes share the source's stride and offset modulo 16. Each row is done
 * from the 16-byte boundary at or left of the region up to the next multiple of 16
 * past it, so all three planes are written there; the source is read 16 bytes past
 * both ends. pTmp: 16-byte aligned, width + 48 entries. */
void HPelFilter_neon(uint8_t *pDstH, uint8_t *pDstV, uint8_t *pDstC, const uint8_t *pSrc,
                     int32_t iStride, int32_t iWidth, int32_t iHeight, int16_t *pTmp);

/* Source and destination aligned to 16; writes output columns up to the next multiple
 * of 16 at or above the width, and reads the source pairs behind them. */
void DownSampleLowres_neon(const uint8_t *pSrc, uint8_t *pDst, int32_t iSrcStride,
                           int32_t iDstStride, int32_t iWidth, int32_t iHeight);

/* The last argument is the row count (the portable kernels always do 8). */
void StoreInterleaveCbCr_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU,
                              const uint8_t *pSrcV, int32_t iRows);
void XJ264E_LoadDeinterleaveChromaFenc_neon(uint8_t *pDst, const uint8_t *pSrc, int32_t iSrcStride,
                                            int32_t iRows);
void XJ264E_LoadDeinterleaveChromaFdec_neon(uint8_t *pDst, const uint8_t *pSrc, int32_t iSrcStride,
                                            int32_t iRows);

/* Both pointers aligned to 16; a multiple of 64 bytes. */
void XJ264E_Memcpy_neon(void *pDst, const void *pSrc, int32_t iBytes);
/* Destination aligned to 16; a multiple of 128 bytes. */
void XJ264E_Memzero_neon(void *pDst, int32_t iBytes);

/* Rows are done in steps of 16 pairs: up to the width rounded up to 16 is read and
 * written. Deinterleave wants its source aligned to 16. */
void Interleave_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU, int32_t iSrcUStride,
                     const uint8_t *pSrcV, int32_t iSrcVStride, int32_t iWidth, int32_t iHeight);
void Deinterleave_neon(uint8_t *pDstU, int32_t iDstUStride, uint8_t *pDstV, int32_t iDstVStride,
                       const uint8_t *pSrc, int32_t iSrcStride, int32_t iWidth, int32_t iHeight);

#ifdef __cplusplus
}
#endif

#endif
