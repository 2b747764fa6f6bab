// Three intra predictions of a block (V, H, DC; for chroma DC, H, V) scored in one call.
#include "xj264e_clip.h"
#include "xj264e_pixel.h"
#include "xj264e_predict.h"

namespace {

// Runs three intra predictors on one block and writes a distortion score for each, so that one
// call gives the caller all it needs to compare them. The 16x16, 4x4 and chroma forms predict
// straight into pDst, while the 8x8 luma forms predict from an edge array into a local block. Each
// entry point only pairs a table of modes with a SAD or SATD function. piOut[i] belongs to entry i
// of the table, so reordering a table changes what callers read.
const int32_t FENC = XJ264E_FENC_STRIDE;
const int32_t FDEC = XJ264E_FDEC_STRIDE;

// Predicts each mode in place and scores it; the last prediction stays in pDst.
XJ264E_INLINE void ScoreModes(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut,
                              const XJ264E_PRED_FXN *pfnModes, XJ264E_PIXEL_CMP_FXN pfnMetric)
{
  for (int32_t i = 0; i < 3; i++) {
    // Each prediction overwrites the one before, so it must be scored before the next runs. On
    // return pDst holds DC for the luma tables but V for chroma; a caller that picks another mode
    // has to predict again.
    pfnModes[i](pDst);
    piOut[i] = pfnMetric(pEnc, FENC, pDst, FDEC);
  }
}

// The 8x8 forms predict from the edge array into a scratch block of stride 32.
XJ264E_INLINE void ScoreModes8x8(const uint8_t *pEnc, const uint8_t *pEdge, int32_t *piOut,
                                 XJ264E_PIXEL_CMP_FXN pfnMetric)
{
  static const XJ264E_PRED8x8_FXN s_apfnModes[3] = {XJ264E_predict_8x8_v_c, XJ264E_predict_8x8_h_c,
                                                    XJ264E_predict_8x8_dc_c};
  // Eight rows at the reconstruction stride, so the metric gets the same stride as in ScoreModes.
  // The predictions are lost on return; only the scores leave.
  alignas(16) uint8_t auScratch[8 * FDEC];
  for (int32_t i = 0; i < 3; i++) {
    s_apfnModes[i](auScratch, pEdge);
    piOut[i] = pfnMetric(pEnc, FENC, auScratch, FDEC);
  }
}

const XJ264E_PRED_FXN s_apfn16x16[3] = {PredI16x16V, PredI16x16H, PredI16x16DC};
const XJ264E_PRED_FXN s_apfn4x4[3] = {PredI4x4V, PredI4x4H, PredI4x4DC};
// DC comes first and V last, the H.264 numbering of chroma modes. Despite the V_H_DC in the
// function names, piOut[0] is the DC score here.
const XJ264E_PRED_FXN s_apfnChroma[3] = {PredChromaDC, PredChromaH, PredChromaV};

// Adapts XJ264E_SATD8_Block, which takes both pointers first and the strides last, to the
// pointer-and-stride pairs of the metric type.
XJ264E_INLINE int32_t Satd8x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2)
{
  return XJ264E_SATD8_Block(pPix1, pPix2, 8, 8, iStride1, iStride2);
}

}  // namespace

extern "C" {

XJ264E_KERNEL void IPredict_V_H_DC_SAD_16x16_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut)
{
  ScoreModes(pEnc, pDst, piOut, s_apfn16x16, XJ264E_SAD_16x16);
}

XJ264E_KERNEL void IPredict_V_H_DC_SAD_8x8_M3(const uint8_t *pEnc, uint8_t *pEdge, int32_t *piOut)
{
  ScoreModes8x8(pEnc, pEdge, piOut, XJ264E_SAD_8x8);
}

XJ264E_KERNEL void IPredict_V_H_DC_SAD_Chroma_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut)
{
  ScoreModes(pEnc, pDst, piOut, s_apfnChroma, XJ264E_SAD_8x8);
}

XJ264E_KERNEL void IPredict_V_H_DC_SAD_4x4_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut)
{
  ScoreModes(pEnc, pDst, piOut, s_apfn4x4, XJ264E_SAD_4x4);
}

XJ264E_KERNEL void IPredict_V_H_DC_SATD_16x16_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut)
{
  ScoreModes(pEnc, pDst, piOut, s_apfn16x16, XJ264E_SATD4_16x16);
}

XJ264E_KERNEL void IPredict_V_H_DC_SATD_8x8_M3(const uint8_t *pEnc, uint8_t *pEdge, int32_t *piOut)
{
  // This uses the 8x8 Hadamard, whose scale differs from the 4x4 one: a flat difference of 1
  // scores (64 + 2) >> 2 = 16 here, but 32 with XJ264E_SATD4_8x8.
  ScoreModes8x8(pEnc, pEdge, piOut, Satd8x8);
}

XJ264E_KERNEL void IPredict_V_H_DC_SATD_Chroma_M3(const uint8_t *pEnc, uint8_t *pDst,
                                                  int32_t *piOut)
{
  ScoreModes(pEnc, pDst, piOut, s_apfnChroma, XJ264E_SATD4_8x8);
}

XJ264E_KERNEL void IPredict_V_H_DC_SATD_4x4_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut)
{
  ScoreModes(pEnc, pDst, piOut, s_apfn4x4, XJ264E_SATD4_4x4);
}

}  // extern "C"
