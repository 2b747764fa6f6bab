// Weighted and plain averages of two predictions.
#include "xj264e_clip.h"
#include "xj264e_mc.h"

namespace {

// Blends two 8-bit predictions into one block, either as a rounded mean or with a weight out of
// 64. Both helpers step the destination and the two sources by separate strides, and the weighted
// one hands over to the plain one when the weights are equal. The macro at the end turns each
// block size into a weighted and a plain C-linkage function. The pointers are __restrict in the
// helpers, so the destination must not overlap either source.
XJ264E_INLINE void Average(uint8_t *__restrict pDst, int32_t iDstStride,
                           const uint8_t *__restrict pSrc1, int32_t iSrc1Stride,
                           const uint8_t *__restrict pSrc2, int32_t iSrc2Stride, int32_t iWidth,
                           int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      // The + 1 rounds halves up: 10 and 13 give 24 >> 1 = 12. The sum is formed in int, so 255 +
      // 255 + 1 does not wrap before the shift.
      pDst[x] = (uint8_t)((pSrc1[x] + pSrc2[x] + 1) >> 1);
    }
    pDst += iDstStride;
    pSrc1 += iSrc1Stride;
    pSrc2 += iSrc2Stride;
  }
}

XJ264E_INLINE void WeightedAverage(uint8_t *__restrict pDst, int32_t iDstStride,
                                   const uint8_t *__restrict pSrc1, int32_t iSrc1Stride,
                                   const uint8_t *__restrict pSrc2, int32_t iSrc2Stride,
                                   int32_t iWidth, int32_t iHeight, int32_t iWeight)
{
  // Weight 32, the only one the core passes, gives the same value as the plain average.
  if (iWeight == 32) {
    // Equal because (32a + 32b + 32) >> 6 reduces to (a + b + 1) >> 1.
    Average(pDst, iDstStride, pSrc1, iSrc1Stride, pSrc2, iSrc2Stride, iWidth, iHeight);
    return;
  }
  const uint32_t uiW1 = (uint32_t)iWeight;
  // The two weights add up to 64, which the shift by 6 divides out again.
  const uint32_t uiW2 = (uint32_t)(64 - iWeight);
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      // The + 32 is half of 64 and rounds to nearest. Weight 48 with samples 100 and 20 gives
      // (4800 + 320 + 32) >> 6 = 80.
      const uint32_t uiValue = (pSrc1[x] * uiW1 + pSrc2[x] * uiW2 + 32) >> 6;
      pDst[x] = (uint8_t)(uiValue > 255 ? 255 : uiValue);
    }
    pDst += iDstStride;
    pSrc1 += iSrc1Stride;
    pSrc2 += iSrc2Stride;
  }
}

}  // namespace

extern "C" {

// Width and height reach the helpers as literals, so an inlined copy has fixed loop bounds. Each
// use expands to two whole function definitions and therefore takes no semicolon.
#define XJ264E_DEFINE_WAVG(width, height)                                                          \
  void PixelWAvg##width##x##height(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,        \
                                   int32_t iSrc1Stride, const uint8_t *pSrc2, int32_t iSrc2Stride, \
                                   int32_t iWeight)                                                \
  {                                                                                                \
    WeightedAverage(pDst, iDstStride, pSrc1, iSrc1Stride, pSrc2, iSrc2Stride, width, height,       \
                    iWeight);                                                                      \
  }                                                                                                \
  void XJ264E_PixelAvg##width##x##height(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,  \
                                         int32_t iSrc1Stride, const uint8_t *pSrc2,                \
                                         int32_t iSrc2Stride)                                      \
  {                                                                                                \
    Average(pDst, iDstStride, pSrc1, iSrc1Stride, pSrc2, iSrc2Stride, width, height);              \
  }

// The 4x2, 2x4 and 2x2 sizes are those of 4:2:0 chroma under 8x4, 4x8 and 4x4 luma partitions.
XJ264E_DEFINE_WAVG(16, 16)
XJ264E_DEFINE_WAVG(16, 8)
XJ264E_DEFINE_WAVG(8, 16)
XJ264E_DEFINE_WAVG(8, 8)
XJ264E_DEFINE_WAVG(8, 4)
XJ264E_DEFINE_WAVG(4, 8)
XJ264E_DEFINE_WAVG(4, 4)
XJ264E_DEFINE_WAVG(4, 2)
XJ264E_DEFINE_WAVG(2, 4)
XJ264E_DEFINE_WAVG(2, 2)

}  // extern "C"
