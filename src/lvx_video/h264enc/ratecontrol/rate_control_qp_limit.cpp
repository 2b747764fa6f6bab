// The QP floor and ceiling of each picture, moved from the values of the last control
// by what the picture analysis found.
#include "xj264e_context.h"

namespace {

// The extra ceiling and the busy-picture test of desktop sharing use the picture cost
// per inner MB.
int32_t InnerMbCost(const FrameStore *f, const XJ264E_PREPROC *a)
{
  const int32_t n = (f->iMbHeight - 2) * (f->iMbWidth - 2);
  return n > 0 ? a->iFrameCost / n : 0;
}

void DesktopQpLimit(XJ264ENCODER *ctx)
{
  XJ264E_PREPROC *a = &ctx->stPic.stPreA;
  XJ264E_RC *rc = &ctx->stRc;
  const double dMbs = ctx->stFrame.iMbWidth * ctx->stFrame.iMbHeight;
  a->fQpRelief = 1.5 * dMbs > a->iFrameCost ? a->fQpRelief + 0.5f : 0.0f;
  const int32_t c = InnerMbCost(&ctx->stFrame, a);
  int32_t e = 0;
  if (ctx->stParam.isAdaptQPmax != 0 && c > 200) {
    e = 3 * c / 200 - 3 < 10 ? 3 * c / 200 - 3 : 10;
  }
  float fFloor = 26.0f;
  float fCeiling = 45.0f;
  if (ctx->stFrame.ullFrameCount == 0) {
    fCeiling = static_cast<float>(38 + e);
  } else if (a->dIntraRatio > 0.8 || c >= 101) {
    fFloor = 31.0f;
    fCeiling = static_cast<float>(39 + e);
  } else if (a->bHighActivity == 0) {
    fFloor = 13.0f;
    fCeiling = static_cast<float>(39 + e);
  }
  rc->fQpMin = fFloor;
  rc->fQpMax = fCeiling - a->fQpRelief > fFloor ? fCeiling - a->fQpRelief : fFloor;
}

}  // namespace

extern "C" {

void XJ264E_RcCostJumpCeiling(XJ264ENCODER *ctx)
{
  XJ264E_RC *rc = &ctx->stRc;
  const XJ264E_PARAM *p = &ctx->stParam;
  if (p->eRcType != XJ264E_RC_TYPE_WINDOW) {
    return;
  }
  const int32_t iCost = ctx->stPic.stPreA.iFrameCost;
  const bool bJump = rc->iPrevFrameCost != 0 && rc->iPrevFrameCost * 1.8 < iCost;
  if (p->bUserQpLimit) {
    rc->fQpMax = static_cast<float>(p->iMaxQP);
  } else if (bJump) {
    rc->fQpMax = rc->fQpMax + 5.0f < 51.0f ? rc->fQpMax + 5.0f : 51.0f;
  } else {
    rc->fQpMax = 48.0f;
  }
  rc->iPrevFrameCost = iCost;
}

void GetQpLimit(XJ264ENCODER *ctx)
{
  const XJ264E_PARAM *p = &ctx->stParam;
  if (p->eRcType != XJ264E_RC_TYPE_VBR || p->bUserQpLimit) {
    return;
  }
  if (p->iDesktopShare == 1) {
    DesktopQpLimit(ctx);
    return;
  }
  const bool bIntra = ctx->stPic.stPreA.dIntraRatio > 0.95;
  ctx->stRc.fQpMin = bIntra ? 22.0f : 26.0f;
  ctx->stRc.fQpMax = bIntra ? 44.0f : 45.0f;
}

}  // extern "C"
