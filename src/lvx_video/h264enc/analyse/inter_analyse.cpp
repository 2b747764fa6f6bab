// The inter decision of a P macroblock: P_SKIP, a 16x16 P_L0 partition with the best
// of the searched references, or intra when its luma costs less.
#include "xj264e_analyse.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"
#include "xj264e_me.h"

namespace {

// What one reference's search left in the 16x16 record.
struct RefResult {
  XJ264E_MV mv;
  XJ264E_MV mvp;
  int32_t iCost;
  int32_t iMvCost;
  int32_t iRefCost;
};

int32_t Abs(int32_t v)
{
  return v < 0 ? -v : v;
}

// Bits of ref_idx_l0 as the slice header's index count makes them.
int32_t RefBits(const XJ264E_SLICE *s, int32_t iRef)
{
  const int32_t n = s->iNumRefAvail;
  if (n <= 1) {
    return 0;
  }
  return n == 2 ? 1 : BS_SIZE_UE_LESS255[iRef];
}

// References searched in this picture that the list holds.
int32_t SearchedRefs(const XJ264E_SLICE_CTX *ctx)
{
  const FrameStore *f = XJ264E_PicFrame(ctx);
  const int32_t n = XJ264E_RefListLength(f);
  return f->iNumRefActive < n ? f->iNumRefActive : n;
}

void SetCostTables(const CurMb *mb, InterBlock *b)
{
  b->pCostX = mb->pMvCost - b->mvp.s.iX;
  b->pCostY = mb->pMvCost - b->mvp.s.iY;
}

void SetNeighbourSkip(XJ264E_ME *me, const MbCache *c)
{
  const bool tl = c->aiNbType[0] == XJ264E_MB_P_SKIP;
  const bool t = c->aiNbType[1] == XJ264E_MB_P_SKIP;
  const bool tr = c->aiNbType[2] == XJ264E_MB_P_SKIP;
  const bool l = c->aiNbType[3] == XJ264E_MB_P_SKIP;
  me->bNbSkip = l || t || tl || tr;
  me->bAllNbSkip = l && t && tr;
}

int32_t DecideSkip(XJ264E_ME *me)
{
  InterBlock *b = &me->astBlock[XJ264E_IB_16x16];
  me->iInterType = XJ264E_MB_P_SKIP;
  me->iInterPart = XJ264E_MBPART_16x16;
  me->bInterT8x8 = 0;
  b->iRef = 0;
  b->mv = me->aSkipMv;
  return 1;
}

RefResult SearchRef(XJ264E_SLICE_CTX *ctx, int32_t iRef)
{
  CurMb *mb = &ctx->stCurMb;
  InterBlock *b = &ctx->stMe.astBlock[XJ264E_IB_16x16];
  if (iRef > 0) {
    XJ264E_Get16x16MVP(mb->pCache, iRef, &b->mvp);
  }
  SetCostTables(mb, b);
  XJ264E_SetInterRef(ctx, b, iRef);
  XJ264E_MV cands[XJ264E_ME_MAX_CANDS];
  const int32_t n = GetCandidateMvs(ctx, b->mvp, iRef, cands);
  XJ264E_MeSearch(ctx, b, n, cands);
  mb->pCandMvCur[iRef * XJ264E_PicFrame(ctx)->iMbWidth + mb->iMbX] =
      static_cast<int32_t>(b->mv.uiWord);
  RefResult r = {b->mv, b->mvp, b->iCost, b->iMvCost, mb->iLambda * RefBits(&ctx->stSlice, iRef)};
  return r;
}

// Searches every reference; the 16x16 record takes the winner with its cost including
// the reference bits, whose cost *piRefCost receives.
int32_t SearchRefs(XJ264E_SLICE_CTX *ctx, int32_t *piRefCost)
{
  InterBlock *b = &ctx->stMe.astBlock[XJ264E_IB_16x16];
  RefResult best = {};
  int32_t iBest = -1;
  const int32_t n = SearchedRefs(ctx);
  for (int32_t j = 0; j < n; j++) {
    const RefResult r = SearchRef(ctx, j);
    if (iBest < 0 || r.iCost + r.iRefCost < best.iCost + best.iRefCost) {
      best = r;
      iBest = j;
    }
  }
  b->mv = best.mv;
  b->mvp = best.mvp;
  b->iCost = best.iCost + best.iRefCost;
  b->iMvCost = best.iMvCost;
  SetCostTables(&ctx->stCurMb, b);
  XJ264E_SetInterRef(ctx, b, iBest);
  ctx->stCurMb.pCache->aiRef[4] = static_cast<int8_t>(iBest);
  *piRefCost = best.iRefCost;
  return b->iCost;
}

bool NearSkipMv(const XJ264E_MV a, const XJ264E_MV b)
{
  return Abs(a.s.iX - b.s.iX) <= 3 && Abs(a.s.iY - b.s.iY) <= 3;
}

// The transform size of a P_L0 MB, measured on its prediction.
void ChooseTransform(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  XJ264E_ME *me = &ctx->stMe;
  const XJ264E_PIXEL_FXN *p = &ctx->pstEnc->stFxn.PixelFxn;
  if (mb->bUse8x8Transform != 1) {
    me->bInterT8x8 = 0;
    return;
  }
  mb->iMbType = me->iInterType;
  mb->iPartition = me->iInterPart;
  XJ264E_MbMcP(ctx);
  me->bInterT8x8 =
      p->Satd8[XJ264E_PART_16x16](mb->pFencY, XJ264E_FENC_STRIDE, mb->pFdecY, XJ264E_FDEC_STRIDE) <
      p->Satd4[XJ264E_PART_16x16](mb->pFencY, XJ264E_FENC_STRIDE, mb->pFdecY, XJ264E_FDEC_STRIDE);
}

}  // namespace

