/* The CAVLC macroblock writer: one macroblock_layer() per coded MB, with the
 * residual blocks of clause 9.2, into the slice's bit writer. */
#ifndef XJ264E_CAVLC_H
#define XJ264E_CAVLC_H

#include <stdint.h>

#include "xj264e_bs.h"
#include "xj264e_fxn.h"
#include "xj264e_mb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Code tables: pairs of code value and length in bits; 0, 0 never occurs. */
extern const int32_t COEFF_TOKEN_TABLE[5][17][4][2];
extern const int32_t TOTAL_ZEROS_TABLE[15][16][2];
extern const int32_t TOTAL_ZEROS_DC_TABLE[3][4][2];
extern const int32_t RUN_BEFORE_TABLE[7][15][2];
extern const int32_t LEVEL_PREFIX_TABLE[32][2];
extern const uint8_t NC_TO_COEFF_TOKEN_TABLE[17];
extern const uint8_t INTRA4x4_CBP_TO_GOLOMB_TABLE[48];
extern const uint8_t INTER_CBP_TO_GOLOMB_TABLE[48];
extern const uint8_t SUB_MB_TPYE_P_TO_GOLOMB_TABLE[4];

/* Block numbers of XJ264E_CavlcWriteBlock besides 0-23. */
#define XJ264E_BLK_CHROMA_DC (-1)
#define XJ264E_BLK_LUMA_DC (-2)

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

void XJ264E_CavlcWriteMb(struct XJ264E_SLICE_CTX *pstCtx, XJ264E_BS *pstBs);
void XJ264E_CavlcWriteLumaResidual(CurMb *pstMb, XJ264E_BS *pstBs);
void XJ264E_CavlcWriteChromaResidual(CurMb *pstMb, XJ264E_BS *pstBs);
/* One residual_block_cavlc(); nC comes from the cache counts of blk's neighbours. */
void XJ264E_CavlcWriteBlock(const uint8_t *pNnz, XJ264E_BS *pstBs, int32_t iBlk,
                            const int16_t *pLevels, int32_t iMaxNumCoeff);
int32_t XJ264E_GetNonZeroCount(const int16_t *pLevels, int32_t iCount);

#ifdef __cplusplus
}
#endif

#endif
