// The per-MB load of the current-MB record and the neighbour cache, the row swap, the
// slice-start reset and the save of a coded MB into the two-row ring.
#include <cstring>

#include "xj264e_cavlc.h"
#include "xj264e_context.h"

extern "C" {

// Maps a 4x4 luma block in coding order to its cell in the 6-wide intra mode cache, whose own
// cells start at 7. Left is cell - 1 and above is cell - 6: block 3 is cell 14, with block 2 at 13
// and block 1 at 8.
const uint8_t LUMA_SCAN[16] = {7, 8, 13, 14, 9, 10, 15, 16, 19, 20, 25, 26, 21, 22, 27, 28};
// Block index to cell of the 8-wide count cache: entries 0..15 are luma in coding order (rows
// start at 20, 28, 36, 44), 16..19 the Cb cells and 20..23 the Cr cells, matching NNZ_CUR_U and
// NNZ_CUR_V.
const uint8_t SCAN[28] = {20, 21, 28, 29, 22, 23, 30, 31, 36, 37, 44, 45, 38, 39,
                          46, 47, 9,  10, 17, 18, 33, 34, 41, 42, 11, 0,  24, 0};
// Folds the internal modes 9..11 into 2 (DC), so that mode prediction sees only the nine modes the
// bitstream knows.
const int32_t I4x4_PRED_MODE_TABLE[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 2};
const int32_t I16x16_PRED_MODE_TABLE[7] = {0, 1, 2, 3, 2, 2, 2};
// Here DC is mode 0, so the internal variants 4..6 fold to 0, not to 2 as in the luma tables.
const int32_t CHROMA_PRED_MODE_TABLE[7] = {0, 1, 2, 3, 0, 0, 0};

}  // extern "C"

