// The rate control's formulas on hand-built states: the qscale scale, the set-up
// values, the planned and largest picture sizes, each mode's picture QP, the row steps
// and look-ahead, the picture end, and the QP floor and ceiling of each picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "encoder_test_util.h"
#include "xj264e_context.h"

namespace {

constexpr int32_t kMbW = 22;  // 352x288
constexpr int32_t kMbH = 18;

// One context with its rate-control arrays, set up for a mode at 30 fps.
class RcState : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ctx_.reset(new XJ264ENCODER());
    XJ264E_BindMainSlice(ctx_.get());
    ctx_->iSliceCtxNum = 1;
    Attach(&ctx_->stRc);
    cost_.assign(kMbW * kMbH, 100);
  }
  void Attach(XJ264E_RC *rc)
  {
    rc->pFramePred = pred_;
    rc->stRowsCur = {0, rows_[0].data(), rows_[1].data(), qp_[0].data()};
    rc->stRowsPrev = {0, rows_[2].data(), rows_[3].data(), qp_[1].data()};
  }
  void Reset(int32_t eRcType, int32_t kbps = 1000, float fps = 30.0f)
  {
    XJ264E_PARAM &p = ctx_->stParam;
    p.eRcType = eRcType;
    p.iImgWidth = 16 * kMbW;
    p.iImgHeight = 16 * kMbH;
    p.iBitRate = kbps * 1000;
    p.iMaxBitRate = 2 * kbps * 1000;
    p.fFrameRate = fps;
    p.iKeyInterval = 30;
    p.iThreadNum = 1;
    ctx_->stFrame.iMbWidth = kMbW;
    ctx_->stFrame.iMbHeight = kMbH;
    ctx_->stMainSlice.iFirstMbRow = 0;
    ctx_->stMainSlice.iEndMbRow = kMbH;
    XJ264E_RC *rc = &ctx_->stRc;
    rc->fQpMin = eRcType == 0 ? 13.0f : (eRcType == 1 ? 0.0f : 22.0f);
    rc->fQpMax = eRcType == 0 ? 48.0f : 51.0f;
    rc->dPeakRatio = 2.0;
    XJ264E_ResetRc(rc, &p);
  }
  int32_t Start(int32_t eFrmType, int32_t iCost, uint64_t N, int32_t L = 1, int32_t r = 2)
  {
    const int32_t iCap = 16 * kMbW * 16 * kMbH * 4;
    return XJ264E_RcFrameStart(ctx_.get(), rc(), eFrmType, L, r, 0, iCap, iCost, N, cost_.data(),
                               0.0);
  }
  XJ264E_RC *rc()
  {
    return &ctx_->stRc;
  }

  std::unique_ptr<XJ264ENCODER> ctx_;
  XJ264E_RC_PRED pred_[3] = {};
  std::vector<int32_t> rows_[4] = {std::vector<int32_t>(kMbW), std::vector<int32_t>(kMbW),
                                   std::vector<int32_t>(kMbW), std::vector<int32_t>(kMbW)};
  std::vector<float> qp_[2] = {std::vector<float>(kMbW), std::vector<float>(kMbW)};
  std::vector<int32_t> cost_;
};

TEST(RcModel, QscaleScaleAndSaturatingConversion)
{
  EXPECT_DOUBLE_EQ(XJ264E_RcQp2Qscale(12.0), 0.85);
  EXPECT_NEAR(XJ264E_RcQp2Qscale(26.0), 4.283731569642569, 1e-12);
  EXPECT_NEAR(XJ264E_RcQp2Qscale(24.0), 3.4, 1e-12);
  for (double qp : {0.0, 13.5, 51.0, 69.0}) {
    EXPECT_NEAR(XJ264E_RcQscale2Qp(XJ264E_RcQp2Qscale(qp)), qp, 1e-9);
  }
  EXPECT_EQ(XJ264E_RcToInt(std::nan("")), 0);
  EXPECT_EQ(XJ264E_RcToInt(1e12), INT32_MAX);
  EXPECT_EQ(XJ264E_RcToInt(-1e12), INT32_MIN);
  EXPECT_EQ(XJ264E_RcToInt(-2.7), -2);
}

