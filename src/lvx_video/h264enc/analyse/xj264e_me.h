/* Inter prediction of a P macroblock: the partition records through which the motion
 * search and the motion compensation run, the vector prediction, the skip vector and
 * the inter decision. */
#ifndef XJ264E_ME_H
#define XJ264E_ME_H

#include <stdint.h>

#include "xj264e_clip.h"
#include "xj264e_frame.h"
#include "xj264e_fxn.h"
#include "xj264e_mb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The records in their order: 16x16; 16x8 upper, lower; 8x16 left, right; 8x8 0-3. */
#define XJ264E_IB_16x16 0
#define XJ264E_IB_16x8 1
#define XJ264E_IB_8x16 3
#define XJ264E_IB_8x8 5
#define XJ264E_IB_NUM 9

/* Places of the twelve vector limits behind pMvLimits (quarter pels). */
enum {
  XJ264E_LIM_MIN_X = 0,
  XJ264E_LIM_MAX_X,
  XJ264E_LIM_MIN_X_SEARCH,
  XJ264E_LIM_MAX_X_SEARCH,
  XJ264E_LIM_MIN_X_FPEL,
  XJ264E_LIM_MAX_X_FPEL,
  XJ264E_LIM_MIN_Y,
  XJ264E_LIM_MAX_Y,
  XJ264E_LIM_MIN_Y_SEARCH,
  XJ264E_LIM_MAX_Y_SEARCH,
  XJ264E_LIM_MIN_Y_FPEL,
  XJ264E_LIM_MAX_Y_FPEL
};

/* Most candidates of one search: predictor, zero, pre-analysis, three neighbours and
 * two temporal ones. */
#define XJ264E_ME_MAX_CANDS 8

/* One inter partition of the current MB. */
typedef struct {
  int32_t iPart; /* slot of the pixel-metric families */
  uint8_t *pFencY;
  uint8_t *pFencU;
  uint8_t *pFencV;
  uint8_t *pFdecY;
  uint8_t *pFdecU;
  uint8_t *pFdecV;
  int32_t iWidth;
  int32_t iHeight;
  int32_t iRefStride;
  int32_t iRefStrideC;
  int32_t iLumaOff;
  int32_t iChromaOff;
  const int16_t *pMvLimits; /* the MB's twelve limits, in the order above */
  int32_t iCacheIdx;        /* aMv cell of the partition's top-left 8x8 block */
  const int8_t *pRefL;
  const int8_t *pRefT;
  const int8_t *pRefTL;
  const int8_t *pRefTR;
  const XJ264E_MV *pMvL;
  const XJ264E_MV *pMvT;
  const XJ264E_MV *pMvTL;
  const XJ264E_MV *pMvTR;
  XJ264E_PIXEL_CMP_FXN pfSad;
  XJ264E_PIXEL_CMP_X3_FXN pfSadM3;
  XJ264E_PIXEL_CMP_X4_FXN pfSadM4;
  XJ264E_PIXEL_CMP_X4_FXN pfCostM4;
  XJ264E_PIXEL_CMP_FXN pfSatd;
  XJ264E_PIXEL_CMP_FXN pfSatdC;
  XJ264E_PIXEL_CMP_FXN pfSubCost;
  XJ264E_WAVG_FXN pfAvg;
  XJ264E_WAVG_FXN pfAvgC;
  XJ264E_MC_CHROMA_FXN pfMcChroma;
  XJ264E_BLOCK_COPY_FXN pfCopy;
  uint8_t *apRefPlane[4]; /* full, horizontal half, vertical half, centre half */
  uint8_t *pRefChroma;
  const int16_t *pCostX; /* cost of component v: pCostX[v] */
  const int16_t *pCostY;
  XJ264E_MV mvp;
  int32_t iCost;
  int32_t iMvCost;
  int32_t iRef;
  XJ264E_MV mv;
} InterBlock;

/* Inter decision state of a slice context. */
typedef struct {
  InterBlock astBlock[XJ264E_IB_NUM];
  int32_t bNbSkip;
  int32_t bAllNbSkip;
  XJ264E_MV aSkipMv; /* unclamped */
  int32_t aiPartCost[4];
  int32_t iInterType;
  int32_t iInterPart;
  int32_t bInterT8x8;
} XJ264E_ME;

