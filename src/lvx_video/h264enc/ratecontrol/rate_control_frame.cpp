// The picture level of the rate control: the planned and the largest size of a
// picture, its QP from the bits model and the buffer, and the model update after it.
#include <math.h>

#include "xj264e_context.h"

namespace {

// qscale steps of 4 QP either way from the last picture of the same kind.
constexpr double kQscaleStep4 = 1.5874010519681994;
constexpr double kIdrQpBonus = 2.9125609630214515;  // 6 * log2(1.4)

double Clamp(double v, double lo, double hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// Planned bits of a layer-3 picture that takes n fifths of a picture's share.
double LayerShare(double D, double F, double b, int32_t n)
{
  return Clamp(n * D / (5.0 * F), 0.5 * b * n / 5.0, 1.5 * b * n / 5.0);
}

double ThreeLayerPlan(int32_t iMode, int32_t r, double D, double F, double b)
{
  switch (iMode) {
    case 1:
      return LayerShare(D, F, b, r != 0 ? 6 : 4);
    case 2:
      return LayerShare(D, F, b, r == 2 ? 8 : (r == 1 ? 6 : 3));
    case 3:
      if (r == 2) {
        return Clamp(2.0 * D / F, b, 3.0 * b);
      }
      if (r == 0) {
        return Clamp(D / (2.0 * F), 0.25 * b, 0.75 * b);
      }
      return Clamp(D / F, 0.5 * b, 1.5 * b);
    default:
      return Clamp(D / F, 0.5 * b, 1.5 * b);
  }
}

int32_t Min(int32_t a, int32_t b)
{
  return a < b ? a : b;
}

// Largest size of an eRcType-0 layer-3 picture; v is the peak share of one picture.
int32_t ThreeLayerMax(int32_t iMode, int32_t r, int32_t v, int32_t iCap)
{
  if (v >= iCap) {
    return iCap;
  }
  switch (iMode) {
    case 1:
      return r != 0 ? 6 * v / 5 : 4 * v / 5;
    case 2:
      return r == 2 ? 8 * v / 5 : (r == 1 ? 6 * v / 5 : 3 * v / 5);
    case 3:
      return r == 2 ? 2 * v : (r == 0 ? v / 2 : v);
    default:
      return v;
  }
}

// Planned qscale of the picture from the blurred complexity (step 7).
double PlannedQscale(const XJ264E_RC *rc, int32_t k, int32_t C, uint64_t N, double *pdBlurPow)
{
  if (k == XJ264E_RC_KIND_IDR && rc->iKeyInterval != 1 && rc->iLastKind == XJ264E_RC_KIND_P) {
    return XJ264E_RcQp2Qscale(rc->dQpAccum / rc->dQpWeight) / 1.4;
  }
  const double m = rc->dMotion < 8.0 ? rc->dMotion : 8.0;
  const double p = pow(rc->dCplxSum / rc->dCplxCount, 0.4);
  double qA = rc->adLastQscale[k];
  double qB = qA;
  if (C != 0) {
    qA = p / (rc->dPlanBits / rc->dCplxBits);
    qB = p / (rc->dMaxBits / rc->dCplxBits);
    *pdBlurPow = p;
  }
  double q = rc->bUseLtr ? qA * 1.2 : qA;
  if (rc->eRcType == XJ264E_RC_TYPE_VBR) {
    q = (m * qB + (8.0 - m) * q) / 8.0;
  }
  if (N >= 1) {
    q = Clamp(q, rc->adLastQscale[k] / kQscaleStep4, rc->adLastQscale[k] * kQscaleStep4);
  }
  return q;
}

// The predicted size of the picture at qscale d kept under the frame-size limit.
double LimitToFrameSize(const XJ264E_RC *rc, const XJ264E_RC_PRED *pred, double C, double d)
{
  const double Bd = XJ264E_RcPredict(pred, C, d);
  return Bd > rc->iMaxFrameBits ? d * Bd / rc->iMaxFrameBits : d;
}

// The buffer corrections of eRcType 0 and 2 (step 9); never below q.
double BufferQscale(const XJ264E_RC *rc, int32_t k, double q)
{
  const XJ264E_RC_PRED *pred = &rc->pFramePred[k];
  const double C = rc->iFrameCost;
  const double A = rc->dBufferAvail;
  const double S = rc->dBufferSize;
  const bool bType0 = rc->eRcType == XJ264E_RC_TYPE_WINDOW;
  double d = q;
  if ((k == XJ264E_RC_KIND_P || rc->iLastKind == XJ264E_RC_KIND_IDR) && A / S < 0.5) {
    d = q / Clamp(2.0 * A / S, bType0 ? 0.3 : 0.5, 1.0);
  }
  const double div = S >= 5.0 * rc->dBitRate / rc->dFrameRate ? 2.0 : 1.0;
  const double B0 = XJ264E_RcPredict(pred, C, d);
  const double f = B0 > A / div ? Clamp(A / (B0 * div), 0.2, 1.0) : 1.0;
  d = d / f;
  if (bType0) {
    const double h = rc->bSmallBuffer ? 1.0 : (rc->dFrameRate < 10.0 ? 1.5 : 1.2);
    if (B0 * f < rc->iPlanBits / h) {
      d = d * h * B0 * f / rc->iPlanBits;
    }
  } else {
    const double g = rc->bSmallBuffer ? 1.0 : 2.0;
    if (B0 * f < rc->dBitsPerFrame / g) {
      d = d * g * B0 * f / rc->dBitsPerFrame;
    }
  }
  d = LimitToFrameSize(rc, pred, C, fmax(d, q));
  if (k == XJ264E_RC_KIND_P && !rc->bSmallBuffer) {
    const double room = A + rc->dBitRate / rc->dFrameRate - S;
    const double B = XJ264E_RcPredict(pred, C, d);
    if (B < room) {
      d = d * B / fmin(room, S / 2.0);
    }
    d = fmax(d, q / 2.0);
  }
  return fmax(d, q);
}

// The window corrections of eRcType 1 against the ceiling rate (step 9); never below q.
double WindowQscale(const XJ264E_RC *rc, int32_t k, double q)
{
  const XJ264E_RC_PRED *pred = &rc->pFramePred[k];
  const double C = rc->iFrameCost;
  const double W = rc->dMaxBitRate * rc->iFpsInt / rc->dFrameRate;
  const double dSpent = rc->iWindowBits;
  double d = q;
  if ((k == XJ264E_RC_KIND_P || rc->iLastKind == XJ264E_RC_KIND_IDR) && dSpent / W > 0.5) {
    d = q * Clamp(2.0 * dSpent / W, 1.0, 2.0);
  }
  const double div = W >= 5.0 * rc->dBitRate / rc->dFrameRate ? 2.0 : 1.0;
  const double A = W - dSpent;
  const double B0 = XJ264E_RcPredict(pred, C, d);
  const double f = B0 > A / div ? Clamp(A / (B0 * div), 0.2, 1.0) : 1.0;
  d = d / f;
  const double g = rc->bSmallBuffer ? 1.0 : 2.0;
  if (B0 * f < rc->dBitsPerFrame / g) {
    d = d * g * B0 * f / rc->dBitsPerFrame;
  }
  d = LimitToFrameSize(rc, pred, C, fmax(d, q));
  return fmax(d, q);
}

// Step 13: the picture QP and the decayed QP average.
void SetFrameQp(XJ264E_RC *rc, int32_t k, double d)
{
  float Q = static_cast<float>(XJ264E_RcQscale2Qp(d));
  const float fTop = rc->fQpMax + 18.0f;
  Q = Q < rc->fQpMin ? rc->fQpMin : (Q > fTop ? fTop : Q);
  rc->fFrameQp = Q;
  rc->fQpSum = 0.0f;
  int32_t iQp = XJ264E_RcToInt(Q + 0.5f);
  const int32_t iTop = XJ264E_RcToInt(rc->fQpMax) + 18;
  rc->iFrameQp = iQp < 0 ? 0 : (iQp > iTop ? iTop : iQp);
  rc->dQpAccum = rc->dQpAccum * 0.95 + Q + (k == XJ264E_RC_KIND_IDR ? kIdrQpBonus : 0.0);
  rc->dQpWeight = rc->dQpWeight * 0.95 + 1.0;
  rc->iLastKind = k;
  float fPic = Q + 0.5f;
  fPic = fPic < rc->fQpMin ? rc->fQpMin : (fPic > rc->fQpMax ? rc->fQpMax : fPic);
  rc->iPicQp = XJ264E_RcToInt(fPic);
}

void SumRowCosts(XJ264E_RC *rc, const int32_t *piMbCost)
{
  for (int32_t y = 0; y < rc->iMbHeight; y++) {
    int32_t iSum = 0;
    for (int32_t x = 0; x < rc->iMbWidth; x++) {
      iSum += piMbCost[y * rc->iMbWidth + x];
    }
    rc->stRowsCur.pRowCost[y] = iSum;
    rc->stRowsCur.pRowBits[y] = 0;
  }
}

// The rate control band i starts from: the encoder's own for the caller's band, which
// takes it over for its band, and the worker's for the others.
XJ264E_RC *BandRc(XJ264ENCODER *ctx, int32_t i)
{
  return i == 0 ? &ctx->stRc : &ctx->apSliceCtx[i]->stRc;
}

// Every context starts from the handle's picture-level values and gets the share of
// the picture's bits that the row costs of its band ask for.
void SplitBands(XJ264ENCODER *ctx, const XJ264E_RC *rc, int32_t k)
{
  int64_t T = 0;
  for (int32_t i = 0; i < ctx->iSliceCtxNum; i++) {
    const XJ264E_SLICE_CTX *c = ctx->apSliceCtx[i];
    XJ264E_RC *r = BandRc(ctx, i);
    if (i != 0) {
      *r = *rc;
    }
    r->iBandCost = 0;
    for (int32_t y = c->iFirstMbRow; y < c->iEndMbRow; y++) {
      r->iBandCost += rc->stRowsCur.pRowCost[y];
    }
    T += r->iBandCost;
  }
  for (int32_t i = 0; i < ctx->iSliceCtxNum; i++) {
    XJ264E_RC *r = BandRc(ctx, i);
    r->pRowPred = r->aRowPred[k];
    const double dShare = static_cast<double>(r->iBandCost) / static_cast<double>(T);
    r->iBandTarget = rc->eRcType == XJ264E_RC_TYPE_WINDOW
                         ? XJ264E_RcToInt(static_cast<float>(r->iBandCost) / static_cast<float>(T) *
                                          static_cast<float>(rc->iPlanBits))
                         : XJ264E_RcToInt(rc->dTargetBits * dShare);
  }
}

// The window of the last pictures' bits. eRcType 0 counts its own pictures and starts
// as if the last second had been on target; the other modes start empty.
void UpdateWindow(XJ264E_RC *rc, int32_t b)
{
  const bool bType0 = rc->eRcType == XJ264E_RC_TYPE_WINDOW;
  const int32_t i = static_cast<int32_t>(bType0 ? rc->ullWindowIdx : rc->ullFrameIdx);
  rc->aiWindow[static_cast<uint32_t>(i) % XJ264E_RC_WINDOW] = b;
  rc->iWindowBits += b;
  const int32_t j = (i - rc->iWindowLen) % XJ264E_RC_WINDOW;
  if (j >= 0) {
    rc->iWindowBits -= rc->aiWindow[j];
  } else if (bType0) {
    rc->iWindowBits = XJ264E_RcToInt(rc->iWindowBits - rc->dBitsPerFrame);
  }
  if (bType0) {
    rc->ullWindowIdx++;
  }
}

void UpdateFramePred(XJ264E_RC *rc, double dQBits)
{
  const int32_t C = rc->iFrameCost;
  if (rc->eRcType == XJ264E_RC_TYPE_WINDOW) {
    if (C > 9) {
      XJ264E_RcUpdatePred(&rc->pFramePred[rc->iKind], dQBits, C, 1);
    }
  } else if (C >= rc->iMbCount && C > 9) {
    XJ264E_RcUpdatePred(&rc->pFramePred[rc->iKind], dQBits, C, 0);
  }
}

}  // namespace

extern "C" {

void GetPlanFrameBits(const XJ264ENCODER *ctx, XJ264E_RC *rc, int32_t L, int32_t r)
{
  const double D = static_cast<double>(rc->iWindowBudget) - rc->iWindowBits;
  const double F = rc->dFrameRate;
  const double b = rc->dBitsPerFrame;
  double P = 0.0;
  if (rc->iKind == XJ264E_RC_KIND_IDR) {
    P = b * rc->dPeakRatio;
  } else if (L != 3) {
    P = Clamp(D / F, 0.5 * b, 1.5 * b);
  } else {
    P = ThreeLayerPlan(ctx->stParam.i3PpDiffRatioMode, r, D, F, b);
  }
  rc->iPlanBits = XJ264E_RcToInt(P);
  rc->dPlanBits = (rc->dPlanBits + rc->iPlanBits) * rc->dDecay;
}

void GetMaxFrmSize(const XJ264ENCODER *ctx, XJ264E_RC *rc, int32_t L, int32_t r, int32_t iCap)
{
  const int32_t v = XJ264E_RcToInt(rc->dBitRate / rc->dFrameRate * rc->dPeakRatio);
  if (rc->eRcType != XJ264E_RC_TYPE_WINDOW) {
    rc->iMaxFrameBits = Min(v, iCap);
  } else if (L != 3) {
    rc->iMaxFrameBits = rc->iPlanBits;
  } else {
    rc->iMaxFrameBits = ThreeLayerMax(ctx->stParam.i3PpDiffRatioMode, r, v, iCap);
  }
}

int32_t XJ264E_RcFrameStart(XJ264ENCODER *ctx, XJ264E_RC *rc, int32_t eFrmType, int32_t L,
                            int32_t r, int32_t iParamSetBits, int32_t iCap, int32_t C, uint64_t N,
                            const int32_t *piMbCost, double dMotionLevel)
{
  const int32_t k = eFrmType == XJ264E_FRM_IDR ? XJ264E_RC_KIND_IDR : XJ264E_RC_KIND_P;
  rc->iKind = rc->stRowsCur.iKind = k;
  rc->iFrameCost = C;
  rc->dMotion = dMotionLevel;
  rc->ullFrameIdx = N;
  if (rc->eRcType == XJ264E_RC_TYPE_WINDOW) {
    GetPlanFrameBits(ctx, rc, L, r);
  }
  SumRowCosts(rc, piMbCost);
  rc->pRowPred = rc->aRowPred[k];
  const double dFill = static_cast<double>(rc->i64BufferFill);
  rc->dBufferAvail = (dFill < rc->dBufferSize ? dFill : rc->dBufferSize) - iParamSetBits;
  GetMaxFrmSize(ctx, rc, L, r, iCap);
  const double c = rc->eRcType != XJ264E_RC_TYPE_WINDOW ? C / (25.0 / rc->dFrameRate) : C;
  rc->dCplxSum = rc->dCplxSum * 0.5 + c;
  rc->dCplxCount = rc->dCplxCount * 0.5 + 1.0;
  const double q = PlannedQscale(rc, k, C, N, &rc->dBlurPow);
  rc->fPlannedQp = static_cast<float>(XJ264E_RcQscale2Qp(q));
  const double qmin = XJ264E_RcQp2Qscale(rc->fQpMin);
  const double qmax = XJ264E_RcQp2Qscale(rc->fQpMax + 18.0);
  double d = q;
  if (C >= 1) {
    d = rc->eRcType == XJ264E_RC_TYPE_VBR ? WindowQscale(rc, k, q) : BufferQscale(rc, k, q);
  }
  d = fmin(d, qmax);
  d = d < qmin ? qmin : d;
  rc->dQscale = rc->adLastQscale[k] = d;
  if (N == 0) {
    rc->adLastQscale[XJ264E_RC_KIND_P] = d * 1.4;
  }
  rc->dTargetBits =
      rc->bSmallBuffer ? rc->dBitsPerFrame : XJ264E_RcPredict(&rc->pFramePred[k], C, d);
  SetFrameQp(rc, k, d);
  SplitBands(ctx, rc, k);
  return rc->iPicQp;
}

void XJ264E_RcFrameEnd(XJ264E_RC *rc, int32_t b)
{
  if (rc->iSkipMode == 1) {
    return;
  }
  rc->fQpSum = rc->fQpSum / static_cast<float>(rc->iMbCount);
  const double qa = XJ264E_RcQp2Qscale(rc->fQpSum);
  rc->dCplxBits = (rc->dCplxBits + qa * b / rc->dBlurPow) * rc->dDecay;
  if (rc->eRcType != XJ264E_RC_TYPE_WINDOW) {
    rc->dPlanBits = (rc->dPlanBits + rc->dBitRate / rc->dFrameRate) * rc->dDecay;
  }
  rc->dMaxBits = (rc->dMaxBits + rc->dMaxBitRate / rc->dFrameRate) * rc->dDecay;
  UpdateWindow(rc, b);
  UpdateFramePred(rc, qa * b);
  // Pictures held at the floor leave the buffer model alone.
  const float fLow = rc->eRcType == XJ264E_RC_TYPE_WINDOW ? rc->fQpMin : 20.0f;
  if (rc->fQpSum > fLow) {
    int64_t iFill = rc->i64BufferFill - b;
    iFill = (iFill > 0 ? iFill : 0) + static_cast<int64_t>(rc->dBitsPerFrame);
    const int64_t iSize = static_cast<int64_t>(rc->dBufferSize);
    rc->i64BufferFill = iFill < iSize ? iFill : iSize;
  }
  const XJ264E_RC_ROWS stRows = rc->stRowsCur;
  rc->stRowsCur = rc->stRowsPrev;
  rc->stRowsPrev = stRows;
}

}  // extern "C"
