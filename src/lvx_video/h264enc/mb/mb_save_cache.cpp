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
  // Cells i and i + 1 lie side by side and i + 6 starts the next cache row, so a block at cell 7
  // would fill 7, 8, 13 and 14.
  const int32_t i = b->uModeIdx;
  c->aiIntraMode[i] = c->aiIntraMode[i + 1] = b->iBestMode;
  c->aiIntraMode[i + 6] = c->aiIntraMode[i + 7] = b->iBestMode;
}

// Cache cells of the MB's 8x8 blocks 0-3.
const int32_t CUR_MV[4] = {5, 6, 9, 10};

// Which record gives the vector of each 8x8 block, by partitioning.
void BlockRecords(int32_t iType, int32_t iPartition, int32_t *piRec)
{
  // Blocks count in raster order: 16x8 gives 0 and 1 the first record, 8x16 gives it to 0 and 2.
  const int32_t P16x8[4] = {XJ264E_IB_16x8, XJ264E_IB_16x8, XJ264E_IB_16x8 + 1, XJ264E_IB_16x8 + 1};
  const int32_t P8x16[4] = {XJ264E_IB_8x16, XJ264E_IB_8x16 + 1, XJ264E_IB_8x16, XJ264E_IB_8x16 + 1};
  for (int32_t i = 0; i < 4; i++) {
    if (iType == XJ264E_MB_P_8x8) {
      piRec[i] = XJ264E_IB_8x8 + i;
    } else if (iPartition == XJ264E_MBPART_16x8) {
      piRec[i] = P16x8[i];
    } else if (iPartition == XJ264E_MBPART_8x16) {
      piRec[i] = P8x16[i];
    } else {
      piRec[i] = XJ264E_IB_16x16;
    }
  }
}

// Subtracts each component separately, since a borrow from x in the packed word would spill into
// y: (1, 5) minus (2, 5) must give (-1, 0), not (-1, -1).
XJ264E_MV Diff(XJ264E_MV a, XJ264E_MV b)
{
  XJ264E_MV d;
  d.s.iX = static_cast<int16_t>(a.s.iX - b.s.iX);
  d.s.iY = static_cast<int16_t>(a.s.iY - b.s.iY);
  return d;
}

void SaveInterDecision(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  MbCache *c = mb->pCache;
  const XJ264E_ME *me = &ctx->stMe;
  mb->iMbType = me->iInterType;
  mb->iPartition = me->iInterPart;
  mb->bTransform8x8 = me->bInterT8x8;
  // An inter MB has no 4x4 modes of its own, but neighbours read these cells to predict theirs,
  // and H.264 counts an inter neighbour as DC.
  for (int32_t k = 0; k < 16; k++) {
    c->aiIntraMode[LUMA_SCAN[k]] = XJ264E_I4_DC;
  }
  // A skipped MB codes no reference or difference: reference 0, the inferred vector and zero
  // differences are stored, and the block records are not consulted.
  if (mb->iMbType == XJ264E_MB_P_SKIP) {
    c->aiRef[4] = 0;
    for (int32_t i : CUR_MV) {
      c->aMv[i] = me->aSkipMv;
      c->aMvd[i].uiWord = 0;
    }
    return;
  }
  int32_t rec[4];
  BlockRecords(mb->iMbType, mb->iPartition, rec);
  // aiRef has a single cell for this MB, filled from block 0's record; for P_8x8 it is left as
  // found.
  if (mb->iMbType == XJ264E_MB_P_L0) {
    c->aiRef[4] = static_cast<int8_t>(me->astBlock[rec[0]].iRef);
  }
  for (int32_t i = 0; i < 4; i++) {
    const InterBlock *b = &me->astBlock[rec[i]];
    c->aMv[CUR_MV[i]] = b->mv;
    c->aMvd[CUR_MV[i]] = Diff(b->mv, b->mvp);
  }
}

}  // namespace

extern "C" {

void XJ264E_IMBSaveCache(XJ264E_SLICE_CTX *ctx, int32_t iType)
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
    // The one 16x16 mode goes into all 16 cells; the 4x4 records only supply the cell positions
    // here.
    for (int32_t k = 0; k < 16; k++) {
      SetMode4x4(c, &a->astI4x4[k], a->stI16x16.iBestMode);
    }
  } else {
    for (int32_t k = 0; k < 16; k++) {
      SetMode4x4(c, &a->astI4x4[k], a->astI4x4[k].iBestMode);
    }
  }
}

void XJ264E_PMBSaveCache(XJ264E_SLICE_CTX *ctx, int32_t isInter)
{
  MbCache *c = ctx->stCurMb.pCache;
  // Any value other than 1 takes the intra path. Its reference of -1 stays distinct from the -2 of
  // an unavailable neighbour, and the differences are cleared so that none remain from earlier use
  // of the cache.
  if (isInter != 1) {
    c->aiRef[4] = XJ264E_INTRA_REF;
    for (int32_t i : CUR_MV) {
      c->aMvd[i].uiWord = 0;
    }
    XJ264E_IMBSaveCache(ctx, ctx->stAnalysis.iIntraType);
    return;
  }
  SaveInterDecision(ctx);
}

}  // extern "C"