TEST_F(RcState, WindowAndBufferStartFromTheBitRate)
{
  Reset(0);
  const XJ264E_RC *r = rc();
  EXPECT_EQ(r->iWindowLen, 30);
  EXPECT_EQ(r->iWindowBudget, 2000000);
  EXPECT_EQ(r->iWindowBits, 1000000);
  EXPECT_EQ(r->dBitsPerFrame, static_cast<double>(1000000.0f / 30.0f));
  EXPECT_DOUBLE_EQ(r->dDecay, 0.85);
  EXPECT_EQ(r->i64BufferFill, 2500000);
  EXPECT_EQ(r->bSmallBuffer, 0);
  EXPECT_EQ(r->dPlanBits, 0.0);

  Reset(2);
  EXPECT_EQ(r->iWindowLen, 15);
  EXPECT_EQ(r->iWindowBudget, 1000000);
  EXPECT_EQ(r->iWindowBits, 0);
  EXPECT_DOUBLE_EQ(r->dPlanBits, 1000000.0 / 30.0);
  EXPECT_DOUBLE_EQ(r->dMaxBits, 2000000.0 / 30.0);

  // A change of the bit rate alone keeps the buffer and restarts the window.
  rc()->i64BufferFill = 123456;
  rc()->iWindowBits = 777;
  rc()->aiWindow[5] = 99;
  ctx_->stParam.iBitRate = 500000;
  XJ264E_SetBitRate(rc(), 0, &ctx_->stParam);
  EXPECT_EQ(r->i64BufferFill, 123456);
  EXPECT_EQ(r->iWindowBits, 0);
  EXPECT_EQ(r->aiWindow[5], 0);
  EXPECT_EQ(r->dBufferSize, 2500000.0);
}

TEST_F(RcState, PlannedBitsFollowTheWindowAndTheLayerShares)
{
  const struct {
    int32_t eFrmType, L, mode, r, iWindowBits, plan;
  } cases[] = {
      {XJ264E_FRM_IDR, 1, 0, 2, 1000000, 66666},  // b x peak ratio 2
      {XJ264E_FRM_P, 1, 0, 2, 1000000, 33333},    // on target
      {XJ264E_FRM_P, 1, 0, 2, 1900000, 16666},    // over: clamped to b/2
      {XJ264E_FRM_P, 1, 0, 2, 0, 49999},          // under: clamped to 1.5b
      {XJ264E_FRM_P, 3, 1, 0, 1000000, 26666},    // 4/5
      {XJ264E_FRM_P, 3, 1, 1, 1000000, 40000},    // 6/5
      {XJ264E_FRM_P, 3, 2, 2, 1000000, 53333},    // 8/5
      {XJ264E_FRM_P, 3, 2, 0, 1000000, 20000},    // 3/5
      {XJ264E_FRM_P, 3, 3, 2, 1000000, 66666},    // 2D/F
      {XJ264E_FRM_P, 3, 3, 2, 1900000, 33333},    // clamped to b
      {XJ264E_FRM_P, 3, 3, 0, 1000000, 16666},    // D/2F
      {XJ264E_FRM_P, 3, 3, 1, 1000000, 33333},   {XJ264E_FRM_P, 3, 7, 0, 1000000, 33333},
  };
  for (const auto &c : cases) {
    Reset(0);
    ctx_->stParam.i3PpDiffRatioMode = c.mode;
    rc()->iWindowBits = c.iWindowBits;
    rc()->iKind = c.eFrmType == XJ264E_FRM_IDR ? 2 : 0;
    GetPlanFrameBits(ctx_.get(), rc(), c.L, c.r);
    EXPECT_EQ(rc()->iPlanBits, c.plan) << c.L << " " << c.mode << " " << c.r;
    EXPECT_DOUBLE_EQ(rc()->dPlanBits, c.plan * 0.85);
  }
}

