/* The current macroblock, its neighbour cache and the saved record of each coded
 * macroblock: everything the analysis, the MB coding and the writers read about an MB
 * and its left, top, top-right and top-left neighbours sits at fixed places here. */
#ifndef XJ264E_MB_H
#define XJ264E_MB_H

#include <stdint.h>

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* MB type codes. I8x8 is turned into I4x4 with the 8x8 transform before writing. */
#define XJ264E_MB_I4x4 0
#define XJ264E_MB_I8x8 1
#define XJ264E_MB_I16x16 2
#define XJ264E_MB_P_L0 4
#define XJ264E_MB_P_8x8 5
#define XJ264E_MB_P_SKIP 6

/* Partition codes of P types. */
#define XJ264E_MBPART_16x16 16
#define XJ264E_MBPART_16x8 14
#define XJ264E_MBPART_8x16 15
#define XJ264E_MBPART_8x8 13

/* Unavailable markers. */
#define XJ264E_NA_TYPE (-1)
#define XJ264E_NA_NNZ 0x80
#define XJ264E_NA_MODE (-1)
#define XJ264E_NA_REF (-2)
#define XJ264E_INTRA_REF (-1)

/* Neighbour bits of uNeighbours and auBlkNeighbours. */
#define XJ264E_NB_LEFT 1
#define XJ264E_NB_TOP 2
#define XJ264E_NB_TOPRIGHT 4
#define XJ264E_NB_TOPLEFT 8

/* Slice types as the slice header codes them. */
#define XJ264E_SLICE_P 0
#define XJ264E_SLICE_I 2

/* A vector: quarter-sample x and y, also one 32-bit word (x in the low half). */
typedef union {
  struct {
    int16_t iX;
    int16_t iY;
  } s;
  uint32_t uiWord;
} XJ264E_MV;

typedef struct {
  int32_t aiNbType[4]; /* top-left, top, top-right, left */
  uint8_t auNnz[48];
  int8_t aiIntraMode[30];
  int8_t aiRef[6]; /* top-left, top, top-right, left, this MB, always -2 */
  XJ264E_MV aMv[12];
  XJ264E_MV aMvd[12];
} MbCache;

typedef struct {
  int8_t aiIntraMode[16];
  uint8_t uChromaPredModeCoded;
  uint8_t auNnzY[16];
  uint8_t auNnzU[4];
  uint8_t auNnzV[4];
  XJ264E_MV aMv[4];
  XJ264E_MV aMvd[4];
  int32_t iMbType;
  uint16_t uCbp;
  int8_t iQp;
  uint8_t bTransform8x8;
  uint8_t bSkip;
  int8_t iRef;
} MbInfo;

typedef struct {
  void *pDctBuf;
  void *pDcBuf;
  uint8_t *pFencY;
  uint8_t *pFencU;
  uint8_t *pFencV;
  uint8_t *pFdecY;
  uint8_t *pFdecU;
  uint8_t *pFdecV;
  int32_t *pCandMvUp;
  int32_t *pCandMvCur;
  MbInfo *pMbInfoUp;
  MbInfo *pMbInfoCur;
  int16_t *pCoeff;
  MbCache *pCache;
  int32_t bUse8x8Transform;
  const uint8_t *pSrcY;
  const uint8_t *pSrcU;
  const uint8_t *pSrcV;
  uint8_t *pRecY;
  int32_t iLumaOffset;
  uint8_t *pRecC;
  int32_t iChromaOffset;
  int32_t iMbXY;
  int32_t iMbXY4;
  int32_t iMbXY16;
  int32_t iMbX;
  int32_t iMbY;
  int32_t iPrevMbType;
  int32_t iPrevQp;
  int32_t iPrevCbp;
  int32_t iPrevQpDelta;
  int32_t iQpDelta;
  int32_t iQp;
  int32_t iChromaQp;
  int32_t iT8x8Ctx;
  int32_t iTopQp;
  uint8_t uNeighbours;
  uint8_t auBlkNeighbours[20];
  const int16_t *pMvCost;
  int16_t iMvMinX;
  int16_t iMvMaxX;
  int16_t iMvMinXSearch;
  int16_t iMvMaxXSearch;
  int16_t iMvMinXFpel;
  int16_t iMvMaxXFpel;
  int16_t iMvMinY;
  int16_t iMvMaxY;
  int16_t iMvMinYSearch;
  int16_t iMvMaxYSearch;
  int16_t iMvMinYFpel;
  int16_t iMvMaxYFpel;
  int32_t iLambda;
  int32_t iMbType;
  int32_t iPartition;
  int32_t bTransform8x8;
  int32_t iCbp;
  int32_t iCbpLuma;
  int32_t iCbpChroma;
  int32_t iChromaPredMode;
  int32_t bForceIntra;
  void *pIntraBuf;
} CurMb;

/* Sizes of the MB's scratch blocks. */
#define XJ264E_FENC_SIZE 384
#define XJ264E_FDEC_SIZE 864
#define XJ264E_DCT_BUF_SIZE 512
#define XJ264E_DC_BUF_SIZE 32
#define XJ264E_COEFF_SIZE 1376
#define XJ264E_INTRA_BUF_SIZE 2112

/* Cache indices: aiIntraMode cell of luma 4x4 block k (decoding order), and auNnz
 * cell of luma blocks 0-15, Cb 16-19, Cr 20-23, then the luma, Cb and Cr DC flags. */
extern const uint8_t LUMA_SCAN[16];
extern const uint8_t SCAN[28];
/* Internal mode numbers (predictor slots) to the standard's mode numbers. */
extern const int32_t I4x4_PRED_MODE_TABLE[12];
extern const int32_t I16x16_PRED_MODE_TABLE[7];
extern const int32_t CHROMA_PRED_MODE_TABLE[7];

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

void XJ264E_InitMB(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_MBUpdateInfo(struct XJ264E_SLICE_CTX *pstCtx, int32_t iMbX, int32_t iMbY, int32_t iMbXY,
                         int32_t iQp, int32_t iQp2);
/* Loads the neighbour samples of the MB at pRecY and pRecC into the decode block. */
void XJ264E_MBUpdateInfo_UpLeftEdge(struct XJ264E_SLICE_CTX *pstCtx, int32_t iMbX);
void XJ264E_MBLineUpdate(CurMb *pstCurMb);
void XJ264E_InvalidLeftMbInfo(struct XJ264E_SLICE_CTX *pstCtx, int32_t iQp);
void InterSliceUpdateCache(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_WriteMb(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_MBSaveInfo(struct XJ264E_SLICE_CTX *pstCtx);
/* Predicted Intra4x4PredMode of luma 4x4 block iBlock (decoding order). */
int32_t XJ264E_GetPredPredModeI4x4(const MbCache *pstCache, int32_t iBlock);

#ifdef __cplusplus
}
#endif

#endif
