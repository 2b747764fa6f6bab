// Sub-pel refinement of an integer vector: one half-pel pass over the four half-pel
// neighbours, one quarter-pel pass over the four quarter-pel neighbours, then the clamps.
#include "xj264e_context.h"
#include "xj264e_me.h"

namespace {

// The half-pel moves in the order they are tried.
enum { MOVE_NONE = -1, MOVE_UP = 0, MOVE_DOWN, MOVE_LEFT, MOVE_RIGHT };

int32_t Min(int32_t a, int32_t b)
{
  return a < b ? a : b;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// Cost of the block at (x, y) with the sub-pel metric; an averaged block is built in
// the partition's place of the decode block first.
int32_t SubCost(const InterBlock *b, int32_t x, int32_t y)
{
  const uint8_t *a = XJ264E_QpelPlaneA(b, x, y);
  int32_t sad;
  if (((x | y) & 1) == 0) {
    sad = b->pfSubCost(b->pFencY, XJ264E_FENC_STRIDE, a, b->iRefStride);
  } else {
    b->pfAvg(b->pFdecY, XJ264E_FDEC_STRIDE, a, b->iRefStride, XJ264E_QpelPlaneB(b, x, y),
             b->iRefStride, 32);
    sad = b->pfSubCost(b->pFencY, XJ264E_FENC_STRIDE, b->pFdecY, XJ264E_FDEC_STRIDE);
  }
  return sad + XJ264E_MvBits(b, x, y);
}

// Half samples of plane iPlane from the full plane, for the region at offset o.
void Filter(const XJ264E_FXN *fxn, const InterBlock *b, int32_t iMc, int32_t iPlane, intptr_t o,
            int32_t w, int32_t h)
{
  const int32_t s = b->iRefStride;
  fxn->PixelMcFxn.McHorVer[iMc](b->apRefPlane[XJ264E_PLANE_FULL] + o, s, b->apRefPlane[iPlane] + o,
                                s, w, h);
}

intptr_t Offset(const InterBlock *b, int32_t x, int32_t y)
{
  return static_cast<intptr_t>(b->iRefStride) * (y >> 2) + (x >> 2);
}

}  // namespace

extern "C" {

void HPelDiamondSearch_FQMC(XJ264E_SLICE_CTX *ctx, InterBlock *b, int32_t iPasses, int32_t iOldCost)
{
  const int32_t s = b->iRefStride;
  const int32_t w = b->iWidth;
  const int32_t h = b->iHeight;
  int32_t x = b->mv.s.iX;
  int32_t y = b->mv.s.iY;
  const intptr_t o = Offset(b, x, y);
  Filter(&ctx->pstEnc->stFxn, b, XJ264E_MC_20, XJ264E_PLANE_H, o - 1, w + 1, h);
  Filter(&ctx->pstEnc->stFxn, b, XJ264E_MC_02, XJ264E_PLANE_V, o - s, w, h + 1);
  int32_t best = iOldCost;
  int32_t last = MOVE_NONE;
  for (int32_t pass = 0; pass < iPasses; pass++) {
    const int32_t cx[4] = {x, x, x - 2, x + 2};
    const int32_t cy[4] = {y - 2, y + 2, y, y};
    int32_t sad[4];
    b->pfSadM4(b->pFencY, XJ264E_QpelPlaneA(b, cx[0], cy[0]), XJ264E_QpelPlaneA(b, cx[1], cy[1]),
               XJ264E_QpelPlaneA(b, cx[2], cy[2]), XJ264E_QpelPlaneA(b, cx[3], cy[3]), s, sad);
    int32_t move = MOVE_NONE;
    for (int32_t k = 0; k < 4; k++) {
      const int32_t cost = sad[k] + XJ264E_MvBits(b, cx[k], cy[k]);
      if (cost < best) {
        best = cost;
        move = k;
      }
    }
    if (move == MOVE_NONE) {
      break;
    }
    x = cx[move];
    y = cy[move];
    last = move;
  }
  // The centre half samples the quarter-pel pass reads around the final position.
  const intptr_t f = Offset(b, x, y);
  const intptr_t c = last == MOVE_DOWN ? f - 1 : (last == MOVE_RIGHT ? f - s : f - s - 1);
  Filter(&ctx->pstEnc->stFxn, b, XJ264E_MC_22, XJ264E_PLANE_C, c, w + 1, h + 1);
  b->mv.s.iX = static_cast<int16_t>(x);
  b->mv.s.iY = static_cast<int16_t>(y);
  b->iCost = best;
}

void QPelD4PointSearch(InterBlock *b)
{
  const int32_t x = b->mv.s.iX;
  const int32_t y = b->mv.s.iY;
  const int32_t cx[4] = {x + 1, x - 1, x, x};  // right, left, down, up
  const int32_t cy[4] = {y, y, y + 1, y - 1};
  int32_t best = b->iCost;
  for (int32_t k = 0; k < 4; k++) {
    const int32_t cost = SubCost(b, cx[k], cy[k]);
    if (cost < best) {
      best = cost;
      b->mv.s.iX = static_cast<int16_t>(cx[k]);
      b->mv.s.iY = static_cast<int16_t>(cy[k]);
    }
  }
  b->iCost = best;
}

void XJ264E_SubPelRefine(XJ264E_SLICE_CTX *ctx, InterBlock *b)
{
  const CurMb *mb = &ctx->stCurMb;
  const int32_t *row = ctx->stAnalysis.aiQualityRow;
  XJ264E_GetMVP(b->iRef, b);
  b->pCostX = mb->pMvCost - b->mvp.s.iX;
  b->pCostY = mb->pMvCost - b->mvp.s.iY;
  const int32_t bits = XJ264E_MvBits(b, b->mv.s.iX, b->mv.s.iY);
  b->iCost += bits - b->iMvCost;
  b->iMvCost = bits;
  if (row[XJ264E_QROW_HPEL_PASSES] > 0) {
    HPelDiamondSearch_FQMC(ctx, b, row[XJ264E_QROW_HPEL_PASSES], b->iCost);
  }
  const int16_t *lim = b->pMvLimits;
  if (row[XJ264E_QROW_QPEL_PASSES] > 0) {
    QPelD4PointSearch(b);
    b->mv.s.iY = static_cast<int16_t>(Min(b->mv.s.iY, lim[XJ264E_LIM_MAX_Y_SEARCH]));
  } else {
    b->mv.s.iY = static_cast<int16_t>(Min(b->mv.s.iY, lim[XJ264E_LIM_MAX_Y_SEARCH]));
    b->iCost = SubCost(b, b->mv.s.iX, b->mv.s.iY);
  }
  b->mv.s.iX =
      static_cast<int16_t>(Clamp(b->mv.s.iX, lim[XJ264E_LIM_MIN_X], lim[XJ264E_LIM_MAX_X]));
  b->mv.s.iY =
      static_cast<int16_t>(Clamp(b->mv.s.iY, lim[XJ264E_LIM_MIN_Y], lim[XJ264E_LIM_MAX_Y]));
  b->iMvCost = XJ264E_MvBits(b, b->mv.s.iX, b->mv.s.iY);
}

}  // extern "C"
