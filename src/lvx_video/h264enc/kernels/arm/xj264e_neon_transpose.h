/* Register transposes shared by the NEON transforms and edge filters. Every vector
 * of a q-form holds two independent halves, so one call transposes two blocks. */
#ifndef XJ264E_NEON_TRANSPOSE_H
#define XJ264E_NEON_TRANSPOSE_H

#include <arm_neon.h>

#include "xj264e_clip.h"

/* Four rows of four 16-bit values. */
XJ264E_INLINE void XJ264E_Transpose4x4S16(int16x4_t *r0, int16x4_t *r1, int16x4_t *r2,
                                          int16x4_t *r3)
{
  const int16x4x2_t t01 = vtrn_s16(*r0, *r1);
  const int16x4x2_t t23 = vtrn_s16(*r2, *r3);
  const int32x2x2_t u0 =
      vtrn_s32(vreinterpret_s32_s16(t01.val[0]), vreinterpret_s32_s16(t23.val[0]));
  const int32x2x2_t u1 =
      vtrn_s32(vreinterpret_s32_s16(t01.val[1]), vreinterpret_s32_s16(t23.val[1]));
  *r0 = vreinterpret_s16_s32(u0.val[0]);
  *r1 = vreinterpret_s16_s32(u1.val[0]);
  *r2 = vreinterpret_s16_s32(u0.val[1]);
  *r3 = vreinterpret_s16_s32(u1.val[1]);
}

/* Two 4x4 blocks side by side (lanes 0-3 and 4-7), each transposed in place. */
XJ264E_INLINE void XJ264E_Transpose4x4PairS16(int16x8_t *r0, int16x8_t *r1, int16x8_t *r2,
                                              int16x8_t *r3)
{
  const int16x8x2_t t01 = vtrnq_s16(*r0, *r1);
  const int16x8x2_t t23 = vtrnq_s16(*r2, *r3);
  const int32x4x2_t u0 =
      vtrnq_s32(vreinterpretq_s32_s16(t01.val[0]), vreinterpretq_s32_s16(t23.val[0]));
  const int32x4x2_t u1 =
      vtrnq_s32(vreinterpretq_s32_s16(t01.val[1]), vreinterpretq_s32_s16(t23.val[1]));
  *r0 = vreinterpretq_s16_s32(u0.val[0]);
  *r1 = vreinterpretq_s16_s32(u1.val[0]);
  *r2 = vreinterpretq_s16_s32(u0.val[1]);
  *r3 = vreinterpretq_s16_s32(u1.val[1]);
}

/* Eight rows of eight 16-bit values: the 4x4 pair transpose, then the two
 * off-diagonal 4x4 quarters swapped. */
XJ264E_INLINE void XJ264E_Transpose8x8S16(int16x8_t *r)
{
  XJ264E_Transpose4x4PairS16(&r[0], &r[1], &r[2], &r[3]);
  XJ264E_Transpose4x4PairS16(&r[4], &r[5], &r[6], &r[7]);
  for (int i = 0; i < 4; i++) {
    const int16x8_t top = r[i];
    r[i] = vcombine_s16(vget_low_s16(top), vget_low_s16(r[i + 4]));
    r[i + 4] = vcombine_s16(vget_high_s16(top), vget_high_s16(r[i + 4]));
  }
}

/* Eight rows of eight bytes. */
XJ264E_INLINE void XJ264E_Transpose8x8U8(uint8x8_t *r)
{
  const uint8x8x2_t t01 = vtrn_u8(r[0], r[1]);
  const uint8x8x2_t t23 = vtrn_u8(r[2], r[3]);
  const uint8x8x2_t t45 = vtrn_u8(r[4], r[5]);
  const uint8x8x2_t t67 = vtrn_u8(r[6], r[7]);
  const uint16x4x2_t u02 =
      vtrn_u16(vreinterpret_u16_u8(t01.val[0]), vreinterpret_u16_u8(t23.val[0]));
  const uint16x4x2_t u13 =
      vtrn_u16(vreinterpret_u16_u8(t01.val[1]), vreinterpret_u16_u8(t23.val[1]));
  const uint16x4x2_t u46 =
      vtrn_u16(vreinterpret_u16_u8(t45.val[0]), vreinterpret_u16_u8(t67.val[0]));
  const uint16x4x2_t u57 =
      vtrn_u16(vreinterpret_u16_u8(t45.val[1]), vreinterpret_u16_u8(t67.val[1]));
  const uint32x2x2_t c04 =
      vtrn_u32(vreinterpret_u32_u16(u02.val[0]), vreinterpret_u32_u16(u46.val[0]));
  const uint32x2x2_t c15 =
      vtrn_u32(vreinterpret_u32_u16(u13.val[0]), vreinterpret_u32_u16(u57.val[0]));
  const uint32x2x2_t c26 =
      vtrn_u32(vreinterpret_u32_u16(u02.val[1]), vreinterpret_u32_u16(u46.val[1]));
  const uint32x2x2_t c37 =
      vtrn_u32(vreinterpret_u32_u16(u13.val[1]), vreinterpret_u32_u16(u57.val[1]));
  r[0] = vreinterpret_u8_u32(c04.val[0]);
  r[1] = vreinterpret_u8_u32(c15.val[0]);
  r[2] = vreinterpret_u8_u32(c26.val[0]);
  r[3] = vreinterpret_u8_u32(c37.val[0]);
  r[4] = vreinterpret_u8_u32(c04.val[1]);
  r[5] = vreinterpret_u8_u32(c15.val[1]);
  r[6] = vreinterpret_u8_u32(c26.val[1]);
  r[7] = vreinterpret_u8_u32(c37.val[1]);
}

#endif
