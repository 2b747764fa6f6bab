// Quantisation with per-position multiplier and rounding offset, and the
// dequantisation of clauses 8.5.10 to 8.5.13.
#include <stddef.h>

#include "xj264e_clip.h"
#include "xj264e_quant.h"

namespace {

// The deadzone is all in the offset: a zero coefficient gives level 0 because
// offset * multiplier never exceeds 32768. |c| and the offset add in 16 bits, as the
// NEON forms add them (|c| and the offset are each at most 2^15, and both reach it
// only for c = -32768 with a multiplier of 1, which no transform gives), so the level
// is the upper half of a 16x16-bit product and the loops take eight lanes to a
// 16-byte vector. The sign is applied without a branch.
XJ264E_INLINE int16_t QuantOne(int16_t iCoef, uint16_t uiMf, uint16_t uiBias)
{
  const uint16_t uiSign = (uint16_t)(iCoef >> 15);
  const uint16_t uiAbs = (uint16_t)(((uint16_t)iCoef ^ uiSign) - uiSign);
  const uint16_t uiSum = (uint16_t)(uiAbs + uiBias);
  const uint16_t uiLevel = (uint16_t)(((uint32_t)uiSum * uiMf) >> 16);
  return (int16_t)((uint16_t)(uiLevel ^ uiSign) - uiSign);
}

// Blocks of 16 stay loops: unrolled in full first, they no longer vectorise.
XJ264E_INLINE int32_t QuantBlock(int16_t *__restrict pCoef, const uint16_t *__restrict pMf,
                                 const uint16_t *__restrict pBias, size_t uCount)
{
  uint32_t uiNonZero = 0;
#pragma GCC unroll 1
  for (size_t i = 0; i < uCount; i++) {
    pCoef[i] = QuantOne(pCoef[i], pMf[i], pBias[i]);
    uiNonZero |= (uint16_t)pCoef[i];
  }
  return (int32_t)uiNonZero;
}

XJ264E_INLINE int32_t QuantDc(int16_t *__restrict pDc, size_t uCount, int32_t iMf, int32_t iBias)
{
  uint32_t uiNonZero = 0;
  for (size_t i = 0; i < uCount; i++) {
    pDc[i] = QuantOne(pDc[i], (uint16_t)iMf, (uint16_t)iBias);
    uiNonZero |= (uint16_t)pDc[i];
  }
  return (int32_t)uiNonZero;
}

// Scales each value by its factor and 2^iShift; a negative iShift rounds.
XJ264E_INLINE void DequantRow(int16_t *__restrict pCoef, const int32_t *__restrict pRow,
                              size_t uCount, int32_t iShift)
{
  if (iShift >= 0) {
    for (size_t i = 0; i < uCount; i++) {
      pCoef[i] = (int16_t)((uint32_t)(pCoef[i] * pRow[i]) << iShift);
    }
  } else {
    const int32_t iRound = 1 << (-iShift - 1);
    for (size_t i = 0; i < uCount; i++) {
      pCoef[i] = (int16_t)((pCoef[i] * pRow[i] + iRound) >> -iShift);
    }
  }
}

// The same with one factor for every value and the rounding term given.
XJ264E_INLINE void DequantFlat(int16_t *__restrict pDc, int32_t iScale, size_t uCount,
                               int32_t iShift, int32_t iRound)
{
  if (iShift >= 0) {
    for (size_t i = 0; i < uCount; i++) {
      pDc[i] = (int16_t)((uint32_t)(pDc[i] * iScale) << iShift);
    }
  } else {
    for (size_t i = 0; i < uCount; i++) {
      pDc[i] = (int16_t)((pDc[i] * iScale + iRound) >> -iShift);
    }
  }
}

}  // namespace

extern "C" {

XJ264E_KERNEL int32_t XJ264E_Quant4x4(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  return QuantBlock(pCoef, pMf, pBias, 16);
}

XJ264E_KERNEL int32_t XJ264E_Quant8x8(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  return QuantBlock(pCoef, pMf, pBias, 64);
}

XJ264E_KERNEL int32_t XJ264E_Quant4x4x4(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  int32_t iMask = 0;
  for (size_t b = 0; b < 4; b++) {
    if (QuantBlock(pCoef + 16 * b, pMf, pBias, 16) != 0) {
      iMask |= 1 << b;
    }
  }
  return iMask;
}

XJ264E_KERNEL int32_t XJ264E_Quant4x4Dc(int16_t *pDc, int32_t iMf, int32_t iBias)
{
  return QuantDc(pDc, 16, iMf, iBias) != 0 ? 1 : 0;
}

XJ264E_KERNEL int32_t XJ264E_Quant2x2Dc(int16_t *pDc, int32_t iMf, int32_t iBias)
{
  return QuantDc(pDc, 4, iMf, iBias);
}

XJ264E_KERNEL void XJ264E_Dequant4x4(int16_t *pCoef, const int32_t *pTable, int32_t iQp)
{
  DequantRow(pCoef, pTable + 16 * (iQp % 6), 16, iQp / 6 - 4);
}

XJ264E_KERNEL void XJ264E_Dequant8x8(int16_t *pCoef, const int32_t *pTable, int32_t iQp)
{
  DequantRow(pCoef, pTable + 64 * (iQp % 6), 64, iQp / 6 - 6);
}

XJ264E_KERNEL void XJ264E_Dequant4x4Dc(int16_t *pDc, const int32_t *pTable, int32_t iQp)
{
  const int32_t iShift = iQp / 6 - 6;
  DequantFlat(pDc, pTable[16 * (iQp % 6)], 16, iShift, iShift < 0 ? 1 << (-iShift - 1) : 0);
}

// Clause 8.5.11.2 shifts right without rounding.
XJ264E_KERNEL void XJ264E_Dequant2x2Dc(int16_t *pDc, const int32_t *pTable, int32_t iQp)
{
  DequantFlat(pDc, pTable[16 * (iQp % 6)], 4, iQp / 6 - 5, 0);
}

}  // extern "C"
