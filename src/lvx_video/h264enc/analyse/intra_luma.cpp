// The luma intra decision: I16x16, then I8x8 and I4x4 block by block, each chosen block
// coded before the next is tried, with early stops against the best cost so far.
#include <stdint.h>

#include "checked_string.h"
#include "xj264e_analyse.h"
#include "xj264e_clip.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"

namespace {

// The 8x8 reference filter's edge array, and the parts it builds (left, top, top-right).
const int32_t EDGE_SIZE = 36;
const int32_t EDGE_ALL = 15;

// I16x16 candidates when left or top is missing.
const XJ264E_MODE_LIST I16_NONE = {1, {XJ264E_I16_DC_128}};
const XJ264E_MODE_LIST I16_LEFT = {2, {XJ264E_I16_DC_LEFT, XJ264E_I16_H}};
const XJ264E_MODE_LIST I16_TOP = {2, {XJ264E_I16_DC_TOP, XJ264E_I16_V}};

// I8x8 and I4x4 candidates when left or top is missing.
const XJ264E_MODE_LIST NXN_NONE = {1, {XJ264E_I4_DC_128}};
const XJ264E_MODE_LIST NXN_LEFT = {3, {XJ264E_I4_DC_LEFT, XJ264E_I4_H, XJ264E_I4_HU}};
const XJ264E_MODE_LIST NXN_TOP = {4, {XJ264E_I4_DC_TOP, XJ264E_I4_V, XJ264E_I4_DDL, XJ264E_I4_VL}};
// Directional modes tried after V, H and DC: [top-left available][raw V below raw H].
const XJ264E_MODE_LIST NXN_MORE[2][2] = {
    {{1, {XJ264E_I4_HU}}, {2, {XJ264E_I4_DDL, XJ264E_I4_VL}}},
    {{3, {XJ264E_I4_DDR, XJ264E_I4_HD, XJ264E_I4_HU}},
     {4, {XJ264E_I4_DDL, XJ264E_I4_DDR, XJ264E_I4_VR, XJ264E_I4_VL}}},
};

// The 8x8 search gives up once its best is negative, the 4x4 search after V, H and DC
// once its best is 0 or less; the 4x4 edge lists are always tried whole.
const int32_t STOP_8x8 = 0;
// TryList goes on while the best is at or above the stop value, so 1 ends the search at cost 0 and
// 0 ends it at -1. Costs can be negative because Bonus is subtracted from the SAD.
const int32_t STOP_4x4 = 1;
const int32_t STOP_NEVER = INT32_MIN;

struct Best {
  int32_t iCost;
  int32_t iMode;
};

// Only a strictly lower cost wins, so among equal candidates the first one offered stays.
void Offer(Best *b, int32_t iCost, int32_t iMode)
{
  if (iCost < b->iCost) {
    b->iCost = iCost;
    b->iMode = iMode;
  }
}

int32_t Min(int32_t a, int32_t b)
{
  return a < b ? a : b;
}

int32_t Measure(const IntraBlock *b)
{
  return b->pfCost(b->pFenc, XJ264E_FENC_STRIDE, b->pFdec, XJ264E_FDEC_STRIDE);
}

// ---- I16x16 ----

int32_t Bits16(int32_t iMode, int32_t iLambda)
{
  return iLambda * BS_SIZE_UE_LESS255[I16x16_PRED_MODE_TABLE[iMode]];
}

void Try16x16(const XJ264E_FXN *f, const IntraBlock *b, int32_t iMode, int32_t iLambda, Best *best)
{
  f->PredictFxn.PredI16x16[iMode](b->pFdec);
  Offer(best, Measure(b) + Bits16(iMode, iLambda), iMode);
}

// Leaves the winner in the stI16x16 record only; the decode block need not hold its prediction
// afterwards.
int32_t AnalyseI16x16(XJ264E_SLICE_CTX *ctx)
{
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const CurMb *mb = &ctx->stCurMb;
  IntraBlock *b = &ctx->stAnalysis.stI16x16;
  const uint8_t m = mb->uNeighbours;
  const int32_t lambda = mb->iLambda;
  Best best = {XJ264E_COST_MAX, XJ264E_I16_DC_128};
  if ((m & (XJ264E_NB_LEFT | XJ264E_NB_TOP)) == (XJ264E_NB_LEFT | XJ264E_NB_TOP)) {
    int32_t out[3] = {0, 0, 0};
    // One call yields the three costs in the order V, H, DC, without mode bits; the modes array
    // below has to keep that order.
    f->PixelFxn.IPredCostM3[XJ264E_IPRED_16x16](b->pFenc, b->pFdec, out);
    const int32_t modes[3] = {XJ264E_I16_V, XJ264E_I16_H, XJ264E_I16_DC};
    for (int32_t j = 0; j < 3; j++) {
      Offer(&best, out[j] + Bits16(modes[j], lambda), modes[j]);
    }
    // Plane prediction needs the corner sample as well as both edges.
    if (m & XJ264E_NB_TOPLEFT) {
      Try16x16(f, b, XJ264E_I16_P, lambda, &best);
    }
  } else {
    const XJ264E_MODE_LIST *l = (m & XJ264E_NB_LEFT)  ? &I16_LEFT
                                : (m & XJ264E_NB_TOP) ? &I16_TOP
                                                      : &I16_NONE;
    for (int32_t j = 0; j < l->iCount; j++) {
      Try16x16(f, b, l->aiMode[j], lambda, &best);
    }
  }
  b->iBestCost = best.iCost;
  b->iBestMode = static_cast<int8_t>(best.iMode);
  return best.iCost;
}

// ---- I8x8 and I4x4 blocks ----

// One 8x8 (with its edge array) or 4x4 block search.
struct BlockSearch {
  const XJ264E_FXN *f;
  IntraBlock *b;
  uint8_t *pEdge;     // null for a 4x4 block
  uint8_t uNb;        // availability bits of the block
  int32_t iPredMode;  // the standard's predicted mode
  int32_t iLambda;
};

// H.264 codes a block's mode in 1 bit when it equals the predicted mode and in 4 bits otherwise.
// The 3 bits saved are taken off here, and the callers add 3 * lambda to every block. With lambda
// 4 and SAD 50, the predicted mode scores 38 and ends as 50, another mode as 62.
int32_t Bonus(const BlockSearch *s, int32_t iMode)
{
  return I4x4_PRED_MODE_TABLE[iMode] == s->iPredMode ? 3 * s->iLambda : 0;
}

// An 8x8 block is predicted from its filtered edge array, a 4x4 block from the samples around it
// in the decode block.
void Predict(const BlockSearch *s, int32_t iMode)
{
  if (s->pEdge != nullptr) {
    s->f->PredictFxn.PredI8x8[iMode](s->b->pFdec, s->pEdge);
  } else {
    s->f->PredictFxn.PredI4x4[iMode](s->b->pFdec);
  }
}

// Tries the list in order while the best is not below iStop.
void TryList(const BlockSearch *s, const XJ264E_MODE_LIST *l, int32_t iStop, Best *best)
{
  for (int32_t j = 0; j < l->iCount && best->iCost >= iStop; j++) {
    const int32_t mode = l->aiMode[j];
    Predict(s, mode);
    Offer(best, Measure(s->b) - Bonus(s, mode), mode);
  }
}

// Finds the block's best mode and stores it, with its cost, in the block record. The decode block
// is left with whatever was predicted last, so the callers call Predict again for the winner.
void SearchBlock(const BlockSearch *s, int32_t iStopAfterM3, int32_t iStopEdgeList)
{
  const uint8_t nb = s->uNb;
  Best best = {XJ264E_COST_MAX, XJ264E_I4_DC_128};
  if ((nb & (XJ264E_NB_LEFT | XJ264E_NB_TOP)) == (XJ264E_NB_LEFT | XJ264E_NB_TOP)) {
    int32_t out[3] = {0, 0, 0};
    if (s->pEdge != nullptr) {
      s->f->PixelFxn.IPredCostM3[XJ264E_IPRED_8x8](s->b->pFenc, s->pEdge, out);
    } else {
      s->f->PixelFxn.IPredCostM3[XJ264E_IPRED_4x4](s->b->pFenc, s->b->pFdec, out);
    }
    // Offered as DC, H, V, so on a tie DC beats H and H beats V.
    Offer(&best, out[2] - Bonus(s, XJ264E_I4_DC), XJ264E_I4_DC);
    Offer(&best, out[1] - Bonus(s, XJ264E_I4_H), XJ264E_I4_H);
    Offer(&best, out[0] - Bonus(s, XJ264E_I4_V), XJ264E_I4_V);
    // Compares the raw SADs without the bonus, so the picture content picks the direction. With
    // the corner available, V at 40 and H at 60 select the list DDL, DDR, VR, VL.
    const XJ264E_MODE_LIST *more = &NXN_MORE[(nb & XJ264E_NB_TOPLEFT) != 0][out[0] < out[1]];
    TryList(s, more, iStopAfterM3, &best);
  } else {
    const XJ264E_MODE_LIST *l = (nb & XJ264E_NB_LEFT)  ? &NXN_LEFT
                                : (nb & XJ264E_NB_TOP) ? &NXN_TOP
                                                       : &NXN_NONE;
    TryList(s, l, iStopEdgeList, &best);
  }
  s->b->iBestCost = best.iCost;
  s->b->iBestMode = static_cast<int8_t>(best.iMode);
}

// The analysis' reconstruction, counts and luma cbp of a winning I4x4 or I8x8 MB.
void SaveIntra(CurMb *mb, const XJ264E_FXN *f, int32_t iRec, int32_t iNnz, int32_t iCbp)
{
  uint8_t *buf = static_cast<uint8_t *>(mb->pIntraBuf);
  // The I4x4 search reuses the decode block, counts and cbp, so a winning I8x8 result must be
  // saved before it starts. The last block of either size is not yet coded at this point, so its
  // part is still to be done.
  f->PixelMcFxn.Memcpy(buf + iRec, mb->pFdecY, 16 * XJ264E_FDEC_STRIDE);
  // The count cache is 8 entries wide: the four rows copied are 20 to 23, 28 to 31, 36 to 39 and
  // 44 to 47.
  for (int32_t r = 0; r < 4; r++) {
    (void)memcpy_s(buf + iNnz + 4 * r, 4, &mb->pCache->auNnz[20 + 8 * r], 4);
  }
  (void)memcpy_s(buf + iCbp, sizeof(mb->iCbpLuma), &mb->iCbpLuma, sizeof(mb->iCbpLuma));
}

// Returns the whole MB's cost, or XJ264E_COST_MAX once the running sum passes the threshold.
// Giving up leaves the mode cache and decode block partly overwritten.
int32_t AnalyseI8x8(XJ264E_SLICE_CTX *ctx, int32_t iThreshold)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  int8_t *modes = mb->pCache->aiIntraMode;
  const int32_t lambda = mb->iLambda;
  mb->iCbpLuma = 0;
  // One bit per block for the flag that says whether the predicted mode is used; the other 3 bits
  // are added block by block.
  int32_t sum = 4 * lambda;
  for (int32_t i = 0; i < 4; i++) {
    IntraBlock *b = &ctx->stAnalysis.astI8x8[i];
    alignas(16) uint8_t edge[EDGE_SIZE];
    // Must run before the search, because both the three-mode cost function and the predictors
    // read this edge array.
    f->PredictFxn.PredI8x8Filter(b->pFdec, edge, mb->auBlkNeighbours[i], EDGE_ALL);
    const BlockSearch s = {
        f, b, edge, mb->auBlkNeighbours[i], XJ264E_GetPredPredModeI4x4(mb->pCache, 4 * i), lambda};
    SearchBlock(&s, STOP_8x8, STOP_8x8);
    const int8_t mode = b->iBestMode;
    // An 8x8 block spans four 4x4 cells of the mode cache: index 7 fills 7, 8, 13 and 14. Later
    // blocks derive their predicted mode from these cells.
    modes[b->uModeIdx] = modes[b->uModeIdx + 1] = mode;
    modes[b->uModeIdx + 6] = modes[b->uModeIdx + 7] = mode;
    sum += b->iBestCost + 3 * lambda;
    // No later block predicts from the last one, so it is neither tested nor coded here, and the
    // returned sum can exceed the threshold.
    if (i == 3) {
      break;
    }
    // Stopping early loses nothing: a block's cost is at least -3 * lambda and 3 * lambda is added
    // back, so the sum never falls.
    if (sum > iThreshold) {
      return XJ264E_COST_MAX;
    }
    // The search left another candidate in the decode block. The winner is predicted again and
    // coded so that the next block predicts from reconstructed samples.
    Predict(&s, mode);
    XJ264E_EncodeI8x8(ctx, i, mb->iQp);
  }
  return sum;
}

