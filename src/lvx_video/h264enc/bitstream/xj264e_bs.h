/* The bit writer of a slice context: bits most significant first into a byte cache.
 * Every syntax writer of the encoder appends through these operations. */
#ifndef XJ264E_BS_H
#define XJ264E_BS_H

#include <stdint.h>

#include "xj264e_exports.h"

struct XJ264E_BS {
  uint8_t *pStart;
  uint8_t *pCur;
  uint8_t *pEnd;
  uint8_t ucCache;   /* bits of the partial byte, right-aligned */
  int32_t iBitsLeft; /* free positions in ucCache, 1..8; 8 = no partial byte */
};

/* Bits written since pStart. */
static inline int32_t BsBitCount(const XJ264E_BS *pstBs)
{
  return (int32_t)(pstBs->pCur - pstBs->pStart) * 8 + 8 - pstBs->iBitsLeft;
}

/* 1 <= iBits <= 32. Dropped when fewer than five bytes of room remain. */
static inline void BsWrite(XJ264E_BS *pstBs, int32_t iBits, uint32_t uiValue)
{
  if (pstBs->pCur >= pstBs->pEnd - 4) {
    return;
  }
  if (iBits < 32) {
    uiValue &= (1u << iBits) - 1u;
  }
  while (iBits >= pstBs->iBitsLeft) {
    iBits -= pstBs->iBitsLeft;
    const uint32_t uiTop =
        (uint32_t)(((uint64_t)uiValue >> iBits) & ((1u << pstBs->iBitsLeft) - 1u));
    *pstBs->pCur++ = (uint8_t)(((uint32_t)pstBs->ucCache << pstBs->iBitsLeft) | uiTop);
    pstBs->ucCache = 0;
    pstBs->iBitsLeft = 8;
  }
  if (iBits > 0) {
    pstBs->ucCache =
        (uint8_t)(((uint32_t)pstBs->ucCache << iBits) | (uiValue & ((1u << iBits) - 1u)));
    pstBs->iBitsLeft -= iBits;
  }
}

static inline void BsWriteOne(XJ264E_BS *pstBs)
{
  pstBs->ucCache = (uint8_t)((pstBs->ucCache << 1) | 1u);
  if (--pstBs->iBitsLeft == 0) {
    *pstBs->pCur++ = pstBs->ucCache;
    pstBs->iBitsLeft = 8;
  }
}

/* Exp-Golomb ue(v), uiValue below 2^32 - 1. */
static inline void BsWriteUe(XJ264E_BS *pstBs, uint32_t uiValue)
{
  if (uiValue == 0) {
    BsWriteOne(pstBs);
    return;
  }
  const uint32_t uiCode = uiValue + 1u;
  int32_t iLen = 0;
  while (iLen < 32 && (uiCode >> iLen) != 0) {
    iLen++;
  }
  if (2 * iLen - 1 > 32) {
    /* Longer than one write: the leading zeros first. */
    BsWrite(pstBs, iLen - 1, 0);
    BsWrite(pstBs, iLen, uiCode);
    return;
  }
  BsWrite(pstBs, 2 * iLen - 1, uiCode);
}

/* Exp-Golomb se(v). */
static inline void BsWriteSe(XJ264E_BS *pstBs, int32_t iValue)
{
  BsWriteUe(pstBs, iValue > 0 ? 2u * (uint32_t)iValue - 1u : 2u * (uint32_t)(-(int64_t)iValue));
}

/* rbsp_trailing_bits. */
static inline void BsTrailingBits(XJ264E_BS *pstBs)
{
  BsWriteOne(pstBs);
  if (pstBs->iBitsLeft != 8) {
    BsWrite(pstBs, pstBs->iBitsLeft, 0);
  }
}

#endif
