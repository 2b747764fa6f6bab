// Intra chroma predictors for 4:2:0 (clause 8.3.4), one 8x8 plane at a time.
#include "xj264e_predict.h"
#include "xj264e_predict_util.h"

namespace {

// Predicts one 8x8 chroma plane in place from its top row and left column in the 32-byte-stride
// decode buffer. The averaging modes sum the edges in groups of four samples and give each 4x4
// quarter its own value, so a change halfway along an edge survives. The other modes copy an edge,
// extend a plane or fill with 128.
const int32_t S = XJ264E_FDEC_STRIDE;

XJ264E_INLINE int32_t SumTop4(const uint8_t *pDst, int32_t iX0)
{
  return pDst[-S + iX0] + pDst[-S + iX0 + 1] + pDst[-S + iX0 + 2] + pDst[-S + iX0 + 3];
}

XJ264E_INLINE int32_t SumLeft4(const uint8_t *pDst, int32_t iY0)
{
  return pDst[iY0 * S - 1] + pDst[(iY0 + 1) * S - 1] + pDst[(iY0 + 2) * S - 1] +
         pDst[(iY0 + 3) * S - 1];
}

// Fills the four 4x4 quarters: top-left, top-right, bottom-left, bottom-right.
XJ264E_INLINE void FillQuarters(uint8_t *pDst, int32_t iTl, int32_t iTr, int32_t iBl, int32_t iBr)
{
  XJ264E_FillBlock(pDst, 4, 4, (uint8_t)iTl);
  XJ264E_FillBlock(pDst + 4, 4, 4, (uint8_t)iTr);
  XJ264E_FillBlock(pDst + 4 * S, 4, 4, (uint8_t)iBl);
  XJ264E_FillBlock(pDst + 4 * S + 4, 4, 4, (uint8_t)iBr);
}

}  // namespace

extern "C" {

XJ264E_KERNEL void PredChromaDC(uint8_t *pDst)
{
  const int32_t iT0 = SumTop4(pDst, 0);
  const int32_t iT1 = SumTop4(pDst, 4);
  const int32_t iL0 = SumLeft4(pDst, 0);
  const int32_t iL1 = SumLeft4(pDst, 4);
  // The top-right and bottom-left quarters each use only the edge they touch, while the other two
  // mix both. With top samples of 10 then 20 and left samples of 30 then 40, the quarters become
  // 20, 20, 40 and 30.
  FillQuarters(pDst, (iT0 + iL0 + 4) >> 3, (iT1 + 2) >> 2, (iL1 + 2) >> 2, (iT1 + iL1 + 4) >> 3);
}

XJ264E_KERNEL void PredChromaDCLeft(uint8_t *pDst)
{
  const int32_t iL0 = (SumLeft4(pDst, 0) + 2) >> 2;
  const int32_t iL1 = (SumLeft4(pDst, 4) + 2) >> 2;
  FillQuarters(pDst, iL0, iL0, iL1, iL1);
}

XJ264E_KERNEL void PredChromaDCTop(uint8_t *pDst)
{
  const int32_t iT0 = (SumTop4(pDst, 0) + 2) >> 2;
  const int32_t iT1 = (SumTop4(pDst, 4) + 2) >> 2;
  FillQuarters(pDst, iT0, iT1, iT0, iT1);
}

XJ264E_KERNEL void PredChromaDC128(uint8_t *pDst)
{
  XJ264E_FillBlock(pDst, 8, 8, 128);
}

XJ264E_KERNEL void PredChromaH(uint8_t *pDst)
{
  for (int32_t y = 0; y < 8; y++) {
    XJ264E_FillBlock(pDst + y * S, 8, 1, pDst[y * S - 1]);
  }
}

XJ264E_KERNEL void PredChromaV(uint8_t *pDst)
{
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      pDst[y * S + x] = pDst[-S + x];
    }
  }
}

XJ264E_KERNEL void PredChromaP(uint8_t *pDst)
{
  // top[-1] and left[-1] are the corner.
  const uint8_t *pTop = pDst - S;
  int32_t iH = 0;
  int32_t iV = 0;
  for (int32_t i = 0; i < 4; i++) {
    // At i = 3 the second index reaches the corner. A top row rising by 1 per sample gives iH = 60
    // and iB = 1036 >> 5 = 32, which is 1 per column after the last shift.
    iH += (i + 1) * (pTop[4 + i] - pTop[2 - i]);
    iV += (i + 1) * (pDst[(4 + i) * S - 1] - pDst[(2 - i) * S - 1]);
  }
  const int32_t iB = (17 * iH + 16) >> 5;
  const int32_t iC = (17 * iV + 16) >> 5;
  const int32_t iA = 16 * (pDst[7 * S - 1] + pTop[7]);
  for (int32_t y = 0; y < 8; y++) {
    const int32_t iRow = iA + iC * (y - 3) + 16 - 3 * iB;
    for (int32_t x = 0; x < 8; x++) {
      // The plane can run past the edge samples' range, so the result is clipped before it is
      // stored as a byte.
      pDst[y * S + x] = XJ264E_Clip255((iRow + iB * x) >> 5);
    }
  }
}

}  // extern "C"
