// Three-mode intra SAD without writing the prediction: each form reads the
// neighbours, builds the V, H and DC predictions in registers and scores them
// against the encode block in one pass over it. The decode block is left as it was.
// Results are stored as whole ints, so they do not depend on what the caller left there.
#include "xj264e_neon_pixel.h"
#include "xj264e_neon_predict_core.h"
#include "xj264e_neon_rows.h"

namespace {

const int32_t S = XJ264E_NEON_FDEC;

// out[i] from the accumulator pair of mode i.
XJ264E_INLINE void StoreCosts(int32_t *piOut, const uint16x8_t (*acc)[2])
{
  for (int32_t i = 0; i < 3; i++) {
    piOut[i] = XJ264E_FoldSad(acc[i]);
  }
}

}  // namespace

extern "C" {

// out: V, H, DC.
void IPredict_V_H_DC_SAD_16x16_M3_fused_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  const uint8x16_t top = vld1q_u8(pPred - S);
  const uint8x16_t dc =
      vdupq_n_u8((uint8_t)((XJ264E_SumTop16(pPred) + XJ264E_SumLeft16(pPred) + 16) >> 5));
  uint16x8_t acc[3][2] = {};
  for (int32_t y = 0; y < 16; y++) {
    const uint8x16_t e = XJ264E_Rows<16>::Load<true>(pEnc + y * XJ264E_FENC_STRIDE, 0);
    XJ264E_AbsDiffAdd(acc[0], e, top);
    XJ264E_AbsDiffAdd(acc[1], e, vld1q_dup_u8(pPred + y * S - 1));
    XJ264E_AbsDiffAdd(acc[2], e, dc);
  }
  StoreCosts(piOut, acc);
}

// pPred is the edge array. out: V, H, DC.
void IPredict_V_H_DC_SAD_8x8_M3_fused_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  const uint8x8_t top = XJ264E_EdgeTop8(pPred);
  const uint8x8_t dc = vdup_n_u8(XJ264E_EdgeDC8x8(pPred));
  uint16x8_t acc[3][2] = {};
  for (int32_t y = 0; y < 8; y++) {
    const uint8x8_t e = XJ264E_Rows<8>::Load<true>(pEnc + y * XJ264E_FENC_STRIDE, 0);
    XJ264E_AbsDiffAdd(acc[0], e, top);
    XJ264E_AbsDiffAdd(acc[1], e, vld1_dup_u8(pPred + 14 - y));
    XJ264E_AbsDiffAdd(acc[2], e, dc);
  }
  StoreCosts(piOut, acc);
}

// One 8x8 plane. out: DC, H, V.
void IPredict_V_H_DC_SAD_Chroma_M3_fused_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  const uint8x8_t top = vld1_u8(pPred - S);
  const XJ264E_ChromaDCRows dc = XJ264E_ChromaDC(pPred);
  uint16x8_t acc[3][2] = {};
  for (int32_t y = 0; y < 8; y++) {
    const uint8x8_t e = XJ264E_Rows<8>::Load<true>(pEnc + y * XJ264E_FENC_STRIDE, 0);
    XJ264E_AbsDiffAdd(acc[0], e, y < 4 ? dc.upper : dc.lower);
    XJ264E_AbsDiffAdd(acc[1], e, vld1_dup_u8(pPred + y * S - 1));
    XJ264E_AbsDiffAdd(acc[2], e, top);
  }
  StoreCosts(piOut, acc);
}

// Two rows per register. out: V, H, DC.
void IPredict_V_H_DC_SAD_4x4_M3_fused_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  const uint8x8_t top = XJ264E_Load4x2(pPred - S, 0);
  const uint32x2_t left01 = {pPred[-1], pPred[S - 1]};
  const uint32x2_t left23 = {pPred[2 * S - 1], pPred[3 * S - 1]};
  const uint32_t uiSum = (XJ264E_SumU8x8(top) >> 1) + XJ264E_SumU32(vcombine_u32(left01, left23));
  const uint8x8_t dc = vdup_n_u8((uint8_t)((uiSum + 4) >> 3));
  const uint8x8_t e01 = XJ264E_Load4x2(pEnc, XJ264E_FENC_STRIDE);
  const uint8x8_t e23 = XJ264E_Load4x2(pEnc + 2 * XJ264E_FENC_STRIDE, XJ264E_FENC_STRIDE);
  uint16x8_t acc[3][2] = {};
  XJ264E_AbsDiffAdd(acc[0], e01, top);
  XJ264E_AbsDiffAdd(acc[0], e23, top);
  XJ264E_AbsDiffAdd(acc[1], e01, XJ264E_Splat4(left01));
  XJ264E_AbsDiffAdd(acc[1], e23, XJ264E_Splat4(left23));
  XJ264E_AbsDiffAdd(acc[2], e01, dc);
  XJ264E_AbsDiffAdd(acc[2], e23, dc);
  StoreCosts(piOut, acc);
}

}  // extern "C"
