/*
 * Weighs samples with fixed-point filter coefficients in scalar code. The horizontal functions
 * turn 8-bit samples into int16 values with 6 fraction bits, and the vertical one blends such rows
 * into bytes. The fast and vector forms share one product helper that saturates like the NEON
 * instruction.
 */
#include "tap_arithmetic.h"

namespace {

int16_t SaturateInt16(int32_t value)
{
  return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

// Saturating doubling multiply returning the high half.
int32_t DoublingMultiplyHigh(int32_t a, int32_t b)
{
  int64_t product = (2 * static_cast<int64_t>(a) * b) >> 16;
  return product > 32767 ? 32767 : (product < -32768 ? -32768 : static_cast<int32_t>(product));
}

}  // namespace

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

void HorzScaleTapsFast(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                       int count, int taps, int stride)
{
  for (int k = 0; k < count; ++k) {
    const uint8_t *s = src + pos[2 * k];
    const int16_t *c = coef + k * stride;
    int32_t sum = 0;
    for (int j = 0; j < taps; ++j) {
      // 255 << 7 is 32640, so a widened sample still fits the 16-bit lane of the vector form.
      sum += DoublingMultiplyHigh(s[j] << 7, c[j]);
    }
    dst[k] = SaturateInt16((sum + 1) >> 1);
  }
}

void VertScaleTaps(const int16_t *const *rows, uint8_t *dst, const int16_t *wide, int width,
                   int taps, bool vector)
{
  const int columns = vector ? width & ~7 : width;
  for (int x = 0; x < columns; ++x) {
    int32_t sum = 0;
    for (int j = 0; j < taps; ++j) {
      const int32_t sample = rows[j][x];
      // Taps lie 8 entries apart, one full vector register each.
      const int32_t c = wide[j * 8];
      sum += vector ? DoublingMultiplyHigh(sample, c) >> 1 : (sample * c) >> 16;
    }
    if (vector) {
      // Wrapping once here equals wrapping after each 16-bit add.
      sum = static_cast<int16_t>(sum);
    }
    dst[x] = ClampByte((sum + 8) >> 4);
  }
}