/* Plane of the first and of the second sample of each quarter-sample phase
 * 4 * (y & 3) + (x & 3). */
extern const int32_t XJ264E_QPEL_PLANE_A[16];
extern const int32_t XJ264E_QPEL_PLANE_B[16];

/* The first sample of a block at vector (x, y), and the second one that is averaged
 * with it when x or y is odd. */
static inline const uint8_t *XJ264E_QpelPlaneA(const InterBlock *b, int32_t x, int32_t y)
{
  const int32_t phase = 4 * (y & 3) + (x & 3);
  const int32_t row = (y >> 2) + ((y & 3) == 3);
  return b->apRefPlane[XJ264E_QPEL_PLANE_A[phase]] + row * b->iRefStride + (x >> 2);
}

static inline const uint8_t *XJ264E_QpelPlaneB(const InterBlock *b, int32_t x, int32_t y)
{
  const int32_t phase = 4 * (y & 3) + (x & 3);
  const int32_t col = (x >> 2) + ((x & 3) == 3);
  return b->apRefPlane[XJ264E_QPEL_PLANE_B[phase]] + (y >> 2) * b->iRefStride + col;
}

/* Bit cost of vector (x, y) against the block's predictor. */
static inline int32_t XJ264E_MvBits(const InterBlock *b, int32_t x, int32_t y)
{
  return b->pCostX[x] + b->pCostY[y];
}

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

/* Needs the MB buffers and the picture geometry. */
void XJ264E_InitInterBlock(struct XJ264E_SLICE_CTX *pstCtx);

/* Vector prediction and the skip vector, from the cache. */
void XJ264E_Get16x16MVP(const MbCache *pstCache, int32_t iRef, XJ264E_MV *pstOut);
void XJ264E_GetMVP(int32_t iRef, InterBlock *pstBlock);
void XJ264E_GetSkipMv(const MbCache *pstCache, XJ264E_MV *pstOut);

/* Reference iRef of the list at the MB into the block's planes. */
void XJ264E_SetInterRef(struct XJ264E_SLICE_CTX *pstCtx, InterBlock *pstBlock, int32_t iRef);
/* The skip vector clamped to the MB's full vector range. */
XJ264E_MV XJ264E_ClipSkipMv(const struct XJ264E_SLICE_CTX *pstCtx);

/* Integer search. */
int32_t GetCandidateMvs(struct XJ264E_SLICE_CTX *pstCtx, XJ264E_MV mvp, int32_t iRef,
                        XJ264E_MV *pstOut);
void GetMeStartPointQPel(InterBlock *pstBlock, int32_t n, const XJ264E_MV *pstCands);
void GetMeStartPointFPel(InterBlock *pstBlock, int32_t n, const XJ264E_MV *pstCands);
void DiamondSearch(InterBlock *pstBlock, int32_t iSteps);
void XJ264E_MeSearch(struct XJ264E_SLICE_CTX *pstCtx, InterBlock *pstBlock, int32_t n,
                     const XJ264E_MV *pstCands);

/* Sub-pel refinement. */
void XJ264E_SubPelRefine(struct XJ264E_SLICE_CTX *pstCtx, InterBlock *pstBlock);
void HPelDiamondSearch_FQMC(struct XJ264E_SLICE_CTX *pstCtx, InterBlock *pstBlock, int32_t iPasses,
                            int32_t iOldCost);
void QPelD4PointSearch(InterBlock *pstBlock);

/* Motion compensation into dst (stride 32); the _FQMC form first computes the half
 * samples it reads. */
void XJ264E_McLuma(const InterBlock *pstBlock, uint8_t *pDst);
void XJ264E_McLuma_FQMC(struct XJ264E_SLICE_CTX *pstCtx, const InterBlock *pstBlock, uint8_t *pDst);
void XJ264E_MbMcP(struct XJ264E_SLICE_CTX *pstCtx);

/* The inter decision: 1 inter (P_L0 or P_SKIP), 0 intra. */
int32_t XJ264E_AnalysePMB(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_CopySkipRecData(struct XJ264E_SLICE_CTX *pstCtx);
/* 1 when the MB may be coded as P_SKIP (MB coding). */
int32_t XJ264E_ProbeSkipMbP(struct XJ264E_SLICE_CTX *pstCtx);

#ifdef __cplusplus
}
#endif

#endif
