// Helpers shared by the vector tap kernels.
#pragma once

#include <arm_neon.h>
#include <string.h>

// Four samples widened to int16 lanes; reads exactly four bytes.
inline int16x4_t LoadSamples4(const uint8_t *src)
{
  uint32_t word;
  memcpy(&word, src, 4);
  return vget_low_s16(vreinterpretq_s16_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(word)))));
}

inline int16x8_t LoadSamples8(const uint8_t *src)
{
  return vreinterpretq_s16_u16(vmovl_u8(vld1_u8(src)));
}

// The lane sums of four accumulators, one lane each.
inline int32x4_t SumLanes(int32x4_t a, int32x4_t b, int32x4_t c, int32x4_t d)
{
  int32x2_t ab = vpadd_s32(vpadd_s32(vget_low_s32(a), vget_high_s32(a)),
                           vpadd_s32(vget_low_s32(b), vget_high_s32(b)));
  int32x2_t cd = vpadd_s32(vpadd_s32(vget_low_s32(c), vget_high_s32(c)),
                           vpadd_s32(vget_low_s32(d), vget_high_s32(d)));
  return vcombine_s32(ab, cd);
}
