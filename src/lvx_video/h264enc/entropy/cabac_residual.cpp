// One residual block in CABAC: coded_block_flag from the neighbouring blocks, the
// significance map, and the levels in reverse scan order.
#include "xj264e_cabac.h"

namespace {

// condTermFlag of a neighbour that is not available: set for intra MBs only.
int32_t Unavailable(const CurMb *mb)
{
  return mb->iMbType < 3 ? 1 : 0;
}

// A neighbouring block by its count cell; inside the MB it always exists, at the edge
// the unavailable marker stands for a missing MB.
int32_t CountTerm(const CurMb *mb, int32_t iCell)
{
  const uint8_t n = mb->pCache->auNnz[iCell];
  return n == XJ264E_NA_NNZ ? Unavailable(mb) : (n != 0);
}

// A DC block of a neighbour MB, from its saved pattern bit.
int32_t DcTerm(const CurMb *mb, const MbInfo *pInfo, int32_t iBit, bool bLumaDc)
{
  if (pInfo == nullptr) {
    return Unavailable(mb);
  }
  if (bLumaDc && pInfo->iMbType != XJ264E_MB_I16x16) {
    return 0;
  }
  return (pInfo->uCbp >> iBit) & 1;
}

int32_t CodedBlockFlagCtx(const CurMb *mb, int32_t iCategory, int32_t iIndex)
{
  int32_t a = 0;
  int32_t b = 0;
  if (iCategory == XJ264E_CAT_LUMA_DC || iCategory == XJ264E_CAT_CHROMA_DC) {
    const bool bLuma = iCategory == XJ264E_CAT_LUMA_DC;
    const int32_t bit = bLuma ? 8 : 9 + (iIndex - 25);
    a = DcTerm(mb, XJ264E_CabacLeftInfo(mb), bit, bLuma);
    b = DcTerm(mb, XJ264E_CabacTopInfo(mb), bit, bLuma);
  } else {
    const int32_t cell = SCAN[iIndex];
    a = CountTerm(mb, cell - 1);
    b = CountTerm(mb, cell - 8);
  }
  return 85 + 4 * iCategory + a + 2 * b;
}

void WriteSignificanceMap(CabacEnc *cb, int32_t iCategory, const int16_t *pLevels, int32_t iLast,
                          int32_t iMaxNumCoeff)
{
  const bool b8x8 = iCategory == XJ264E_CAT_LUMA_8x8;
  const int32_t *sig = b8x8 ? SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE : IDENTITY_TABLE;
  const int32_t *last = b8x8 ? LAST_COEFF_FLAG_OFFSET_8x8_TABLE : IDENTITY_TABLE;
  const int32_t sigBase = SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[iCategory];
  const int32_t lastBase = LAST_COEFF_FLAG_OFFSET_TABLE[iCategory];
  const int32_t n = iLast + 1 < iMaxNumCoeff - 1 ? iLast + 1 : iMaxNumCoeff - 1;
  for (int32_t i = 0; i < n; i++) {
    const int32_t bSig = pLevels[i] != 0;
    XJ264E_CabacEncodeDecision(cb, sigBase + sig[i], bSig);
    if (bSig) {
      XJ264E_CabacEncodeDecision(cb, lastBase + last[i], i == iLast);
    }
  }
}

// coeff_abs_level_minus1 beyond the prefix: zero-order Exp-Golomb in bypass bins.
void WriteExpGolomb0(CabacEnc *cb, int32_t v)
{
  int32_t k = 0;
  while (v >= (1 << k)) {
    XJ264E_CabacEncodeBypass(cb, 1);
    v -= 1 << k;
    k++;
  }
  XJ264E_CabacEncodeBypass(cb, 0);
  while (k-- > 0) {
    XJ264E_CabacEncodeBypass(cb, (v >> k) & 1);
  }
}

void WriteLevels(CabacEnc *cb, int32_t iCategory, const int16_t *pLevels, int32_t iLast)
{
  const int32_t o = COEFF_ABS_LEVEL_M1_OFFSET_TABLE[iCategory];
  int32_t t = 0;
  for (int32_t i = iLast; i >= 0; i--) {
    const int32_t level = pLevels[i];
    if (level == 0) {
      continue;
    }
    const int32_t u = level < 0 ? -level : level;
    const int32_t ctx1 = o + COEFF_ABS_LEVEL1_CTX[t];
    if (u == 1) {
      XJ264E_CabacEncodeDecision(cb, ctx1, 0);
    } else {
      const int32_t ctxGt1 = o + COEFF_ABS_LEVELGT1_CTX[t];
      XJ264E_CabacEncodeDecision(cb, ctx1, 1);
      const int32_t ones = (u < 15 ? u : 15) - 2;
      for (int32_t j = 0; j < ones; j++) {
        XJ264E_CabacEncodeDecision(cb, ctxGt1, 1);
      }
      if (u <= 14) {
        XJ264E_CabacEncodeDecision(cb, ctxGt1, 0);
      } else {
        WriteExpGolomb0(cb, u - 15);
      }
    }
    XJ264E_CabacEncodeBypass(cb, level < 0);
    t = COEFF_ABS_LEVEL_TRANSITION[u > 1][t];
  }
}

}  // namespace

extern "C" {

void XJ264E_CabacWriteBlock(const CurMb *mb, CabacEnc *cb, int32_t iCategory, int32_t iIndex,
                            const int16_t *pLevels, int32_t iMaxNumCoeff)
{
  if (iMaxNumCoeff != 64) {
    const int32_t coded = mb->pCache->auNnz[SCAN[iIndex]] != 0;
    XJ264E_CabacEncodeDecision(cb, CodedBlockFlagCtx(mb, iCategory, iIndex), coded);
    if (!coded) {
      return;
    }
  }
  const int32_t last = coeff_last[iCategory](pLevels);
  WriteSignificanceMap(cb, iCategory, pLevels, last, iMaxNumCoeff);
  WriteLevels(cb, iCategory, pLevels, last);
}

}  // extern "C"
