// NEON Intra_4x4 predictors: diagonal down left and DC from the top row.
#include "xj264e_neon_predict.h"
#include "xj264e_neon_util.h"

namespace {

const int32_t S = XJ264E_FDEC_STRIDE;

// The four top samples in lanes 0-3, zeros above.
XJ264E_INLINE uint8x8_t LoadTop4(const uint8_t *pDst)
{
  uint32_t uiTop;
  memcpy(&uiTop, pDst - S, 4);
  return vreinterpret_u8_u32(vset_lane_u32(uiTop, vdup_n_u32(0), 0));
}

}  // namespace

extern "C" {

// Lane k of the filtered top row is sample (x, y) with x + y = k; the last one
// repeats t7 as the third tap.
void PredI4x4DDL_neon(uint8_t *pDst)
{
  const uint8x8_t t = vld1_u8(pDst - S);
  const uint8x8_t t7 = vdup_lane_u8(t, 7);
  const uint8x8_t f = XJ264E_F3(t, vext_u8(t, t7, 1), vext_u8(t, t7, 2));
  XJ264E_Store4(pDst, f);
  XJ264E_Store4(pDst + S, vext_u8(f, f, 1));
  XJ264E_Store4(pDst + 2 * S, vext_u8(f, f, 2));
  XJ264E_Store4(pDst + 3 * S, vext_u8(f, f, 3));
}

void PredI4x4DCTop_neon(uint8_t *pDst)
{
  const uint8x8_t dc = vdup_n_u8((uint8_t)((XJ264E_SumU8x8(LoadTop4(pDst)) + 2) >> 2));
  for (int32_t y = 0; y < 4; y++) {
    XJ264E_Store4(pDst + y * S, dc);
  }
}

}  // extern "C"
