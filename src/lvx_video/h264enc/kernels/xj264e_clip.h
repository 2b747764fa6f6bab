/* Helpers shared by the portable kernels. */
#ifndef XJ264E_CLIP_H
#define XJ264E_CLIP_H

#include <stdint.h>

#define XJ264E_INLINE static inline __attribute__((always_inline))

/* Encode and decode block row strides. */
enum { XJ264E_FENC_STRIDE = 16, XJ264E_FDEC_STRIDE = 32 };

XJ264E_INLINE uint8_t XJ264E_Clip255(int32_t iValue)
{
  return (uint8_t)(iValue < 0 ? 0 : (iValue > 255 ? 255 : iValue));
}

XJ264E_INLINE int32_t XJ264E_Clip3(int32_t iLow, int32_t iHigh, int32_t iValue)
{
  return iValue < iLow ? iLow : (iValue > iHigh ? iHigh : iValue);
}

XJ264E_INLINE int32_t XJ264E_Abs(int32_t iValue)
{
  return iValue < 0 ? -iValue : iValue;
}

#endif
