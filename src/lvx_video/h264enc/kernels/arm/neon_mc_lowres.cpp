// NEON half-size downsampling: 16 outputs per step from pair-splitting loads of two
// source rows, with the three roundings of the portable kernel.
#include "xj264e_neon_mc.h"
#include "xj264e_neon_mc_util.h"

namespace {

XJ264E_INLINE uint8x16_t Lowres16(const uint8_t *pRow0, const uint8_t *pRow1)
{
  const uint8x16x2_t r0 = vld2q_u8(pRow0);
  const uint8x16x2_t r1 = vld2q_u8(pRow1);
  return vrhaddq_u8(vrhaddq_u8(r0.val[0], r1.val[0]), vrhaddq_u8(r0.val[1], r1.val[1]));
}

}  // namespace

extern "C" void DownSampleLowres_neon(const uint8_t *pSrc, uint8_t *pDst, int32_t iSrcStride,
                                      int32_t iDstStride, int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x += 16) {
      vst1q_u8(pDst + x, Lowres16(pSrc + 2 * x, pSrc + iSrcStride + 2 * x));
    }
    pSrc += 2 * iSrcStride;
    pDst += iDstStride;
  }
}
