// Level-domain kernels: decimation score, chroma DC level optimisation and the
// last non-zero level.
#include "xj264e_clip.h"
#include "xj264e_quant.h"

extern "C" {

const uint8_t XJ264E_decimate_table4[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t XJ264E_decimate_table8[64] = {
    3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // extern "C"

namespace {

// Each non-zero level adds the weight of the zero run in front of it; any level
// above 1 in magnitude makes the block worth keeping (9).
int32_t DecimateScore(const int16_t *pLevels, int32_t iStart, int32_t iEnd, const uint8_t *pWeights)
{
  int32_t iScore = 0;
  int32_t iRun = 0;
  for (int32_t i = iStart; i < iEnd; i++) {
    if (pLevels[i] == 0) {
      iRun++;
      continue;
    }
    if (XJ264E_Abs(pLevels[i]) > 1) {
      return 9;
    }
    iScore += pWeights[iRun];
    iRun = 0;
  }
  return iScore;
}

// Bits 6 to 15 of the four DC reconstructions of a 2x2 chroma DC block.
void ChromaDcRecon(const int16_t *pLevels, int32_t iDmf, uint16_t *puRecon)
{
  const int32_t iL0 = pLevels[0];
  const int32_t iL1 = pLevels[1];
  const int32_t iL2 = pLevels[2];
  const int32_t iL3 = pLevels[3];
  const int32_t aiH[4] = {iL0 + iL1 + iL2 + iL3, iL0 + iL1 - iL2 - iL3, iL0 - iL1 + iL2 - iL3,
                          iL0 - iL1 - iL2 + iL3};
  for (int32_t k = 0; k < 4; k++) {
    puRecon[k] = (uint16_t)(32 + ((aiH[k] * iDmf) >> 5)) & 0xFFC0;
  }
}

bool SameRecon(const uint16_t *puA, const uint16_t *puB)
{
  return puA[0] == puB[0] && puA[1] == puB[1] && puA[2] == puB[2] && puA[3] == puB[3];
}

int32_t CoeffLast(const int16_t *pLevels, int32_t iCount)
{
  int32_t i = iCount - 1;
  while (i >= 0 && pLevels[i] == 0) {
    i--;
  }
  return i;
}

}  // namespace

extern "C" {

int32_t DecimateScore15(const int16_t *pLevels)
{
  return DecimateScore(pLevels, 1, 16, XJ264E_decimate_table4);
}

int32_t DecimateScore16(const int16_t *pLevels)
{
  return DecimateScore(pLevels, 0, 16, XJ264E_decimate_table4);
}

int32_t DecimateScore64(const int16_t *pLevels)
{
  return DecimateScore(pLevels, 0, 64, XJ264E_decimate_table8);
}

// Shrinks every level, the last first, as far as the reconstructed DC allows.
int32_t optimize_chroma_2x2_dc_c(int16_t *pLevels, int32_t iDmf)
{
  uint16_t auRecon[4];
  ChromaDcRecon(pLevels, iDmf, auRecon);
  if ((auRecon[0] | auRecon[1] | auRecon[2] | auRecon[3]) == 0) {
    return 0;
  }
  int32_t iKept = 0;
  for (int32_t i = 3; i >= 0; i--) {
    while (pLevels[i] != 0) {
      const int16_t iOld = pLevels[i];
      pLevels[i] = (int16_t)(iOld > 0 ? iOld - 1 : iOld + 1);
      uint16_t auTry[4];
      ChromaDcRecon(pLevels, iDmf, auTry);
      if (!SameRecon(auTry, auRecon)) {
        pLevels[i] = iOld;
        iKept = 1;
        break;
      }
    }
  }
  return iKept;
}

int32_t XJ264E_coeff_last4(const int16_t *pLevels)
{
  return CoeffLast(pLevels, 4);
}

int32_t XJ264E_coeff_last15(const int16_t *pLevels)
{
  return CoeffLast(pLevels, 15);
}

int32_t XJ264E_coeff_last16(const int16_t *pLevels)
{
  return CoeffLast(pLevels, 16);
}

int32_t XJ264E_coeff_last64(const int16_t *pLevels)
{
  return CoeffLast(pLevels, 64);
}

}  // extern "C"
