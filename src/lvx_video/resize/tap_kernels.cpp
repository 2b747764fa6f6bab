// Row kernels that apply a filter bank. On ARM the _NEON kernels are vector
// code of their own (tap_kernels_*_neon.cpp); elsewhere they are the portable
// forms of the same arithmetic.
#include "resize_filter.h"
#include "resize_kernels.h"
#include "tap_arithmetic.h"

extern "C" {

void HorzScale1Tap_C(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                     int count, int /*stride*/)
{
  // A one-tap bank keeps a row of 4 coefficients; a re-based row may hold its tap anywhere in it.
  HorzScaleTaps(src, dst, coef, pos, count, 4, 4);
}

void HorzScaleAnyTap_C(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                       int count, int stride)
{
  HorzScaleTaps(src, dst, coef, pos, count, stride, stride);
}

#if !defined(__ARM_NEON)
void HorzScale4Tap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                        int count, int /*stride*/)
{
  HorzScaleTaps(src, dst, coef, pos, count, 4, 4);
}

void HorzScale8Tap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                        int count, int /*stride*/)
{
  HorzScaleTaps(src, dst, coef, pos, count, 8, 8);
}

void HorzScaleAnyTap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                          int count, int stride)
{
  HorzScaleTaps(src, dst, coef, pos, count, stride, stride);
}

void HorzScale4Tap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                             const int32_t *pos, int count, int /*stride*/)
{
  HorzScaleTapsFast(src, dst, coef, pos, count, 4, 4);
}

void HorzScale8Tap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                             const int32_t *pos, int count, int /*stride*/)
{
  HorzScaleTapsFast(src, dst, coef, pos, count, 8, 8);
}

void HorzScaleAnyTap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                               const int32_t *pos, int count, int stride)
{
  HorzScaleTapsFast(src, dst, coef, pos, count, stride, stride);
}
#endif

void VertScale1Tap_C(const int16_t *const *rows, uint8_t *dst, const int16_t * /*coef*/, int width,
                     int /*taps*/)
{
  for (int x = 0; x < width; ++x) {
    dst[x] = ClampByte((rows[0][x] + 32) >> 6);
  }
}

void VertScaleAnyTap_C(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                       int taps)
{
  VertScaleTaps(rows, dst, coef, width, taps, false);
}

#if !defined(__ARM_NEON)
void VertScale3Tap_NEON(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                        int /*taps*/)
{
  VertScaleTaps(rows, dst, coef, width, 3, true);
}

void VertScaleAnyTap_NEON(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                          int taps)
{
  VertScaleTaps(rows, dst, coef, width, taps, true);
}
#endif

void NearestNeighborScale_C(const uint8_t *src, uint8_t *dst, const int32_t *colPos,
                            const int32_t *rowPos, int width, int height, int srcPitch,
                            int dstPitch)
{
  for (int r = 0; r < height; ++r) {
    const uint8_t *s = src + rowPos[2 * r] * srcPitch;
    for (int c = 0; c < width; ++c) {
      dst[c] = s[colPos[2 * c]];
    }
    dst += dstPitch;
  }
}

}  // extern "C"

ResizeHorzKernel SelectHorzKernel(int taps, unsigned srcWidth)
{
  if (srcWidth % 16 != 0) {
    return taps < 2 ? HorzScale1Tap_C : HorzScaleAnyTap_C;
  }
  if (taps <= 4) {
    return HorzScale4Tap_NEON;
  }
  if (taps <= 8) {
    return HorzScale8Tap_NEON;
  }
  return taps <= 32 ? HorzScaleAnyTap_NEON : HorzScaleAnyTap_C;
}

ResizeVertKernel SelectVertKernel(int taps)
{
  if (taps == 1) {
    return VertScale1Tap_C;
  }
  return taps == 3 ? VertScale3Tap_NEON : VertScaleAnyTap_NEON;
}
