/* The rate control of a slice context: the picture QP from a bits model, the row-by-row
 * drift of the QP inside the band, and the QP floor and ceiling of every picture. */
#ifndef XJ264E_RC_H
#define XJ264E_RC_H

#include <stdint.h>

#include "xj264e_fxn.h"
#include "xj264e_mem.h"
#include "xj264e_param.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bits estimate for a cost C at qscale q: (dCoeff * C + dOffset) / (q * dCount). */
typedef struct {
  double dCoeff;
  double dCount;
  double dDecay;
  double dOffset;
  double dCoeffFloor;
} XJ264E_RC_PRED;

/* Per MB row of one picture; the arrays hold one entry per MB of the larger dimension. */
typedef struct {
  int32_t iKind; /* kind of the picture the rows belong to */
  int32_t *pRowCost;
  int32_t *pRowBits;
  float *pRowQp; /* fFrameQp at the end of the row */
} XJ264E_RC_ROWS;

#define XJ264E_RC_KIND_P 0
#define XJ264E_RC_KIND_IDR 2
#define XJ264E_RC_WINDOW 60

typedef struct {
  double dFrameRate;
  double dBitRate;
  double dMaxBitRate;
  int32_t iMbWidth;
  int32_t iMbHeight;
  int32_t iMbCount;
  int32_t iFrameQp;
  float fFrameQp;
  float fQpSum;
  float fPlannedQp;
  int64_t i64BufferFill;
  double dBufferSize;
  double dBufferAvail;
  double dBitsPerFrame;
  XJ264E_RC_PRED *pFramePred; /* three, indexed by picture kind */
  int32_t bSmallBuffer;
  int32_t iFrameCost;
  double dBlurPow;
  double dCplxBits;
  double dPlanBits;
  double dDecay;
  double dCplxSum;
  double dCplxCount;
  double dQscale;
  double adLastQscale[3];
  int32_t iLastKind;
  double dQpAccum;
  double dQpWeight;
  int32_t eRcType;
  double dMaxBits;
  double dMotion;
  int32_t iMaxFrameBits;
  double dTargetBits;
  XJ264E_RC_PRED *pRowPred; /* the pair of the current picture kind */
  XJ264E_RC_PRED aRowPred[3][2];
  int32_t iFpsInt;
  int32_t iWindowLen;
  int32_t iWindowBudget;
  int32_t iWindowBits;
  int32_t aiWindow[XJ264E_RC_WINDOW];
  double dPeakRatio;
  uint64_t ullFrameIdx;
  int32_t iKeyInterval;
  int32_t iKind;
  XJ264E_RC_ROWS stRowsCur;
  XJ264E_RC_ROWS stRowsPrev;
  float fQpMin;
  float fQpMax;
  int32_t iPicQp;
  int32_t iSkipMode;
  int32_t bUseLtr;
  int32_t iPrevFrameCost;
  int32_t iPlanBits;
  uint64_t ullWindowIdx;
  int32_t iBandCost;
  int32_t iBandTarget;
} XJ264E_RC;

/* qscale(QP) = 0.85 * 2^((QP - 12) / 6) and its inverse. */
double XJ264E_RcQp2Qscale(double dQp);
double XJ264E_RcQscale2Qp(double dQscale);
/* A double to a 32-bit integer, truncating and saturating; NaN gives 0. */
int32_t XJ264E_RcToInt(double d);
double XJ264E_RcPredict(const XJ264E_RC_PRED *pstPred, double dCost, double dQscale);
/* Moves a predictor toward dQBits (qscale times bits) for dCost; bFloor keeps the
 * coefficient above dCoeffFloor and takes the offset out first. */
void XJ264E_RcUpdatePred(XJ264E_RC_PRED *pstPred, double dQBits, double dCost, int32_t bFloor);

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

/* Regions of interest of the encode input leave the QPs alone; always 0. */
int32_t XJ264E_SetRoiParam(void);

void XJ264E_InitRc(XJ264E_RC *pstRc, const XJ264E_PARAM *pstParam, MemPool *pstMM);
void XJ264E_ResetRc(XJ264E_RC *pstRc, const XJ264E_PARAM *pstParam);
void XJ264E_SetBitRate(XJ264E_RC *pstRc, int32_t bReset, const XJ264E_PARAM *pstParam);

/* The per-picture QP floor and ceiling, run by the picture analysis: the eRcType-0
 * ceiling that follows a jump of the picture cost, then GetQpLimit. */
void XJ264E_RcCostJumpCeiling(struct XJ264ENCODER *pstCtx);
void GetQpLimit(struct XJ264ENCODER *pstCtx);

int32_t XJ264E_RcFrameStart(struct XJ264ENCODER *pstCtx, XJ264E_RC *pstRc, int32_t eFrmType,
                            int32_t iLayerNum, int32_t iNalRefIdc, int32_t iParamSetBits,
                            int32_t iCap, int32_t iFrameCost, uint64_t ullFrameIdx,
                            const int32_t *piMbCost, double dMotionLevel);
void GetPlanFrameBits(const struct XJ264ENCODER *pstCtx, XJ264E_RC *pstRc, int32_t iLayerNum,
                      int32_t iNalRefIdc);
void GetMaxFrmSize(const struct XJ264ENCODER *pstCtx, XJ264E_RC *pstRc, int32_t iLayerNum,
                   int32_t iNalRefIdc, int32_t iCap);
void XJ264E_RcFrameEnd(XJ264E_RC *pstRc, int32_t iBits);

int32_t XJ264E_RcMBStart(const XJ264E_RC *pstRc, float fQpOffset, int32_t *piQp, int32_t bIsRef);
void XJ264E_RcMBEnd(struct XJ264E_SLICE_CTX *pstCtx, XJ264E_RC *pstRc, int32_t iBits, int32_t iMbX,
                    int32_t iMbY);
/* A band coded again at QP iQp: the picture QP fields take it and the band's row bits
 * start again from 0. */
void XJ264E_RcRestartBand(const struct XJ264E_SLICE_CTX *pstCtx, XJ264E_RC *pstRc, int32_t iQp);
double RcPredictBandBits(const struct XJ264E_SLICE_CTX *pstCtx, const XJ264E_RC *pstRc,
                         int32_t iMbY, double dQp);

#ifdef __cplusplus
}
#endif

#endif
