// Horizontal tap kernels for Q14 banks: 32-bit products summed per output,
// four outputs per step, (sum + 128) >> 8 saturated to int16 (Q6). A count
// that is not a multiple of 4 ends with the portable arithmetic.
#include "resize_filter.h"
#include "tap_arithmetic.h"
#include "tap_neon.h"

namespace {

// Products of one output's taps, stride coefficients eight (or four) at a time.
__attribute__((always_inline)) inline int32x4_t AnyTapProducts(const uint8_t *src,
                                                               const int16_t *coef, int stride)
{
  int32x4_t acc = vdupq_n_s32(0);
  int j = 0;
  for (; j + 8 <= stride; j += 8) {
    int16x8_t s = LoadSamples8(src + j);
    int16x8_t c = vld1q_s16(coef + j);
    acc = vmlal_s16(acc, vget_low_s16(s), vget_low_s16(c));
    acc = vmlal_s16(acc, vget_high_s16(s), vget_high_s16(c));
  }
  if (j < stride) {
    acc = vmlal_s16(acc, LoadSamples4(src + j), vld1_s16(coef + j));
  }
  return acc;
}

int32x4_t EightTapProducts(const uint8_t *src, const int16_t *coef)
{
  int16x8_t s = LoadSamples8(src);
  int16x8_t c = vld1q_s16(coef);
  return vmlal_s16(vmull_s16(vget_low_s16(s), vget_low_s16(c)), vget_high_s16(s), vget_high_s16(c));
}

void Store4(int16_t *dst, int32x4_t sums)
{
  vst1_s16(dst, vqrshrn_n_s32(sums, 8));
}

}  // namespace

extern "C" {

void HorzScale4Tap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                        int count, int /*stride*/)
{
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const int16_t *c = coef + 4 * k;
    int32x4_t p0 = vmull_s16(LoadSamples4(src + pos[2 * k]), vld1_s16(c));
    int32x4_t p1 = vmull_s16(LoadSamples4(src + pos[2 * k + 2]), vld1_s16(c + 4));
    int32x4_t p2 = vmull_s16(LoadSamples4(src + pos[2 * k + 4]), vld1_s16(c + 8));
    int32x4_t p3 = vmull_s16(LoadSamples4(src + pos[2 * k + 6]), vld1_s16(c + 12));
    Store4(dst + k, SumLanes(p0, p1, p2, p3));
  }
  HorzScaleTaps(src, dst + k, coef + 4 * k, pos + 2 * k, count - k, 4, 4);
}

void HorzScale8Tap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                        int count, int /*stride*/)
{
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const int16_t *c = coef + 8 * k;
    Store4(dst + k, SumLanes(EightTapProducts(src + pos[2 * k], c),
                             EightTapProducts(src + pos[2 * k + 2], c + 8),
                             EightTapProducts(src + pos[2 * k + 4], c + 16),
                             EightTapProducts(src + pos[2 * k + 6], c + 24)));
  }
  HorzScaleTaps(src, dst + k, coef + 8 * k, pos + 2 * k, count - k, 8, 8);
}

void HorzScaleAnyTap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                          int count, int stride)
{
  // Bank strides are 4 or multiples of 8; anything else takes the portable path.
  int k = stride % 4 == 0 ? 0 : count;
  for (; k + 4 <= count; k += 4) {
    const int16_t *c = coef + k * stride;
    Store4(dst + k, SumLanes(AnyTapProducts(src + pos[2 * k], c, stride),
                             AnyTapProducts(src + pos[2 * k + 2], c + stride, stride),
                             AnyTapProducts(src + pos[2 * k + 4], c + 2 * stride, stride),
                             AnyTapProducts(src + pos[2 * k + 6], c + 3 * stride, stride)));
  }
  HorzScaleTaps(src, dst + k, coef + k * stride, pos + 2 * k, count - k, stride, stride);
}

}  // extern "C"
