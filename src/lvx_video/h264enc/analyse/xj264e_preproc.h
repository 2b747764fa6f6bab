/* The picture analysis: a picture measured on its half-size luma against the previous
 * one, for the rate control, the mode decision and, through its own handle, callers
 * that grade the motion of their pictures. */
#ifndef XJ264E_PREPROC_H
#define XJ264E_PREPROC_H

#include <stdint.h>

#include <atomic>

#include "xj264e_fxn.h"
#include "xj264e_me.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Border of the half-size planes: 32 rows and columns. */
#define XJ264E_LOWRES_BORDER 32

/* The half-size set of one picture. */
typedef struct {
  uint8_t *apPlane[4]; /* the first is the half-size luma */
  uint32_t *pMv;       /* one packed vector per block */
  uint8_t *pFlag;      /* one byte per block */
  int32_t iSpare;
} XJ264E_LOWRES;

/* What the picture cost adds up over the blocks (the border blocks count only their
 * vectors). */
typedef struct {
  int64_t iVectorSum;
  int32_t iIntraCount;
  int64_t iMinSum;
  int64_t iIntraSum;
} XJ264E_PREA_SUMS;

typedef struct {
  int32_t iLowOrigin;
  int32_t iBlockSize; /* 8 */
  int32_t iLowWidth;
  int32_t iLowHeight;
  int32_t iLowStride;
  int32_t iSearchParam;
  XJ264E_LOWRES stCur;
  XJ264E_LOWRES stRef;
  InterBlock stMe;
  int16_t aiMvLimits[12];
  const int16_t *apMvCost[52];
  int32_t iAnalysisQp;
  uint64_t ullCounter; /* pictures since the last IDR; all ones after a re-initialisation */
  int32_t iFrameCost;
  double dMotionLevel;
  double dIntraRatio;
  double adIntraHist[4];
  double dIntraOut; /* the value that just left the window */
  double dIntraSum;
  double adMotionHist[4];
  double dMotionOut;
  double dMotionSum;
  int32_t bHighActivity;
  float *pMbQpOffset;
  int32_t *pMbCost;
  int32_t *pMbIntraFlag;
  int32_t bMostlyIntra;
  int32_t bUseLtr;
  float fQpRelief;
  uint64_t ullCalls;
  uint8_t *pLumaCopy; /* separate object only: a padded or aligned copy of the luma */
  int32_t *pMbSpare;  /* two further per-MB arrays, kept for the record's size */
  int32_t *pMbSpare2;
  int32_t bIntraOnly; /* of the picture being analysed */
  XJ264E_PREA_SUMS stSums;
} XJ264E_PREPROC;

struct XJ264ENCODER;

/* Buffers and set-up of the encoder's analysis (at create; at every re-initialisation). */
void XJ264E_InitPreProc(struct XJ264ENCODER *pstCtx);
void XJ264E_SetPreProc(struct XJ264ENCODER *pstCtx);
/* Once per picture, before the rate control. */
void XJ264E_PreAnalyse(struct XJ264ENCODER *pstCtx);
/* The same for the separate object. */
void XJ264PreA_InitPreProc(struct XJ264ENCODER *pstCtx);
void XJ264PreA_SetPreProc(struct XJ264ENCODER *pstCtx);

void PlaneBorderExpand(uint8_t *pPlane, int32_t iStride, int32_t iWidth, int32_t iHeight);
/* The picture cost, intra ratio and motion level of the current half-size picture; the
 * encoder form also keeps the per-MB intra flags and costs. */
void H264PreA_FrameCost(XJ264E_PREPROC *pstPre, const XJ264E_FXN *pstFxn, int32_t bIntraOnly);
void FrameCost(XJ264E_PREPROC *pstPre, const XJ264E_FXN *pstFxn, int32_t bIntraOnly);
/* FrameCost in parts: the block rows that *piNextRow hands out, of the encoder form, into
 * stSums (a block waits on piDone for the row above, see XJ264E_WaitRowAbove), the sums
 * of two parts, and the results from the sums. */
/* pfnPrepare(pPrepareArg, row), when set, runs for each block row the part takes before
 * the row's blocks: the row's own samples are ready after it, the rows above are once
 * their blocks are (piDone). */
typedef void (*XJ264E_ROW_FXN)(const void *pArg, int32_t iRow);
void XJ264E_FrameCostRows(XJ264E_PREPROC *pstPre, const XJ264E_FXN *pstFxn,
                          std::atomic<int32_t> *piNextRow, std::atomic<int32_t> *piDone,
                          XJ264E_ROW_FXN pfnPrepare, const void *pPrepareArg);
void XJ264E_AddPreASums(XJ264E_PREA_SUMS *pstTo, const XJ264E_PREA_SUMS *pstFrom);
void XJ264E_FinishFrameCost(XJ264E_PREPROC *pstPre);
/* Points the analysis' motion search at a slice context's scratch blocks (its source
 * block and its intra prediction block) and at the analysis' own limits. */
void XJ264E_PreProcScratch(XJ264E_PREPROC *pstPre, uint8_t *pFencY, uint8_t *pFdecU);
void GetLowreFrame(const XJ264E_FXN *pstFxn, const uint8_t *pLuma, int32_t iStride,
                   XJ264E_PREPROC *pstPre);
/* GetLowreFrame for the 8 half-size rows of one block row, with their borders (the rows
 * above the picture with the first block row, those below with the last). */
void XJ264E_LowresStripe(const XJ264E_FXN *pstFxn, const uint8_t *pLuma, int32_t iStride,
                         const XJ264E_PREPROC *pstPre, int32_t iBlockRow);

#ifdef __cplusplus
}
#endif

#endif
