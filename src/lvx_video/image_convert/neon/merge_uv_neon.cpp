// Two chroma planes interleaved into pairs, 16 pairs per step.
#include <arm_neon.h>

#include "row_kernels_neon.h"

namespace lvx_engine {

void MergeUVRow_NEON(const uint8_t *first, const uint8_t *second, uint8_t *pairs, unsigned count)
{
  unsigned i = 0;
  for (; i + 16 <= count; i += 16) {
    uint8x16x2_t uv;
    uv.val[0] = vld1q_u8(first + i);
    uv.val[1] = vld1q_u8(second + i);
    vst2q_u8(pairs + 2 * i, uv);
  }
  MergeUVRow_C(first + i, second + i, pairs + 2 * i, count - i);
}

}  // namespace lvx_engine