// A block without its top-right neighbour repeats the last sample of the row above.
void FillTopRight(uint8_t *pFdec)
{
  for (int32_t i = 4; i < 8; i++) {
    pFdec[i - XJ264E_FDEC_STRIDE] = pFdec[3 - XJ264E_FDEC_STRIDE];
  }
}

// Works as the 8x8 search does, over sixteen blocks in coding order, but starts from a higher
// fixed cost of 40 * lambda.
int32_t AnalyseI4x4(XJ264E_SLICE_CTX *ctx, int32_t iThreshold)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const int32_t lambda = mb->iLambda;
  mb->iCbpLuma = 0;
  int32_t sum = 40 * lambda;
  for (int32_t k = 0; k < 16; k++) {
    IntraBlock *b = &ctx->stAnalysis.astI4x4[k];
    // The first four entries belong to the 8x8 blocks, so 4x4 block k uses entry 4 + k.
    const uint8_t nb = mb->auBlkNeighbours[4 + k];
    // DDL and VL read four samples beyond the block's top edge. Without a top neighbour no
    // candidate list contains them, so nothing needs filling.
    if ((nb & XJ264E_NB_TOP) && !(nb & XJ264E_NB_TOPRIGHT)) {
      FillTopRight(b->pFdec);
    }
    const BlockSearch s = {f, b, nullptr, nb, XJ264E_GetPredPredModeI4x4(mb->pCache, k), lambda};
    SearchBlock(&s, STOP_4x4, STOP_NEVER);
    sum += b->iBestCost + 3 * lambda;
    if (k == 15) {
      break;
    }
    if (sum > iThreshold) {
      return XJ264E_COST_MAX;
    }
    // Written before the next block asks for its predicted mode. Block 15 leaves the loop earlier,
    // so its mode stays in its record only.
    mb->pCache->aiIntraMode[b->uModeIdx] = b->iBestMode;
    Predict(&s, b->iBestMode);
    XJ264E_EncodeI4x4(ctx, k, mb->iQp);
  }
  return sum;
}

