// Interleaved chroma split into two planes, 16 pairs per step.
#include <arm_neon.h>

#include "row_kernels_neon.h"

namespace lvx_engine {

void SplitUVRow_NEON(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count)
{
  unsigned i = 0;
  for (; i + 16 <= count; i += 16) {
    uint8x16x2_t uv = vld2q_u8(pairs + 2 * i);
    vst1q_u8(first + i, uv.val[0]);
    vst1q_u8(second + i, uv.val[1]);
  }
  SplitUVRow_C(pairs + 2 * i, first + i, second + i, count - i);
}

}  // namespace lvx_engine