TEST_F(RcState, LargestPictureByModeAndLayer)
{
  const int32_t v = 66666;  // 1,000,000 / 30 x 2
  const struct {
    int32_t eRcType, L, mode, r, cap, max;
  } cases[] = {
      {2, 1, 0, 2, 1 << 30, v},         {2, 1, 0, 2, 1000, 1000},
      {1, 3, 1, 0, 1 << 30, v},         {0, 1, 0, 2, 1 << 30, 12345},  // the plan
      {0, 3, 1, 0, 1 << 30, 4 * v / 5}, {0, 3, 1, 2, 1 << 30, 6 * v / 5},
      {0, 3, 2, 2, 1 << 30, 8 * v / 5}, {0, 3, 2, 1, 1 << 30, 6 * v / 5},
      {0, 3, 2, 0, 1 << 30, 3 * v / 5}, {0, 3, 3, 2, 1 << 30, 2 * v},
      {0, 3, 3, 0, 1 << 30, v / 2},     {0, 3, 3, 1, 1 << 30, v},
      {0, 3, 3, 2, 5000, 5000},         {0, 3, 9, 2, 1 << 30, v},
  };
  for (const auto &c : cases) {
    Reset(c.eRcType);
    ctx_->stParam.i3PpDiffRatioMode = c.mode;
    rc()->iPlanBits = 12345;
    GetMaxFrmSize(ctx_.get(), rc(), c.L, c.r, c.cap);
    EXPECT_EQ(rc()->iMaxFrameBits, c.max) << c.eRcType << " " << c.L << " " << c.mode << " " << c.r;
  }
}

TEST_F(RcState, MacroblockQpStaysInsideFloorAndCeiling)
{
  Reset(0);
  const struct {
    float fFrameQp, o;
    int32_t bIsRef, qp;
  } cases[] = {
      {30.6f, 0.0f, 1, 30},  // a reference picture truncates
      {30.6f, 0.0f, 0, 31},  // another picture rounds
      {30.4f, 0.0f, 0, 30}, {30.0f, -2.0f, 1, 28}, {10.0f, 0.0f, 1, 13},  // floor
      {60.0f, 9.0f, 1, 48},  // ceiling; the offset shrinks above it
      {48.0f, 0.9f, 1, 48},
  };
  for (const auto &c : cases) {
    rc()->fFrameQp = c.fFrameQp;
    int32_t qp = -1;
    EXPECT_EQ(XJ264E_RcMBStart(rc(), c.o, &qp, c.bIsRef), c.qp) << c.fFrameQp << " " << c.o;
    EXPECT_EQ(qp, c.qp);
  }
}

// The planned qscale is pinned 4 QP above the last one by the clamp, and the picture
// cost makes the prediction at the corrected qscale exactly one picture's share, so each
// case shows one correction alone.
TEST_F(RcState, EachModeCorrectsThePlannedQpFromItsBufferOrWindow)
{
  const struct {
    int32_t eRcType;
    double dFill;    // buffer fill, or window bits, as a share of the buffer or ceiling
    double dFactor;  // expected qscale factor over the plan
  } cases[] = {
      {2, 0.2, 2.0},       {2, 0.4, 1.0 / 0.8}, {2, 0.6, 1.0},  // q / clamp(2A/S, 0.5, 1)
      {0, 0.1, 1.0 / 0.3}, {0, 0.4, 1.0 / 0.8},                 // q / clamp(2A/S, 0.3, 1)
      {1, 0.75, 1.5},      {1, 0.3, 1.0},                       // q x clamp(2 spent / W, 1, 2)
  };
  for (const auto &c : cases) {
    Reset(c.eRcType);
    XJ264E_RC *r = rc();
    r->adLastQscale[0] = 2.0;
    r->dCplxBits = 1e30;  // planned qscale far above the last: the clamp decides it
    const double q = 2.0 * 1.5874010519681994;
    if (c.eRcType == 1) {
      r->iWindowBits = static_cast<int32_t>(c.dFill * 2.0 * r->dBitRate);
    } else {
      r->i64BufferFill = static_cast<int64_t>(c.dFill * r->dBufferSize);
    }
    const double bpf = r->dBitsPerFrame;
    Start(XJ264E_FRM_P, static_cast<int32_t>(bpf * c.dFactor * q / 2.0), 5);
    EXPECT_NEAR(r->fPlannedQp, XJ264E_RcQscale2Qp(q), 1e-4);
    EXPECT_NEAR(r->dQscale / q, c.dFactor, 2e-3) << c.eRcType << " " << c.dFill;
    EXPECT_NEAR(r->fFrameQp, XJ264E_RcQscale2Qp(q * c.dFactor), 0.01);
  }
}

