// Candidate vectors of the 16x16 search: the predictor, zero, the pre-analysis vector,
// the best vectors of the coded neighbours and, from the first reference picture,
// the co-located vectors scaled to the distance of the searched reference.
#include "xj264e_context.h"
#include "xj264e_me.h"

namespace {

XJ264E_MV Word(uint32_t w)
{
  XJ264E_MV v;
  v.uiWord = w;
  return v;
}

bool CodedInter(const CurMb *mb, uint8_t uBit, int32_t iNb)
{
  return (mb->uNeighbours & uBit) != 0 && mb->pCache->aiNbType[iNb] != XJ264E_MB_P_SKIP;
}

// Block 0 vector of MB i of the co-located picture, scaled from its own reference
// distance to that of reference iRef; false when the MB has no reference.
bool TemporalCandidate(const FrameStore *f, const FrameRec *col, int32_t i, int32_t iRef,
                       XJ264E_MV *pOut)
{
  const int32_t r = col->pu8Ref[i];
  if (r < 0) {
    return false;
  }
  const int32_t den = col->iPoc - col->aiRefPoc[r];
  if (den == 0) {
    return false;  // a reference always lies at another POC
  }
  const int32_t s = (f->iPoc - f->pstRefList[iRef].iPoc) * 256 / den;
  const XJ264E_MV c = Word(col->pMv[4 * i]);
  pOut->s.iX = static_cast<int16_t>((s * c.s.iX) >> 8);
  pOut->s.iY = static_cast<int16_t>((s * c.s.iY) >> 8);
  return true;
}

}  // namespace

extern "C" {

int32_t GetCandidateMvs(XJ264E_SLICE_CTX *ctx, XJ264E_MV mvp, int32_t iRef, XJ264E_MV *pOut)
{
  const CurMb *mb = &ctx->stCurMb;
  const FrameStore *f = XJ264E_PicFrame(ctx);
  const int32_t W = f->iMbWidth;
  const int32_t x = mb->iMbX;
  const uint32_t *up = reinterpret_cast<const uint32_t *>(mb->pCandMvUp) + iRef * W;
  const uint32_t *cur = reinterpret_cast<const uint32_t *>(mb->pCandMvCur) + iRef * W;
  int32_t n = 0;
  pOut[n++] = mvp;
  pOut[n++] = Word(0);
  const uint32_t *pre = ctx->pstPic->pPreMv;
  if (pre != nullptr && pre[mb->iMbXY] != 0) {
    const XJ264E_MV h = Word(pre[mb->iMbXY]);
    pOut[n].s.iX = static_cast<int16_t>(2 * h.s.iX);
    pOut[n++].s.iY = static_cast<int16_t>(2 * h.s.iY);
  }
  if (CodedInter(mb, XJ264E_NB_LEFT, 3)) {
    pOut[n++] = Word(cur[x - 1]);
  }
  if ((mb->uNeighbours & XJ264E_NB_TOP) != 0) {
    if (CodedInter(mb, XJ264E_NB_TOP, 1)) {
      pOut[n++] = Word(up[x]);
    }
    if (CodedInter(mb, XJ264E_NB_TOPLEFT, 0)) {
      pOut[n++] = Word(up[x - 1]);
    }
  }
  const FrameRec *col = &f->pstRefList[0];
  if (col->eFrmType == XJ264E_FRM_IDR) {
    return n;
  }
  n += TemporalCandidate(f, col, mb->iMbXY, iRef, &pOut[n]) ? 1 : 0;
  if (mb->iMbY + 1 < f->iMbHeight) {
    n += TemporalCandidate(f, col, mb->iMbXY + W, iRef, &pOut[n]) ? 1 : 0;
  }
  return n;
}

}  // extern "C"
