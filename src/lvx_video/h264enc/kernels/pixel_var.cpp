// Sums and squares of a block, the chroma difference variance and the level test.
#include "xj264e_clip.h"
#include "xj264e_pixel.h"

namespace {

// Gathers statistics over small pixel blocks: sample sum and squares, the variance of the chroma
// difference in both planes, and a count of samples in two narrow level ranges. The entry points
// fix the block size and the work-block offsets, and no state outlives a call.
XJ264E_INLINE uint64_t SumAndSquares(const uint8_t *__restrict pPix, int32_t iStride, int32_t iSize)
{
  uint32_t uiSum = 0;
  uint32_t uiSquares = 0;
  for (int32_t y = 0; y < iSize; y++) {
    for (int32_t x = 0; x < iSize; x++) {
      uiSum += pPix[x];
      uiSquares += (uint32_t)pPix[x] * pPix[x];
    }
    pPix += iStride;
  }
  // The sum is in the low half and the squares in the high half. Even 256 samples of 255 give only
  // 65280 and 16646400, so neither half overflows.
  return uiSum | ((uint64_t)uiSquares << 32);
}

// 64 times the variance of one 8x8 difference block, with the fraction of s*s/64 dropped.
XJ264E_INLINE int32_t DiffVariance(const uint8_t *__restrict pEnc, const uint8_t *__restrict pDec,
                                   int32_t *piSsd)
{
  int32_t iSum = 0;
  int32_t iSquares = 0;
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      const int32_t iDiff = pEnc[y * XJ264E_FENC_STRIDE + x] - pDec[y * XJ264E_FDEC_STRIDE + x];
      iSum += iDiff;
      iSquares += iDiff * iDiff;
    }
  }
  *piSsd = iSquares;
  // The sum lies within +-16320, so its square, at most 266342400, fits; unsigned wrapping gives a
  // negative sum the same square. A flat difference of 1 yields 64 - (4096 >> 6) = 0.
  const uint32_t uiSquaredSum = (uint32_t)iSum * (uint32_t)iSum;
  return iSquares - (int32_t)(uiSquaredSum >> 6);
}

}  // namespace

extern "C" {

XJ264E_KERNEL uint64_t XJ264E_pixel_var_16x16(const uint8_t *pPix, int32_t iStride)
{
  return SumAndSquares(pPix, iStride, 16);
}

XJ264E_KERNEL uint64_t XJ264E_pixel_var_8x8(const uint8_t *pPix, int32_t iStride)
{
  return SumAndSquares(pPix, iStride, 8);
}

XJ264E_KERNEL int32_t XJ264E_pixel_var2_8x8(const uint8_t *pEnc, const uint8_t *pDec,
                                            int32_t *piSsd)
{
  // Cr sits 8 bytes after Cb in the encode block and 16 after it in the reconstruction block.
  // piSsd needs two slots, Cb first.
  return DiffVariance(pEnc, pDec, &piSsd[0]) + DiffVariance(pEnc + 8, pDec + 16, &piSsd[1]);
}

// 1 when 120 to 253 samples lie in 15..18 or 142..145.
XJ264E_KERNEL uint64_t XJ264E_pixel_level_test_16x16(const uint8_t *pPix, int32_t iStride)
{
  int32_t iCount = 0;
  for (int32_t y = 0; y < 16; y++) {
    for (int32_t x = 0; x < 16; x++) {
      const uint32_t uiValue = pPix[y * iStride + x];
      // Unsigned wrapping makes one comparison test both ends: 15..18 become 0..3, while 14 wraps
      // to a huge value and fails.
      iCount += (uiValue - 15u < 4u) || (uiValue - 142u < 4u);
    }
  }
  // The upper limit counts too: a block with 254 or more matching samples returns 0.
  return (iCount >= 120 && iCount <= 253) ? 1 : 0;
}

}  // extern "C"
