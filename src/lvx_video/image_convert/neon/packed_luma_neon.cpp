// Luma of a packed 4:2:2 row, 16 pixel pairs (64 source bytes) per step.
#include <arm_neon.h>

#include "row_kernels_neon.h"

namespace lvx_engine {

void PackedLumaRow_NEON(const uint8_t *packed, uint8_t *y, unsigned pixels, unsigned offset)
{
  unsigned i = 0;
  for (; i + 32 <= pixels; i += 32) {
    // Even bytes are YUY2's luma, odd bytes UYVY's.
    uint8x16x2_t a = vld2q_u8(packed + 2 * i);
    uint8x16x2_t b = vld2q_u8(packed + 2 * i + 32);
    vst1q_u8(y + i, offset ? a.val[1] : a.val[0]);
    vst1q_u8(y + i + 16, offset ? b.val[1] : b.val[0]);
  }
  PackedLumaRow_C(packed + 2 * i, y + i, pixels - i, offset);
}

}  // namespace lvx_engine
