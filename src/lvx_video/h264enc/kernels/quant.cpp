// Quantisation with per-position multiplier and rounding offset, and the
// dequantisation of clauses 8.5.10 to 8.5.13.
#include "xj264e_clip.h"
#include "xj264e_quant.h"

namespace {

// The deadzone is all in the offset: a zero coefficient gives level 0 because
// offset * multiplier never exceeds 32768.
XJ264E_INLINE int16_t QuantOne(int32_t iCoef, uint32_t uiMf, uint32_t uiBias)
{
  if (iCoef > 0) {
    return (int16_t)(((uint32_t)iCoef + uiBias) * uiMf >> 16);
  }
  return (int16_t)(-(int32_t)(((uiBias - (uint32_t)iCoef) * uiMf) >> 16));
}

XJ264E_INLINE int32_t QuantBlock(int16_t *__restrict pCoef, const uint16_t *__restrict pMf,
                                 const uint16_t *__restrict pBias, int32_t iCount)
{
  int32_t iNonZero = 0;
  for (int32_t i = 0; i < iCount; i++) {
    pCoef[i] = QuantOne(pCoef[i], pMf[i], pBias[i]);
    iNonZero |= (uint16_t)pCoef[i];
  }
  return iNonZero;
}

XJ264E_INLINE int32_t QuantDc(int16_t *__restrict pDc, int32_t iCount, int32_t iMf, int32_t iBias)
{
  int32_t iNonZero = 0;
  for (int32_t i = 0; i < iCount; i++) {
    pDc[i] = QuantOne(pDc[i], (uint32_t)iMf, (uint32_t)iBias);
    iNonZero |= (uint16_t)pDc[i];
  }
  return iNonZero;
}

// Scales each value by its factor and 2^iShift; a negative iShift rounds.
XJ264E_INLINE void DequantRow(int16_t *__restrict pCoef, const int32_t *__restrict pRow,
                              int32_t iCount, int32_t iShift)
{
  if (iShift >= 0) {
    for (int32_t i = 0; i < iCount; i++) {
      pCoef[i] = (int16_t)((uint32_t)(pCoef[i] * pRow[i]) << iShift);
    }
  } else {
    const int32_t iRound = 1 << (-iShift - 1);
    for (int32_t i = 0; i < iCount; i++) {
      pCoef[i] = (int16_t)((pCoef[i] * pRow[i] + iRound) >> -iShift);
    }
  }
}

// The same with one factor for every value and the rounding term given.
XJ264E_INLINE void DequantFlat(int16_t *__restrict pDc, int32_t iScale, int32_t iCount,
                               int32_t iShift, int32_t iRound)
{
  if (iShift >= 0) {
    for (int32_t i = 0; i < iCount; i++) {
      pDc[i] = (int16_t)((uint32_t)(pDc[i] * iScale) << iShift);
    }
  } else {
    for (int32_t i = 0; i < iCount; i++) {
      pDc[i] = (int16_t)((pDc[i] * iScale + iRound) >> -iShift);
    }
  }
}

}  // namespace

extern "C" {

int32_t XJ264E_Quant4x4(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  return QuantBlock(pCoef, pMf, pBias, 16);
}

int32_t XJ264E_Quant8x8(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  return QuantBlock(pCoef, pMf, pBias, 64);
}

int32_t XJ264E_Quant4x4x4(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias)
{
  int32_t iMask = 0;
  for (int32_t b = 0; b < 4; b++) {
    if (QuantBlock(pCoef + 16 * b, pMf, pBias, 16) != 0) {
      iMask |= 1 << b;
    }
  }
  return iMask;
}

int32_t XJ264E_Quant4x4Dc(int16_t *pDc, int32_t iMf, int32_t iBias)
{
  return QuantDc(pDc, 16, iMf, iBias) != 0 ? 1 : 0;
}

int32_t XJ264E_Quant2x2Dc(int16_t *pDc, int32_t iMf, int32_t iBias)
{
  return QuantDc(pDc, 4, iMf, iBias);
}

void XJ264E_Dequant4x4(int16_t *pCoef, const int32_t *pTable, int32_t iQp)
{
  DequantRow(pCoef, pTable + 16 * (iQp % 6), 16, iQp / 6 - 4);
}

void XJ264E_Dequant8x8(int16_t *pCoef, const int32_t *pTable, int32_t iQp)
{
  DequantRow(pCoef, pTable + 64 * (iQp % 6), 64, iQp / 6 - 6);
}

void XJ264E_Dequant4x4Dc(int16_t *pDc, const int32_t *pTable, int32_t iQp)
{
  const int32_t iShift = iQp / 6 - 6;
  DequantFlat(pDc, pTable[16 * (iQp % 6)], 16, iShift, iShift < 0 ? 1 << (-iShift - 1) : 0);
}

// Clause 8.5.11.2 shifts right without rounding.
void XJ264E_Dequant2x2Dc(int16_t *pDc, const int32_t *pTable, int32_t iQp)
{
  DequantFlat(pDc, pTable[16 * (iQp % 6)], 4, iQp / 6 - 5, 0);
}

}  // extern "C"
