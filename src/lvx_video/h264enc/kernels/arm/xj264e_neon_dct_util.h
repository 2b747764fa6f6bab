/* Lane helpers and row access shared by the NEON transforms. */
#ifndef XJ264E_NEON_DCT_UTIL_H
#define XJ264E_NEON_DCT_UTIL_H

#include <arm_neon.h>

#include "xj264e_clip.h"
#include "xj264e_neon_transpose.h"

namespace xj264e_neon {

// Lane-wise helpers for both vector widths, so one butterfly serves both.
XJ264E_INLINE int16x4_t Add(int16x4_t a, int16x4_t b)
{
  return vadd_s16(a, b);
}
XJ264E_INLINE int16x8_t Add(int16x8_t a, int16x8_t b)
{
  return vaddq_s16(a, b);
}
XJ264E_INLINE int16x4_t Sub(int16x4_t a, int16x4_t b)
{
  return vsub_s16(a, b);
}
XJ264E_INLINE int16x8_t Sub(int16x8_t a, int16x8_t b)
{
  return vsubq_s16(a, b);
}
XJ264E_INLINE int16x4_t Shl1(int16x4_t v)
{
  return vshl_n_s16(v, 1);
}
XJ264E_INLINE int16x8_t Shl1(int16x8_t v)
{
  return vshlq_n_s16(v, 1);
}
XJ264E_INLINE int16x4_t Shr1(int16x4_t v)
{
  return vshr_n_s16(v, 1);
}
XJ264E_INLINE int16x8_t Shr1(int16x8_t v)
{
  return vshrq_n_s16(v, 1);
}
XJ264E_INLINE int16x8_t Shr2(int16x8_t v)
{
  return vshrq_n_s16(v, 2);
}

// Two rows of four bytes (4-byte aligned) in one vector.
XJ264E_INLINE uint8x8_t Load4x2(const uint8_t *p, int32_t iStride)
{
  uint32x2_t v = vdup_n_u32(0);
  v = vld1_lane_u32(reinterpret_cast<const uint32_t *>(__builtin_assume_aligned(p, 4)), v, 0);
  v = vld1_lane_u32(reinterpret_cast<const uint32_t *>(__builtin_assume_aligned(p + iStride, 4)), v,
                    1);
  return vreinterpret_u8_u32(v);
}

XJ264E_INLINE void Store4x2(uint8_t *p, int32_t iStride, uint8x8_t v)
{
  vst1_lane_u32(reinterpret_cast<uint32_t *>(__builtin_assume_aligned(p, 4)),
                vreinterpret_u32_u8(v), 0);
  vst1_lane_u32(reinterpret_cast<uint32_t *>(__builtin_assume_aligned(p + iStride, 4)),
                vreinterpret_u32_u8(v), 1);
}

// Adds residual rows to prediction bytes with clipping to 0..255.
XJ264E_INLINE uint8x8_t AddClip(int16x8_t residual, uint8x8_t pred)
{
  return vqmovun_s16(vreinterpretq_s16_u16(vaddw_u8(vreinterpretq_u16_s16(residual), pred)));
}

// Offsets of 8x8 quadrant q (block order) of a 16x16 area in the encode and
// decode blocks.
XJ264E_INLINE int EncQuadrant(int q)
{
  return 8 * (q >> 1) * XJ264E_FENC_STRIDE + 8 * (q & 1);
}
XJ264E_INLINE int DecQuadrant(int q)
{
  return 8 * (q >> 1) * XJ264E_FDEC_STRIDE + 8 * (q & 1);
}

}  // namespace xj264e_neon

#endif
