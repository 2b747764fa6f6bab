// The inter partition records of the current MB: where each partition lies in the
// source copy, the decode block and the reference planes, its neighbours in the cache
// and its kernels.
#include <stddef.h>

#include "xj264e_context.h"
#include "xj264e_me.h"

namespace {

// pMvLimits reads the twelve limits of the MB as one row.
static_assert(offsetof(CurMb, iMvMaxYFpel) - offsetof(CurMb, iMvMinX) == 11 * sizeof(int16_t),
              "the vector limits are consecutive");

struct PartGeom {
  int32_t iPart;
  int32_t x, y, w, h;
};

const PartGeom GEOM[XJ264E_IB_NUM] = {
    {XJ264E_PART_16x16, 0, 0, 16, 16}, {XJ264E_PART_16x8, 0, 0, 16, 8},
    {XJ264E_PART_16x8, 0, 8, 16, 8},   {XJ264E_PART_8x16, 0, 0, 8, 16},
    {XJ264E_PART_8x16, 8, 0, 8, 16},   {XJ264E_PART_8x8, 0, 0, 8, 8},
    {XJ264E_PART_8x8, 8, 0, 8, 8},     {XJ264E_PART_8x8, 0, 8, 8, 8},
    {XJ264E_PART_8x8, 8, 8, 8, 8},
};

// The aiRef cell of the MB that holds each aMv cell: top-left, top, top-right, left,
// this MB, and the always-unavailable entry for cells not yet coded.
const int32_t REF_OF_MV[12] = {0, 1, 1, 2, 3, 4, 4, 5, 3, 4, 4, 5};

// Chroma slots follow the four luma partition slots.
const int32_t CHROMA_SLOT = 3;

int32_t CopySlot(int32_t iWidth)
{
  return iWidth == 16 ? XJ264E_COPY_W16 : (iWidth == 8 ? XJ264E_COPY_W8 : XJ264E_COPY_W4);
}

void SetNeighbours(InterBlock *b, MbCache *c)
{
  const int32_t i = b->iCacheIdx;
  const int32_t tr = i - 4 + b->iWidth / 8;
  b->pRefL = &c->aiRef[REF_OF_MV[i - 1]];
  b->pRefT = &c->aiRef[REF_OF_MV[i - 4]];
  b->pRefTL = &c->aiRef[REF_OF_MV[i - 5]];
  b->pRefTR = &c->aiRef[REF_OF_MV[tr]];
  b->pMvL = &c->aMv[i - 1];
  b->pMvT = &c->aMv[i - 4];
  b->pMvTL = &c->aMv[i - 5];
  b->pMvTR = &c->aMv[tr];
}

void SetKernels(InterBlock *b, const XJ264E_FXN *f)
{
  const int32_t p = b->iPart;
  b->pfSad = f->PixelFxn.Sad[p];
  b->pfSadM3 = f->PixelFxn.SadM3[p];
  b->pfSadM4 = f->PixelFxn.SadM4[p];
  b->pfCostM4 = f->PixelFxn.CostM4[p];
  b->pfSatd = f->PixelFxn.Satd4[p];
  b->pfSatdC = f->PixelFxn.Satd4[p + CHROMA_SLOT];
  b->pfSubCost = f->PixelFxn.Sad[p];
  b->pfAvg = f->PixelMcFxn.PixelWAvg[p];
  b->pfAvgC = f->PixelMcFxn.PixelWAvg[p + CHROMA_SLOT];
  b->pfMcChroma = f->PixelMcFxn.McChroma;
  b->pfCopy = f->PixelMcFxn.BlockCopy[CopySlot(b->iWidth)];
}

}  // namespace

extern "C" {

void XJ264E_InitInterBlock(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const int32_t stride = XJ264E_PicFrame(ctx)->iRecStride;
  for (int32_t k = 0; k < XJ264E_IB_NUM; k++) {
    const PartGeom &g = GEOM[k];
    InterBlock *b = &ctx->stMe.astBlock[k];
    b->iPart = g.iPart;
    b->pFencY = mb->pFencY + g.x + g.y * XJ264E_FENC_STRIDE;
    b->pFencU = mb->pFencU + g.x / 2 + g.y / 2 * XJ264E_FENC_STRIDE;
    b->pFencV = mb->pFencV + g.x / 2 + g.y / 2 * XJ264E_FENC_STRIDE;
    b->pFdecY = mb->pFdecY + g.x + g.y * XJ264E_FDEC_STRIDE;
    b->pFdecU = mb->pFdecU + g.x / 2 + g.y / 2 * XJ264E_FDEC_STRIDE;
    b->pFdecV = mb->pFdecV + g.x / 2 + g.y / 2 * XJ264E_FDEC_STRIDE;
    b->iWidth = g.w;
    b->iHeight = g.h;
    b->iRefStride = stride;
    b->iRefStrideC = stride;  // the interleaved chroma plane has the luma stride
    b->iLumaOff = g.x + g.y * stride;
    b->iChromaOff = g.x + g.y / 2 * stride;
    b->pMvLimits = &mb->iMvMinX;
    b->iCacheIdx = 5 + g.x / 8 + 4 * (g.y / 8);
    SetNeighbours(b, mb->pCache);
    SetKernels(b, &ctx->pstEnc->stFxn);
  }
}

void XJ264E_SetInterRef(XJ264E_SLICE_CTX *ctx, InterBlock *b, int32_t iRef)
{
  const CurMb *mb = &ctx->stCurMb;
  const FrameRec *r = &XJ264E_PicFrame(ctx)->pstRefList[iRef];
  for (int32_t k = 0; k < 4; k++) {
    uint8_t *plane = k > 0 && ctx->apHalfPlane[iRef][0] != nullptr ? ctx->apHalfPlane[iRef][k - 1]
                                                                   : r->apLuma[k];
    b->apRefPlane[k] = plane + mb->iLumaOffset + b->iLumaOff;
  }
  b->pRefChroma = r->pChroma + mb->iChromaOffset + b->iChromaOff;
  b->iRef = iRef;
}

}  // extern "C"
