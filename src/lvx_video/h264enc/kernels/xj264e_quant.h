/* Quantisation, dequantisation, decimation, chroma DC optimisation, last-level search
 * and the motion-vector cost logarithm. */
#ifndef XJ264E_QUANT_H
#define XJ264E_QUANT_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t XJ264E_Quant4x4(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias);
int32_t XJ264E_Quant8x8(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias);
int32_t XJ264E_Quant4x4x4(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias);
int32_t XJ264E_Quant4x4Dc(int16_t *pDc, int32_t iMf, int32_t iBias);
int32_t XJ264E_Quant2x2Dc(int16_t *pDc, int32_t iMf, int32_t iBias);

void XJ264E_Dequant4x4(int16_t *pCoef, const int32_t *pTable, int32_t iQp);
void XJ264E_Dequant8x8(int16_t *pCoef, const int32_t *pTable, int32_t iQp);
void XJ264E_Dequant4x4Dc(int16_t *pDc, const int32_t *pTable, int32_t iQp);
void XJ264E_Dequant2x2Dc(int16_t *pDc, const int32_t *pTable, int32_t iQp);

/* Decimation weights by zero run. */
extern const uint8_t XJ264E_decimate_table4[16];
extern const uint8_t XJ264E_decimate_table8[64];

int32_t DecimateScore15(const int16_t *pLevels);
int32_t DecimateScore16(const int16_t *pLevels);
int32_t DecimateScore64(const int16_t *pLevels);

int32_t optimize_chroma_2x2_dc_c(int16_t *pLevels, int32_t iDmf);

/* Index of the last non-zero level; -1 for an all-zero block. */
int32_t XJ264E_coeff_last4(const int16_t *pLevels);
int32_t XJ264E_coeff_last15(const int16_t *pLevels);
int32_t XJ264E_coeff_last16(const int16_t *pLevels);
int32_t XJ264E_coeff_last64(const int16_t *pLevels);

/* Fills entries +-1..+-8192 around pCentre of one motion-vector cost table. */
void FloatLog2f_c(int16_t *pCentre, float fA, float fX);

#ifdef __cplusplus
}
#endif

#endif
