// The in-loop deblocking pass: boundary strengths from the per-MB arrays of the frame
// record, averaged QPs, alpha, beta and tc0, and the edge kernels in decoding order.
#include <stddef.h>
#include <string.h>

#include "xj264e_context.h"
#include "xj264e_loopfilter.h"
#include "xj264e_pool.h"

extern "C" {

const uint8_t LOOPFILTER_ALPHA_TABLE[52] = {
    0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  4,  4,
    5,  6,  7,  8,  9,  10, 12,  13,  15,  17,  20,  22,  25,  28,  32,  36, 40, 45,
    50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};

const uint8_t LOOPFILTER_BETA_TABLE[52] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,
    6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};

const int8_t LOOPFILTER_TC0_TABLE[52][4] = {
    {-1, 0, 0, 0},    {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},
    {-1, 0, 0, 0},    {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},
    {-1, 0, 0, 0},    {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},
    {-1, 0, 0, 0},    {-1, 0, 0, 0},   {-1, 0, 0, 1},   {-1, 0, 0, 1},   {-1, 0, 0, 1},
    {-1, 0, 0, 1},    {-1, 0, 1, 1},   {-1, 0, 1, 1},   {-1, 1, 1, 1},   {-1, 1, 1, 1},
    {-1, 1, 1, 1},    {-1, 1, 1, 1},   {-1, 1, 1, 2},   {-1, 1, 1, 2},   {-1, 1, 1, 2},
    {-1, 1, 1, 2},    {-1, 1, 2, 3},   {-1, 1, 2, 3},   {-1, 2, 2, 3},   {-1, 2, 2, 4},
    {-1, 2, 3, 4},    {-1, 2, 3, 4},   {-1, 3, 3, 5},   {-1, 3, 4, 6},   {-1, 3, 4, 6},
    {-1, 4, 5, 7},    {-1, 4, 5, 8},   {-1, 4, 6, 9},   {-1, 5, 7, 10},  {-1, 6, 8, 11},
    {-1, 6, 8, 13},   {-1, 7, 10, 14}, {-1, 8, 11, 16}, {-1, 9, 12, 18}, {-1, 10, 13, 20},
    {-1, 11, 15, 23}, {-1, 13, 17, 25}};

}  // extern "C"

