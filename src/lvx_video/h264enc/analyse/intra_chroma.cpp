// The chroma intra decision: one mode for both planes, from the candidates that the
// left, top and top-left neighbours allow.
#include "xj264e_analyse.h"
#include "xj264e_clip.h"
#include "xj264e_context.h"

namespace {

const XJ264E_MODE_LIST CHROMA_NONE = {1, {XJ264E_CHROMA_DC_128}};
const XJ264E_MODE_LIST CHROMA_LEFT = {2, {XJ264E_CHROMA_DC_LEFT, XJ264E_CHROMA_H}};
const XJ264E_MODE_LIST CHROMA_TOP = {2, {XJ264E_CHROMA_DC_TOP, XJ264E_CHROMA_V}};
const XJ264E_MODE_LIST CHROMA_BOTH = {3, {XJ264E_CHROMA_V, XJ264E_CHROMA_H, XJ264E_CHROMA_DC}};
// Plane prediction also reads the top-left corner sample, so it is offered only when all three
// neighbours exist.
const XJ264E_MODE_LIST CHROMA_ALL = {
    4, {XJ264E_CHROMA_V, XJ264E_CHROMA_H, XJ264E_CHROMA_DC, XJ264E_CHROMA_P}};

const XJ264E_MODE_LIST *Candidates(uint8_t m)
{
  const bool left = (m & XJ264E_NB_LEFT) != 0;
  const bool top = (m & XJ264E_NB_TOP) != 0;
  if (left && top) {
    return (m & XJ264E_NB_TOPLEFT) ? &CHROMA_ALL : &CHROMA_BOTH;
  }
  return left ? &CHROMA_LEFT : top ? &CHROMA_TOP : &CHROMA_NONE;
}

// Predicts straight into the decode block, overwriting the previous candidate. After the loop the
// block holds the last mode tried, not the winner, which has to be predicted again.
int32_t PlaneCost(const XJ264E_FXN *f, const IntraBlock *b, int32_t iMode)
{
  f->PredictFxn.PredChroma[iMode](b->pFdec);
  return b->pfCost(b->pFenc, XJ264E_FENC_STRIDE, b->pFdec, XJ264E_FDEC_STRIDE);
}

}  // namespace

extern "C" {

// The winning mode and the joint cost go into the U record only; V's record just supplies its
// pointers. The callers decide between intra and inter on luma cost alone.
int32_t XJ264E_FastIChromaAnalyse(XJ264E_SLICE_CTX *ctx)
{
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const CurMb *mb = &ctx->stCurMb;
  IntraBlock *u = &ctx->stAnalysis.astChroma[0];
  const IntraBlock *v = &ctx->stAnalysis.astChroma[1];
  const XJ264E_MODE_LIST *l = Candidates(mb->uNeighbours);
  u->iBestCost = XJ264E_COST_MAX;
  u->iBestMode = l->aiMode[0];
  for (int32_t j = 0; j < l->iCount; j++) {
    const int32_t mode = l->aiMode[j];
    // The mode bits are charged once for both planes: SADs of 300 and 280, lambda 4 and a table
    // index of 1 (3 bits) give 592.
    const int32_t cost = PlaneCost(f, u, mode) + PlaneCost(f, v, mode) +
                         mb->iLambda * BS_SIZE_UE_LESS255[CHROMA_PRED_MODE_TABLE[mode]];
    // Equal costs keep the earlier mode, so the order in the lists matters.
    if (cost < u->iBestCost) {
      u->iBestCost = cost;
      u->iBestMode = static_cast<int8_t>(mode);
    }
  }
  return u->iBestCost;
}

}  // extern "C"
