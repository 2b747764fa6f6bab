// 8 x 8 byte transpose in three rounds of lane exchanges (8, 16, 32 bits).
#include <arm_neon.h>

#include "row_kernels_neon.h"

namespace lvx_engine {

namespace {

// The casts only rename the lanes and move no data, so each round can exchange units twice as wide
// as the last.
uint16x4_t AsU16(uint8x8_t v)
{
  return vreinterpret_u16_u8(v);
}

uint32x2_t AsU32(uint16x4_t v)
{
  return vreinterpret_u32_u16(v);
}

void Store(uint8_t *dst, ptrdiff_t stride, int row, uint32x2_t v)
{
  vst1_u8(dst + row * stride, vreinterpret_u8_u32(v));
}

}  // namespace

// Each exchange swaps the odd lanes of its first operand with the even lanes of the second; done
// at 8, 16 and 32 bits, this moves the byte at row r, column c to row c, column r. Every load
// comes before the first store.
void TransposeBlock8x8_NEON(const uint8_t *src, ptrdiff_t srcStride, uint8_t *dst,
                            ptrdiff_t dstStride)
{
  // Rows named one by one so that they stay in registers.
  const uint8x8_t r0 = vld1_u8(src);
  const uint8x8_t r1 = vld1_u8(src + srcStride);
  const uint8x8_t r2 = vld1_u8(src + 2 * srcStride);
  const uint8x8_t r3 = vld1_u8(src + 3 * srcStride);
  const uint8x8_t r4 = vld1_u8(src + 4 * srcStride);
  const uint8x8_t r5 = vld1_u8(src + 5 * srcStride);
  const uint8x8_t r6 = vld1_u8(src + 6 * srcStride);
  const uint8x8_t r7 = vld1_u8(src + 7 * srcStride);
  // Bytes of neighbouring rows, then 16-bit pairs, then 32-bit halves.
  uint8x8x2_t b01 = vtrn_u8(r0, r1);
  uint8x8x2_t b23 = vtrn_u8(r2, r3);
  uint8x8x2_t b45 = vtrn_u8(r4, r5);
  uint8x8x2_t b67 = vtrn_u8(r6, r7);
  // h02.val[0] holds columns 0 and 4 of rows 0 to 3, h02.val[1] columns 2 and 6; h46 holds the
  // same columns of rows 4 to 7.
  uint16x4x2_t h02 = vtrn_u16(AsU16(b01.val[0]), AsU16(b23.val[0]));
  uint16x4x2_t h13 = vtrn_u16(AsU16(b01.val[1]), AsU16(b23.val[1]));
  uint16x4x2_t h46 = vtrn_u16(AsU16(b45.val[0]), AsU16(b67.val[0]));
  uint16x4x2_t h57 = vtrn_u16(AsU16(b45.val[1]), AsU16(b67.val[1]));
  // Joins the two halves: w04.val[0] is all of column 0 and w04.val[1] all of column 4, so these
  // digits name output rows.
  uint32x2x2_t w04 = vtrn_u32(AsU32(h02.val[0]), AsU32(h46.val[0]));
  uint32x2x2_t w15 = vtrn_u32(AsU32(h13.val[0]), AsU32(h57.val[0]));
  uint32x2x2_t w26 = vtrn_u32(AsU32(h02.val[1]), AsU32(h46.val[1]));
  uint32x2x2_t w37 = vtrn_u32(AsU32(h13.val[1]), AsU32(h57.val[1]));
  Store(dst, dstStride, 0, w04.val[0]);
  Store(dst, dstStride, 1, w15.val[0]);
  Store(dst, dstStride, 2, w26.val[0]);
  Store(dst, dstStride, 3, w37.val[0]);
  Store(dst, dstStride, 4, w04.val[1]);
  Store(dst, dstStride, 5, w15.val[1]);
  Store(dst, dstStride, 6, w26.val[1]);
  Store(dst, dstStride, 7, w37.val[1]);
}

}  // namespace lvx_engine