TEST_F(RcState, PredictionAboveTheLargestPictureRaisesTheQp)
{
  for (int32_t eRcType : {0, 1, 2}) {
    Reset(eRcType);
    Start(XJ264E_FRM_IDR, 4000000, 0);
    EXPECT_NEAR(rc()->dTargetBits, rc()->iMaxFrameBits, 1e-6 * rc()->iMaxFrameBits) << eRcType;
    const int32_t iRounded = static_cast<int32_t>(rc()->fFrameQp + 0.5f);
    const int32_t iMax = static_cast<int32_t>(rc()->fQpMax);
    EXPECT_EQ(rc()->iPicQp, iRounded < iMax ? iRounded : iMax);
  }
}

TEST_F(RcState, FirstPictureAndIdrAfterPPictures)
{
  Reset(2);
  Start(XJ264E_FRM_IDR, 20000, 0);
  const double d = rc()->dQscale;
  EXPECT_DOUBLE_EQ(rc()->adLastQscale[2], d);
  EXPECT_DOUBLE_EQ(rc()->adLastQscale[0], 1.4 * d);
  EXPECT_EQ(rc()->iLastKind, 2);

  // An IDR after P pictures starts from the decayed average QP less 6 log2(1.4).
  rc()->dQpAccum = 30.0;
  rc()->dQpWeight = 1.0;
  rc()->iLastKind = 0;
  Start(XJ264E_FRM_IDR, 20000, 40);
  EXPECT_NEAR(rc()->fPlannedQp, 30.0 - 2.9125609630214515, 1e-4);
}

TEST_F(RcState, PictureQpsStayInsideTheLimits)
{
  for (int32_t eRcType : {0, 1, 2}) {
    for (int32_t iCost : {1, 50, 200000, 40000000}) {
      Reset(eRcType);
      rc()->fQpMin = 20.0f;
      rc()->fQpMax = 40.0f;
      const int32_t q = Start(XJ264E_FRM_IDR, iCost, 0);
      EXPECT_GE(q, 20) << eRcType << " " << iCost;
      EXPECT_LE(q, 40);
      EXPECT_GE(rc()->fFrameQp, 20.0f);
      EXPECT_LE(rc()->fFrameQp, 58.0f);
      EXPECT_LE(rc()->iFrameQp, 58);
    }
  }
}