namespace {

// Cache cells of the top row and left column of the luma, Cb and Cr count planes.
const uint8_t NNZ_TOP_Y[4] = {12, 13, 14, 15};
// Each entry is the cell just before a luma row: 19 precedes 20, 27 precedes 28. The chroma planes
// use columns 0..2 of the same 8-wide grid, so the planes never share a cell.
const uint8_t NNZ_LEFT_Y[4] = {19, 27, 35, 43};
const uint8_t NNZ_TOP_U[2] = {1, 2};
const uint8_t NNZ_LEFT_U[2] = {8, 16};
const uint8_t NNZ_TOP_V[2] = {25, 26};
const uint8_t NNZ_LEFT_V[2] = {32, 40};
const uint8_t MODE_TOP[4] = {1, 2, 3, 4};
const uint8_t MODE_LEFT[4] = {6, 12, 18, 24};
// The MB's own cells, raster order, for the save.
const uint8_t NNZ_CUR_U[4] = {9, 10, 17, 18};
const uint8_t NNZ_CUR_V[4] = {33, 34, 41, 42};

// Index into aiNbType, and into the first four entries of aiRef; aiRef[4] is the current MB.
enum { NB_TOPLEFT, NB_TOP, NB_TOPRIGHT, NB_LEFT };

const XJ264E_MV ZERO_MV = {{0, 0}};

void *Alloc(MemPool *mm, int32_t iBytes, uint32_t uiAlign)
{
  return XJ264E_MmMalloc(mm, static_cast<uint32_t>(iBytes), uiAlign);
}

int32_t Clip(int32_t v, int32_t lo, int32_t hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// The offset is added before the clip, because the sum is the table index: QP 50 with offset 4
// gives 54, which is looked up as 51.
int32_t ChromaQp(const XJ264E_PPS *pps, int32_t iQp)
{
  return CHROMA_QP_TABLE[Clip(iQp + pps->chroma_qp_index_offset, 0, 51)];
}

// A neighbour counts as available when it lies inside the picture and its address is not below the
// first MB of the slice. With width 10 and a slice starting at MB 5, MB 15 has left (14), top (5)
// and top-right (6), but not top-left (4).
uint8_t Availability(const XJ264E_SLICE_CTX *ctx, int32_t iMbX, int32_t iMbXY)
{
  const int32_t w = XJ264E_PicFrame(ctx)->iMbWidth;
  const int32_t f = ctx->stSlice.iFirstMbXY;
  uint8_t m = 0;
  if (iMbX > 0 && iMbXY - 1 >= f) {
    m |= XJ264E_NB_LEFT;
  }
  if (iMbXY - w >= f) {
    m |= XJ264E_NB_TOP;
  }
  // The column test is needed: for the last MB of row 0 the address works out as 0, which would
  // pass as available in a slice starting at MB 0.
  if (iMbX < w - 1 && iMbXY - w + 1 >= f) {
    m |= XJ264E_NB_TOPRIGHT;
  }
  if (iMbX > 0 && iMbXY - w - 1 >= f) {
    m |= XJ264E_NB_TOPLEFT;
  }
  return m;
}

// The block entries that depend on the neighbours; the others are set at slice start.
void SetBlkNeighbours(CurMb *mb, uint8_t m)
{
  // Bits of each byte are 1 left, 2 top, 4 top-right, 8 top-left. Entries 0..3 belong to the 8x8
  // blocks and 4 + n to 4x4 block n. With only left and top available (m = 3), the corner entries
  // b[0] and b[1] become 7 and 11.
  const bool left = (m & XJ264E_NB_LEFT) != 0;
  const bool top = (m & XJ264E_NB_TOP) != 0;
  uint8_t *b = mb->auBlkNeighbours;
  // The top-right samples of the first block lie in the MB above, so they follow top and not the
  // MB's own top-right flag.
  b[0] = b[4 + 0] = static_cast<uint8_t>((m & 0xB) | (top ? 4 : 0));
  // The block in the top-right corner has its left neighbour inside this MB, hence the constant 1.
  // Its top-left samples belong to the MB above, so bit 8 follows top.
  b[1] = b[4 + 5] = static_cast<uint8_t>((m & 6) | (top ? 8 : 0) | 1);
  // Left-column blocks below the first row: top and top-right are already coded blocks of this MB,
  // so a missing left MB clears just the left and top-left bits (6).
  b[2] = b[4 + 2] = b[4 + 8] = b[4 + 10] = left ? 15 : 6;
  b[4 + 1] = b[4 + 4] = top ? 15 : 1;
}

// Overwrites what the previous MB left in the shared cache. XJ264E_GetPredPredModeI4x4 recognises
// a missing neighbour by a negative mode.
void MarkTop(MbCache *c)
{
  for (int32_t i = 0; i < 4; i++) {
    c->aiIntraMode[MODE_TOP[i]] = XJ264E_NA_MODE;
    c->auNnz[NNZ_TOP_Y[i]] = XJ264E_NA_NNZ;
  }
  for (int32_t i = 0; i < 2; i++) {
    c->auNnz[NNZ_TOP_U[i]] = c->auNnz[NNZ_TOP_V[i]] = XJ264E_NA_NNZ;
  }
}

void MarkLeft(MbCache *c)
{
  for (int32_t i = 0; i < 4; i++) {
    c->aiIntraMode[MODE_LEFT[i]] = XJ264E_NA_MODE;
    c->auNnz[NNZ_LEFT_Y[i]] = XJ264E_NA_NNZ;
  }
  for (int32_t i = 0; i < 2; i++) {
    c->auNnz[NNZ_LEFT_U[i]] = c->auNnz[NNZ_LEFT_V[i]] = XJ264E_NA_NNZ;
  }
}

void CopyTop(MbCache *c, const MbInfo *t)
{
  for (int32_t i = 0; i < 4; i++) {
    c->aiIntraMode[MODE_TOP[i]] = t->aiIntraMode[12 + i];
    c->auNnz[NNZ_TOP_Y[i]] = t->auNnzY[12 + i];
  }
  for (int32_t i = 0; i < 2; i++) {
    c->auNnz[NNZ_TOP_U[i]] = t->auNnzU[2 + i];
    c->auNnz[NNZ_TOP_V[i]] = t->auNnzV[2 + i];
  }
}

// The left neighbour touches this MB with its right column: entries 3, 7, 11, 15 for luma and 1, 3
// for each chroma plane.
void CopyLeft(MbCache *c, const MbInfo *l)
{
  for (int32_t i = 0; i < 4; i++) {
    c->aiIntraMode[MODE_LEFT[i]] = l->aiIntraMode[4 * i + 3];
    c->auNnz[NNZ_LEFT_Y[i]] = l->auNnzY[4 * i + 3];
  }
  for (int32_t i = 0; i < 2; i++) {
    c->auNnz[NNZ_LEFT_U[i]] = l->auNnzU[2 * i + 1];
    c->auNnz[NNZ_LEFT_V[i]] = l->auNnzV[2 * i + 1];
  }
}

// Types, intra modes and counts of the four neighbours; sets uNeighbours.
void FillNeighbours(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  MbCache *c = mb->pCache;
  const uint8_t m = Availability(ctx, mb->iMbX, mb->iMbXY);
  // up[-1] and up[1] are read only behind their flags, which keeps the index inside the row at
  // both picture edges.
  const MbInfo *up = mb->pMbInfoUp + mb->iMbX;
  mb->uNeighbours = m;
  c->aiNbType[NB_TOPLEFT] = (m & XJ264E_NB_TOPLEFT) ? up[-1].iMbType : XJ264E_NA_TYPE;
  c->aiNbType[NB_TOPRIGHT] = (m & XJ264E_NB_TOPRIGHT) ? up[1].iMbType : XJ264E_NA_TYPE;
  if (m & XJ264E_NB_TOP) {
    c->aiNbType[NB_TOP] = up->iMbType;
    CopyTop(c, up);
  } else {
    c->aiNbType[NB_TOP] = XJ264E_NA_TYPE;
    MarkTop(c);
  }
  if (m & XJ264E_NB_LEFT) {
    // The left MB is in the current row of the ring, so XJ264E_MBSaveInfo must have run for it
    // before this MB is loaded.
    c->aiNbType[NB_LEFT] = mb->pMbInfoCur[mb->iMbX - 1].iMbType;
    CopyLeft(c, &mb->pMbInfoCur[mb->iMbX - 1]);
  } else {
    c->aiNbType[NB_LEFT] = XJ264E_NA_TYPE;
    MarkLeft(c);
  }
}

// Reference, vector and difference of one neighbour entry, or their markers.
void NbRef(MbCache *c, int32_t iNb, const MbInfo *pInfo)
{
  // Only the reference is stored here; InterSliceUpdateCache copies the vectors and differences
  // itself.
  c->aiRef[iNb] = pInfo != nullptr ? pInfo->iRef : XJ264E_NA_REF;
}

// The vector cache is 4 wide: cell 0 is top-left, 1 and 2 top, 3 top-right, 4 and 8 left, and 5,
// 6, 9, 10 the MB's own 8x8 quadrants. Differences have no corner cells to clear.
void MarkInterNeighbours(MbCache *c)
{
  for (int32_t i = 0; i < 4; i++) {
    c->aiRef[i] = XJ264E_NA_REF;
  }
  const int32_t mv[] = {0, 1, 2, 3, 4, 8};
  for (int32_t i : mv) {
    c->aMv[i] = ZERO_MV;
  }
  const int32_t mvd[] = {1, 2, 4, 8};
  for (int32_t i : mvd) {
    c->aMvd[i] = ZERO_MV;
  }
}

// The input picture at the MB; chroma stride is half the luma stride.
void SetPlanes(XJ264E_SLICE_CTX *ctx, int32_t iMbX, int32_t iMbY)
{
  CurMb *mb = &ctx->stCurMb;
  const FrameStore *f = XJ264E_PicFrame(ctx);
  const int32_t s = f->iFencStride;
  mb->pSrcY = f->pCurY + 16 * iMbY * s + 16 * iMbX;
  mb->pSrcU = f->pCurU + 8 * iMbY * (s / 2) + 8 * iMbX;
  mb->pSrcV = f->pCurV + 8 * iMbY * (s / 2) + 8 * iMbX;
}

void LoadSource(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_PIXELMC_FXN *mc = &ctx->pstEnc->stFxn.PixelMcFxn;
  const int32_t s = XJ264E_PicFrame(ctx)->iFencStride;
  // The copy has a fixed stride of 16, with Cb and Cr side by side in the same rows. SetPlanes
  // must have set the source pointers first.
  mc->BlockCopy[XJ264E_COPY_W16](mb->pFencY, 16, mb->pSrcY, s, 16);
  mc->BlockCopy[XJ264E_COPY_W8](mb->pFencU, 16, mb->pSrcU, s / 2, 8);
  mc->BlockCopy[XJ264E_COPY_W8](mb->pFencV, 16, mb->pSrcV, s / 2, 8);
}

// The reconstruction into the frame and the per-picture arrays the deblocking reads.
void SaveToFrame(XJ264E_SLICE_CTX *ctx)
{
  const CurMb *mb = &ctx->stCurMb;
  const MbCache *c = mb->pCache;
  const FrameStore *f = XJ264E_PicFrame(ctx);
  FrameRec *r = f->pstDecFrame;
  const XJ264E_PIXELMC_FXN *mc = &ctx->pstEnc->stFxn.PixelMcFxn;
  mc->BlockCopy[XJ264E_COPY_W16](mb->pRecY, f->iRecStride, mb->pFdecY, 32, 16);
  mc->StoreInterleaveCbCr(mb->pRecC, f->iRecStride, mb->pFdecU, mb->pFdecV, 8);
  const int32_t i = mb->iMbXY;
  // The entry read here is the one XJ264E_MBSaveInfo has just filled, so this must run after those
  // stores.
  const MbInfo *s = &mb->pMbInfoCur[mb->iMbX];
  r->pu8MbType[i] = static_cast<uint8_t>(mb->iMbType);
  r->pu8Qp[i] = static_cast<int8_t>(mb->iQp);
  r->pu8Transform8x8[i] = s->bTransform8x8;
  r->pu8Neighbours[i] = mb->uNeighbours;
  r->pu8Ref[i] = c->aiRef[4];
  static_assert(sizeof(s->aMv) == 4 * sizeof(uint32_t), "one word a vector");
  memcpy(r->pMv + 4 * i, s->aMv, sizeof(s->aMv));
  memcpy(r->pu8Nnz + 16 * i, s->auNnzY, sizeof(s->auNnzY));
  if (ctx->pstEnc->stParam.dct8x8) {
    r->pu8Cbp[i] = static_cast<uint8_t>(mb->iCbp);
  }
}

// end_of_slice_flag of the previous MB, mb_skip_flag, then the MB.
void WriteMbCabac(XJ264E_SLICE_CTX *ctx)
{
  const CurMb *mb = &ctx->stCurMb;
  // The flag for an MB is written when the next one starts, so the first MB of the slice has
  // nothing to close.
  if (mb->iMbXY != ctx->stSlice.iFirstMbXY) {
    XJ264E_CabacEncodeTerminal(&ctx->stCabac, 0);
  }
  if (mb->iMbType == XJ264E_MB_P_SKIP) {
    XJ264E_CabacWriteMbSkip(ctx, 1);
    return;
  }
  if (ctx->stSlice.eSliceType == XJ264E_SLICE_P) {
    XJ264E_CabacWriteMbSkip(ctx, 0);
  }
  XJ264E_CabacWriteMB(ctx, &ctx->stCabac);
}

}  // namespace

extern "C" {

void XJ264E_InitMB(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_PARAM *p = &ctx->pstEnc->stParam;
  // Rounded up: a side that is not a multiple of 16 still has a partial MB, and the
  // larger side makes room for a rotated picture.
  const int32_t w = XJ264E_MbSpan(p->iMaxWidth > p->iMaxHeight ? p->iMaxWidth : p->iMaxHeight);
  const int32_t iShortListSize = p->iShortTermRefFrmCnt + 1;
  // One 32-bit candidate vector per MB column and list entry, hence the factor 4 in the byte sizes
  // below.
  const int32_t iCandWords = iShortListSize * w;
  uint8_t *fenc = static_cast<uint8_t *>(Alloc(ctx->pstMM, XJ264E_FENC_SIZE, 32));
  uint8_t *fdec = static_cast<uint8_t *>(Alloc(ctx->pstMM, XJ264E_FDEC_SIZE, 32));
  mb->pDctBuf = Alloc(ctx->pstMM, XJ264E_DCT_BUF_SIZE, 32);
  mb->pDcBuf = Alloc(ctx->pstMM, XJ264E_DC_BUF_SIZE, 32);
  mb->pCandMvUp = static_cast<int32_t *>(Alloc(ctx->pstMM, iCandWords * 4, 16));
  mb->pCandMvCur = static_cast<int32_t *>(Alloc(ctx->pstMM, iCandWords * 4, 16));
  mb->pMbInfoUp =
      static_cast<MbInfo *>(Alloc(ctx->pstMM, w * static_cast<int32_t>(sizeof(MbInfo)), 16));
  mb->pMbInfoCur =
      static_cast<MbInfo *>(Alloc(ctx->pstMM, w * static_cast<int32_t>(sizeof(MbInfo)), 16));
  mb->pCache = static_cast<MbCache *>(Alloc(ctx->pstMM, sizeof(MbCache), 16));
  mb->pCoeff = static_cast<int16_t *>(Alloc(ctx->pstMM, XJ264E_COEFF_SIZE, 32));
  mb->pIntraBuf = Alloc(ctx->pstMM, XJ264E_INTRA_BUF_SIZE, 32);
  if (fenc == nullptr || fdec == nullptr) {
    return;  // the pool's failure flag tells the create
  }
  mb->pFencY = fenc;
  // Chroma follows the 256 luma bytes in rows of 16: Cb in columns 0..7, Cr in columns 8..15.
  mb->pFencU = fenc + 16 * 16;
  mb->pFencV = mb->pFencU + 8;
  // Two rows are kept free above luma because the predictors read the corner at -33: from offset
  // 64 that is byte 31, while a single spare row would put it before the buffer.
  mb->pFdecY = fdec + 2 * 32;
  // Luma fills rows 2..17, so row 18 is left for the samples above chroma. Cr starts 16 columns
  // on, which leaves room for its left column at column 15.
  mb->pFdecU = fdec + 19 * 32;
  mb->pFdecV = mb->pFdecU + 16;
}

void XJ264E_MBUpdateInfo(XJ264E_SLICE_CTX *ctx, int32_t iMbX, int32_t iMbY, int32_t iMbXY,
                         int32_t iQp, int32_t)
{
  CurMb *mb = &ctx->stCurMb;
  const int32_t iStride = XJ264E_PicFrame(ctx)->iRecStride;
  mb->iMbXY4 = 4 * iMbXY;
  mb->iMbXY16 = 16 * iMbXY;
  // The planes have a margin of 32 rows and 32 bytes. Interleaved chroma halves the rows but not
  // the bytes across: with stride 128, MB (1, 1) is at 128 * 48 + 48 = 6192 in luma and 128 * 24 +
  // 48 = 3120 in chroma.
  mb->iLumaOffset = iStride * (16 * iMbY + 32) + 16 * iMbX + 32;
  mb->iChromaOffset = iStride * ((16 * iMbY + 32) / 2) + 16 * iMbX + 32;
  mb->iMbY = iMbY;
  SetPlanes(ctx, iMbX, iMbY);
  mb->iMbXY = iMbXY;
  mb->iMbX = iMbX;
  mb->pRecY = XJ264E_PicFrame(ctx)->pstDecFrame->apLuma[0] + mb->iLumaOffset;
  mb->pRecC = XJ264E_PicFrame(ctx)->pstDecFrame->pChroma + mb->iChromaOffset;

  // The iPrev fields are taken before iQp and iQpDelta are overwritten below, while the record
  // still describes the MB coded before. The first MB of a slice has no predecessor, so its QP
  // delta is measured from the slice QP.
  if (iMbXY == ctx->stSlice.iFirstMbXY) {
    mb->iPrevMbType = XJ264E_MB_P_L0;
    mb->iPrevCbp = 0;
    mb->iPrevQpDelta = 0;
    mb->iPrevQp = ctx->stSlice.iSliceQp;
  } else {
    mb->iPrevMbType = mb->iMbType;
    mb->iPrevCbp = mb->iCbp;
    mb->iPrevQpDelta = mb->iQpDelta;
    mb->iPrevQp = mb->iQp;
  }
  mb->iQp = iQp;
  mb->iQpDelta = iQp - mb->iPrevQp;
  mb->iTopQp = mb->pMbInfoUp[iMbX].iQp;
  mb->iChromaQp = ChromaQp(&ctx->pstEnc->stPps, iQp);
  mb->pMvCost = ctx->stQuant.apMvCost[iQp];

  // Both branches run FillNeighbours, which sets the uNeighbours that the steps below rely on.
  if (ctx->stSlice.eSliceType == XJ264E_SLICE_P) {
    InterSliceUpdateCache(ctx);
  } else {
    FillNeighbours(ctx);
  }
  const uint8_t m = mb->uNeighbours;
  // Counts the available neighbours using the 8x8 transform, 0..2. The flag test comes first, so
  // entry -1 is not read in column 0.
  mb->iT8x8Ctx = ((m & XJ264E_NB_LEFT) && mb->pMbInfoCur[iMbX - 1].bTransform8x8) +
                 ((m & XJ264E_NB_TOP) && mb->pMbInfoUp[iMbX].bTransform8x8);
  SetBlkNeighbours(mb, m);
  LoadSource(ctx);
}

void InterSliceUpdateCache(XJ264E_SLICE_CTX *ctx)
{
  FillNeighbours(ctx);
  CurMb *mb = &ctx->stCurMb;
  MbCache *c = mb->pCache;
  const uint8_t m = mb->uNeighbours;
  const MbInfo *up = mb->pMbInfoUp + mb->iMbX;
  const MbInfo *left = mb->pMbInfoCur + mb->iMbX - 1;
  // Markers go in first; the flagged neighbours then overwrite their cells, and missing ones keep
  // a zero vector and the unavailable reference.
  MarkInterNeighbours(c);
  if (m & XJ264E_NB_TOPLEFT) {
    NbRef(c, NB_TOPLEFT, &up[-1]);
    // Stored vectors are per 8x8 quadrant in raster order, so the quadrant touching this MB is
    // taken: 3 from top-left, 2 and 3 from above, 2 from top-right, 1 and 3 from the left.
    c->aMv[0] = up[-1].aMv[3];
  }
  if (m & XJ264E_NB_TOP) {
    NbRef(c, NB_TOP, up);
    c->aMv[1] = up->aMv[2];
    c->aMv[2] = up->aMv[3];
    c->aMvd[1] = up->aMvd[2];
    c->aMvd[2] = up->aMvd[3];
  }
  if (m & XJ264E_NB_TOPRIGHT) {
    NbRef(c, NB_TOPRIGHT, &up[1]);
    c->aMv[3] = up[1].aMv[2];
  }
  if (m & XJ264E_NB_LEFT) {
    NbRef(c, NB_LEFT, left);
    c->aMv[4] = left->aMv[1];
    c->aMv[8] = left->aMv[3];
    c->aMvd[4] = left->aMvd[1];
    c->aMvd[8] = left->aMvd[3];
  }
  // Cells to the right of the MB's own quadrants (7 follows 6, 11 follows 10) are not coded yet,
  // so they are reset for each MB.
  c->aiRef[5] = XJ264E_NA_REF;
  c->aMv[7] = ZERO_MV;
  c->aMv[11] = ZERO_MV;
}

// To be called between MB rows: the row just saved becomes the upper one, and the older buffer is
// reused. Its stale entries are replaced one by one by XJ264E_MBSaveInfo before the next MB reads
// them as left neighbours.
void XJ264E_MBLineUpdate(CurMb *mb)
{
  MbInfo *pInfo = mb->pMbInfoUp;
  mb->pMbInfoUp = mb->pMbInfoCur;
  mb->pMbInfoCur = pInfo;
  int32_t *pCand = mb->pCandMvUp;
  mb->pCandMvUp = mb->pCandMvCur;
  mb->pCandMvCur = pCand;
}

// Puts the record and cache in the state of an MB without neighbours, with QP prediction restarted
// from the slice QP.
void XJ264E_InvalidLeftMbInfo(XJ264E_SLICE_CTX *ctx, int32_t iQp)
{
  CurMb *mb = &ctx->stCurMb;
  MbCache *c = mb->pCache;
  mb->iPrevMbType = XJ264E_MB_P_L0;
  mb->iPrevQpDelta = 0;
  mb->iQpDelta = 0;
  mb->iQp = iQp;
  mb->iPrevQp = ctx->stSlice.iSliceQp;
  mb->iChromaQp = ChromaQp(&ctx->pstEnc->stPps, iQp);
  mb->uNeighbours = 0;
  for (int32_t i = 0; i < 4; i++) {
    c->aiNbType[i] = XJ264E_NA_TYPE;
  }
  mb->iT8x8Ctx = 0;
  SetBlkNeighbours(mb, 0);
  MarkTop(c);
  MarkLeft(c);
  MarkInterNeighbours(c);
}

// The predicted mode is the smaller of the left and upper modes, or DC (2) if either is missing.
// Left 9 and top 5 give min(2, 5) = 2. For inner blocks the cache must already hold the modes of
// the earlier blocks.
int32_t XJ264E_GetPredPredModeI4x4(const MbCache *pstCache, int32_t iBlock)
{
  const int32_t idx = LUMA_SCAN[iBlock];
  const int32_t left = pstCache->aiIntraMode[idx - 1];
  const int32_t top = pstCache->aiIntraMode[idx - 6];
  if (left < 0 || top < 0) {
    return 2;
  }
  const int32_t a = I4x4_PRED_MODE_TABLE[left];
  const int32_t b = I4x4_PRED_MODE_TABLE[top];
  return a < b ? a : b;
}

void XJ264E_WriteMb(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  // The bitstream has no separate I8x8 type: it is I4x4 with the 8x8 transform flag. The rewrite
  // also matters to XJ264E_MBSaveInfo, which stores intra modes only for type I4x4, so this
  // function has to run first.
  if (mb->iMbType == XJ264E_MB_I8x8) {
    mb->iMbType = XJ264E_MB_I4x4;
    mb->bTransform8x8 = 1;
  }
  if (ctx->pstEnc->stParam.cabac) {
    WriteMbCabac(ctx);
    return;
  }
  if (mb->iMbType == XJ264E_MB_P_SKIP) {
    return;  // the slice loop counts the run
  }
  if (ctx->stSlice.eSliceType == XJ264E_SLICE_P) {
    // mb_skip_run precedes every MB that is not skipped in a P slice, even when the run is 0.
    BsWriteUe(&ctx->stBs, static_cast<uint32_t>(ctx->stSlice.iSkipRun));
  }
  XJ264E_CavlcWriteMb(ctx, &ctx->stBs);
}

void XJ264E_MBSaveInfo(XJ264E_SLICE_CTX *ctx)
{
  const CurMb *mb = &ctx->stCurMb;
  const MbCache *c = mb->pCache;
  MbInfo *s = &mb->pMbInfoCur[mb->iMbX];
  const int32_t type = mb->iMbType;
  // Relies on the intra types being numbered below all the inter types.
  const bool intra = type < 3;
  s->iMbType = type;
  s->uCbp = static_cast<uint16_t>(mb->iCbp);
  s->iQp = static_cast<int8_t>(mb->iQp);
  if (ctx->stSlice.eSliceType == XJ264E_SLICE_I) {
    s->bTransform8x8 = static_cast<uint8_t>(mb->bTransform8x8);
  } else if (type == XJ264E_MB_I4x4 && mb->bTransform8x8) {
    s->bTransform8x8 = 1;
  } else {
    // An inter MB without luma coefficients does not send the transform flag and a decoder infers
    // 0, so 0 is stored to keep iT8x8Ctx of later MBs in step.
    s->bTransform8x8 = static_cast<uint8_t>(mb->iCbpLuma != 0 ? mb->bTransform8x8 : 0);
  }
  // Whole rows of four: byte stores would each reload the pointers they may alias.
  for (int32_t y = 0; y < 4; y++) {
    memcpy(&s->auNnzY[4 * y], &c->auNnz[20 + 8 * y], 4);
  }
  if (type == XJ264E_MB_I4x4) {
    for (int32_t y = 0; y < 4; y++) {
      memcpy(&s->aiIntraMode[4 * y], &c->aiIntraMode[7 + 6 * y], 4);
    }
  } else {
    // Other MB types count as DC when a neighbouring I4x4 block predicts its mode.
    memset(s->aiIntraMode, 2, sizeof(s->aiIntraMode));
  }
  for (int32_t i = 0; i < 4; i++) {
    s->auNnzU[i] = c->auNnz[NNZ_CUR_U[i]];
    s->auNnzV[i] = c->auNnz[NNZ_CUR_V[i]];
  }
  const int32_t CUR_MV[4] = {5, 6, 9, 10};
  // Intra MBs store the intra marker and zero vectors, so that later MBs do not predict from what
  // the cache happens to hold.
  s->iRef = intra ? static_cast<int8_t>(XJ264E_INTRA_REF) : c->aiRef[4];
  for (int32_t i = 0; i < 4; i++) {
    s->aMv[i] = intra ? ZERO_MV : c->aMv[CUR_MV[i]];
    // A skipped MB keeps its vector but sends no difference, so its stored difference is zero.
    s->aMvd[i] = (intra || type == XJ264E_MB_P_SKIP) ? ZERO_MV : c->aMvd[CUR_MV[i]];
  }
  // These two fields are refreshed only with CABAC; otherwise they keep old contents.
  if (ctx->pstEnc->stParam.cabac) {
    s->bSkip = type == XJ264E_MB_P_SKIP;
    s->uChromaPredModeCoded =
        static_cast<uint8_t>(intra ? CHROMA_PRED_MODE_TABLE[mb->iChromaPredMode] : 0);
  }
  SaveToFrame(ctx);
}

}  // extern "C"
