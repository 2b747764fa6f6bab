// The mode decision stored into the current MB and its cache: MB type, chroma mode
// and the 16 intra-mode cells the writers and the neighbours read.
#include "xj264e_analyse.h"
#include "xj264e_context.h"

namespace {

void SetMode4x4(MbCache *c, const IntraBlock *b, int8_t iMode)
{
  c->aiIntraMode[b->uModeIdx] = iMode;
}

// The four cells of an 8x8 block.
void SetIntraModes8x8(MbCache *c, const IntraBlock *b)
{
  const int32_t i = b->uModeIdx;
  c->aiIntraMode[i] = c->aiIntraMode[i + 1] = b->iBestMode;
  c->aiIntraMode[i + 6] = c->aiIntraMode[i + 7] = b->iBestMode;
}

}  // namespace

extern "C" {

void XJ264E_IMBSaveCache(XJ264ENCODER *ctx, int32_t iType)
{
  CurMb *mb = &ctx->stCurMb;
  MbCache *c = mb->pCache;
  const XJ264E_ANALYSIS *a = &ctx->stAnalysis;
  mb->iMbType = iType;
  mb->iChromaPredMode = a->astChroma[0].iBestMode;
  if (iType == XJ264E_MB_I8x8) {
    for (int32_t i = 0; i < 4; i++) {
      SetIntraModes8x8(c, &a->astI8x8[i]);
    }
  } else if (iType == XJ264E_MB_I16x16) {
    for (int32_t k = 0; k < 16; k++) {
      SetMode4x4(c, &a->astI4x4[k], a->stI16x16.iBestMode);
    }
  } else {
    for (int32_t k = 0; k < 16; k++) {
      SetMode4x4(c, &a->astI4x4[k], a->astI4x4[k].iBestMode);
    }
  }
}

void XJ264E_PMBSaveCache(XJ264ENCODER *ctx, int32_t isInter)
{
  if (isInter == 1) {
    return;  // inter results come with the inter decision; nothing calls this yet
  }
  MbCache *c = ctx->stCurMb.pCache;
  const int32_t CUR_MVD[4] = {5, 6, 9, 10};
  c->aiRef[4] = XJ264E_INTRA_REF;
  for (int32_t i : CUR_MVD) {
    c->aMvd[i].uiWord = 0;
  }
  XJ264E_IMBSaveCache(ctx, ctx->stAnalysis.iIntraType);
}

}  // extern "C"
