/* NEON and ARMv6 forms of the intra predictors. They write the portable predictor's
 * samples in place in the decode block (stride 32); 8x8 forms read the filtered edge
 * array, which starts at a multiple of 16 bytes. */
#ifndef XJ264E_NEON_PREDICT_H
#define XJ264E_NEON_PREDICT_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

void PredI16x16V_neon(uint8_t *pDst);
void PredI16x16H_neon(uint8_t *pDst);
void PredI16x16DC_neon(uint8_t *pDst);
void PredI16x16P_neon(uint8_t *pDst);
void PredI16x16DCLeft_neon(uint8_t *pDst);
void PredI16x16DCTop_neon(uint8_t *pDst);
void PredI4x4DDL_neon(uint8_t *pDst);
void PredI4x4DCTop_neon(uint8_t *pDst);
void PredChromaDC_neon(uint8_t *pDst);
void PredChromaH_neon(uint8_t *pDst);
void PredChromaV_neon(uint8_t *pDst);
void PredChromaP_neon(uint8_t *pDst);
void PredChromaDCLeft_neon(uint8_t *pDst);
void PredChromaDCTop_neon(uint8_t *pDst);
void XJ264E_predict_8x8_v_neon(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_h_neon(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_dc_neon(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_ddl_neon(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_ddr_neon(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_vr_neon(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_hd_neon(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_vl_neon(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_hu_neon(uint8_t *pDst, const uint8_t *pEdge);

/* ARMv6 media instructions exist only on 32-bit ARM. */
#if defined(__ARM_FEATURE_SIMD32)
void PredI4x4V_armv6(uint8_t *pDst);
void PredI4x4H_armv6(uint8_t *pDst);
void PredI4x4DC_armv6(uint8_t *pDst);
void PredI4x4DDR_armv6(uint8_t *pDst);
#endif

#ifdef __cplusplus
}
#endif

#endif