namespace {

// Edge directions: across vertical edges (lines are rows), across horizontal edges.
enum { DIR_V = 0, DIR_H = 1 };
// Offset of the chroma kernels in the DeblockFxn arrays.
const int32_t CHROMA_KERNELS = 2;

int32_t Clip51(int32_t v)
{
  return v < 0 ? 0 : (v > 51 ? 51 : v);
}

bool IsIntra(const XJ264E_LFMB *m)
{
  return m->iMbType < XJ264E_MB_P_L0;
}

int32_t ChromaQp(const XJ264E_PPS *pps, int32_t iQp)
{
  return CHROMA_QP_TABLE[Clip51(iQp + pps->chroma_qp_index_offset)];
}

// 8x8 block holding raster 4x4 block k.
int32_t Block8x8(int32_t k)
{
  return (k >> 3) * 2 + ((k & 3) >> 1);
}

bool MvDiffers(uint32_t a, uint32_t b)
{
  const int32_t dx = (int16_t)(a & 0xFFFF) - (int16_t)(b & 0xFFFF);
  const int32_t dy = (int16_t)(a >> 16) - (int16_t)(b >> 16);
  return dx >= 4 || dx <= -4 || dy >= 4 || dy <= -4;
}

// Strengths of the four segments of edge e (0..3) of q; p is the MB across the edge (q
// itself for the internal edges). Edges 4 and 12 lie inside one 8x8 block, so the
// vector and reference test can only give 1 at edges 0 and 8.
void Strengths(const XJ264E_LFMB *q, const XJ264E_LFMB *p, int32_t iDir, int32_t e, int8_t *pBs)
{
  if (IsIntra(q) || IsIntra(p)) {
    for (int32_t i = 0; i < 4; i++) {
      pBs[i] = e == 0 ? 4 : 3;
    }
    return;
  }
  const int32_t pe = (e + 3) & 3;
  for (int32_t i = 0; i < 4; i++) {
    const int32_t qk = iDir == DIR_V ? 4 * i + e : 4 * e + i;
    const int32_t pk = iDir == DIR_V ? 4 * i + pe : 4 * pe + i;
    if (q->pNnz[qk] != 0 || p->pNnz[pk] != 0) {
      pBs[i] = 2;
    } else {
      pBs[i] =
          (q->iRef != p->iRef || MvDiffers(q->pMv[Block8x8(qk)], p->pMv[Block8x8(pk)])) ? 1 : 0;
    }
  }
}

// One kernel call for a whole edge; iTcAdd is 1 for chroma, whose bound is tC0 + 1.
void FilterEdge(const XJ264E_SLICE_CTX *ctx, int32_t iKernel, uint8_t *pPix, int32_t iQpAv,
                const int8_t *pBs, int32_t iTcAdd)
{
  const XJ264E_LOOPFILTER *lf = &ctx->stLoopFilter;
  const int32_t iIndexA = Clip51(iQpAv + 2 * lf->slice_alpha_c0_offset_div2);
  const int32_t iAlpha = LOOPFILTER_ALPHA_TABLE[iIndexA];
  const int32_t iBeta = LOOPFILTER_BETA_TABLE[Clip51(iQpAv + 2 * lf->slice_beta_offset_div2)];
  if (iAlpha == 0 || iBeta == 0 || (pBs[0] | pBs[1] | pBs[2] | pBs[3]) == 0) {
    return;
  }
  const XJ264E_DEBLOCK_FXN *fxn = &ctx->pstEnc->stFxn.DeblockFxn;
  const int32_t iStride = ctx->pstEnc->stFrame.iRecStride;
  if (pBs[0] == 4) {
    fxn->FilterStrong[iKernel](pPix, iStride, iAlpha, iBeta);
    return;
  }
  int8_t aiTc[4];
  for (int32_t i = 0; i < 4; i++) {
    aiTc[i] = (int8_t)(LOOPFILTER_TC0_TABLE[iIndexA][pBs[i]] + iTcAdd);
  }
  fxn->FilterNormal[iKernel](pPix, iStride, iAlpha, iBeta, aiTc);
}

// Luma edge e of the MB and, at edges 0 and 8, the chroma edge at the same place.
void FilterMbEdge(const XJ264E_SLICE_CTX *ctx, const XJ264E_LFMB *q, const XJ264E_LFMB *p,
                  int32_t iDir, int32_t e, uint8_t *pY, uint8_t *pC)
{
  int8_t aiBs[4];
  Strengths(q, p, iDir, e, aiBs);
  if ((aiBs[0] | aiBs[1] | aiBs[2] | aiBs[3]) == 0) {
    return;  // most edges of still content: neither luma nor chroma is filtered
  }
  const int32_t iStride = ctx->pstEnc->stFrame.iRecStride;
  const int32_t iStep = iDir == DIR_V ? 1 : iStride;
  FilterEdge(ctx, iDir, pY + 4 * e * iStep, (q->iQp + p->iQp + 1) >> 1, aiBs, 0);
  if ((e & 1) == 0) {
    // Interleaved chroma: luma column 8 is byte 8, luma row 8 is chroma row 4.
    uint8_t *pEdge = iDir == DIR_V ? pC + 4 * e : pC + 2 * e * iStride;
    const int32_t iQpAv =
        (ChromaQp(&ctx->pstEnc->stPps, q->iQp) + ChromaQp(&ctx->pstEnc->stPps, p->iQp) + 1) >> 1;
    FilterEdge(ctx, CHROMA_KERNELS + iDir, pEdge, iQpAv, aiBs, 1);
  }
}

// An inter MB without coefficients whose four vectors are the same has strength 0 on
// every internal edge (one reference for the whole MB): nothing inside it is filtered.
bool InternalEdgesQuiet(const XJ264E_LFMB *m)
{
  if (IsIntra(m)) {
    return false;
  }
  uint64_t auNnz[2];
  memcpy(auNnz, m->pNnz, sizeof(auNnz));
  return (auNnz[0] | auNnz[1]) == 0 && m->pMv[1] == m->pMv[0] && m->pMv[2] == m->pMv[0] &&
         m->pMv[3] == m->pMv[0];
}

void LoadFrameMb(const FrameRec *r, int32_t iMbXY, XJ264E_LFMB *m)
{
  m->iMbType = r->pu8MbType[iMbXY];
  m->iQp = r->pu8Qp[iMbXY];
  m->bTransform8x8 = r->pu8Transform8x8[iMbXY];
  m->iRef = r->pu8Ref[iMbXY];
  m->pNnz = r->pu8Nnz + 16 * iMbXY;
  m->pMv = r->pMv + 4 * iMbXY;
}

void FilterFrameMb(XJ264E_SLICE_CTX *ctx, int32_t iMbX, int32_t iMbY)
{
  const FrameStore *f = &ctx->pstEnc->stFrame;
  FrameRec *r = f->pstDecFrame;
  const int32_t iMbXY = iMbY * f->iMbWidth + iMbX;
  const int32_t iTop = iMbXY - f->iMbWidth;
  // Slice boundaries are filtered too, unless the control asks for the slice's own
  // neighbour flags.
  const uint32_t uNb = ctx->stLoopFilter.disable_deblocking_filter_idc == 2
                           ? r->pu8Neighbours[iMbXY]
                           : (iMbX > 0 ? XJ264E_NB_LEFT : 0u) | (iMbY > 0 ? XJ264E_NB_TOP : 0u);
  // The top and left MBs had their counts rewritten when they were filtered.
  if (r->pu8Transform8x8[iMbXY]) {
    XJ264E_LoopFilterNnz8x8(r->pu8Nnz + 16 * iMbXY, r->pu8Cbp[iMbXY], XJ264E_LF_NNZ_ALL);
  }
  XJ264E_LFMB stCur, stLeft, stTop;
  LoadFrameMb(r, iMbXY, &stCur);
  if (uNb & XJ264E_NB_LEFT) {
    LoadFrameMb(r, iMbXY - 1, &stLeft);
  }
  if (uNb & XJ264E_NB_TOP) {
    LoadFrameMb(r, iTop, &stTop);
  }
  const int32_t iStride = f->iRecStride;
  uint8_t *pY =
      r->apLuma[0] + iStride * (XJ264E_LUMA_BORDER + 16 * iMbY) + XJ264E_LUMA_BORDER + 16 * iMbX;
  uint8_t *pC = r->pChroma + iStride * (XJ264E_CHROMA_BORDER_ROWS + 8 * iMbY) + XJ264E_LUMA_BORDER +
                16 * iMbX;
  XJ264E_LoopFilterEdges(ctx, &stCur, (uNb & XJ264E_NB_LEFT) ? &stLeft : NULL,
                         (uNb & XJ264E_NB_TOP) ? &stTop : NULL, pY, pC);
}

}  // namespace

