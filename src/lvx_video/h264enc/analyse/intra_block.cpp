// The intra block records of the current MB: where each block lies in the source copy
// and in the decode block, its cache cells and its metric.
#include "xj264e_analyse.h"
#include "xj264e_clip.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"

namespace {

// iPart selects the SAD function and has to match iSize. The cost starts at the maximum so that an
// unsearched record never looks cheap.
void SetBlock(IntraBlock *b, const XJ264E_FXN *f, int32_t iPart, int32_t iSize, uint8_t *pFenc,
              uint8_t *pFdec, uint8_t uModeIdx, uint8_t uNnzIdx)
{
  b->iPart = iPart;
  b->pFenc = pFenc;
  b->pFdec = pFdec;
  b->iWidth = iSize;
  b->iHeight = iSize;
  b->uModeIdx = uModeIdx;
  b->uNnzIdx = uNnzIdx;
  b->pfCost = f->PixelFxn.Sad[iPart];
  b->iBestCost = XJ264E_COST_MAX;
  b->iBestMode = 0;
}

}  // namespace

extern "C" {

// Copies addresses out of the MB record, so the source and decode pointers must be set first, and
// this must run again if they move.
void XJ264E_InitIntraBlock(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_ANALYSIS *a = &ctx->stAnalysis;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  CurMb *mb = &ctx->stCurMb;
  SetBlock(&a->stI16x16, f, XJ264E_PART_16x16, 16, mb->pFencY, mb->pFdecY, LUMA_SCAN[0], SCAN[0]);
  // Bit 0 of i gives the column and bit 1 the row: block 3 lies at x = 8, y = 8. Its cache cells
  // are those of its first 4x4 block, number 12.
  for (int32_t i = 0; i < 4; i++) {
    const int32_t x = 8 * (i & 1);
    const int32_t y = 8 * (i >> 1);
    SetBlock(&a->astI8x8[i], f, XJ264E_PART_8x8, 8, mb->pFencY + x + y * XJ264E_FENC_STRIDE,
             mb->pFdecY + x + y * XJ264E_FDEC_STRIDE, LUMA_SCAN[4 * i], SCAN[4 * i]);
  }
  for (int32_t k = 0; k < 16; k++) {
    const int32_t x = 4 * BLK4x4_IDX_X[k];
    const int32_t y = 4 * BLK4x4_IDX_Y[k];
    SetBlock(&a->astI4x4[k], f, XJ264E_PART_4x4, 4, mb->pFencY + x + y * XJ264E_FENC_STRIDE,
             mb->pFdecY + x + y * XJ264E_FDEC_STRIDE, LUMA_SCAN[k], SCAN[k]);
  }
  // Each chroma plane has four 4x4 blocks, so V's counts start four entries after U's. The mode
  // index stays 0, as the chroma analysis keeps its mode in the U record.
  SetBlock(&a->astChroma[0], f, XJ264E_PART_8x8, 8, mb->pFencU, mb->pFdecU, 0, SCAN[16]);
  SetBlock(&a->astChroma[1], f, XJ264E_PART_8x8, 8, mb->pFencV, mb->pFdecV, 0, SCAN[20]);
}

}  // extern "C"
