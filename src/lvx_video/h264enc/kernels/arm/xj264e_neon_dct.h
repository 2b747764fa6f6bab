/* NEON forms of the transform and scan kernels. They keep the portable kernels'
 * arguments; coefficient blocks are 16-byte aligned (the DC arrays of the DC-only
 * reconstructions 8 bytes), decode block rows 4 bytes for the 4x4 forms, 8 bytes for
 * the others and 16 bytes for Add16x16IDctDc. */
#ifndef XJ264E_NEON_DCT_H
#define XJ264E_NEON_DCT_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

void XJ264E_SubDct4x4K4_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
void XJ264E_SubDct8x8K4_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
void XJ264E_SubDct16x16K4_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
void XJ264E_SubDct8x8K8_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
void XJ264E_SubDct16x16K8_neon(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);

/* The inverse forms leave pCoef as it was. */
void XJ264E_AddIDct4x4K4_neon(uint8_t *pDec, int16_t *pCoef);
void XJ264E_AddIDct8x8K4_neon(uint8_t *pDec, int16_t *pCoef);
void XJ264E_AddIDct16x16K4_neon(uint8_t *pDec, int16_t *pCoef);
void XJ264E_AddIDct8x8K8_neon(uint8_t *pDec, int16_t *pCoef);
void XJ264E_AddIDct16x16K8_neon(uint8_t *pDec, int16_t *pCoef);

/* Exact for DC values of magnitude up to 4080. */
void XJ264E_Dct4x4Dc_neon(int16_t *pDc);
void XJ264E_IDct4x4Dc_neon(int16_t *pDc);
void XJ264E_add16x16_idct_dc_neon(uint8_t *pDec, const int16_t *pDc);
void XJ264E_add8x8_idct_dc_neon(uint8_t *pDec, const int16_t *pDc);
void XJ264E_Sub8x8DctDc_neon(int16_t *pDc, const uint8_t *pEnc, const uint8_t *pDec);

void XJ264E_ZigzagScan4x4Frame_neon(int16_t *pLevels, const int16_t *pCoef);
/* Also writes pLevels[15] = pCoef[0]: the destination holds 16 levels. */
void xjenc_zigzag_scan_4x4_ac_frame_neon(int16_t *pLevels, const int16_t *pCoef);
void xjenc_zigzag_scan_2x2_dc_frame_neon(int16_t *pLevels, const int16_t *pDc);

#ifdef __cplusplus
}
#endif

#endif