bool IsISlice(const XJ264E_SLICE *s)
{
  return s->eSliceType == XJ264E_SLICE_I;
}

bool I8x8Allowed(const XJ264E_SLICE_CTX *ctx)
{
  const XJ264E_ANALYSIS *a = &ctx->stAnalysis;
  if (IsISlice(&ctx->stSlice)) {
    return a->bI8x8InI != 0;
  }
  const XJ264E_PREPROC *p = XJ264E_PicAnalysis(ctx);
  // In P slices I8x8 is kept for pictures without high activity, unless the picture is mostly
  // intra or uses a long-term reference.
  return a->bI8x8InP != 0 && (p->bHighActivity == 0 || p->bMostlyIntra != 0 ||
                              XJ264E_PicFrame(ctx)->bCurFrmUseLTR != 0);
}

bool I4x4Allowed(const XJ264E_SLICE_CTX *ctx)
{
  const XJ264E_ANALYSIS *a = &ctx->stAnalysis;
  if (IsISlice(&ctx->stSlice)) {
    return a->aiQualityRow[XJ264E_QROW_I4x4_IN_I] != 0;
  }
  const XJ264E_PREPROC *p = XJ264E_PicAnalysis(ctx);
  // A mostly intra picture gets I4x4 whatever the quality row says, unlike I8x8, which still needs
  // its own flag.
  if (p->bMostlyIntra != 0) {
    return true;
  }
  const bool desktop =
      ctx->pstEnc->stParam.eRcType == XJ264E_RC_TYPE_VBR && ctx->pstEnc->stParam.iDesktopShare == 1;
  return a->aiQualityRow[XJ264E_QROW_I4x4_IN_P] != 0 &&
         (p->bHighActivity == 0 || desktop || XJ264E_PicFrame(ctx)->bCurFrmUseLTR != 0);
}

}  // namespace

