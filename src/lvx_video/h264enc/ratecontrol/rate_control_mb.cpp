// The macroblock level of the rate control: the QP of each MB, and at the end of each
// row the drift of the picture QP toward the bits the band may still spend.
#include "xj264e_context.h"

namespace {

constexpr float kRowStep = 0.5f;

int32_t BandBitsSoFar(const XJ264E_SLICE_CTX *ctx, const XJ264E_RC *rc, int32_t y)
{
  int32_t iBits = 0;
  for (int32_t j = ctx->iFirstMbRow; j <= y; j++) {
    iBits += rc->stRowsCur.pRowBits[j];
  }
  return iBits;
}

// A P picture's estimate of row j, helped by the same row of the previous P picture
// when its cost is close.
double PRowEstimate(const XJ264E_RC *rc, int32_t j, double Q, double q, double p1)
{
  const XJ264E_RC_ROWS *cur = &rc->stRowsCur;
  const XJ264E_RC_ROWS *prev = &rc->stRowsPrev;
  const int32_t c = cur->pRowCost[j];
  if (cur->pRowQp[j] > Q) {
    return p1 + XJ264E_RcPredict(&rc->pRowPred[1], c, q);
  }
  const int32_t cp = prev->pRowCost[j];
  const int32_t iDiff = cp > c ? cp - c : c - cp;
  if (prev->iKind != XJ264E_RC_KIND_P || cp < 1 || iDiff >= c / 2) {
    return p1;
  }
  const int32_t iProduct =
      static_cast<int32_t>(static_cast<uint32_t>(prev->pRowBits[j]) * static_cast<uint32_t>(c));
  const double p2 = static_cast<double>(iProduct) / cp * XJ264E_RcQp2Qscale(cur->pRowQp[j]) / q;
  return p2 == 0.0 ? p1 : (p1 + p2) / 2.0;
}

// eRcType 0: one step of 0.7 toward the row's share of what is left of the band.
void FollowBandTarget(XJ264E_SLICE_CTX *ctx, XJ264E_RC *rc, int32_t y, int32_t R)
{
  const int32_t iRowsLeft = ctx->iEndMbRow - y;
  const int32_t t = iRowsLeft > 0 ? rc->iBandTarget / iRowsLeft : 0;
  const float lo = static_cast<float>(rc->iFrameQp) - 2.5f;
  const float hi = static_cast<float>(rc->iFrameQp) + 4.0f;
  if (0.8 * t > R) {
    const float f = rc->fFrameQp - 0.7f;
    rc->fFrameQp = f < lo ? lo : (f > hi ? hi : f);
  }
  if (1.1 * t < R) {
    const float f = rc->fFrameQp + 0.7f;
    rc->fFrameQp = f < lo ? lo : (f > hi ? hi : f);
  }
  rc->iBandTarget -= R;
}

// eRcType 2: the QP that keeps the band's predicted bits inside the target and the
// buffer, moved in half steps.
void LookAhead(XJ264E_SLICE_CTX *ctx, XJ264E_RC *rc, int32_t y)
{
  const double n = ctx->pstEnc->stParam.iThreadNum;
  const double A = rc->dBufferAvail / n;
  const double T = rc->iBandTarget;
  const float f0 = rc->fFrameQp;
  const double rf = 1.0 / rc->iMbHeight > 0.05 ? 1.0 / rc->iMbHeight : 0.05;
  if (BandBitsSoFar(ctx, rc, y) < 0.05 * T) {
    return;
  }
  const float fTop = rc->fQpMax + 18.0f;
  const float hi = f0 + 4.0f < fTop ? f0 + 4.0f : fTop;
  const float lo = rc->fQpMin > f0 - 4.0f ? rc->fQpMin : f0 - 4.0f;
  const double M = T + (A - T) * (rc->iKind == XJ264E_RC_KIND_IDR ? 1.0 : 0.5);
  double P = RcPredictBandBits(ctx, rc, y, rc->fFrameQp);
  while (rc->fFrameQp < hi &&
         (A - P < (A - T) / 2 || P > M || (P > T && rc->fFrameQp < rc->fPlannedQp))) {
    rc->fFrameQp += kRowStep;
    P = RcPredictBandBits(ctx, rc, y, rc->fFrameQp);
  }
  const double dLow = 1.1 * (rc->dBitsPerFrame + rc->dBufferAvail - rc->dBufferSize) / n;
  while (rc->fFrameQp > lo &&
         (rc->fFrameQp > rc->stRowsCur.pRowQp[ctx->iFirstMbRow] || rc->bSmallBuffer) &&
         ((P < 0.8 * T && rc->fFrameQp <= f0) || P < dLow)) {
    rc->fFrameQp -= kRowStep;
    P = RcPredictBandBits(ctx, rc, y, rc->fFrameQp);
  }
  const int32_t iMaxShare = rc->iMaxFrameBits / ctx->pstEnc->stParam.iThreadNum;
  while (rc->fFrameQp < fTop &&
         (A - P < (rc->dBitsPerFrame / n) * (rf / n) || iMaxShare - P < (rf / n) * iMaxShare)) {
    rc->fFrameQp += kRowStep;
    P = RcPredictBandBits(ctx, rc, y, rc->fFrameQp);
  }
}

// The picture QP the MBs were coded at: above the ceiling only their offsets shrink.
float CodedFrameQp(const XJ264E_RC *rc)
{
  const float f = rc->fFrameQp < rc->fQpMax ? rc->fFrameQp : rc->fQpMax;
  return f > rc->fQpMin ? f : rc->fQpMin;
}

}  // namespace

