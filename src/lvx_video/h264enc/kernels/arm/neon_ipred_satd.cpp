// Three-mode intra SATD: each mode is predicted in place (the 8x8 modes into a
// scratch block) with the accelerated predictor and scored with the accelerated
// SATD of the size, so the last prediction stays behind as in the portable kernels.
#include "xj264e_neon_pixel.h"
#include "xj264e_neon_predict.h"
#include "xj264e_neon_predict_core.h"
#include "xj264e_neon_satd.h"
#include "xj264e_predict.h"

namespace {

const int32_t S = XJ264E_NEON_FDEC;
const int32_t E = XJ264E_FENC_STRIDE;

#if defined(__ARM_FEATURE_SIMD32)
void (*const s_pfnPred4x4H)(uint8_t *) = PredI4x4H_armv6;
void (*const s_pfnPred4x4DC)(uint8_t *) = PredI4x4DC_armv6;
#else
// AArch64 has no ARMv6 media instructions; its table keeps the portable forms.
void (*const s_pfnPred4x4H)(uint8_t *) = PredI4x4H;
void (*const s_pfnPred4x4DC)(uint8_t *) = PredI4x4DC;
#endif

}  // namespace

extern "C" {

// out: V, H, DC.
void IPredict_V_H_DC_SATD_16x16_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  XJ264E_PredV16x16(pPred);
  piOut[0] = XJ264E_Satd4<16, 16>(pEnc, E, pPred, S);
  XJ264E_PredH16x16(pPred);
  piOut[1] = XJ264E_Satd4<16, 16>(pEnc, E, pPred, S);
  XJ264E_PredDC16x16(pPred);
  piOut[2] = XJ264E_Satd4<16, 16>(pEnc, E, pPred, S);
}

// The same with the 16x16 SAD: exported beside the member's own fused form.
void IPredict_V_H_DC_SAD_16x16_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  XJ264E_PredV16x16(pPred);
  piOut[0] = XJ264E_SAD_16x16_neon(pEnc, E, pPred, S);
  XJ264E_PredH16x16(pPred);
  piOut[1] = XJ264E_SAD_16x16_neon(pEnc, E, pPred, S);
  XJ264E_PredDC16x16(pPred);
  piOut[2] = XJ264E_SAD_16x16_neon(pEnc, E, pPred, S);
}

// pPred is the edge array, which is only read. out: V, H, DC.
void IPredict_V_H_DC_SATD_8x8_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  alignas(16) uint8_t auScratch[8 * S];
  XJ264E_PredV8x8(auScratch, pPred);
  piOut[0] = XJ264E_Satd8<8, 8>(pEnc, E, auScratch, S);
  XJ264E_PredH8x8(auScratch, pPred);
  piOut[1] = XJ264E_Satd8<8, 8>(pEnc, E, auScratch, S);
  XJ264E_PredDC8x8(auScratch, pPred);
  piOut[2] = XJ264E_Satd8<8, 8>(pEnc, E, auScratch, S);
}

// One 8x8 plane. out: DC, H, V.
void IPredict_V_H_DC_SATD_Chroma_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  XJ264E_PredDCChroma(pPred);
  piOut[0] = XJ264E_Satd4<8, 8>(pEnc, E, pPred, S);
  XJ264E_PredHChroma(pPred);
  piOut[1] = XJ264E_Satd4<8, 8>(pEnc, E, pPred, S);
  XJ264E_PredVChroma(pPred);
  piOut[2] = XJ264E_Satd4<8, 8>(pEnc, E, pPred, S);
}

// out: V, H, DC.
void IPredict_V_H_DC_SATD_4x4_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut)
{
  PredI4x4V(pPred);
  piOut[0] = XJ264E_Satd4<4, 4>(pEnc, E, pPred, S);
  s_pfnPred4x4H(pPred);
  piOut[1] = XJ264E_Satd4<4, 4>(pEnc, E, pPred, S);
  s_pfnPred4x4DC(pPred);
  piOut[2] = XJ264E_Satd4<4, 4>(pEnc, E, pPred, S);
}

}  // extern "C"