// eRcType 0 moves the QP by 0.7 toward each row's share of what is left of the band.
TEST_F(RcState, RowStepsFollowTheBandTarget)
{
  const struct {
    float fStart;
    int32_t iRowBits;
    float fAfter;
  } cases[] = {
      {30.0f, 500, 29.3f},                        // under 0.8 x the share of 1000
      {30.0f, 1200, 30.7f},                       // over 1.1 x
      {30.0f, 1000, 30.0f}, {27.8f, 500, 27.5f},  // iFrameQp - 2.5
      {33.8f, 1200, 34.0f},                       // iFrameQp + 4
  };
  for (const auto &c : cases) {
    Reset(0);
    rc()->iFrameQp = 30;
    rc()->fFrameQp = c.fStart;
    rc()->iBandTarget = 1000 * kMbH;
    rc()->stRowsCur.pRowBits[0] = 0;
    rc()->fQpSum = 0.0f;
    for (int32_t x = 0; x < kMbW; x++) {
      XJ264E_RcMBEnd(&ctx_->stMainSlice, rc(), x == 0 ? c.iRowBits : 0, x, 0);
    }
    EXPECT_NEAR(rc()->fFrameQp, c.fAfter, 1e-5) << c.fStart << " " << c.iRowBits;
    EXPECT_EQ(rc()->iBandTarget, 1000 * kMbH - c.iRowBits);
    EXPECT_EQ(rc()->stRowsCur.pRowBits[0], c.iRowBits);
    EXPECT_NEAR(rc()->fQpSum, c.fStart * kMbW, 1e-3);  // added before the step
  }
}

TEST_F(RcState, BandPredictionUsesThePreviousPictureWhenItsCostIsClose)
{
  Reset(2);
  XJ264E_RC *r = rc();
  r->pRowPred = r->aRowPred[0];
  ctx_->stMainSlice.iEndMbRow = 2;
  r->stRowsCur.pRowBits[0] = 700;
  r->stRowsCur.pRowCost[1] = 1000;
  const double q = XJ264E_RcQp2Qscale(30.0);
  const double p1 = (0.25 * 1000) / q;
  const struct {
    int32_t iKind, iPrevKind, iPrevCost;
    float fRowQp;
    double dRow1;
  } cases[] = {
      {2, 0, 1000, 30.0f, p1},                 // IDR: the row predictor alone
      {0, 0, 1000, 30.0f, (p1 + 4000.0) / 2},  // same cost and QP: the old row's bits
      {0, 0, 1600, 30.0f, p1},                 // cost too far off
      {0, 2, 1000, 30.0f, p1},                 // previous picture an IDR
      {0, 0, 1000, 31.0f, p1 + p1},            // old QP above: plus the second predictor
  };
  for (const auto &c : cases) {
    r->iKind = c.iKind;
    r->stRowsPrev.iKind = c.iPrevKind;
    r->stRowsPrev.pRowCost[1] = c.iPrevCost;
    r->stRowsPrev.pRowBits[1] = 4000;
    r->stRowsCur.pRowQp[1] = c.fRowQp;
    EXPECT_NEAR(RcPredictBandBits(&ctx_->stMainSlice, r, 0, 30.0), 700.0 + c.dRow1, 1e-9)
        << c.iKind << " " << c.iPrevCost << " " << c.fRowQp;
  }
}

// eRcType 2 at the end of a row: the QP moves in half steps while the predicted band
// bits break a rule, within 4 QP of where the row left it.
TEST_F(RcState, LookAheadMovesTheQpInHalfSteps)
{
  const struct {
    int32_t y, iBandTarget, iMaxFrameBits, iSpent;
    float fPlannedQp, fAfter;
  } cases[] = {
      {0, 300, 66666, 100, 40.0f, 34.0f},     // over the target below the plan: up to +4
      {0, 300, 66666, 100, 30.0f, 30.0f},     // at the plan: no raise
      {1, 3000, 66666, 100, 30.0f, 26.0f},    // well under the target: down to -4
      {0, 30000, 2000, 1800, 30.0f, 47.0f},   // near the largest picture: up past +4
      {0, 100000, 2000, 1800, 30.0f, 30.0f},  // too little spent so far to judge
  };
  for (const auto &c : cases) {
    Reset(2);
    XJ264E_RC *r = rc();
    r->iKind = 0;
    r->pRowPred = r->aRowPred[0];
    r->fFrameQp = 30.0f;
    r->fPlannedQp = c.fPlannedQp;
    r->iBandTarget = c.iBandTarget;
    r->iMaxFrameBits = c.iMaxFrameBits;
    r->dBufferAvail = r->dBufferSize / 2;
    for (int32_t j = 0; j < kMbH; j++) {
      r->stRowsCur.pRowCost[j] = j <= c.y ? 5 : 1000;
      r->stRowsCur.pRowBits[j] = j < c.y ? c.iSpent : 0;
      r->stRowsCur.pRowQp[j] = 25.0f;
      r->stRowsPrev.pRowCost[j] = 0;
    }
    for (int32_t x = 0; x < kMbW; x++) {
      XJ264E_RcMBEnd(&ctx_->stMainSlice, r, x == 0 ? c.iSpent : 0, x, c.y);
    }
    EXPECT_EQ(r->fFrameQp, c.fAfter) << c.y << " " << c.iBandTarget << " " << c.iMaxFrameBits;
  }
}

