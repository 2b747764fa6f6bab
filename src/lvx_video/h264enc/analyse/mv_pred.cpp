// Motion-vector prediction of a partition from its left (A), top (B) and top-right
// (C, or top-left D when C is unavailable) neighbours, and the P_SKIP vector.
#include "xj264e_me.h"

namespace {

struct Nb {
  int32_t iRef;
  XJ264E_MV mv;
};

int16_t Median(int16_t a, int16_t b, int16_t c)
{
  // Clamping c between the smaller and larger of a and b gives the median: for 3, 9 and 12 the
  // range is 3 to 9, so the result is 9.
  const int16_t lo = a < b ? a : b;
  const int16_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

Nb RightNb(Nb c, Nb d)
{
  return c.iRef == XJ264E_NA_REF ? d : c;
}

XJ264E_MV MedianRule(int32_t iRef, const Nb &a, const Nb &b, const Nb &c)
{
  const int32_t matches = (a.iRef == iRef) + (b.iRef == iRef) + (c.iRef == iRef);
  // A single neighbour with the searched reference is taken as it is; with none, two or three
  // matches the median decides.
  if (matches == 1) {
    return a.iRef == iRef ? a.mv : (b.iRef == iRef ? b.mv : c.mv);
  }
  // With only A available, its vector is used even though its reference differs.
  if (b.iRef == XJ264E_NA_REF && c.iRef == XJ264E_NA_REF && a.iRef != XJ264E_NA_REF) {
    return a.mv;
  }
  XJ264E_MV m;
  m.s.iX = Median(a.mv.s.iX, b.mv.s.iX, c.mv.s.iX);
  m.s.iY = Median(a.mv.s.iY, b.mv.s.iY, c.mv.s.iY);
  return m;
}

}  // namespace

extern "C" {

void XJ264E_Get16x16MVP(const MbCache *c, int32_t iRef, XJ264E_MV *pOut)
{
  // aMv is four cells wide with this MB starting at cell 5, while aiRef has one cell per MB, hence
  // the different indexes for the same neighbour.
  const Nb a = {c->aiRef[3], c->aMv[4]};
  const Nb b = {c->aiRef[1], c->aMv[1]};
  const Nb cc = RightNb(Nb{c->aiRef[2], c->aMv[3]}, Nb{c->aiRef[0], c->aMv[0]});
  *pOut = MedianRule(iRef, a, b, cc);
}

void XJ264E_GetMVP(int32_t iRef, InterBlock *blk)
{
  const Nb a = {*blk->pRefL, *blk->pMvL};
  const Nb b = {*blk->pRefT, *blk->pMvT};
  const Nb c = RightNb(Nb{*blk->pRefTR, *blk->pMvTR}, Nb{*blk->pRefTL, *blk->pMvTL});
  // 16x8 and 8x16 partitions look in one direction first.
  const Nb *pDirected = nullptr;
  // Cell 5 marks the first partition. The upper 16x8 looks at the top and the lower at the left;
  // the left 8x16 looks at the left and the right one at C. A second partition can have the first
  // as neighbour, so the first one's vector and reference must be in the cache by then.
  if (blk->iPart == XJ264E_PART_16x8) {
    pDirected = blk->iCacheIdx == 5 ? &b : &a;
  } else if (blk->iPart == XJ264E_PART_8x16) {
    pDirected = blk->iCacheIdx == 5 ? &a : &c;
  }
  if (pDirected != nullptr && pDirected->iRef == iRef) {
    blk->mvp = pDirected->mv;
    return;
  }
  blk->mvp = MedianRule(iRef, a, b, c);
}

void XJ264E_GetSkipMv(const MbCache *c, XJ264E_MV *pOut)
{
  // A missing left or top neighbour, or one that is still on reference 0, forces the zero vector;
  // otherwise the skip vector is the 16x16 prediction for reference 0.
  const bool bZero = c->aiRef[3] == XJ264E_NA_REF || c->aiRef[1] == XJ264E_NA_REF ||
                     (c->aiRef[3] == 0 && c->aMv[4].uiWord == 0) ||
                     (c->aiRef[1] == 0 && c->aMv[1].uiWord == 0);
  if (bZero) {
    pOut->uiWord = 0;
    return;
  }
  XJ264E_Get16x16MVP(c, 0, pOut);
}

}  // extern "C"
