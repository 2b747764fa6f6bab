// The picture analysis inside the encoder, once per picture before the rate control.
#include "xj264e_context.h"
#include "xj264e_pool.h"
#include "xj264e_preproc.h"
#include "xj264e_rc.h"

namespace {

// The half-size set that lives in a frame record.
XJ264E_LOWRES LowresOf(const FrameRec *r)
{
  XJ264E_LOWRES set;
  for (int32_t i = 0; i < 4; i++) {
    set.apPlane[i] = r->apLowres[i];
  }
  set.pMv = reinterpret_cast<uint32_t *>(r->pi32LowresCost);
  set.pFlag = r->pu8LowresFlag;
  set.iSpare = 0;
  return set;
}

// The newest value enters a window of four, the oldest leaves, the sum follows.
void Slide(double *hist, double *out, double *sum, double v)
{
  *out = hist[0];
  for (int32_t i = 0; i < 3; i++) {
    hist[i] = hist[i + 1];
  }
  hist[3] = v;
  *sum += v - *out;
}

}  // namespace

extern "C" {

void XJ264E_PreAnalyse(XJ264ENCODER *ctx)
{
  XJ264E_PREPROC *pre = &ctx->stPic.stPreA;
  const FrameStore *f = &ctx->stFrame;
  pre->stCur = LowresOf(f->pstDecFrame);
  const bool bIntraOnly = pre->ullCounter == 0 || f->pstRefList == nullptr;
  pre->stRef = bIntraOnly ? pre->stCur : LowresOf(f->pstRefList);
  if (ctx->iSliceCtxNum >= 2) {
    pre->bIntraOnly = bIntraOnly ? 1 : 0;
    XJ264E_FrameCostByThreads(ctx);  // with the half-size rows, and the input rows
  } else {
    GetLowreFrame(&ctx->stFxn, f->pCurY, f->iFencStride, pre);
    FrameCost(pre, &ctx->stFxn, bIntraOnly ? 1 : 0);
  }
  if (ctx->stParam.quality > 2) {
    ctx->stPic.bDecimate = 0;
  }
  Slide(pre->adIntraHist, &pre->dIntraOut, &pre->dIntraSum, pre->dIntraRatio);
  Slide(pre->adMotionHist, &pre->dMotionOut, &pre->dMotionSum, pre->dMotionLevel);
  XJ264E_RcCostJumpCeiling(ctx);
  pre->bHighActivity = pre->dIntraSum > 3.0 || pre->dMotionSum > 30.0;
  pre->bMostlyIntra = pre->dIntraRatio > 0.85;
  GetQpLimit(ctx);
  // The motion search starts from the half-size vectors too.
  ctx->stPic.pPreMv = bIntraOnly ? nullptr : pre->stCur.pMv;
}

}  // extern "C"