// With two contexts the band targets split the picture's bits by the row costs.
TEST_F(RcState, BandTargetsSplitByRowCost)
{
  std::unique_ptr<XJ264E_SLICE_CTX> worker(new XJ264E_SLICE_CTX());
  for (int32_t eRcType : {0, 2}) {
    Reset(eRcType);
    ctx_->stParam.iThreadNum = 2;
    ctx_->iSliceCtxNum = 2;
    ctx_->apSliceCtx[1] = worker.get();
    ctx_->stMainSlice.iEndMbRow = 6;
    worker->iFirstMbRow = 6;
    worker->iEndMbRow = kMbH;
    for (int32_t i = 0; i < kMbW * kMbH; i++) {
      cost_[i] = i < 6 * kMbW ? 300 : 50;  // 6 x 300 against 12 x 50 per column
    }
    Start(XJ264E_FRM_IDR, 30000, 0);
    const XJ264E_RC &a = ctx_->stRc;
    const XJ264E_RC &b = worker->stRc;
    EXPECT_EQ(a.iBandCost, 6 * 300 * kMbW);
    EXPECT_EQ(b.iBandCost, 12 * 50 * kMbW);
    const double total = eRcType == 0 ? a.iPlanBits : a.dTargetBits;
    EXPECT_NEAR(a.iBandTarget, total * 0.75, 2.0) << eRcType;
    EXPECT_NEAR(b.iBandTarget, total * 0.25, 2.0);
    EXPECT_EQ(b.fFrameQp, a.fFrameQp);
    EXPECT_EQ(b.pRowPred, b.aRowPred[2]);
  }
}

TEST_F(RcState, PictureEndMovesWindowBufferAndRows)
{
  Reset(0);
  XJ264E_RC *r = rc();
  Start(XJ264E_FRM_IDR, 20000, 0);
  int32_t *pCurBits = r->stRowsCur.pRowBits;
  r->fQpSum = 30.0f * r->iMbCount;
  const int64_t iFill = r->i64BufferFill;
  XJ264E_RcFrameEnd(r, 40000);
  EXPECT_EQ(r->iWindowBits, static_cast<int32_t>(1000000 + 40000 - r->dBitsPerFrame));
  EXPECT_EQ(r->aiWindow[0], 40000);
  EXPECT_EQ(r->ullWindowIdx, 1u);
  EXPECT_EQ(r->i64BufferFill, iFill - 40000 + 33333);
  EXPECT_FLOAT_EQ(r->fQpSum, 30.0f);
  EXPECT_EQ(r->stRowsPrev.pRowBits, pCurBits);

  // An average QP at the floor leaves the buffer alone.
  Start(XJ264E_FRM_P, 20000, 1);
  r->fQpSum = 13.0f * r->iMbCount;
  const int64_t iFill2 = r->i64BufferFill;
  XJ264E_RcFrameEnd(r, 90000);
  EXPECT_EQ(r->i64BufferFill, iFill2);

  // iSkipMode 1 freezes the state.
  r->iSkipMode = 1;
  const XJ264E_RC before = *r;
  const XJ264E_RC_PRED pred = r->pFramePred[0];
  const int32_t iRowBits = r->stRowsCur.pRowBits[0];
  XJ264E_RcFrameEnd(r, 5000);
  XJ264E_RcMBEnd(&ctx_->stMainSlice, r, 300, kMbW - 1, 0);
  EXPECT_EQ(r->iWindowBits, before.iWindowBits);
  EXPECT_EQ(r->i64BufferFill, before.i64BufferFill);
  EXPECT_EQ(r->dCplxBits, before.dCplxBits);
  EXPECT_EQ(r->fQpSum, before.fQpSum);
  EXPECT_EQ(r->fFrameQp, before.fFrameQp);
  EXPECT_EQ(r->stRowsCur.pRowBits, before.stRowsCur.pRowBits);
  EXPECT_EQ(r->stRowsCur.pRowBits[0], iRowBits);
  EXPECT_EQ(std::memcmp(&pred, &r->pFramePred[0], sizeof(pred)), 0);
}

