// Vertical tap kernels: 8 columns per step, each product reduced by the
// saturating doubling multiply-high and a shift right by 1, summed in a 16-bit
// accumulator, then (sum + 8) >> 4 saturated to 0..255. Columns past the last
// whole group of 8 are not written.
#include <arm_neon.h>

#include "resize_filter.h"

namespace {

int16x8_t ReducedProduct(const int16_t *row, int16x8_t coef)
{
  return vshrq_n_s16(vqdmulhq_s16(vld1q_s16(row), coef), 1);
}

}  // namespace

extern "C" {

void VertScale3Tap_NEON(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                        int /*taps*/)
{
  const int16x8_t c0 = vld1q_s16(coef);
  const int16x8_t c1 = vld1q_s16(coef + 8);
  const int16x8_t c2 = vld1q_s16(coef + 16);
  for (int x = 0; x + 8 <= width; x += 8) {
    int16x8_t sum = ReducedProduct(rows[0] + x, c0);
    sum = vaddq_s16(sum, ReducedProduct(rows[1] + x, c1));
    sum = vaddq_s16(sum, ReducedProduct(rows[2] + x, c2));
    vst1_u8(dst + x, vqrshrun_n_s16(sum, 4));
  }
}

void VertScaleAnyTap_NEON(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                          int taps)
{
  for (int x = 0; x + 8 <= width; x += 8) {
    int16x8_t sum = vdupq_n_s16(0);
    for (int j = 0; j < taps; ++j) {
      sum = vaddq_s16(sum, ReducedProduct(rows[j] + x, vld1q_s16(coef + 8 * j)));
    }
    vst1_u8(dst + x, vqrshrun_n_s16(sum, 4));
  }
}

}  // extern "C"