extern "C" {

XJ264E_MV XJ264E_ClipSkipMv(const XJ264E_SLICE_CTX *ctx)
{
  const CurMb *mb = &ctx->stCurMb;
  const XJ264E_MV s = ctx->stMe.aSkipMv;
  XJ264E_MV v;
  v.s.iX = s.s.iX < mb->iMvMinX ? mb->iMvMinX : (s.s.iX > mb->iMvMaxX ? mb->iMvMaxX : s.s.iX);
  v.s.iY = s.s.iY < mb->iMvMinY ? mb->iMvMinY : (s.s.iY > mb->iMvMaxY ? mb->iMvMaxY : s.s.iY);
  return v;
}

void XJ264E_CopySkipRecData(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  InterBlock *b = &ctx->stMe.astBlock[XJ264E_IB_16x16];
  b->mv = XJ264E_ClipSkipMv(ctx);
  XJ264E_SetInterRef(ctx, b, 0);
  XJ264E_McLuma(b, mb->pFdecY);
  if (b->mv.uiWord == 0) {
    ctx->pstEnc->stFxn.PixelMcFxn.LoadDeinterleaveChromaFdec(mb->pFdecU, b->pRefChroma,
                                                             b->iRefStrideC, 8);
  } else {
    ctx->pstEnc->stFxn.PixelMcFxn.McChroma(mb->pFdecU, mb->pFdecV, XJ264E_FDEC_STRIDE,
                                           b->pRefChroma, b->iRefStrideC, b->mv.s.iX, b->mv.s.iY, 8,
                                           8);
  }
  b->mv = ctx->stMe.aSkipMv;
}

int32_t XJ264E_AnalysePMB(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  XJ264E_ME *me = &ctx->stMe;
  InterBlock *b = &me->astBlock[XJ264E_IB_16x16];
  const XJ264E_PARAM *p = &ctx->pstEnc->stParam;
  for (int32_t &c : me->aiPartCost) {
    c = 0x7FFFFFFF;
  }
  if (SearchedRefs(ctx) == 0) {
    // A list that starts past its last picture leaves nothing to predict from.
    XJ264E_MBUpdateInfo_UpLeftEdge(ctx, mb->iMbX);
    (void)XJ264E_FastILumaAnalyse(ctx, XJ264E_INTRA_LIMIT);
    (void)XJ264E_FastIChromaAnalyse(ctx);
    return 0;
  }
  XJ264E_Get16x16MVP(mb->pCache, 0, &b->mvp);
  XJ264E_GetSkipMv(mb->pCache, &me->aSkipMv);
  SetNeighbourSkip(me, mb->pCache);
  bool bProbed = false;
  if (me->bNbSkip != 0 || p->iSkipMode == 1) {
    me->bNbSkip = XJ264E_ProbeSkipMbP(ctx);
    bProbed = true;
    if (me->bNbSkip == 1 && (me->bAllNbSkip != 0 || p->iSkipMode == 1)) {
      return DecideSkip(me);
    }
  }
  int32_t iRefCost = 0;
  const int32_t K = SearchRefs(ctx, &iRefCost);
  me->aiPartCost[0] = K;
  // A skip the probe accepted costs no bits: no intra MB can be cheaper.
  if (bProbed && me->bNbSkip == 1 && NearSkipMv(b->mv, me->aSkipMv)) {
    DecideSkip(me);
    XJ264E_CopySkipRecData(ctx);
    return 1;
  }
  // Intra must beat the inter cost by the bits its mb_type takes in a P slice.
  const int32_t iIntraLimit = K - mb->iLambda * XJ264E_P_INTRA_MBTYPE_BITS;
  if (iIntraLimit > 0) {
    XJ264E_MBUpdateInfo_UpLeftEdge(ctx, mb->iMbX);
    if (XJ264E_FastILumaAnalyse(ctx, iIntraLimit) < iIntraLimit) {
      (void)XJ264E_FastIChromaAnalyse(ctx);
      return 0;
    }
  }
  me->iInterType = XJ264E_MB_P_L0;
  me->iInterPart = XJ264E_MBPART_16x16;
  if (!(K < p->iFMEThresh * (mb->iQp + 10))) {
    b->iCost -= iRefCost;
    XJ264E_SubPelRefine(ctx, b);
  }
  ChooseTransform(ctx);
  return 1;
}

}  // extern "C"