extern "C" {

void XJ264E_InitLoopFilter(XJ264E_LOOPFILTER *lf)
{
  lf->disable_deblocking_filter_idc = 0;
  lf->slice_alpha_c0_offset_div2 = 0;
  lf->slice_beta_offset_div2 = 0;
}

void XJ264E_LoopFilterNnz8x8(uint8_t *pNnz, int32_t iCbp, uint32_t uiMask)
{
  for (int32_t k = 0; k < 16; k++) {
    if (uiMask & (1u << k)) {
      pNnz[k] = (uint8_t)((iCbp >> Block8x8(k)) & 1);
    }
  }
}

void XJ264E_LoopFilterEdges(const XJ264E_SLICE_CTX *ctx, const XJ264E_LFMB *pCur,
                            const XJ264E_LFMB *pLeft, const XJ264E_LFMB *pTop, uint8_t *pY,
                            uint8_t *pC)
{
  const XJ264E_LFMB *apNb[2] = {pLeft, pTop};
  const bool bInside = pCur->iMbType != XJ264E_MB_P_SKIP && !InternalEdgesQuiet(pCur);
  for (int32_t iDir = DIR_V; iDir <= DIR_H; iDir++) {
    if (apNb[iDir] != NULL) {
      FilterMbEdge(ctx, pCur, apNb[iDir], iDir, 0, pY, pC);
    }
    if (!bInside) {
      continue;
    }
    for (int32_t e = 1; e < 4; e++) {
      // The 8x8 transform has no luma edges at 4 and 12.
      if ((e & 1) == 0 || !pCur->bTransform8x8) {
        FilterMbEdge(ctx, pCur, pCur, iDir, e, pY, pC);
      }
    }
  }
}

int32_t XJ264E_DeblocksPicture(const XJ264ENCODER *ctx)
{
  return ctx->stFrame.bIsRef && ctx->stParam.iKeyInterval != 1;
}

void XJ264E_LoopFilterFrame(XJ264ENCODER *ctx)
{
  const FrameStore *f = &ctx->stFrame;
  if (!XJ264E_DeblocksPicture(ctx) || f->iMbHeight <= 0 || f->iMbWidth <= 0) {
    return;
  }
  std::atomic<int32_t> iNextRow{0};
  XJ264E_LoopFilterRows(&ctx->stMainSlice, &iNextRow, NULL, f->iMbHeight);
}

// MB x of a row may be filtered once the row above has filtered MB x + 1: that one's
// left edge changes the samples above MB x that its top edge reads. Padding row y
// reads rows that the filtering of row y + 1 no longer changes.
void XJ264E_LoopFilterRows(XJ264E_SLICE_CTX *ctx, std::atomic<int32_t> *piNextRow,
                           std::atomic<int32_t> *piDone, int32_t iEndRow)
{
  const FrameStore *f = &ctx->pstEnc->stFrame;
  const int32_t W = f->iMbWidth;
  for (int32_t y = XJ264E_TakeRowBelow(piNextRow, iEndRow); y < iEndRow;
       y = XJ264E_TakeRowBelow(piNextRow, iEndRow)) {
    XJ264E_WaitRowReady(ctx->pstRowGate, y);
    for (int32_t x = 0; x < W; x++) {
      XJ264E_WaitRowAbove(piDone, y, x, W);
      if (ctx->stLoopFilter.disable_deblocking_filter_idc != 1) {
        FilterFrameMb(ctx, x, y);
      }
      XJ264E_SetRowProgress(piDone, y, x + 1);
    }
    XJ264E_FilterHPelRaw(&ctx->pstEnc->stFrame, y);
  }
}

}  // extern "C"
