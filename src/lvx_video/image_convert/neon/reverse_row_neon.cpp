// Row reversal: 32 bytes per step as four 8-byte units, each turned with one
// byte reverse, then single units, then bytes.
#include <arm_neon.h>

#include "row_kernels_neon.h"

namespace lvx_engine {

void ReverseRow_NEON(const uint8_t *src, uint8_t *dst, unsigned width)
{
  unsigned x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t *s = src + width - x - 32;
    uint8x16_t low = vld1q_u8(s);
    uint8x16_t high = vld1q_u8(s + 16);
    // Reversed 16 bytes are the byte-reversed 8-byte units in swapped order.
    uint8x16_t r0 = vrev64q_u8(high);
    uint8x16_t r1 = vrev64q_u8(low);
    vst1q_u8(dst + x, vcombine_u8(vget_high_u8(r0), vget_low_u8(r0)));
    vst1q_u8(dst + x + 16, vcombine_u8(vget_high_u8(r1), vget_low_u8(r1)));
  }
  for (; x + 8 <= width; x += 8) {
    vst1_u8(dst + x, vrev64_u8(vld1_u8(src + width - x - 8)));
  }
  for (; x < width; ++x) {
    dst[x] = src[width - 1 - x];
  }
}

}  // namespace lvx_engine
