/* The CABAC macroblock writer: the binary arithmetic coder of a slice context, its
 * context states and tables, and the binarisation of every syntax element of an MB. */
#ifndef XJ264E_CABAC_H
#define XJ264E_CABAC_H

#include <stdint.h>

#include "xj264e_fxn.h"
#include "xj264e_mb.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XJ264E_CABAC_CTX_NUM 460

/* The coder. State byte s (1..126): MPS = s >= 64; pStateIdx = s - 64 or 63 - s. */
typedef struct {
  uint32_t iLow;             /* 10 fraction bits below the bits not yet output */
  int32_t iRange;            /* 256..510 between symbols */
  int32_t iQueue;            /* bits ready for output minus 8; -9 at the start */
  int32_t iBytesOutstanding; /* 0xFF bytes a carry can still reach */
  uint8_t *pOutStart;
  uint8_t *pOutCur;
  uint8_t *pOutEnd;
  uint8_t auState[XJ264E_CABAC_CTX_NUM];
} CabacEnc;

extern const int8_t CABAC_CONTEXT_INIT_I_TABLE[XJ264E_CABAC_CTX_NUM][2];
extern const int8_t CABAC_CONTEXT_INIT_PB_TABLE[3][XJ264E_CABAC_CTX_NUM][2];
extern const uint8_t CABAC_RANGE_LPS_TABLE[128][4];
extern const uint8_t CABAC_TRANSITION_TABLE[2][128];
extern const uint8_t RENORM_SHIFT_TABLE[64];
/* By block category 0-5: ctxIdxOffset plus ctxBlockCatOffset. */
extern const int32_t SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[6];
extern const int32_t LAST_COEFF_FLAG_OFFSET_TABLE[6];
extern const int32_t COEFF_ABS_LEVEL_M1_OFFSET_TABLE[6];
/* ctxIdxInc by scan position: frame-coded 8x8 blocks, and 0..15 for the others. */
extern const int32_t SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[63];
extern const int32_t LAST_COEFF_FLAG_OFFSET_8x8_TABLE[63];
extern const int32_t IDENTITY_TABLE[16];
/* Level coding by level state: 0-3 count levels of 1, 4-7 count greater levels. */
extern const uint8_t COEFF_ABS_LEVEL1_CTX[8];
extern const uint8_t COEFF_ABS_LEVELGT1_CTX[8];
extern const uint8_t COEFF_ABS_LEVEL_TRANSITION[2][8];

/* sliceType 2 is I; cabacInitIdc selects the P table. */
void XJ264E_CabacContextInit(CabacEnc *pstCabac, int32_t iSliceType, int32_t iQp,
                             int32_t iCabacInitIdc);
void XJ264E_CabacEncodeInit(CabacEnc *pstCabac, uint8_t *pStart, uint8_t *pEnd);
void XJ264E_CabacEncodeDecision(CabacEnc *pstCabac, int32_t iCtxIdx, int32_t iBin);
void XJ264E_CabacEncodeBypass(CabacEnc *pstCabac, int32_t iBin);
void XJ264E_CabacEncodeTerminal(CabacEnc *pstCabac, int32_t iBin);
/* After Terminal(1): the last bits, the stop bit and the byte alignment. */
void XJ264E_CabacEncodeFlush(CabacEnc *pstCabac);
/* Bits produced since the coder started. */
int32_t XJ264E_CabacPos(const CabacEnc *pstCabac);

/* The saved record of the left or top MB, or null when it is not available. */
static inline const MbInfo *XJ264E_CabacLeftInfo(const CurMb *pstMb)
{
  return (pstMb->uNeighbours & XJ264E_NB_LEFT) ? &pstMb->pMbInfoCur[pstMb->iMbX - 1] : 0;
}
static inline const MbInfo *XJ264E_CabacTopInfo(const CurMb *pstMb)
{
  return (pstMb->uNeighbours & XJ264E_NB_TOP) ? &pstMb->pMbInfoUp[pstMb->iMbX] : 0;
}

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

void XJ264E_CabacWriteMbSkip(struct XJ264E_SLICE_CTX *pstCtx, int32_t iSkip);
void XJ264E_CabacWriteMB(struct XJ264E_SLICE_CTX *pstCtx, CabacEnc *pstCabac);
void XJ264E_CabacWriteIntraMbType(struct XJ264E_SLICE_CTX *pstCtx, CabacEnc *pstCabac);
/* One mvd pair of the partition at cache entry iIdx. */
void XJ264E_CabacWriteMvd(CurMb *pstCurMb, CabacEnc *pstCabac, int32_t iIdx);
void XJ264E_CabacWriteCbpLuma(const CurMb *pstCurMb, CabacEnc *pstCabac);
/* One residual block; iIndex is the SCAN index (0-15 luma 4x4 or AC, 16-23 chroma AC,
 * 24 luma DC, 25 Cb DC, 26 Cr DC; 0-3 the 8x8 block for category 5). */
void XJ264E_CabacWriteBlock(const CurMb *pstCurMb, CabacEnc *pstCabac, int32_t iCategory,
                            int32_t iIndex, const int16_t *pLevels, int32_t iMaxNumCoeff);

#ifdef __cplusplus
}
#endif

#endif