TEST_F(RcState, CostJumpRaisesTheType0CeilingForOnePicture)
{
  Reset(0);
  const struct {
    int32_t iCost;
    float fMax;
  } steps[] = {{1000, 48.0f}, {1900, 51.0f}, {1900, 48.0f}, {3000, 48.0f},
               {5500, 51.0f}, {9999, 51.0f}, {9999, 48.0f}};
  for (const auto &s : steps) {
    ctx_->stPic.stPreA.iFrameCost = s.iCost;
    XJ264E_RcCostJumpCeiling(ctx_.get());
    EXPECT_EQ(rc()->fQpMax, s.fMax) << s.iCost;
  }
  ctx_->stParam.bUserQpLimit = 1;
  ctx_->stParam.iMaxQP = 40;
  ctx_->stPic.stPreA.iFrameCost = 90000;
  XJ264E_RcCostJumpCeiling(ctx_.get());
  EXPECT_EQ(rc()->fQpMax, 40.0f);
}

TEST_F(RcState, QpLimitOfTheVariableRateMode)
{
  const int32_t iInner = (kMbW - 2) * (kMbH - 2);
  const struct {
    int32_t iDesktop, bAdapt;
    uint64_t ullFrameCount;
    double dIntra;
    int32_t bHigh, iCost;
    float fMin, fMax;
  } cases[] = {
      {0, 0, 5, 0.96, 0, 90000, 22.0f, 44.0f},        {0, 0, 5, 0.50, 0, 90000, 26.0f, 45.0f},
      {1, 0, 0, 0.50, 0, 90000, 26.0f, 38.0f},         // first picture
      {1, 0, 5, 0.90, 0, 90000, 31.0f, 39.0f},         // mostly intra
      {1, 0, 5, 0.10, 0, 101 * iInner, 31.0f, 39.0f},  // busy picture
      {1, 0, 5, 0.10, 0, 20000, 13.0f, 39.0f},        {1, 0, 5, 0.10, 1, 20000, 26.0f, 45.0f},
      {1, 1, 5, 0.10, 0, 400 * iInner, 31.0f, 42.0f},  // 3 more: 3 x 400 / 200 - 3
      {1, 1, 5, 0.10, 0, 900 * iInner, 31.0f, 49.0f},  // at most 10 more
  };
  for (const auto &c : cases) {
    Reset(1);
    ctx_->stParam.iDesktopShare = c.iDesktop;
    ctx_->stParam.isAdaptQPmax = c.bAdapt;
    ctx_->stFrame.ullFrameCount = c.ullFrameCount;
    ctx_->stPic.stPreA.dIntraRatio = c.dIntra;
    ctx_->stPic.stPreA.bHighActivity = c.bHigh;
    ctx_->stPic.stPreA.iFrameCost = c.iCost;
    ctx_->stPic.stPreA.fQpRelief = 0.0f;
    GetQpLimit(ctx_.get());
    EXPECT_EQ(rc()->fQpMin, c.fMin) << c.iDesktop << " " << c.dIntra << " " << c.iCost;
    EXPECT_EQ(rc()->fQpMax, c.fMax);
  }
}

