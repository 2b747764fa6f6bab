// Setting up the rate-control state: its arrays at create, the reset of every
// re-initialising control and the change of bit rates alone.
#include <math.h>

#include "checked_string.h"
#include "xj264e_context.h"

namespace {

constexpr XJ264E_RC_PRED kFramePredP = {2.0, 1.0, 0.5, 0.0, 0.5};
constexpr XJ264E_RC_PRED kFramePredIdr = {2.0, 1.0, 0.5, 0.0, 0.75};
constexpr XJ264E_RC_PRED kRowPred = {0.25, 1.0, 0.5, 0.0, 0.0625};

void *RowArray(MemPool *mm, uint32_t uiBytes)
{
  return XJ264E_MmMalloc(mm, uiBytes, XJ264E_ALIGN);
}

// The result never exceeds 0.85. When dBitsPerFrame is dBitRate / dFrameRate, dRatio is 0.5; at 25
// pictures per second the inner term is 0.002, so the 0.15 minimum wins and the decay is 0.85.
double Decay(double dBitsPerFrame, double dBitRate, double dFrameRate)
{
  const double dRatio = fmax(1.5 - dBitsPerFrame * dFrameRate / dBitRate, 0.05);
  return 1.0 - fmax(dBitsPerFrame / (5.0 * dBitRate) * 0.5 * dRatio, 0.15);
}

}  // namespace

extern "C" {

int32_t XJ264E_SetRoiParam(void)
{
  return 0;
}

void XJ264E_InitRc(XJ264E_RC *rc, const XJ264E_PARAM *p, MemPool *pstMM)
{
  // Sized by the longer side, so the row arrays still fit when width and height swap.
  const int32_t iMax =
      p->iMaxWidthAligned > p->iMaxHeightAligned ? p->iMaxWidthAligned : p->iMaxHeightAligned;
  const uint32_t uiRow = 4u * static_cast<uint32_t>(XJ264E_MbSpan(iMax));
  rc->pFramePred = static_cast<XJ264E_RC_PRED *>(RowArray(pstMM, 200));
  rc->stRowsCur.pRowBits = static_cast<int32_t *>(RowArray(pstMM, uiRow));
  rc->stRowsPrev.pRowBits = static_cast<int32_t *>(RowArray(pstMM, uiRow));
  rc->stRowsCur.pRowCost = static_cast<int32_t *>(RowArray(pstMM, uiRow));
  rc->stRowsPrev.pRowCost = static_cast<int32_t *>(RowArray(pstMM, uiRow));
  rc->stRowsCur.pRowQp = static_cast<float *>(RowArray(pstMM, uiRow));
  rc->stRowsPrev.pRowQp = static_cast<float *>(RowArray(pstMM, uiRow));
}

// Divides by the frame rate, which must be non-zero, and branches on rc->eRcType, which must
// already be set.
void XJ264E_SetBitRate(XJ264E_RC *rc, int32_t bReset, const XJ264E_PARAM *p)
{
  const float F = p->fFrameRate;
  const double R = p->iBitRate;
  rc->dFrameRate = F;
  rc->dBitRate = R;
  rc->dMaxBitRate = p->iMaxBitRate;
  rc->dBitsPerFrame = static_cast<float>(p->iBitRate) / F;
  rc->dBufferSize = 5.0 * R;
  rc->iFpsInt = static_cast<int32_t>(F);
  // With dBitsPerFrame at R / F, this holds only below about 0.22 pictures per second.
  rc->bSmallBuffer = 5.0 * R < 1.1 * rc->dBitsPerFrame ? 1 : 0;
  rc->dDecay = Decay(rc->dBitsPerFrame, R, rc->dFrameRate);
  if (rc->eRcType == XJ264E_RC_TYPE_WINDOW) {
    rc->ullWindowIdx = 0;
    rc->iWindowLen = rc->iFpsInt;
    // Starting half spent leaves one second's bits: at 1,000,000 bit/s and 25 pictures per second,
    // (2,000,000 - 1,000,000) / 25 plans 40,000 bits.
    rc->iWindowBudget = 2 * p->iBitRate;
    rc->iWindowBits = p->iBitRate;
  } else {
    rc->iWindowLen = static_cast<int32_t>(F * 0.5f);
    rc->iWindowBudget = p->iBitRate;
    rc->iWindowBits = 0;
  }
  memset_s(rc->aiWindow, sizeof(rc->aiWindow), 0, sizeof(rc->aiWindow));
  rc->iPrevFrameCost = 0;
  rc->iSkipMode = p->iSkipMode;
  // A change of bit rates alone keeps the buffer fill; only the window restarts.
  if (bReset) {
    rc->i64BufferFill = static_cast<int64_t>(rc->dBufferSize * 0.5);
  }
}

void XJ264E_ResetRc(XJ264E_RC *rc, const XJ264E_PARAM *p)
{
  rc->eRcType = p->eRcType;
  rc->iMbWidth = XJ264E_MbSpan(p->iImgWidth);
  rc->iMbHeight = XJ264E_MbSpan(p->iImgHeight);
  rc->iMbCount = rc->iMbWidth * rc->iMbHeight;
  rc->iKeyInterval = p->iKeyInterval;
  XJ264E_SetBitRate(rc, 1, p);
  // An average QP of 24, weighted so lightly that the first coded picture dominates it.
  rc->dQpAccum = 0.24;
  rc->dQpWeight = 0.01;
  rc->dCplxBits = fabs(sqrt(static_cast<double>(rc->iMbCount))) * 32.140958497160376;
  const bool bAverage = rc->eRcType != XJ264E_RC_TYPE_WINDOW;
  // dPlanBits is a divisor in PlannedQscale. Window mode adds a plan before that; the other modes
  // add only at picture end, so they need a picture's share now.
  rc->dPlanBits = bAverage ? rc->dBitRate / p->fFrameRate : 0.0;
  rc->dMaxBits = bAverage ? rc->dMaxBitRate / p->fFrameRate : 0.0;
  // This is QP 26 on the qscale scale; the 3.4 below is QP 24.
  rc->dQscale = 4.283731569642569;
  // Keeps a first IDR picture off the PlannedQscale path that reuses the average QP after a P
  // picture.
  rc->iLastKind = XJ264E_RC_KIND_IDR;
  for (double &q : rc->adLastQscale) {
    q = 3.4;
  }
  // XJ264E_RcFrameStart adds to both before dividing, so zero is a valid start.
  rc->dCplxSum = 0.0;
  rc->dCplxCount = 0.0;
  rc->pFramePred[0] = kFramePredP;
  rc->pFramePred[1] = kFramePredP;
  rc->pFramePred[2] = kFramePredIdr;
  for (auto &pair : rc->aRowPred) {
    pair[0] = kRowPred;
    pair[1] = kRowPred;
  }
}

}  // extern "C"
