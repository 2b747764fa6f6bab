// B, G, R to B, G, R, 255, 16 pixels per step.
#include <arm_neon.h>

#include "row_kernels_neon.h"

namespace lvx_engine {

void Rgb24ToArgbRow_NEON(const uint8_t *bgr, uint8_t *argb, unsigned pixels)
{
  unsigned i = 0;
  for (; i + 16 <= pixels; i += 16) {
    uint8x16x3_t in = vld3q_u8(bgr + 3 * i);
    uint8x16x4_t out;
    out.val[0] = in.val[0];
    out.val[1] = in.val[1];
    out.val[2] = in.val[2];
    out.val[3] = vdupq_n_u8(255);
    vst4q_u8(argb + 4 * i, out);
  }
  Rgb24ToArgbRow_C(bgr + 3 * i, argb + 4 * i, pixels - i);
}

}  // namespace lvx_engine
