// Fast horizontal tap kernels for Q15 banks: samples shifted to Q7, saturating
// doubling multiply-high products (Q7), summed in 32 bits per output, four
// outputs per step, (sum + 1) >> 1 saturated to int16 (Q6). A count that is
// not a multiple of 4 ends with the portable arithmetic.
#include "resize_filter.h"
#include "tap_arithmetic.h"
#include "tap_neon.h"

namespace {

int16x8_t Products8(const uint8_t *src, const int16_t *coef)
{
  return vqdmulhq_s16(vshlq_n_s16(LoadSamples8(src), 7), vld1q_s16(coef));
}

int16x4_t Products4(const uint8_t *src, const int16_t *coef)
{
  return vqdmulh_s16(vshl_n_s16(LoadSamples4(src), 7), vld1_s16(coef));
}

// One output's products summed pairwise into four 32-bit lanes.
__attribute__((always_inline)) inline int32x4_t AnyTapProducts(const uint8_t *src,
                                                               const int16_t *coef, int stride)
{
  int32x4_t acc = vdupq_n_s32(0);
  int j = 0;
  for (; j + 8 <= stride; j += 8) {
    acc = vpadalq_s16(acc, Products8(src + j, coef + j));
  }
  if (j < stride) {
    acc = vaddw_s16(acc, Products4(src + j, coef + j));
  }
  return acc;
}

void Store4(int16_t *dst, int32x4_t sums)
{
  vst1_s16(dst, vqrshrn_n_s32(sums, 1));
}

}  // namespace

extern "C" {

void HorzScale4Tap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                             const int32_t *pos, int count, int /*stride*/)
{
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const int16_t *c = coef + 4 * k;
    int32x4_t p0 = vmovl_s16(Products4(src + pos[2 * k], c));
    int32x4_t p1 = vmovl_s16(Products4(src + pos[2 * k + 2], c + 4));
    int32x4_t p2 = vmovl_s16(Products4(src + pos[2 * k + 4], c + 8));
    int32x4_t p3 = vmovl_s16(Products4(src + pos[2 * k + 6], c + 12));
    Store4(dst + k, SumLanes(p0, p1, p2, p3));
  }
  HorzScaleTapsFast(src, dst + k, coef + 4 * k, pos + 2 * k, count - k, 4, 4);
}

void HorzScale8Tap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                             const int32_t *pos, int count, int /*stride*/)
{
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const int16_t *c = coef + 8 * k;
    Store4(dst + k, SumLanes(vpaddlq_s16(Products8(src + pos[2 * k], c)),
                             vpaddlq_s16(Products8(src + pos[2 * k + 2], c + 8)),
                             vpaddlq_s16(Products8(src + pos[2 * k + 4], c + 16)),
                             vpaddlq_s16(Products8(src + pos[2 * k + 6], c + 24))));
  }
  HorzScaleTapsFast(src, dst + k, coef + 8 * k, pos + 2 * k, count - k, 8, 8);
}

void HorzScaleAnyTap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                               const int32_t *pos, int count, int stride)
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
  HorzScaleTapsFast(src, dst + k, coef + k * stride, pos + 2 * k, count - k, stride, stride);
}

}  // extern "C"
