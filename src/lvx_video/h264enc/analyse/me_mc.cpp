// Luma and chroma motion compensation of the chosen partitions, and the half samples
// of a reference computed on demand, just around the block about to be read.
#include "xj264e_context.h"
#include "xj264e_me.h"

extern "C" {

// Both tables are indexed by 4 * (y & 3) + (x & 3). Vector (1, 0) gives entry 1, the average of
// planes 1 and 0. When x and y are both even, the A plane alone holds the sample and the B entry
// goes unused.
const int32_t XJ264E_QPEL_PLANE_A[16] = {0, 1, 1, 1, 0, 1, 1, 1, 2, 3, 3, 3, 0, 1, 1, 1};
const int32_t XJ264E_QPEL_PLANE_B[16] = {0, 0, 0, 0, 2, 2, 3, 2, 2, 2, 3, 2, 2, 2, 3, 2};

}  // extern "C"

namespace {

// Computes the half samples of plane iPlane for the w x h region at pPos in it; a full
// plane needs nothing.
void FillHalfPlane(const XJ264E_FXN *fxn, const InterBlock *b, int32_t iPlane, const uint8_t *pPos,
                   int32_t w, int32_t h)
{
  if (iPlane == XJ264E_PLANE_FULL) {
    return;
  }
  const XJ264E_PIXELMC_FXN *mc = &fxn->PixelMcFxn;
  const int32_t s = b->iRefStride;
  // SetInterRef adds the same offset to each plane pointer, so the distance from this plane's base
  // also finds the matching full-pel source and a writable destination.
  const intptr_t off = pPos - b->apRefPlane[iPlane];
  uint8_t *dst = b->apRefPlane[iPlane] + off;
  const uint8_t *src = b->apRefPlane[XJ264E_PLANE_FULL] + off;
  if (iPlane == XJ264E_PLANE_H) {
    // The horizontal and centre cases cover one extra column, the centre one also an extra row:
    // for a 16x16 block that is 17x16 and 17x17 samples.
    mc->McHorVer[XJ264E_MC_20](src, s, dst, s, w + 1, h);
  } else if (iPlane == XJ264E_PLANE_V) {
    mc->McHorVer[XJ264E_MC_02](src, s, dst, s, w, h);
  } else {
    mc->McHorVer[XJ264E_MC_22](src, s, dst, s, w + 1, h + 1);
  }
}

}  // namespace

extern "C" {

void XJ264E_McLuma(const InterBlock *b, uint8_t *pDst)
{
  const int32_t x = b->mv.s.iX;
  const int32_t y = b->mv.s.iY;
  const uint8_t *a = XJ264E_QpelPlaneA(b, x, y);
  // An odd coordinate is a quarter-pel position, built by averaging two planes; otherwise one
  // plane is copied. The planes read must already hold their half samples here.
  if (((x | y) & 1) != 0) {
    b->pfAvg(pDst, XJ264E_FDEC_STRIDE, a, b->iRefStride, XJ264E_QpelPlaneB(b, x, y), b->iRefStride,
             32);
    return;
  }
  b->pfCopy(pDst, XJ264E_FDEC_STRIDE, a, b->iRefStride, b->iHeight);
}

void XJ264E_McLuma_FQMC(XJ264E_SLICE_CTX *ctx, const InterBlock *b, uint8_t *pDst)
{
  const int32_t x = b->mv.s.iX;
  const int32_t y = b->mv.s.iY;
  // The mask also works for negative vectors: x = -1 gives 3. Vector (5, 2) gives phase 4 * 2 + 1
  // = 9, so planes 3 and 2 are filled before McLuma averages them.
  const int32_t phase = 4 * (y & 3) + (x & 3);
  FillHalfPlane(&ctx->pstEnc->stFxn, b, XJ264E_QPEL_PLANE_A[phase], XJ264E_QpelPlaneA(b, x, y),
                b->iWidth, b->iHeight);
  if (((x | y) & 1) != 0) {
    FillHalfPlane(&ctx->pstEnc->stFxn, b, XJ264E_QPEL_PLANE_B[phase], XJ264E_QpelPlaneB(b, x, y),
                  b->iWidth, b->iHeight);
  }
  XJ264E_McLuma(b, pDst);
}

void XJ264E_MbMcP(XJ264E_SLICE_CTX *ctx)
{
  const CurMb *mb = &ctx->stCurMb;
  XJ264E_ME *me = &ctx->stMe;
  int32_t first = XJ264E_IB_8x8;
  int32_t count = 4;
  if (mb->iPartition == XJ264E_MBPART_16x16) {
    first = XJ264E_IB_16x16;
    count = 1;
  } else if (mb->iPartition == XJ264E_MBPART_16x8) {
    first = XJ264E_IB_16x8;
    count = 2;
  } else if (mb->iPartition == XJ264E_MBPART_8x16) {
    first = XJ264E_IB_8x16;
    count = 2;
  }
  // The partitions of one shape are consecutive in astBlock, and each must already have its final
  // vector and reference pointers.
  for (int32_t k = first; k < first + count; k++) {
    const InterBlock *b = &me->astBlock[k];
    XJ264E_McLuma(b, b->pFdecY);
    // A zero vector needs no chroma interpolation, so the interleaved rows are just split into the
    // decode block.
    if (k == XJ264E_IB_16x16 && b->mv.uiWord == 0) {
      ctx->pstEnc->stFxn.PixelMcFxn.LoadDeinterleaveChromaFdec(b->pFdecU, b->pRefChroma,
                                                               b->iRefStrideC, 8);
      continue;
    }
    b->pfMcChroma(b->pFdecU, b->pFdecV, XJ264E_FDEC_STRIDE, b->pRefChroma, b->iRefStrideC,
                  b->mv.s.iX, b->mv.s.iY, b->iWidth / 2, b->iHeight / 2);
  }
}

}  // extern "C"
