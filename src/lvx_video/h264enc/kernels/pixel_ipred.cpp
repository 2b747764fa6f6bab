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

// The SAD forms score V and H straight from the neighbours and DC from the values its
// predictor wrote, read back one byte each: reading a whole prediction back in wide
// loads right after its narrow stores stalls on every row. A block in the decode block
// still ends holding the last prediction.

// SAD of the n x n encode block against a row of n values (V) and against a column of
// n values, the one of row y at pLeft[y * iStep] (H).
XJ264E_INLINE int32_t SadVertical(const uint8_t *__restrict pEnc, const uint8_t *__restrict pTop,
                                  int32_t n)
{
  return XJ264E_SadBlock(pEnc, FENC, pTop, 0, n, n);
}

XJ264E_INLINE int32_t SadHorizontal(const uint8_t *__restrict pEnc, const uint8_t *__restrict pLeft,
                                    int32_t iStep, int32_t n)
{
  int32_t iSum = 0;
  for (int32_t y = 0; y < n; y++) {
    const int32_t iLeft = pLeft[y * iStep];
    for (int32_t x = 0; x < n; x++) {
      iSum += XJ264E_Abs(pEnc[y * FENC + x] - iLeft);
    }
  }
  return iSum;
}

// SAD of the n x n encode block against one value.
XJ264E_INLINE int32_t SadFlat(const uint8_t *pEnc, uint8_t uValue, int32_t n)
{
  return SadHorizontal(pEnc, &uValue, 0, n);
}

// Luma in the decode block: V, H, DC; the DC predictor, made last, fills the block
// with one value.
XJ264E_INLINE void SadLumaModes(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut, int32_t n,
                                XJ264E_PRED_FXN pfnDc)
{
  piOut[0] = SadVertical(pEnc, pDst - FDEC, n);
  piOut[1] = SadHorizontal(pEnc, pDst - 1, FDEC, n);
  pfnDc(pDst);
  piOut[2] = SadFlat(pEnc, pDst[0], n);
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
  SadLumaModes(pEnc, pDst, piOut, 16, PredI16x16DC);
}

XJ264E_KERNEL void IPredict_V_H_DC_SAD_8x8_M3(const uint8_t *pEnc, uint8_t *pEdge, int32_t *piOut)
{
  // The edge array holds the top row from byte 16 on and the left column downwards
  // from byte 14; the DC predictor's value comes from a scratch block.
  piOut[0] = SadVertical(pEnc, pEdge + 16, 8);
  piOut[1] = SadHorizontal(pEnc, pEdge + 14, -1, 8);
  alignas(16) uint8_t auScratch[8 * FDEC];
  XJ264E_predict_8x8_dc_c(auScratch, pEdge);
  piOut[2] = SadFlat(pEnc, auScratch[0], 8);
}

XJ264E_KERNEL void IPredict_V_H_DC_SAD_Chroma_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut)
{
  // DC, H, V: the DC predictor fills each 4x4 quarter with its own value.
  PredChromaDC(pDst);
  piOut[0] = SadFlat(pEnc, pDst[0], 4) + SadFlat(pEnc + 4, pDst[4], 4) +
             SadFlat(pEnc + 4 * FENC, pDst[4 * FDEC], 4) +
             SadFlat(pEnc + 4 * FENC + 4, pDst[4 * FDEC + 4], 4);
  piOut[1] = SadHorizontal(pEnc, pDst - 1, FDEC, 8);
  piOut[2] = SadVertical(pEnc, pDst - FDEC, 8);
  PredChromaV(pDst);
}

XJ264E_KERNEL void IPredict_V_H_DC_SAD_4x4_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut)
{
  SadLumaModes(pEnc, pDst, piOut, 4, PredI4x4DC);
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
