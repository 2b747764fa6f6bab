/* Vector helpers shared by the NEON pixel-metric and predictor forms. Only
 * intrinsics present on both ARMv7 NEON and AArch64 are used, except where an
 * AArch64 instruction sits beside its ARMv7 form. */
#ifndef XJ264E_NEON_UTIL_H
#define XJ264E_NEON_UTIL_H

#include <arm_neon.h>
#include <string.h>

#include "xj264e_clip.h"

/* Sum of all lanes, widened to 32 bits. */
XJ264E_INLINE uint32_t XJ264E_SumU16(uint16x8_t v)
{
#if defined(__aarch64__)
  return vaddlvq_u16(v);
#else
  const uint64x2_t s = vpaddlq_u32(vpaddlq_u16(v));
  return (uint32_t)(vgetq_lane_u64(s, 0) + vgetq_lane_u64(s, 1));
#endif
}

XJ264E_INLINE uint32_t XJ264E_SumU32(uint32x4_t v)
{
#if defined(__aarch64__)
  return vaddvq_u32(v);
#else
  const uint64x2_t s = vpaddlq_u32(v);
  return (uint32_t)(vgetq_lane_u64(s, 0) + vgetq_lane_u64(s, 1));
#endif
}

XJ264E_INLINE int32_t XJ264E_SumS16(int16x8_t v)
{
#if defined(__aarch64__)
  return vaddlvq_s16(v);
#else
  const int64x2_t s = vpaddlq_s32(vpaddlq_s16(v));
  return (int32_t)(vgetq_lane_s64(s, 0) + vgetq_lane_s64(s, 1));
#endif
}

XJ264E_INLINE uint32_t XJ264E_SumU8x8(uint8x8_t v)
{
  return XJ264E_SumU16(vmovl_u8(v));
}

/* Two 4-byte rows in one register (row p in lanes 0-3, row p + stride in 4-7); the
 * rows may lie at any address. */
XJ264E_INLINE uint8x8_t XJ264E_Load4x2(const uint8_t *p, int32_t iStride)
{
  uint32_t uiLo, uiHi;
  memcpy(&uiLo, p, 4);
  memcpy(&uiHi, p + iStride, 4);
  return vreinterpret_u8_u32(vset_lane_u32(uiHi, vdup_n_u32(uiLo), 1));
}

/* Four bytes (lanes 0-3) to a row start aligned to 4. */
XJ264E_INLINE void XJ264E_Store4(uint8_t *p, uint8x8_t v)
{
  const uint32_t uiWord = vget_lane_u32(vreinterpret_u32_u8(v), 0);
  memcpy(p, &uiWord, 4);
}

/* (a + 2b + c + 2) >> 2 as the rounding average of b with the truncating average of
 * a and c, which is exact for all bytes. */
XJ264E_INLINE uint8x8_t XJ264E_F3(uint8x8_t a, uint8x8_t b, uint8x8_t c)
{
  return vrhadd_u8(b, vhadd_u8(a, c));
}

XJ264E_INLINE uint8x16_t XJ264E_F3q(uint8x16_t a, uint8x16_t b, uint8x16_t c)
{
  return vrhaddq_u8(b, vhaddq_u8(a, c));
}

/* Widening operations on the high halves of 16-byte registers: one instruction on
 * AArch64, a half extraction first on ARMv7. */
XJ264E_INLINE uint16x8_t XJ264E_AbalHigh(uint16x8_t acc, uint8x16_t a, uint8x16_t b)
{
#if defined(__aarch64__)
  return vabal_high_u8(acc, a, b);
#else
  return vabal_u8(acc, vget_high_u8(a), vget_high_u8(b));
#endif
}

XJ264E_INLINE uint16x8_t XJ264E_MullHigh(uint8x16_t a, uint8x16_t b)
{
#if defined(__aarch64__)
  return vmull_high_u8(a, b);
#else
  return vmull_u8(vget_high_u8(a), vget_high_u8(b));
#endif
}

XJ264E_INLINE uint16x8_t XJ264E_AddwHigh(uint16x8_t acc, uint8x16_t a)
{
#if defined(__aarch64__)
  return vaddw_high_u8(acc, a);
#else
  return vaddw_u8(acc, vget_high_u8(a));
#endif
}

/* Column -1 of a decode-block area (stride 32), one lane load per sample. */
XJ264E_INLINE uint8x8_t XJ264E_LoadLeft8(const uint8_t *pDst)
{
  const uint8_t *p = pDst - 1;
  const int32_t S = XJ264E_FDEC_STRIDE;
  uint8x8_t v = vld1_dup_u8(p);
  v = vld1_lane_u8(p + 1 * S, v, 1);
  v = vld1_lane_u8(p + 2 * S, v, 2);
  v = vld1_lane_u8(p + 3 * S, v, 3);
  v = vld1_lane_u8(p + 4 * S, v, 4);
  v = vld1_lane_u8(p + 5 * S, v, 5);
  v = vld1_lane_u8(p + 6 * S, v, 6);
  return vld1_lane_u8(p + 7 * S, v, 7);
}

XJ264E_INLINE uint8x16_t XJ264E_LoadLeft16(const uint8_t *pDst)
{
  return vcombine_u8(XJ264E_LoadLeft8(pDst), XJ264E_LoadLeft8(pDst + 8 * XJ264E_FDEC_STRIDE));
}

#endif
