// Row kernels that apply a filter bank. The _NEON names are the portable
// forms of the vector kernels and give the same results.
#include "resize_filter.h"
#include "resize_kernels.h"

namespace {

int16_t SaturateInt16(int32_t value)
{
  return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

uint8_t ClampByte(int32_t value)
{
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Q14 coefficients on 8-bit samples give Q6 outputs.
void HorzScaleTaps(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                   int count, int taps, int stride)
{
  for (int k = 0; k < count; ++k) {
    const uint8_t *s = src + pos[2 * k];
    const int16_t *c = coef + k * stride;
    int32_t sum = 0;
    for (int j = 0; j < taps; ++j) {
      sum += s[j] * c[j];
    }
    dst[k] = SaturateInt16((sum + 128) >> 8);
  }
}

// Saturating doubling multiply returning the high half.
int32_t DoublingMultiplyHigh(int32_t a, int32_t b)
{
  int64_t product = (2 * static_cast<int64_t>(a) * b) >> 16;
  return product > 32767 ? 32767 : (product < -32768 ? -32768 : static_cast<int32_t>(product));
}

// Q15 coefficients: samples widened to Q7 before the multiply.
void HorzScaleTapsFast(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                       int count, int taps, int stride)
{
  for (int k = 0; k < count; ++k) {
    const uint8_t *s = src + pos[2 * k];
    const int16_t *c = coef + k * stride;
    int32_t sum = 0;
    for (int j = 0; j < taps; ++j) {
      sum += DoublingMultiplyHigh(s[j] << 7, c[j]);
    }
    dst[k] = SaturateInt16((sum + 1) >> 1);
  }
}

// floor(sample x coefficient / 65536) per tap, (sum + 8) >> 4 per column.
// The vector form accumulates in 16 bits and writes whole groups of 8 columns.
void VertScaleTaps(const int16_t *const *rows, uint8_t *dst, const int16_t *wide, int width,
                   int taps, bool vector)
{
  const int columns = vector ? width & ~7 : width;
  for (int x = 0; x < columns; ++x) {
    int32_t sum = 0;
    for (int j = 0; j < taps; ++j) {
      const int32_t sample = rows[j][x];
      const int32_t c = wide[j * 8];
      sum += vector ? DoublingMultiplyHigh(sample, c) >> 1 : (sample * c) >> 16;
    }
    if (vector) {
      sum = static_cast<int16_t>(sum);
    }
    dst[x] = ClampByte((sum + 8) >> 4);
  }
}

}  // namespace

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
