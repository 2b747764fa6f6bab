// The chroma halving rows, 16 output samples per step: the rounded 2 x 2 box
// average and the rounded average of two rows.
#include <arm_neon.h>

#include "row_kernels_neon.h"
#include "yuv_to_i420.h"

namespace lvx_engine {

void ScaleRowDown2Box_NEON(const unsigned char *src, int srcStride, unsigned char *dst,
                           int dstWidth)
{
  const unsigned char *t = src + srcStride;
  int i = 0;
  for (; i + 16 <= dstWidth; i += 16) {
    // Pairwise sums of each row, added, then (sum + 2) >> 2.
    uint16x8_t sumLow = vpaddlq_u8(vld1q_u8(src + 2 * i));
    uint16x8_t sumHigh = vpaddlq_u8(vld1q_u8(src + 2 * i + 16));
    sumLow = vpadalq_u8(sumLow, vld1q_u8(t + 2 * i));
    sumHigh = vpadalq_u8(sumHigh, vld1q_u8(t + 2 * i + 16));
    vst1q_u8(dst + i, vcombine_u8(vrshrn_n_u16(sumLow, 2), vrshrn_n_u16(sumHigh, 2)));
  }
  ScaleRowDown2Box_C(src + 2 * i, srcStride, dst + i, dstWidth - i);
}

void HalfRow_NEON(const unsigned char *src, int srcStride, unsigned char *dst, int width)
{
  const unsigned char *t = src + srcStride;
  int i = 0;
  for (; i + 16 <= width; i += 16) {
    vst1q_u8(dst + i, vrhaddq_u8(vld1q_u8(src + i), vld1q_u8(t + i)));
  }
  HalfRow_C(src + i, srcStride, dst + i, width - i);
}

}  // namespace lvx_engine
