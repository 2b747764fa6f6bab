// ARMv6 forms of four Intra_4x4 predictors, on 32-bit words of four samples with
// the byte-parallel media instructions. AArch64 has no such instructions: there the
// members keep their portable kernels.
#include <string.h>

#include "xj264e_arm.h"
#include "xj264e_clip.h"
#include "xj264e_neon_predict.h"

#if defined(__ARM_FEATURE_SIMD32)
#include <arm_acle.h>

namespace {

const int32_t S = XJ264E_FDEC_STRIDE;
const uint32_t kBytes = 0x01010101u;

// Row starts of the block are aligned to 4.
XJ264E_INLINE uint32_t Load32(const uint8_t *p)
{
  uint32_t uiWord;
  memcpy(&uiWord, p, 4);
  return uiWord;
}

XJ264E_INLINE void Store32(uint8_t *p, uint32_t uiWord)
{
  memcpy(p, &uiWord, 4);
}

XJ264E_INLINE void Fill4x4(uint8_t *pDst, uint32_t uiWord)
{
  for (int32_t y = 0; y < 4; y++) {
    Store32(pDst + y * S, uiWord);
  }
}

// (a + 2b + c + 2) >> 2 per byte: the rounding average of b with the truncating
// average of a and c. The rounding average is the truncating one plus the low bit
// of the exclusive-or, which never carries into the next byte.
XJ264E_INLINE uint32_t Filter3(uint32_t a, uint32_t b, uint32_t c)
{
  const uint32_t h = __uhadd8(a, c);
  return __uhadd8(b, h) + ((b ^ h) & kBytes);
}

}  // namespace

extern "C" {

void PredI4x4V_armv6(uint8_t *pDst)
{
  Fill4x4(pDst, Load32(pDst - S));
}

void PredI4x4H_armv6(uint8_t *pDst)
{
  for (int32_t y = 0; y < 4; y++) {
    Store32(pDst + y * S, pDst[y * S - 1] * kBytes);
  }
}

void PredI4x4DC_armv6(uint8_t *pDst)
{
  const uint32_t uiSum =
      __usad8(Load32(pDst - S), 0) + pDst[-1] + pDst[S - 1] + pDst[2 * S - 1] + pDst[3 * S - 1];
  Fill4x4(pDst, ((uiSum + 4) >> 3) * kBytes);
}

// Word j holds the edge samples j..j+3 of the line left column (rows 3..0), corner,
// top 0..3; row y is the filter of words 3 - y, 4 - y and 5 - y.
void PredI4x4DDR_armv6(uint8_t *pDst)
{
  uint32_t w[6];
  w[5] = Load32(pDst - S);
  w[4] = (w[5] << 8) | pDst[-S - 1];
  for (int32_t j = 3; j >= 0; j--) {
    w[j] = (w[j + 1] << 8) | pDst[(3 - j) * S - 1];
  }
  for (int32_t y = 0; y < 4; y++) {
    Store32(pDst + y * S, Filter3(w[3 - y], w[4 - y], w[5 - y]));
  }
}

}  // extern "C"

#endif

extern "C" void armv6_InitPredictFxn(XJ264E_FXN *pstFxn, uint32_t)
{
#if defined(__ARM_FEATURE_SIMD32)
  XJ264E_PREDICT_FXN *p = &pstFxn->PredictFxn;
  p->PredI4x4[XJ264E_I4_V] = PredI4x4V_armv6;
  p->PredI4x4[XJ264E_I4_H] = PredI4x4H_armv6;
  p->PredI4x4[XJ264E_I4_DC] = PredI4x4DC_armv6;
  p->PredI4x4[XJ264E_I4_DDR] = PredI4x4DDR_armv6;
#else
  (void)pstFxn;
#endif
}