// Cheap desktop pictures lower the ceiling by 0.5 each, down to the floor; a costly one
// puts it back.
TEST_F(RcState, ReliefLowersTheDesktopCeiling)
{
  Reset(1);
  ctx_->stParam.iDesktopShare = 1;
  ctx_->stFrame.ullFrameCount = 5;
  ctx_->stPic.stPreA.dIntraRatio = 0.1;
  const struct {
    int32_t iCost;
    float fMax;
  } steps[] = {{10, 38.5f}, {10, 38.0f}, {10, 37.5f}, {90000, 39.0f}};
  for (const auto &s : steps) {
    ctx_->stPic.stPreA.iFrameCost = s.iCost;
    GetQpLimit(ctx_.get());
    EXPECT_EQ(rc()->fQpMax, s.fMax) << s.iCost;
  }
  ctx_->stPic.stPreA.fQpRelief = 40.0f;
  ctx_->stPic.stPreA.iFrameCost = 10;
  GetQpLimit(ctx_.get());
  EXPECT_EQ(rc()->fQpMax, 13.0f);

  // Caller's limits are kept.
  ctx_->stParam.bUserQpLimit = 1;
  rc()->fQpMin = 20.0f;
  rc()->fQpMax = 30.0f;
  GetQpLimit(ctx_.get());
  EXPECT_EQ(rc()->fQpMin, 20.0f);
  EXPECT_EQ(rc()->fQpMax, 30.0f);
}

// A desktop picture far over the size limit whose QP is already at the ceiling is not
// coded again, and keeps what its one pass counted: the picture end sees its QPs.
TEST(RcDesktopPass, OversizedPictureAtTheCeilingKeepsItsCounts)
{
  xj264e_test::Callbacks cb;
  tagIXJ264E_INIT_PARAM init = xj264e_test::ValidInit(&cb, 352, 288);
  IXJ264E_HANDLE h = nullptr;
  ASSERT_EQ(IXJ264E_Create(&h, &init), IXJ264E_OK) << cb.lastError();
  tagIXJ264E_CTRL_PARAM c = xj264e_test::ValidCtrl(352, 288);
  c.eRcType = 1;
  c.iDesktopShare = 1;
  c.iBitRate = 10;
  c.iMaxBitRate = 20;
  c.fPeakRatio = 1.0f;
  ASSERT_EQ(IXJ264E_Control(h, IXJ264E_CMD_SET, &c), IXJ264E_OK) << cb.lastError();
  std::vector<uint8_t> yuv(352 * 288 * 3 / 2);
  std::mt19937 rng(7);
  for (uint8_t &v : yuv) {
    v = static_cast<uint8_t>(rng());
  }
  tagIXJ264E_IN_ARGS in{};
  in.pY = yuv.data();
  in.pU = yuv.data() + 352 * 288;
  in.pV = yuv.data() + 352 * 288 * 5 / 4;
  in.iLTRFIdxArray[0] = -1;
  tagIXJ264E_OUT_ARGS out{};
  ASSERT_EQ(IXJ264E_Encode(h, &in, &out), IXJ264E_OK) << cb.lastError();
  const XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(h);
  EXPECT_GT(out.iStreamLen * 8, 176000);  // over 160 kbit/s x 1 x 1.1
  EXPECT_EQ(ctx->stFrame.iPicQp, 38);     // the first desktop picture's ceiling
  EXPECT_GE(ctx->stRc.fQpSum, 38.0f);     // the average of the picture's QPs
  EXPECT_EQ(ctx->stRc.i64BufferFill, static_cast<int64_t>(ctx->stRc.dBitsPerFrame));  // drained
  IXJ264E_Delete(h);
}

}  // namespace
