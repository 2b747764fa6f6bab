/* The per-MB analysis: quality row, intra block records and the intra decision. */
#ifndef XJ264E_ANALYSE_H
#define XJ264E_ANALYSE_H

#include <stdint.h>

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Columns of the quality row that the decisions and the motion search read. */
#define XJ264E_QROW_ME_RANGE 0 /* iMeRange: integer search step limit */
#define XJ264E_QROW_HPEL_PASSES 3
#define XJ264E_QROW_QPEL_PASSES 4
#define XJ264E_QROW_EXTRA_PARTS 8
#define XJ264E_QROW_I4x4_IN_I 11
#define XJ264E_QROW_I4x4_IN_P 17
#define XJ264E_QROW_NUM 18

/* Luma intra types of iIntraType. */
#define XJ264E_INTRA_NONE (-1)
#define XJ264E_INTRA_4x4 0
#define XJ264E_INTRA_8x8 1
#define XJ264E_INTRA_16x16 2

/* Cost of a candidate that was not evaluated or was given up. */
#define XJ264E_COST_MAX 0x7FFFFFFF
/* Intra-only analysis passes this limit to the luma decision. */
#define XJ264E_INTRA_LIMIT 0x3FFFFFFF
/* Bits an intra mb_type takes in a P slice beyond those of P_L0_16x16: the intra
   types follow the five P types in the P slice's mb_type code. */
#define XJ264E_P_INTRA_MBTYPE_BITS 4

/* A candidate list of prediction modes (predictor slots), tried in order. */
typedef struct {
  int32_t iCount;
  int8_t aiMode[4];
} XJ264E_MODE_LIST;

/* One block of the current MB as the intra decision sees it. */
typedef struct {
  int32_t iPart; /* slot of the pixel-metric families */
  uint8_t *pFenc;
  uint8_t *pFdec;
  int32_t iWidth;
  int32_t iHeight;
  uint8_t uModeIdx; /* aiIntraMode cell of its first 4x4 block; 0 for chroma */
  uint8_t uNnzIdx;  /* auNnz cell of its first 4x4 block */
  XJ264E_PIXEL_CMP_FXN pfCost;
  int32_t iBestCost;
  int8_t iBestMode;
} IntraBlock;

typedef struct {
  int32_t aiQualityRow[XJ264E_QROW_NUM];
  int32_t iMaxMvLength; /* vector length limit in pixels */
  int32_t bI8x8InI;
  int32_t bI8x8InP;
  IntraBlock stI16x16;
  IntraBlock astI8x8[4];   /* decoding order */
  IntraBlock astI4x4[16];  /* decoding order */
  IntraBlock astChroma[2]; /* U, V; the chroma mode is the U record's */
  int32_t iIntraType;
  int32_t iI16x16Cost;
  int32_t iI8x8Cost;
  int32_t iI4x4Cost;
} XJ264E_ANALYSIS;

/* ue(v) lengths of the values 0 to 254. */
extern const uint8_t BS_SIZE_UE_LESS255[255];

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

void XJ264E_InitAnalysis(struct XJ264E_SLICE_CTX *pstCtx);
/* The cost selector slots of the kernel table take the SAD forms. */
void XJ264E_SelectCostFxn(XJ264E_PIXEL_FXN *pstPixelFxn);
/* Needs the MB buffers of XJ264E_InitMB. */
void XJ264E_InitIntraBlock(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_AnalyseMB(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_AnalyseIMB(struct XJ264E_SLICE_CTX *pstCtx);
/* Best luma intra cost, or XJ264E_COST_MAX when intra was given up against iLimit. */
int32_t XJ264E_FastILumaAnalyse(struct XJ264E_SLICE_CTX *pstCtx, int32_t iLimit);
int32_t XJ264E_FastIChromaAnalyse(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_IMBSaveCache(struct XJ264E_SLICE_CTX *pstCtx, int32_t iType);
void XJ264E_PMBSaveCache(struct XJ264E_SLICE_CTX *pstCtx, int32_t isInter);

#ifdef __cplusplus
}
#endif

#endif