extern "C" {

int32_t XJ264E_RcMBStart(const XJ264E_RC *rc, float o, int32_t *piQp, int32_t bIsRef)
{
  if (rc->fFrameQp > rc->fQpMax) {
    o = o * (rc->fQpMax + 18.0f - rc->fFrameQp) / 18.0f;
  }
  // Reference pictures truncate the MB QP, other pictures round it.
  float v = rc->fFrameQp + o + 0.5f;
  if (bIsRef == 1) {
    v -= 0.5f;
  }
  v = v < rc->fQpMax ? v : rc->fQpMax;
  v = v < rc->fQpMin ? rc->fQpMin : v;
  *piQp = XJ264E_RcToInt(v);
  return *piQp;
}

double RcPredictBandBits(const XJ264E_SLICE_CTX *ctx, const XJ264E_RC *rc, int32_t y, double Q)
{
  double dBits = BandBitsSoFar(ctx, rc, y);
  const double q = XJ264E_RcQp2Qscale(Q);
  for (int32_t j = y + 1; j < ctx->iEndMbRow; j++) {
    const double p1 = XJ264E_RcPredict(&rc->pRowPred[0], rc->stRowsCur.pRowCost[j], q);
    dBits += rc->iKind == XJ264E_RC_KIND_IDR ? p1 : PRowEstimate(rc, j, Q, q, p1);
  }
  return dBits;
}

void XJ264E_RcMBEnd(XJ264E_SLICE_CTX *ctx, XJ264E_RC *rc, int32_t b, int32_t x, int32_t y)
{
  if (rc->iSkipMode == 1) {
    return;
  }
  rc->stRowsCur.pRowBits[y] += b;
  rc->fQpSum += CodedFrameQp(rc);
  if (x != rc->iMbWidth - 1 || rc->eRcType == XJ264E_RC_TYPE_VBR) {
    return;
  }
  rc->stRowsCur.pRowQp[y] = rc->fFrameQp;
  const int32_t R = rc->stRowsCur.pRowBits[y];
  if (rc->eRcType == XJ264E_RC_TYPE_WINDOW) {
    FollowBandTarget(ctx, rc, y, R);
    return;
  }
  const int32_t iCost = rc->stRowsCur.pRowCost[y];
  if (iCost >= 10) {
    XJ264E_RcUpdatePred(&rc->pRowPred[0], XJ264E_RcQp2Qscale(CodedFrameQp(rc)) * R, iCost, 0);
  }
  if (y < ctx->iEndMbRow - 1) {
    LookAhead(ctx, rc, y);
  }
}

void XJ264E_RcRestartBand(const XJ264E_SLICE_CTX *ctx, XJ264E_RC *rc, int32_t iQp)
{
  rc->iPicQp = iQp;
  rc->iFrameQp = iQp;
  rc->fFrameQp = static_cast<float>(iQp);
  for (int32_t y = ctx->iFirstMbRow; y < ctx->iEndMbRow; y++) {
    rc->stRowsCur.pRowBits[y] = 0;
  }
}

}  // extern "C"
