// The analysis set-up (quality row, derived cost slots) and the per-MB entry that sets
// the MB's lambda, vector limits and intra-refresh flag before the mode decision.
#include "checked_string.h"
#include "xj264e_analyse.h"
#include "xj264e_context.h"
#include "xj264e_me.h"

extern "C" {

// The last valid index is 254. The analysis multiplies an entry by lambda to price a mode or
// reference index.
const uint8_t BS_SIZE_UE_LESS255[255] = {
    1,  3,  3,  5,  5,  5,  5,  7,  7,  7,  7,  7,  7,  7,  7,  9,  9,  9,  9,  9,  9,  9,  9,  9,
    9,  9,  9,  9,  9,  9,  9,  11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11,
    11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
};

}  // extern "C"

namespace {

// One row per admitted quality level.
const int32_t QUALITY_TABLE[3][XJ264E_QROW_NUM] = {
    {16, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0},
    {16, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {16, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// In whole pels; SetMvLimits multiplies it by 4, giving 512 quarter pels.
const int32_t MAX_MV_LENGTH = 128;

int32_t Clip(int32_t v, int32_t lo, int32_t hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// Vector limits in quarter pels for the MB column x; the rows' limits change once per
// row, at x = 0.
void SetMvLimits(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const int32_t r4 = 4 * ctx->stAnalysis.iMaxMvLength;
  const int32_t x = mb->iMbX;
  // One macroblock is 64 quarter pels and 96 is 24 pels, so a vector may reach 24 pels past the
  // picture's edge. Column 2 gets -96 - 128 = -224; in the last column the maximum is 64 + 32 =
  // 96.
  mb->iMvMinX = static_cast<int16_t>(-96 - 64 * x);
  mb->iMvMaxX = static_cast<int16_t>(64 * (XJ264E_PicFrame(ctx)->iMbWidth - x) + 32);
  mb->iMvMinXSearch = static_cast<int16_t>(Clip(mb->iMvMinX, -r4, r4));
  mb->iMvMaxXSearch = static_cast<int16_t>(Clip(mb->iMvMaxX, -r4, r4));
  // The full-pel limits lie 20 quarter pels, or 5 pels, inside the search limits: -512 becomes
  // -492 and 512 becomes 492.
  mb->iMvMinXFpel = static_cast<int16_t>(mb->iMvMinXSearch + 20);
  mb->iMvMaxXFpel = static_cast<int16_t>(mb->iMvMaxXSearch - 20);
  // The other columns reuse the vertical limits left in the MB record, so column 0 of a row has to
  // come through here before them.
  if (x != 0) {
    return;
  }
  const int32_t y = mb->iMbY;
  mb->iMvMinY = static_cast<int16_t>(-96 - 64 * y);
  mb->iMvMaxY = static_cast<int16_t>(64 * (XJ264E_PicFrame(ctx)->iMbHeight - y) + 32);
  // The minimum has a second bound of 2016, which takes no effect with the length of 128 set by
  // XJ264E_InitAnalysis, as r4 is then 512.
  mb->iMvMinYSearch = static_cast<int16_t>(Clip(mb->iMvMinY, -(r4 < 2016 ? r4 : 2016), r4));
  mb->iMvMaxYSearch = static_cast<int16_t>(Clip(mb->iMvMaxY, -r4, r4));
  mb->iMvMinYFpel = static_cast<int16_t>(mb->iMvMinYSearch + 20);
  mb->iMvMaxYFpel = static_cast<int16_t>(mb->iMvMaxYSearch - 20);
}

// Picks the MBs whose raster index leaves the remainder iMirCount: period 10 and count 3 select
// MBs 3, 13, 23 and so on. A period of -1 turns this off; any other value is a divisor and must
// not be 0.
int32_t IsRefreshMb(const XJ264E_SLICE_CTX *ctx)
{
  const FrameStore *f = XJ264E_PicFrame(ctx);
  if (f->iMirPeriod == -1) {
    return 0;
  }
  return ctx->stCurMb.iMbXY % f->iMirPeriod == f->iMirCount;
}

}  // namespace

extern "C" {

// Copies the SAD forms into the selector slots; a failing copy leaves the rest.
void XJ264E_SelectCostFxn(XJ264E_PIXEL_FXN *p)
{
  if (memcpy_s(p->CostM3, sizeof(p->CostM3), p->SadM3, sizeof(p->SadM3)) != 0) {
    return;
  }
  if (memcpy_s(p->CostM4, sizeof(p->CostM4), p->SadM4, sizeof(p->SadM4)) != 0) {
    return;
  }
  // The luma analysis calls IPredCostM3 for the 16x16, 8x8 and 4x4 slots, so they must be filled
  // before the first MB is analysed.
  const int32_t slots[] = {XJ264E_IPRED_16x16, XJ264E_IPRED_8x8, XJ264E_IPRED_CHROMA,
                           XJ264E_IPRED_4x4};
  for (int32_t s : slots) {
    p->IPredCostM3[s] = p->IPredSadM3[s];
  }
}

void XJ264E_InitAnalysis(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_ANALYSIS *a = &ctx->stAnalysis;
  const XJ264E_PARAM *p = &ctx->pstEnc->stParam;
  for (int32_t c = 0; c < XJ264E_QROW_NUM; c++) {
    a->aiQualityRow[c] = QUALITY_TABLE[p->quality][c];
  }
  a->iMaxMvLength = MAX_MV_LENGTH;
  a->bI8x8InI = p->dct8x8 != 0;
  a->bI8x8InP = p->dct8x8 != 0 && (p->quality == 1 || p->quality == 2);
  if (p->eRcType == XJ264E_RC_TYPE_VBR && p->iDesktopShare == 1) {
    for (int32_t c = 1; c <= 4; c++) {
      a->aiQualityRow[c] = 0;  // no sub-pel refinement for screen content
    }
  }
}

// There is no inter cost to beat here, so both returned costs are dropped; the decision travels
// through iIntraType and the block records. The edge update runs first because prediction reads
// the neighbouring samples.
void XJ264E_AnalyseIMB(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_MBUpdateInfo_UpLeftEdge(ctx, ctx->stCurMb.iMbX);
  (void)XJ264E_FastILumaAnalyse(ctx, XJ264E_INTRA_LIMIT);
  (void)XJ264E_FastIChromaAnalyse(ctx);
  XJ264E_IMBSaveCache(ctx, ctx->stAnalysis.iIntraType);
}

void XJ264E_AnalyseMB(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  mb->bTransform8x8 = 0;
  // Set before any analysis, since every bit count there is priced with it; iQp must already hold
  // this MB's value.
  mb->iLambda = QP_LAMBDA_TABLE[mb->iQp];
  if (XJ264E_PicFrame(ctx)->eFrmType != XJ264E_FRM_IDR) {
    SetMvLimits(ctx);
  }
  mb->bForceIntra = IsRefreshMb(ctx);
  // A refresh MB, or any MB of a mostly intra picture, skips the inter search. XJ264E_AnalysePMB
  // returns 1 for inter and 0 for intra, and that result goes straight to the save.
  if (ctx->stSlice.eSliceType == XJ264E_SLICE_P && mb->bForceIntra == 0 &&
      XJ264E_PicAnalysis(ctx)->bMostlyIntra == 0) {
    XJ264E_PMBSaveCache(ctx, XJ264E_AnalysePMB(ctx));
    return;
  }
  XJ264E_AnalyseIMB(ctx);
}

}  // extern "C"
