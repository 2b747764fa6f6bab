/* Row loads of the NEON metric forms: a whole row of 16 or 8 samples in one
 * register, or two rows of 4 in one 64-bit register. A row start promised to be
 * aligned to the width is loaded with an aligned access. */
#ifndef XJ264E_NEON_ROWS_H
#define XJ264E_NEON_ROWS_H

#include "xj264e_neon_util.h"

template <int32_t W>
struct XJ264E_Rows;

template <>
struct XJ264E_Rows<16> {
  typedef uint8x16_t Vec;
  static const int32_t kRows = 1;
  template <bool Aligned>
  static Vec Load(const uint8_t *p, int32_t)
  {
    return vld1q_u8(Aligned ? (const uint8_t *)__builtin_assume_aligned(p, 16) : p);
  }
};

template <>
struct XJ264E_Rows<8> {
  typedef uint8x8_t Vec;
  static const int32_t kRows = 1;
  template <bool Aligned>
  static Vec Load(const uint8_t *p, int32_t)
  {
    return vld1_u8(Aligned ? (const uint8_t *)__builtin_assume_aligned(p, 8) : p);
  }
};

template <>
struct XJ264E_Rows<4> {
  typedef uint8x8_t Vec;
  static const int32_t kRows = 2;
  template <bool>
  static Vec Load(const uint8_t *p, int32_t iStride)
  {
    return XJ264E_Load4x2(p, iStride);
  }
};

/* Absolute differences added into 16-bit lanes: acc[0] takes the low eight columns
 * (or the only ones), acc[1] the high eight of a 16-wide row. */
XJ264E_INLINE void XJ264E_AbsDiffAdd(uint16x8_t *acc, uint8x16_t a, uint8x16_t b)
{
  acc[0] = vabal_u8(acc[0], vget_low_u8(a), vget_low_u8(b));
  acc[1] = XJ264E_AbalHigh(acc[1], a, b);
}

XJ264E_INLINE void XJ264E_AbsDiffAdd(uint16x8_t *acc, uint8x8_t a, uint8x8_t b)
{
  acc[0] = vabal_u8(acc[0], a, b);
}

/* A lane holds at most 16 rows of 255 and the two lanes of a pair at most 8160, so
 * the fold does not wrap. */
XJ264E_INLINE int32_t XJ264E_FoldSad(const uint16x8_t *acc)
{
  return (int32_t)XJ264E_SumU16(vaddq_u16(acc[0], acc[1]));
}

#endif
