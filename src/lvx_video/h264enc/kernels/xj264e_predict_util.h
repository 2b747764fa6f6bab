/* Shared by the predictor sources: fills of the decode block. */
#ifndef XJ264E_PREDICT_UTIL_H
#define XJ264E_PREDICT_UTIL_H

#include "xj264e_clip.h"

XJ264E_INLINE void XJ264E_FillBlock(uint8_t *__restrict pDst, int32_t iWidth, int32_t iHeight,
                                    uint8_t uValue)
{
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      pDst[y * XJ264E_FDEC_STRIDE + x] = uValue;
    }
  }
}

/* Three-tap and two-tap filters of the directional modes. */
XJ264E_INLINE uint8_t XJ264E_F3(int32_t iA, int32_t iB, int32_t iC)
{
  return (uint8_t)((iA + 2 * iB + iC + 2) >> 2);
}

XJ264E_INLINE uint8_t XJ264E_F2(int32_t iA, int32_t iB)
{
  return (uint8_t)((iA + iB + 1) >> 1);
}

#endif
