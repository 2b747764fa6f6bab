// Buffers and set-up of the picture analysis, for the encoder and for the object.
#include "xj264e_analyse.h"
#include "xj264e_context.h"
#include "xj264e_preproc.h"

namespace {

// Prepares the analysis record in two stages: the Init functions allocate from the context's pool
// by maximum picture size, and the Set functions derive geometry and the search record from the
// current size through SetUp. The encoder's variant allocates only per-macroblock arrays, because
// its half-size sets come from frame records, while the object's variant allocates two complete
// sets of its own. SetUp copies pointers out of the main slice context and kernel table, so those
// must be filled before it runs.
void *Alloc(MemPool *mm, int32_t iBytes)
{
  return XJ264E_MmMalloc(mm, static_cast<uint32_t>(iBytes), XJ264E_ALIGN);
}

int32_t MaxMbs(const XJ264E_PARAM *p)
{
  return XJ264E_MbSpan(p->iMaxWidth) * XJ264E_MbSpan(p->iMaxHeight);
}

// Geometry, cost tables and the motion-search record for 8x8 half-size blocks.
void SetUp(XJ264ENCODER *ctx, int32_t iLowWidth, int32_t iLowHeight)
{
  XJ264E_PREPROC *pre = &ctx->stPic.stPreA;
  const XJ264E_FXN *f = &ctx->stFxn;
  // One increment from all ones wraps to 0, the value at which XJ264E_PreAnalyse treats the
  // picture as intra-only.
  pre->ullCounter = UINT64_MAX;
  pre->iAnalysisQp = 26;
  pre->iBlockSize = 8;
  pre->iLowWidth = iLowWidth;
  pre->iLowHeight = iLowHeight;
  // Gives the smallest multiple of XJ264E_ALIGN that holds the width plus 64 columns, 32 of border
  // on each side.
  pre->iLowStride = (XJ264E_ALIGN + iLowWidth + 63) / XJ264E_ALIGN * XJ264E_ALIGN;
  // Skips 32 border rows and 32 columns, so offsets down to -32 stay inside the plane; a stride of
  // 256 gives 8224.
  pre->iLowOrigin = pre->iLowStride * XJ264E_LOWRES_BORDER + XJ264E_LOWRES_BORDER;
  pre->iSearchParam = ctx->stMainSlice.stAnalysis.aiQualityRow[XJ264E_QROW_ME_RANGE];
  for (int32_t q = 0; q < 52; q++) {
    // Only the pointers are taken, so the tables must outlive this record.
    pre->apMvCost[q] = ctx->stMainSlice.stQuant.apMvCost[q];
  }
  InterBlock *me = &pre->stMe;
  me->iPart = XJ264E_PART_8x8;
  XJ264E_PreProcScratch(pre, ctx->stMainSlice.stCurMb.pFencY, ctx->stMainSlice.stCurMb.pFdecU);
  me->iWidth = 8;
  me->iHeight = 8;
  me->iRefStride = pre->iLowStride;
  me->pfSad = f->PixelFxn.Sad[XJ264E_PART_8x8];
  me->pfSadM3 = f->PixelFxn.SadM3[XJ264E_PART_8x8];
  me->pfSadM4 = f->PixelFxn.SadM4[XJ264E_PART_8x8];
}

}  // namespace

extern "C" {

void XJ264E_PreProcScratch(XJ264E_PREPROC *pre, uint8_t *pFencY, uint8_t *pFdecU)
{
  InterBlock *me = &pre->stMe;
  me->pFencY = pFencY;
  me->pFdecY = pFdecU;  // the intra predictions of the analysis
  // This points into the record itself, so a copied record needs this call again or its search
  // would use the limits of the source record.
  me->pMvLimits = pre->aiMvLimits;
}

void XJ264E_InitPreProc(XJ264ENCODER *ctx)
{
  XJ264E_PREPROC *pre = &ctx->stPic.stPreA;
  const int32_t mbs = MaxMbs(&ctx->stParam);
  pre->pMbQpOffset = static_cast<float *>(Alloc(&ctx->stMM, 4 * mbs));
  pre->pMbSpare = static_cast<int32_t *>(Alloc(&ctx->stMM, 2 * mbs + 6));
  pre->pMbCost = static_cast<int32_t *>(Alloc(&ctx->stMM, 4 * mbs));
  pre->pMbIntraFlag = static_cast<int32_t *>(Alloc(&ctx->stMM, 4 * mbs));
  pre->pMbSpare2 = static_cast<int32_t *>(Alloc(&ctx->stMM, 4 * mbs));
}

void XJ264E_SetPreProc(XJ264ENCODER *ctx)
{
  SetUp(ctx, ctx->stFrame.iCodedWidth / 2, ctx->stFrame.iCodedHeight / 2);
}

void XJ264PreA_InitPreProc(XJ264ENCODER *ctx)
{
  XJ264E_PREPROC *pre = &ctx->stPic.stPreA;
  const XJ264E_PARAM *p = &ctx->stParam;
  const int32_t lw = XJ264E_RoundUp(p->iMaxWidth, XJ264E_ALIGN) / 2;
  const int32_t lh = XJ264E_RoundUp(p->iMaxHeight, XJ264E_ALIGN) / 2;
  const int32_t plane =
      XJ264E_RoundUp(lw + 63, XJ264E_ALIGN) * XJ264E_RoundUp(lh + 127, XJ264E_ALIGN);
  // An 8x8 half-size block covers 16x16 picture samples, so the macroblock count also sizes the
  // per-block vectors and flags.
  const int32_t mbs = MaxMbs(&ctx->stParam);
  XJ264E_LOWRES *sets[2] = {&pre->stCur, &pre->stRef};
  for (XJ264E_LOWRES *set : sets) {
    for (uint8_t *&pl : set->apPlane) {
      pl = static_cast<uint8_t *>(Alloc(&ctx->stMM, plane));
    }
  }
  for (XJ264E_LOWRES *set : sets) {
    set->pMv = static_cast<uint32_t *>(Alloc(&ctx->stMM, 4 * mbs));
  }
  for (XJ264E_LOWRES *set : sets) {
    set->pFlag = static_cast<uint8_t *>(Alloc(&ctx->stMM, mbs));
  }
  pre->pLumaCopy = static_cast<uint8_t *>(
      Alloc(&ctx->stMM, XJ264E_RoundUp(p->iMaxWidth + 63, XJ264E_ALIGN) *
                            XJ264E_RoundUp(p->iMaxHeight + 63, XJ264E_ALIGN)));
}

void XJ264PreA_SetPreProc(XJ264ENCODER *ctx)
{
  // Uses the current image size, which must stay within the maximum that sized the buffers.
  const XJ264E_PARAM *p = &ctx->stParam;
  SetUp(ctx, XJ264E_RoundUp(p->iImgWidth, XJ264E_ALIGN) / 2,
        XJ264E_RoundUp(p->iImgHeight, XJ264E_ALIGN) / 2);
}

}  // extern "C"