extern "C" {

// Returns the cheapest luma cost and leaves the type in iIntraType. I16x16 is measured first,
// since its cost bounds the searches of the smaller sizes. For I16x16 nothing is saved but the
// mode in its record; the other two also leave their reconstruction in pIntraBuf.
int32_t XJ264E_FastILumaAnalyse(XJ264E_SLICE_CTX *ctx, int32_t iLimit)
{
  XJ264E_ANALYSIS *a = &ctx->stAnalysis;
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  a->iI16x16Cost = a->iI8x8Cost = a->iI4x4Cost = XJ264E_COST_MAX;
  a->iIntraType = XJ264E_INTRA_NONE;
  a->iI16x16Cost = AnalyseI16x16(ctx);
  // With a limit of 1000, a 16x16 cost of 2001 ends the analysis with the type still
  // XJ264E_INTRA_NONE, while 2000 goes on. The doubling is done in 64 bits so that a large limit
  // cannot overflow.
  if (static_cast<int64_t>(a->iI16x16Cost) > 2 * static_cast<int64_t>(iLimit)) {
    return XJ264E_COST_MAX;
  }
  a->iIntraType = XJ264E_INTRA_16x16;
  int32_t best = a->iI16x16Cost;
  if (I8x8Allowed(ctx)) {
    a->iI8x8Cost = AnalyseI8x8(ctx, Min(iLimit, a->iI16x16Cost));
    if (a->iI8x8Cost < best) {
      a->iIntraType = XJ264E_INTRA_8x8;
      best = a->iI8x8Cost;
      SaveIntra(mb, f, XJ264E_INTRA_I8x8_REC, XJ264E_INTRA_I8x8_NNZ, XJ264E_INTRA_I8x8_CBP);
    }
    // Five quarters of the limit, in unsigned 32-bit arithmetic.
    const uint32_t uiGiveUp = (5u * static_cast<uint32_t>(iLimit)) / 4u;
    // With a limit of 1000 the bound is 1250, so a best of 1251 skips I4x4. This test applies only
    // when I8x8 was tried.
    if (static_cast<int64_t>(best) > static_cast<int64_t>(uiGiveUp)) {
      return best;
    }
  }
  if (!I4x4Allowed(ctx)) {
    return best;
  }
  // An I8x8 cost that was skipped or abandoned is XJ264E_COST_MAX and so does not tighten the
  // threshold.
  a->iI4x4Cost = AnalyseI4x4(ctx, Min(Min(a->iI16x16Cost, a->iI8x8Cost), iLimit));
  // On equal cost I4x4 replaces I8x8 but not I16x16: costs of 900, 850 and 850 for 16x16, 8x8 and
  // 4x4 choose 4x4, while 850 for all three keeps 16x16.
  if (a->iI4x4Cost < best || (a->iI4x4Cost == best && a->iIntraType == XJ264E_INTRA_8x8)) {
    a->iIntraType = XJ264E_INTRA_4x4;
    best = a->iI4x4Cost;
    SaveIntra(mb, f, XJ264E_INTRA_I4x4_REC, XJ264E_INTRA_I4x4_NNZ, XJ264E_INTRA_I4x4_CBP);
  }
  return best;
}

}  // extern "C"
