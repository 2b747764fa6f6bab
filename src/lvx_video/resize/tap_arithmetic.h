// The arithmetic of the tap kernels, one output at a time. The plain kernels
// are these; the vector kernels must give the same bytes.
#pragma once

#include <stdint.h>

inline uint8_t ClampByte(int32_t value)
{
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Q14 coefficients on 8-bit samples: (sum + 128) >> 8 saturated to int16 (Q6).
void HorzScaleTaps(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                   int count, int taps, int stride);
// Q15 coefficients: samples widened to Q7, doubling multiply-high products,
// (sum + 1) >> 1 saturated to int16.
void HorzScaleTapsFast(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                       int count, int taps, int stride);
// floor(sample x coefficient / 65536) per tap, (sum + 8) >> 4 clamped per column.
// The vector form takes the products from the doubling multiply-high, adds them
// in 16 bits and writes only whole groups of 8 columns.
void VertScaleTaps(const int16_t *const *rows, uint8_t *dst, const int16_t *wide, int width,
                   int taps, bool vector);
