// Per-MB form of the deblocking pass: the edges of the current MB, with its strengths
// taken from CurMb and the neighbour cache instead of the frame record.
#include <stddef.h>

#include "xj264e_context.h"
#include "xj264e_loopfilter.h"

namespace {

// Neighbour MB as far as the edge filtering reads it: the cache holds the left MB's
// right column and the top MB's bottom row of counts and vectors.
void LoadNeighbour(const MbInfo *pInfo, int32_t iType, int32_t iQp, int32_t iRef, XJ264E_LFMB *m,
                   uint8_t *pNnz, uint32_t uiMask)
{
  if (pInfo->bTransform8x8) {
    XJ264E_LoopFilterNnz8x8(pNnz, pInfo->uCbp, uiMask);
  }
  m->iMbType = iType;
  m->iQp = iQp;
  m->bTransform8x8 = pInfo->bTransform8x8;
  m->iRef = iRef;
  m->pNnz = pNnz;
}

}  // namespace

extern "C" {

void XJ264E_LoopFilterMB(XJ264E_SLICE_CTX *ctx)
{
  if (ctx->stLoopFilter.disable_deblocking_filter_idc == 1) {
    return;
  }
  const CurMb *mb = &ctx->stCurMb;
  const MbCache *c = mb->pCache;
  uint8_t auNnz[16], auNnzLeft[16] = {0}, auNnzTop[16] = {0};
  uint32_t auMv[4], auMvLeft[4] = {0}, auMvTop[4] = {0};
  for (int32_t k = 0; k < 16; k++) {
    auNnz[k] = c->auNnz[20 + 8 * (k >> 2) + (k & 3)];
  }
  for (int32_t i = 0; i < 4; i++) {
    auNnzTop[12 + i] = c->auNnz[12 + i];
    auNnzLeft[4 * i + 3] = c->auNnz[19 + 8 * i];
  }
  const int32_t aiCurMv[4] = {5, 6, 9, 10};
  for (int32_t b = 0; b < 4; b++) {
    auMv[b] = c->aMv[aiCurMv[b]].uiWord;
  }
  auMvTop[2] = c->aMv[1].uiWord;
  auMvTop[3] = c->aMv[2].uiWord;
  auMvLeft[1] = c->aMv[4].uiWord;
  auMvLeft[3] = c->aMv[8].uiWord;
  if (mb->bTransform8x8) {
    XJ264E_LoopFilterNnz8x8(auNnz, mb->iCbp, XJ264E_LF_NNZ_ALL);
  }
  const XJ264E_LFMB stCur = {mb->iMbType, mb->iQp, mb->bTransform8x8, c->aiRef[4], auNnz, auMv};
  XJ264E_LFMB stLeft = {0, 0, 0, 0, NULL, auMvLeft};
  XJ264E_LFMB stTop = {0, 0, 0, 0, NULL, auMvTop};
  const bool bLeft = (mb->uNeighbours & XJ264E_NB_LEFT) != 0;
  const bool bTop = (mb->uNeighbours & XJ264E_NB_TOP) != 0;
  if (bLeft) {
    const MbInfo *pLeft = &mb->pMbInfoCur[mb->iMbX - 1];
    LoadNeighbour(pLeft, c->aiNbType[3], pLeft->iQp, c->aiRef[3], &stLeft, auNnzLeft,
                  XJ264E_LF_NNZ_RIGHT);
  }
  if (bTop) {
    LoadNeighbour(&mb->pMbInfoUp[mb->iMbX], c->aiNbType[1], mb->iTopQp, c->aiRef[1], &stTop,
                  auNnzTop, XJ264E_LF_NNZ_BOTTOM);
  }
  XJ264E_LoopFilterEdges(ctx, &stCur, bLeft ? &stLeft : NULL, bTop ? &stTop : NULL, mb->pRecY,
                         mb->pRecC);
}

}  // extern "C"
