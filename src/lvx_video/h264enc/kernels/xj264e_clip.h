/* Helpers shared by the portable kernels. */
#ifndef XJ264E_CLIP_H
#define XJ264E_CLIP_H

#include <stdint.h>

#define XJ264E_INLINE static inline __attribute__((always_inline))

/* The portable kernels are plain loops the compiler vectorises; on x86-64 each is
 * built for the baseline and for AVX2 and the loader picks the form the processor
 * runs, so the table keeps the plain names. ThreadSanitizer cannot run the loader's
 * chooser before its own start, so its builds keep one form; clang 14 emits no chooser
 * for a C-linkage kernel declared without the attribute, so its builds keep one too. */
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define XJ264E_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define XJ264E_TSAN 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(XJ264E_TSAN)
#define XJ264E_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define XJ264E_KERNEL
#endif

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

/* Sum of absolute differences of a block; inlined where one call scores several. */
XJ264E_INLINE int32_t XJ264E_SadBlock(const uint8_t *__restrict pPix1, int32_t iStride1,
                                      const uint8_t *__restrict pPix2, int32_t iStride2,
                                      int32_t iWidth, int32_t iHeight)
{
  int32_t iSum = 0;
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      iSum += XJ264E_Abs(pPix1[x] - pPix2[x]);
    }
    pPix1 += iStride1;
    pPix2 += iStride2;
  }
  return iSum;
}

#endif
