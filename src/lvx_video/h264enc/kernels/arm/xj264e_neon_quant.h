/* NEON forms of the quantisation and level kernels. Coefficient, level and table
 * arrays are 16-byte aligned (8 bytes for the 2x2 DC quantiser). */
#ifndef XJ264E_NEON_QUANT_H
#define XJ264E_NEON_QUANT_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exact while |coefficient| + offset stays below 65536; the 4x4, 8x8 and 2x2 DC
 * forms return 1 when some level is non-zero, else 0. */
int32_t XJ264E_Quant4x4_neon(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias);
int32_t XJ264E_Quant8x8_neon(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias);
int32_t XJ264E_Quant4x4x4_neon(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias);
int32_t XJ264E_Quant4x4Dc_neon(int16_t *pDc, int32_t iMf, int32_t iBias);
int32_t XJ264E_Quant2x2Dc_neon(int16_t *pDc, int32_t iMf, int32_t iBias);

/* Use the low 16 bits of each factor (all factors are below 32768). */
void XJ264E_Dequant4x4_neon(int16_t *pCoef, const int32_t *pTable, int32_t iQp);
void XJ264E_Dequant8x8_neon(int16_t *pCoef, const int32_t *pTable, int32_t iQp);
void XJ264E_Dequant4x4Dc_neon(int16_t *pDc, const int32_t *pTable, int32_t iQp);

/* DecimateScore15_neon needs level 0 of its block to be 0. */
int32_t DecimateScore15_neon(const int16_t *pLevels);
int32_t DecimateScore16_neon(const int16_t *pLevels);
int32_t DecimateScore64_neon(const int16_t *pLevels);

/* Index of the last non-zero level; 0 for an all-zero block. */
int32_t XJ264E_coeff_last4_neon(const int16_t *pLevels);
int32_t XJ264E_coeff_last15_neon(const int16_t *pLevels);
int32_t XJ264E_coeff_last16_neon(const int16_t *pLevels);
int32_t XJ264E_coeff_last64_neon(const int16_t *pLevels);

#ifdef __cplusplus
}
#endif

#endif
