/* Transform and scan kernels. Coefficients of a 4x4 block sit at 4*u + v and of an
 * 8x8 block at 8*u + v (u horizontal, v vertical frequency); enc has stride 16 and
 * dec stride 32. */
#ifndef XJ264E_DCT_H
#define XJ264E_DCT_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

void XJ264E_SubDct4x4K4(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
void XJ264E_SubDct8x8K4(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
void XJ264E_SubDct16x16K4(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
void XJ264E_SubDct8x8K8(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
void XJ264E_SubDct16x16K8(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);

/* The inverse kernels may use pCoef as scratch. */
void XJ264E_AddIDct4x4K4(uint8_t *pDec, int16_t *pCoef);
void XJ264E_AddIDct8x8K4(uint8_t *pDec, int16_t *pCoef);
void XJ264E_AddIDct16x16K4(uint8_t *pDec, int16_t *pCoef);
void XJ264E_AddIDct8x8K8(uint8_t *pDec, int16_t *pCoef);
void XJ264E_AddIDct16x16K8(uint8_t *pDec, int16_t *pCoef);

void XJ264E_Dct2x2Dc(int16_t *pDc);
void XJ264E_Dct4x4Dc(int16_t *pDc);
void XJ264E_IDct4x4Dc(int16_t *pDc);
void XJ264E_add16x16_idct_dc(uint8_t *pDec, const int16_t *pDc);
void XJ264E_add8x8_idct_dc(uint8_t *pDec, const int16_t *pDc);
void XJ264E_Sub8x8DctDc(int16_t *pDc, const uint8_t *pEnc, const uint8_t *pDec);

void XJ264E_ZigzagScan4x4Frame(int16_t *pLevels, const int16_t *pCoef);
void XJ264E_ZigzagScan8x8Frame(int16_t *pLevels, const int16_t *pCoef);
void XJ264E_ZigzagScan4x4AcFrame(int16_t *pLevels, const int16_t *pCoef);
void XJ264E_ZigzagScan2x2DcFrame(int16_t *pLevels, const int16_t *pDc);

#ifdef __cplusplus
}
#endif

#endif
