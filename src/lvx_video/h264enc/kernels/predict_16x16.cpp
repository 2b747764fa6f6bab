// Intra_16x16 predictors (clause 8.3.3) and the DC forms for missing neighbours.
#include "xj264e_predict.h"
#include "xj264e_predict_util.h"

namespace {

// Builds 16x16 blocks in place in a decode buffer with 32 bytes per row, from the row above and
// the column to the left, which lie just outside the written area. The two sum helpers feed the
// averaging forms, which differ in the neighbours they read, so the caller must pick a form whose
// neighbours hold valid samples. The plane form fits a horizontal and a vertical slope to the same
// edges.
const int32_t S = XJ264E_FDEC_STRIDE;

XJ264E_INLINE int32_t SumTop16(const uint8_t *pDst)
{
  int32_t iSum = 0;
  for (int32_t x = 0; x < 16; x++) {
    iSum += pDst[-S + x];
  }
  return iSum;
}

XJ264E_INLINE int32_t SumLeft16(const uint8_t *pDst)
{
  int32_t iSum = 0;
  for (int32_t y = 0; y < 16; y++) {
    iSum += pDst[y * S - 1];
  }
  return iSum;
}

}  // namespace

extern "C" {

XJ264E_KERNEL void PredI16x16V(uint8_t *pDst)
{
  for (int32_t y = 0; y < 16; y++) {
    for (int32_t x = 0; x < 16; x++) {
      pDst[y * S + x] = pDst[-S + x];
    }
  }
}

XJ264E_KERNEL void PredI16x16H(uint8_t *pDst)
{
  for (int32_t y = 0; y < 16; y++) {
    XJ264E_FillBlock(pDst + y * S, 16, 1, pDst[y * S - 1]);
  }
}

XJ264E_KERNEL void PredI16x16DC(uint8_t *pDst)
{
  XJ264E_FillBlock(pDst, 16, 16, (uint8_t)((SumTop16(pDst) + SumLeft16(pDst) + 16) >> 5));
}

XJ264E_KERNEL void PredI16x16DCLeft(uint8_t *pDst)
{
  XJ264E_FillBlock(pDst, 16, 16, (uint8_t)((SumLeft16(pDst) + 8) >> 4));
}

XJ264E_KERNEL void PredI16x16DCTop(uint8_t *pDst)
{
  XJ264E_FillBlock(pDst, 16, 16, (uint8_t)((SumTop16(pDst) + 8) >> 4));
}

XJ264E_KERNEL void PredI16x16DC128(uint8_t *pDst)
{
  XJ264E_FillBlock(pDst, 16, 16, 128);
}

XJ264E_KERNEL void PredI16x16P(uint8_t *pDst)
{
  // top[-1] and left[-1] are the corner.
  const uint8_t *pTop = pDst - S;
  int32_t iH = 0;
  int32_t iV = 0;
  for (int32_t i = 0; i < 8; i++) {
    // At i = 7 the second index is -1, the corner. A top row rising by 1 per sample gives iH = 408
    // and iB = 2072 >> 6 = 32, which the final shift by 5 turns back into 1 per column.
    iH += (i + 1) * (pTop[8 + i] - pTop[6 - i]);
    iV += (i + 1) * (pDst[(8 + i) * S - 1] - pDst[(6 - i) * S - 1]);
  }
  const int32_t iB = (5 * iH + 32) >> 6;
  const int32_t iC = (5 * iV + 32) >> 6;
  const int32_t iA = 16 * (pDst[15 * S - 1] + pTop[15]);
  for (int32_t y = 0; y < 16; y++) {
    const int32_t iRow = iA + iC * (y - 7) + 16 - 7 * iB;
    for (int32_t x = 0; x < 16; x++) {
      pDst[y * S + x] = XJ264E_Clip255((iRow + iB * x) >> 5);
    }
  }
}

}  // extern "C"
