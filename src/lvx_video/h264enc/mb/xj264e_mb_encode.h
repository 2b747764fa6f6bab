/* Macroblock coding: transform, quantisation, scan and reconstruction of the current
 * MB after its mode decision, with the counts and the coded block pattern that the
 * writers and the deblocking pass read. */
#ifndef XJ264E_MB_ENCODE_H
#define XJ264E_MB_ENCODE_H

#include <stdint.h>

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Places of the intra analysis' saves in pIntraBuf. */
#define XJ264E_INTRA_I4x4_REC 0
#define XJ264E_INTRA_I8x8_REC 512
#define XJ264E_INTRA_I4x4_NNZ 2048
#define XJ264E_INTRA_I8x8_NNZ 2064
#define XJ264E_INTRA_I4x4_CBP 2080
#define XJ264E_INTRA_I8x8_CBP 2084

/* Places of the level groups in pCoeff. */
#define XJ264E_COEFF_CHROMA_AC 256
#define XJ264E_COEFF_LUMA_DC 384
#define XJ264E_COEFF_LUMA_8x8 400
#define XJ264E_COEFF_CB_DC 656
#define XJ264E_COEFF_CR_DC 672

extern const uint8_t BLK4x4_IDX_X[16];
extern const uint8_t BLK4x4_IDX_Y[16];
extern const int32_t BLK4x4_IDX_MAP[16];
extern const int32_t XJ264E_PredI8x8Neighbors[12];

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

void XJ264E_EncodeMB(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_EncodeIntra(struct XJ264E_SLICE_CTX *pstCtx);
/* The caller has written the block's prediction into the decode block. */
void XJ264E_EncodeI4x4(struct XJ264E_SLICE_CTX *pstCtx, int32_t iBlk, int32_t iQp);
void XJ264E_EncodeI8x8(struct XJ264E_SLICE_CTX *pstCtx, int32_t iB8, int32_t iQp);
/* The caller has written the chroma prediction into the decode block. */
void XJ264E_EncodeChroma(struct XJ264E_SLICE_CTX *pstCtx, int32_t isInter);
/* Luma of a P MB whose motion-compensated prediction is in pFdecY. */
void XJ264E_EncodePBLumaDct4x4(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_EncodePBLumaDct8x8(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_EncodePBLumaDct4x4NoDecimate(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_EncodePBLumaDct8x8NoDecimate(struct XJ264E_SLICE_CTX *pstCtx);
/* Decimation score of a scanned level list of 15, 16 or 64 levels. */
int32_t CoeffDecimate(const int16_t *pLevels, int32_t iCount);

#ifdef __cplusplus
}
#endif

#endif
