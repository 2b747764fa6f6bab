// Interleaved chroma split into two planes with the pairs in reverse order:
// 8 pairs (16 source bytes) per step, each half turned with one byte reverse.
#include <arm_neon.h>

#include "row_kernels_neon.h"

namespace lvx_engine {

void ReverseSplitUVRow_NEON(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count)
{
  unsigned i = 0;
  for (; i + 8 <= count; i += 8) {
    uint8x8x2_t uv = vld2_u8(pairs + 2 * (count - i - 8));
    vst1_u8(first + i, vrev64_u8(uv.val[0]));
    vst1_u8(second + i, vrev64_u8(uv.val[1]));
  }
  // The pairs left are the first count - i of the row.
  ReverseSplitUVRow_C(pairs, first + i, second + i, count - i);
}

}  // namespace lvx_engine
