// Macroblock coding of intra MBs: I16x16 with its DC transform, the last block of an
// I4x4 or I8x8 MB (the analysis coded the others), and both chroma planes.
#include <string.h>

#include "checked_string.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"
#include "xj264e_me.h"
#include "xj264e_quant.h"

extern "C" {

// Luma blocks are numbered quadrant by quadrant, and these two tables give a block's column and
// row in units of 4 samples. Block 6 lies at column 2, row 1.
const uint8_t BLK4x4_IDX_X[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
const uint8_t BLK4x4_IDX_Y[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
// Coding order to raster order, equal to 4 * row + column: block 6 gives 4 * 1 + 2 = 6, block 12
// gives 4 * 2 + 2 = 10. The luma DC block is laid out this way.
const int32_t BLK4x4_IDX_MAP[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
// Indexed by the I8x8 prediction mode. EncodeI8x8Mb hands the entry to the edge filter next to the
// neighbours the block really has.
const int32_t XJ264E_PredI8x8Neighbors[12] = {2, 1, 3, 6, 11, 11, 11, 6, 1, 1, 2, 0};

}  // extern "C"

namespace {

const int32_t FENC_STRIDE = 16;
// Reconstruction rows lie 32 bytes apart, which leaves room for the left neighbour column at 32 *
// r - 1.
const int32_t FDEC_STRIDE = 32;

// Slot indices of the kernel families.

// Luma quantisation list and chroma lists of intra MBs; inter lists are one above.
const int32_t LIST_LUMA = 0;
const int32_t LIST_LUMA_INTER = 1;
const int32_t LIST_CB = 2;

// Scratch shared by the luma, chroma and skip probe code, 16 coefficients a block. Users write
// from its start, so its contents must be used up before the next block or plane is transformed.
int16_t *DctBuf(CurMb *mb)
{
  return static_cast<int16_t *>(mb->pDctBuf);
}

int16_t *DcBuf(CurMb *mb)
{
  return static_cast<int16_t *>(mb->pDcBuf);
}

// The table holds one list after another, each with XJ264E_QP_NUM rows of 16 factors, so the row
// for list 1 at QP 30 starts at (XJ264E_QP_NUM + 30) * 16. Bias4 uses the same layout.
const uint16_t *Mf4(const XJ264E_QUANT *q, int32_t iList, int32_t iQp)
{
  return q->pQuantMf4 + (iList * XJ264E_QP_NUM + iQp) * 16;
}

const uint16_t *Bias4(const XJ264E_QUANT *q, int32_t iList, int32_t iQp)
{
  return q->pQuantBias4 + (iList * XJ264E_QP_NUM + iQp) * 16;
}

// A list has just six rows here, because the H.264 scale doubles every 6 QP steps. The kernels
// therefore take the QP as a separate argument, and ChromaDcFactor does the split itself.
const int32_t *Dequant4(const XJ264E_QUANT *q, int32_t iList)
{
  return q->pDequant4 + iList * 6 * 16;
}

// DC blocks quantise with the first factor of the row, halved, and the offset doubled.
int32_t DcMf(const XJ264E_SLICE_CTX *ctx, int32_t iList, int32_t iQp)
{
  return Mf4(&ctx->stQuant, iList, iQp)[0] >> 1;
}

// The mask keeps the doubled offset in 16 bits: 0x5000 becomes 0xA000, while 0x9000 doubles to
// 0x12000 and comes out as 0x2000.
int32_t DcBias(const XJ264E_SLICE_CTX *ctx, int32_t iList, int32_t iQp)
{
  return (Bias4(&ctx->stQuant, iList, iQp)[0] << 1) & 0xFFFF;
}

// iCount is in levels of 2 bytes each, so 16 clears 32 bytes.
void ClearLevels(int16_t *pLevels, int32_t iCount)
{
  (void)memset_s(pLevels, static_cast<size_t>(iCount) * 2, 0, static_cast<size_t>(iCount) * 2);
}

int32_t NonZero(const int16_t *pLevels, int32_t iCount)
{
  int32_t n = 0;
  for (int32_t i = 0; i < iCount; i++) {
    n += pLevels[i] != 0;
  }
  return n;
}

// Block 6, at column 2 and row 1, starts at 8 + 4 * 16 = 72 in the source; FdecY4x4 gives 8 + 4 *
// 32 = 136 for the same block.
uint8_t *FencY4x4(CurMb *mb, int32_t iBlk)
{
  return mb->pFencY + 4 * BLK4x4_IDX_X[iBlk] + 4 * BLK4x4_IDX_Y[iBlk] * FENC_STRIDE;
}

uint8_t *FdecY4x4(CurMb *mb, int32_t iBlk)
{
  return mb->pFdecY + 4 * BLK4x4_IDX_X[iBlk] + 4 * BLK4x4_IDX_Y[iBlk] * FDEC_STRIDE;
}

uint8_t *FencY8x8(CurMb *mb, int32_t iB8)
{
  return mb->pFencY + 8 * (iB8 & 1) + 8 * (iB8 >> 1) * FENC_STRIDE;
}

uint8_t *FdecY8x8(CurMb *mb, int32_t iB8)
{
  return mb->pFdecY + 8 * (iB8 & 1) + 8 * (iB8 >> 1) * FDEC_STRIDE;
}

// With the 8x8 transform the four 4x4 cells of a quadrant share one value, which the callers here
// use as a 0 or 1 flag and not as a count.
void SetNnz8x8(CurMb *mb, int32_t iB8, uint8_t uValue)
{
  for (int32_t i = 0; i < 4; i++) {
    mb->pCache->auNnz[SCAN[4 * iB8 + i]] = uValue;
  }
}

// The DC of the 16 blocks is split off into a block of its own, and AC and DC are quantised apart
// and joined again for the reconstruction. iCbpLuma must be 0 on entry, since this code just
// raises it to 15.
void EncodeI16x16(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  int16_t *dct = DctBuf(mb);
  int16_t *dc = DcBuf(mb);
  const int32_t qp = mb->iQp;
  mb->bTransform8x8 = 0;
  f->PredictFxn.PredI16x16[mb->pCache->aiIntraMode[LUMA_SCAN[0]]](mb->pFdecY);
  f->DctFxn.SubDct[XJ264E_DCT_16x16K4](dct, mb->pFencY, mb->pFdecY);
  for (int32_t k = 0; k < 16; k++) {
    // The second transform needs the DCs in raster order, so block 2 goes to dc[4].
    dc[BLK4x4_IDX_MAP[k]] = dct[16 * k];
    // Without this zero the AC quantisation would see the DC too and mark the block as having
    // levels.
    dct[16 * k] = 0;
  }
  for (int32_t q = 0; q < 4; q++) {
    // Bit j of the result tells whether block j of the quadrant has a non-zero level; a mask of 5
    // means blocks 0 and 2.
    const int32_t mask = f->QuantFxn.Quant4x4x4(dct + 64 * q, Mf4(&ctx->stQuant, LIST_LUMA, qp),
                                                Bias4(&ctx->stQuant, LIST_LUMA, qp));
    for (int32_t j = 0; j < 4; j++) {
      const int32_t k = 4 * q + j;
      int16_t *levels = mb->pCoeff + 16 * k;
      if ((mask >> j) & 1) {
        f->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4Ac](levels, dct + 16 * k);
        f->QuantFxn.Dequant[XJ264E_DQ_4x4](dct + 16 * k, Dequant4(&ctx->stQuant, LIST_LUMA), qp);
        // I16x16 can signal all luma AC or none, so a single block with levels sets all four
        // quadrant bits.
        mb->iCbpLuma = 15;
        // 15 levels, as the DC is counted in cell SCAN[24].
        mb->pCache->auNnz[SCAN[k]] = static_cast<uint8_t>(NonZero(levels, 15));
      } else {
        ClearLevels(levels, 16);
        mb->pCache->auNnz[SCAN[k]] = 0;
      }
    }
  }
  f->DctFxn.Dct4x4Dc(dc);
  const int32_t nzDc =
      f->QuantFxn.Quant4x4Dc(dc, DcMf(ctx, LIST_LUMA, qp), DcBias(ctx, LIST_LUMA, qp));
  mb->pCache->auNnz[SCAN[24]] = nzDc != 0;
  if (nzDc != 0) {
    // The scan comes first because the next two calls overwrite the quantised levels in dc.
    f->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4](mb->pCoeff + XJ264E_COEFF_LUMA_DC, dc);
    // For the DC block H.264 runs the inverse transform before the scaling, the reverse of the
    // order used for the 4x4 blocks.
    f->DctFxn.IDct4x4Dc(dc);
    f->QuantFxn.Dequant[XJ264E_DQ_4x4Dc](dc, Dequant4(&ctx->stQuant, LIST_LUMA), qp);
    // Undoes the raster mapping, so that each block's inverse transform below finds its DC in
    // place.
    for (int32_t k = 0; k < 16; k++) {
      dct[16 * k] = dc[BLK4x4_IDX_MAP[k]];
    }
  } else {
    ClearLevels(mb->pCoeff + XJ264E_COEFF_LUMA_DC, 16);
  }
  // With AC present the full inverse runs on all 16 blocks; those without levels hold zeros plus
  // their DC. With DC alone the cheaper DC add is enough, and with neither the prediction stays as
  // the reconstruction.
  if (mb->iCbpLuma == 15) {
    f->DctFxn.AddIDct[XJ264E_DCT_16x16K4](mb->pFdecY, dct);
  } else if (nzDc != 0) {
    f->DctFxn.Add16x16IDctDc(mb->pFdecY, dc);
  }
}

// The analysis' saved reconstruction, counts and luma cbp of its I4x4 or I8x8 decision.
void RestoreIntraSave(CurMb *mb, int32_t iRec, int32_t iNnz, int32_t iCbp, const XJ264E_FXN *f)
{
  // iRec, iNnz and iCbp are byte offsets into this one buffer.
  uint8_t *buf = static_cast<uint8_t *>(mb->pIntraBuf);
  // Whole 32-byte rows are copied, 512 bytes in all, so the left neighbour bytes of rows 1 to 15
  // come from the save as well.
  f->PixelMcFxn.Memcpy(mb->pFdecY, buf + iRec, 16 * FDEC_STRIDE);
  // The count cache has 8 cells a row, with the four luma counts of row r starting at cell 20 + 8
  // * r.
  for (int32_t r = 0; r < 4; r++) {
    (void)memcpy_s(&mb->pCache->auNnz[20 + 8 * r], 4, buf + iNnz + 4 * r, 4);
  }
  // Copied bytewise because the buffer is addressed as bytes and the offset need not suit an
  // int32_t.
  int32_t cbp;
  (void)memcpy_s(&cbp, sizeof(cbp), buf + iCbp, sizeof(cbp));
  mb->iCbpLuma = cbp;
}

// Block 15 predicts from its reconstructed neighbours, so the restore has to come before the
// prediction. The levels are not part of the restore: pCoeff must still hold those of blocks 0 to
// 14.
void EncodeI4x4Mb(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  mb->bTransform8x8 = 0;
  RestoreIntraSave(mb, XJ264E_INTRA_I4x4_REC, XJ264E_INTRA_I4x4_NNZ, XJ264E_INTRA_I4x4_CBP, f);
  f->PredictFxn.PredI4x4[mb->pCache->aiIntraMode[LUMA_SCAN[15]]](FdecY4x4(mb, 15));
  XJ264E_EncodeI4x4(ctx, 15, mb->iQp);
}

void EncodeI8x8Mb(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  mb->bTransform8x8 = 1;
  RestoreIntraSave(mb, XJ264E_INTRA_I8x8_REC, XJ264E_INTRA_I8x8_NNZ, XJ264E_INTRA_I8x8_CBP, f);
  // 4x4 block 12 is the first one of quadrant 3, so its cell gives the mode of the last 8x8 block.
  const int32_t mode = mb->pCache->aiIntraMode[LUMA_SCAN[12]];
  alignas(16) uint8_t edge[48];  // the accelerated filters load it aligned
  uint8_t *dst = FdecY8x8(mb, 3);
  // The filter fills edge from the samples around the block, and the predictor then reads edge, so
  // the two calls cannot change places.
  f->PredictFxn.PredI8x8Filter(dst, edge, mb->auBlkNeighbours[3], XJ264E_PredI8x8Neighbors[mode]);
  f->PredictFxn.PredI8x8[mode](dst, edge);
  XJ264E_EncodeI8x8(ctx, 3, mb->iQp);
}

// Inverse 2x2 transform and dequantisation of a chroma DC block, in place.
void Dequant2x2Dc(int16_t *dc, int32_t iD)
{
  const int32_t d0 = dc[0];
  const int32_t d1 = dc[1];
  const int32_t d2 = dc[2];
  const int32_t d3 = dc[3];
  // With levels {3, 1, 0, 0} and iD = 160 the results are 20, 20, 10, 10, for example (3 + 1) *
  // 160 >> 5 = 20.
  dc[0] = static_cast<int16_t>(((d0 + d1 + d2 + d3) * iD) >> 5);
  dc[1] = static_cast<int16_t>(((d0 + d1 - d2 - d3) * iD) >> 5);
  dc[2] = static_cast<int16_t>(((d0 - d1 + d2 - d3) * iD) >> 5);
  dc[3] = static_cast<int16_t>(((d0 - d1 - d2 + d3) * iD) >> 5);
}

// Takes the first factor of row qpc % 6 and doubles it once per 6 QP steps: a chroma QP of 27 uses
// row 3 shifted left by 4.
int32_t ChromaDcFactor(const XJ264E_SLICE_CTX *ctx, int32_t iList)
{
  const int32_t qpc = ctx->stCurMb.iChromaQp;
  return Dequant4(&ctx->stQuant, iList)[16 * (qpc % 6)] << (qpc / 6);
}

// Divides the table entry by 64 with rounding: 95 gives 1 and 96 gives 2.
int32_t LambdaThreshold(const int32_t *pTable, int32_t iQp)
{
  return (pTable[iQp] + 32) >> 6;
}

// Where one chroma plane keeps its samples, levels and counts, so the same code serves Cb and Cr.
// The pointers lead into the current MB and own nothing.
struct ChromaPlane {
  uint8_t *pFenc;
  uint8_t *pFdec;
  int32_t iList;
  int16_t *pDcLevels;
  int32_t iDcCell;
  int32_t iAcFirst;  // first AC block of the plane (0 Cb, 4 Cr)
};

ChromaPlane GetChromaPlane(CurMb *mb, int32_t iPlane, int32_t isInter)
{
  ChromaPlane p;
  p.pFenc = iPlane == 0 ? mb->pFencU : mb->pFencV;
  p.pFdec = iPlane == 0 ? mb->pFdecU : mb->pFdecV;
  // isInter must be 0 or 1, as it is added into the index: Cb uses lists 2 and 3, Cr uses 4 and 5.
  p.iList = LIST_CB + 2 * iPlane + isInter;
  p.pDcLevels = mb->pCoeff + (iPlane == 0 ? XJ264E_COEFF_CB_DC : XJ264E_COEFF_CR_DC);
  p.iDcCell = SCAN[25 + iPlane];
  p.iAcFirst = 4 * iPlane;
  return p;
}

// A DC block whose levels are worth sending: scanned, dequantised and added to the
// plane; otherwise the plane keeps its prediction. Returns 1 when coded.
int32_t CodeChromaDcOnly(XJ264E_SLICE_CTX *ctx, const ChromaPlane *p, int16_t *dc)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const int32_t d = ChromaDcFactor(ctx, p->iList);
  // A factor above 2048 skips the optimiser and codes the levels as they are. Otherwise a result
  // of 0 means no level is worth sending, and the plane is left untouched.
  if (d <= 2048 && f->QuantFxn.OptimizeChroma2x2Dc(dc, d) == 0) {
    mb->pCache->auNnz[p->iDcCell] = 0;
    return 0;
  }
  mb->pCache->auNnz[p->iDcCell] = 1;
  // Levels are scanned out before Dequant2x2Dc replaces them in place.
  f->ZigzagFxn.Zigzag[XJ264E_ZZ_2x2Dc](p->pDcLevels, dc);
  Dequant2x2Dc(dc, d);
  f->DctFxn.Add8x8IDctDc(p->pFdec, dc);
  return 1;
}

// Relies on XJ264E_EncodeChroma having cleared the levels, counts and iCbpChroma, so a plane that
// is passed over needs no further work.
void EncodeChromaDcOnly(XJ264E_SLICE_CTX *ctx, const int32_t *piSsd, int32_t iT, int32_t isInter)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  for (int32_t plane = 0; plane < 2; plane++) {
    // A plane whose squared error is within the limit keeps its prediction, even if the other
    // plane is coded.
    if (piSsd[plane] <= iT) {
      continue;
    }
    const ChromaPlane p = GetChromaPlane(&ctx->stCurMb, plane, isInter);
    int16_t dc[4];
    f->DctFxn.Sub8x8DctDc(dc, p.pFenc, p.pFdec);
    const int32_t nz = f->QuantFxn.Quant2x2Dc(dc, DcMf(ctx, p.iList, mb->iChromaQp),
                                              DcBias(ctx, p.iList, mb->iChromaQp));
    if (nz != 0 && CodeChromaDcOnly(ctx, &p, dc) != 0) {
      // Value 1 stands for DC without AC, which is the most this path can produce.
      mb->iCbpChroma = 1;
    }
  }
}

// Full path of one plane; returns whether its DC quantised to non-zero.
int32_t EncodeChromaPlane(XJ264E_SLICE_CTX *ctx, int32_t iPlane, int32_t isInter, int32_t bDecimate)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const ChromaPlane p = GetChromaPlane(&ctx->stCurMb, iPlane, isInter);
  const int32_t qpc = mb->iChromaQp;
  int16_t *dct = DctBuf(mb);
  int16_t *dc = DcBuf(mb);
  f->DctFxn.SubDct[XJ264E_DCT_8x8K4](dct, p.pFenc, p.pFdec);
  // The DCs leave the blocks before the AC quantisation, as in the I16x16 luma.
  for (int32_t j = 0; j < 4; j++) {
    dc[j] = dct[16 * j];
    dct[16 * j] = 0;
  }
  const int32_t mask = f->QuantFxn.Quant4x4x4(dct, Mf4(&ctx->stQuant, p.iList, qpc),
                                              Bias4(&ctx->stQuant, p.iList, qpc));
  int32_t score = 0;
  for (int32_t j = 0; j < 4; j++) {
    int16_t *levels = mb->pCoeff + XJ264E_COEFF_CHROMA_AC + 16 * (p.iAcFirst + j);
    uint8_t *cell = &mb->pCache->auNnz[SCAN[16 + p.iAcFirst + j]];
    if (((mask >> j) & 1) == 0) {
      ClearLevels(levels, 16);
      *cell = 0;
      continue;
    }
    f->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4Ac](levels, dct + 16 * j);
    f->QuantFxn.Dequant[XJ264E_DQ_4x4](dct + 16 * j, Dequant4(&ctx->stQuant, p.iList), qpc);
    if (bDecimate != 0) {
      // The first AC level takes no part in the score.
      const int16_t first = levels[0];
      levels[0] = 0;
      score += f->QuantFxn.DecimateScore[XJ264E_DS_15](levels);
      levels[0] = first;
    }
    *cell = static_cast<uint8_t>(NonZero(levels, 15));
  }
  f->DctFxn.Dct2x2Dc(dc);
  const int32_t nz = f->QuantFxn.Quant2x2Dc(dc, DcMf(ctx, p.iList, qpc), DcBias(ctx, p.iList, qpc));
  mb->pCache->auNnz[p.iDcCell] = nz != 0;
  // AC levels that score below 7 are dropped, which includes a plane with no AC at all (score 0).
  // The DC may still be coded on its own.
  if (bDecimate != 0 && score < 7) {
    for (int32_t j = 0; j < 4; j++) {
      mb->pCache->auNnz[SCAN[16 + p.iAcFirst + j]] = 0;
    }
    f->PixelMcFxn.Memzero(mb->pCoeff + XJ264E_COEFF_CHROMA_AC + 16 * p.iAcFirst, 4 * 16 * 2);
    if (nz != 0) {
      (void)CodeChromaDcOnly(ctx, &p, dc);
    }
    return nz != 0;
  }
  if (mask != 0) {
    // Serves as an AC flag for now and stays 1 when both planes have AC; XJ264E_EncodeChroma turns
    // it into the final value.
    mb->iCbpChroma |= 1;
  }
  if (nz != 0) {
    f->ZigzagFxn.Zigzag[XJ264E_ZZ_2x2Dc](p.pDcLevels, dc);
    Dequant2x2Dc(dc, ChromaDcFactor(ctx, p.iList));
    // When the DC quantised to zero this is skipped, and the zeros written into the DC places
    // above remain valid.
    for (int32_t j = 0; j < 4; j++) {
      dct[16 * j] = dc[j];
    }
  }
  f->DctFxn.AddIDct[XJ264E_DCT_8x8K4](p.pFdec, dct);
  return nz != 0;
}

// The CABAC-only bits of the pattern: the I16x16 luma DC, a Cb and a Cr DC level is
// non-zero.
int32_t CabacCbpBits(const CurMb *mb)
{
  // These bits lie above the four luma bits and the two chroma bits of iCbp, so they can be ORed
  // in without a clash.
  int32_t bits = 0;
  // The luma DC cell is written by EncodeI16x16 alone, so for other MB types it may hold an old
  // value and must not be read.
  if (mb->iMbType == XJ264E_MB_I16x16 && mb->pCache->auNnz[SCAN[24]] != 0) {
    bits |= 256;
  }
  // Reads the levels and not the count cells. XJ264E_EncodeChroma clears both DC blocks first, so
  // a plane without DC yields zero here.
  if (NonZero(mb->pCoeff + XJ264E_COEFF_CB_DC, 4) != 0) {
    bits |= 512;
  }
  if (NonZero(mb->pCoeff + XJ264E_COEFF_CR_DC, 4) != 0) {
    bits |= 1024;
  }
  return bits;
}

void ClearLumaNnz(CurMb *mb)
{
  for (int32_t k = 0; k < 16; k++) {
    mb->pCache->auNnz[SCAN[k]] = 0;
  }
}

// True when the luma prediction equals the source: every transform of the residual is
// zero and so is every level, so the transforms need not run (still screen content).
bool LumaPredictionExact(XJ264E_SLICE_CTX *ctx)
{
  const CurMb *mb = &ctx->stCurMb;
  return ctx->pstEnc->stFxn.PixelFxn.Sad[XJ264E_PART_16x16](mb->pFencY, XJ264E_FENC_STRIDE,
                                                            mb->pFdecY, XJ264E_FDEC_STRIDE) == 0;
}

// Quantises and scans the 4x4 blocks of quadrant q of a P MB; returns the mask of
// blocks with levels and adds their decimation scores to *piScore when asked.
int32_t QuantPQuadrant(XJ264E_SLICE_CTX *ctx, int32_t q, int32_t bDecimate, int32_t *piScore)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  int16_t *dct = DctBuf(mb) + 64 * q;
  const uint16_t *mf = Mf4(&ctx->stQuant, LIST_LUMA_INTER, mb->iQp);
  const uint16_t *bias = Bias4(&ctx->stQuant, LIST_LUMA_INTER, mb->iQp);
  int32_t mask = 0;
  // Both branches build the same kind of mask, bit j for block j; one quantises the quadrant in a
  // single call, the other block by block.
  if (bDecimate != 0) {
    mask = f->QuantFxn.Quant4x4x4(dct, mf, bias);
  } else {
    for (int32_t j = 0; j < 4; j++) {
      mask |= (f->QuantFxn.Quant[XJ264E_QUANT_4x4](dct + 16 * j, mf, bias) != 0) << j;
    }
  }
  for (int32_t j = 0; j < 4; j++) {
    const int32_t k = 4 * q + j;
    int16_t *levels = mb->pCoeff + 16 * k;
    if (((mask >> j) & 1) == 0) {
      ClearLevels(levels, 16);
      mb->pCache->auNnz[SCAN[k]] = 0;
      continue;
    }
    // dct keeps its quantised levels after the scan; the caller dequantises them once it knows
    // whether the quadrant stays.
    f->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4](levels, dct + 16 * j);
    if (bDecimate != 0) {
      *piScore += f->QuantFxn.DecimateScore[XJ264E_DS_16](levels);
    }
    mb->pCache->auNnz[SCAN[k]] = static_cast<uint8_t>(NonZero(levels, 16));
  }
  return mask;
}

// Luma of a P MB with the 4x4 transform; a decimating MB drops quadrants scoring at
// most 3 and the whole luma below 6.
void EncodePBLuma4x4(XJ264E_SLICE_CTX *ctx, int32_t bDecimate)
{
  // The prediction must already be in pFdecY, because the residual is taken against it and added
  // back onto it.
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  mb->iCbpLuma = 0;
  if (LumaPredictionExact(ctx)) {
    ClearLevels(mb->pCoeff, 256);
    ClearLumaNnz(mb);
    return;
  }
  int16_t *dct = DctBuf(mb);
  f->DctFxn.SubDct[XJ264E_DCT_16x16K4](dct, mb->pFencY, mb->pFdecY);
  int32_t mask[4];
  int32_t score[4] = {0, 0, 0, 0};
  for (int32_t q = 0; q < 4; q++) {
    mask[q] = QuantPQuadrant(ctx, q, bDecimate, &score[q]);
  }
  // Scores of 4, 0, 0, 0 add up to 4, so the whole luma is dropped although quadrant 0 alone would
  // pass. The levels stay in pCoeff, with zero counts and a zero pattern marking them as not
  // coded.
  if (bDecimate != 0 && score[0] + score[1] + score[2] + score[3] < 6) {
    ClearLumaNnz(mb);
    return;
  }
  for (int32_t q = 0; q < 4; q++) {
    // Scores of 4, 3, 0, 0 keep quadrant 0 and drop quadrant 1, while 2, 2, 2, 2 pass the sum test
    // and still lose all four. Without decimation a quadrant goes only when it has no level.
    const int32_t dropped = bDecimate != 0 ? score[q] <= 3 : mask[q] == 0;
    if (dropped) {
      SetNnz8x8(mb, q, 0);
      continue;
    }
    for (int32_t j = 0; j < 4; j++) {
      const int32_t k = 4 * q + j;
      // Within a kept quadrant, a block without levels simply keeps its prediction.
      if ((mask[q] >> j) & 1) {
        f->QuantFxn.Dequant[XJ264E_DQ_4x4](dct + 16 * k, Dequant4(&ctx->stQuant, LIST_LUMA_INTER),
                                           mb->iQp);
        f->DctFxn.AddIDct[XJ264E_DCT_4x4K4](FdecY4x4(mb, k), dct + 16 * k);
      }
    }
    mb->iCbpLuma |= 1 << q;
  }
}

// Luma of a P MB with the 8x8 transform; a decimating MB keeps blocks scoring 4 or
// more, and nothing below a total of 6.
void EncodePBLuma8x8(XJ264E_SLICE_CTX *ctx, int32_t bDecimate)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const XJ264E_QUANT *qs = &ctx->stQuant;
  const int32_t qp = mb->iQp;
  mb->iCbpLuma = 0;
  if (LumaPredictionExact(ctx)) {
    ClearLevels(mb->pCoeff + XJ264E_COEFF_LUMA_8x8, 256);
    ClearLumaNnz(mb);
    return;
  }
  alignas(32) int16_t blocks[4 * 64];
  f->DctFxn.SubDct[XJ264E_DCT_16x16K8](blocks, mb->pFencY, mb->pFdecY);
  // Serves twice: it decides whether a block is reconstructed and is the value stored in its four
  // count cells.
  int32_t kept[4];
  int32_t total = 0;
  for (int32_t b = 0; b < 4; b++) {
    int16_t *levels = mb->pCoeff + XJ264E_COEFF_LUMA_8x8 + 64 * b;
    const int32_t row = (XJ264E_QP_NUM + qp) * 64;  // list 1
    if (f->QuantFxn.Quant[XJ264E_QUANT_8x8](blocks + 64 * b, qs->pQuantMf8 + row,
                                            qs->pQuantBias8 + row) == 0) {
      f->PixelMcFxn.Memzero(levels, 128);
      kept[b] = 0;
      // An all-zero block adds nothing to the total, so it cannot help the MB past the limit of 6.
      continue;
    }
    f->ZigzagFxn.Zigzag[XJ264E_ZZ_8x8](levels, blocks + 64 * b);
    if (bDecimate != 0) {
      const int32_t s = f->QuantFxn.DecimateScore[XJ264E_DS_64](levels);
      kept[b] = s >= 4;
      total += s;
    } else {
      kept[b] = 1;
    }
  }
  // Scores of 4, 1, 0, 0 total 5, so even the block marked as kept is dropped.
  if (bDecimate != 0 && total < 6) {
    ClearLumaNnz(mb);
    return;
  }
  for (int32_t b = 0; b < 4; b++) {
    SetNnz8x8(mb, b, static_cast<uint8_t>(kept[b]));
    if (kept[b] != 0) {
      // Six rows of 64 factors are skipped to reach list 1, the counterpart of the quantiser row
      // chosen above.
      f->QuantFxn.Dequant[XJ264E_DQ_8x8](blocks + 64 * b, qs->pDequant8 + 6 * 64, qp);
      f->DctFxn.AddIDct[XJ264E_DCT_8x8K8](FdecY8x8(mb, b), blocks + 64 * b);
      mb->iCbpLuma |= 1 << b;
    }
  }
}

// P_SKIP: the decode block already holds the prediction at the clipped skip vector,
// but for the chroma when the probe stopped after the luma.
void EncodePSkip(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  // The probe puts the earlier vector back unless iSkipMode is 1, so the skip vector is set again
  // here.
  ctx->stMe.astBlock[XJ264E_IB_16x16].mv = XJ264E_ClipSkipMv(ctx);
  if (ctx->pstEnc->stParam.iSkipMode == 1) {
    XJ264E_MbMcP(ctx);
  }
  mb->iCbpLuma = 0;
  mb->iCbpChroma = 0;
  mb->iCbp = 0;
  // A skipped MB sends no QP change, so the decoder carries on with the previous MB's QP, and this
  // one must hold the same value.
  mb->iQp = mb->iPrevQp;
  // Covers the 16 luma and 8 chroma AC cells; the DC cells 24 to 26 are not touched.
  for (int32_t k = 0; k < 24; k++) {
    mb->pCache->auNnz[SCAN[k]] = 0;
  }
}

void EncodeInter(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_ME *me = &ctx->stMe;
  const InterBlock *b = &me->astBlock[XJ264E_IB_16x16];
  // With bUse8x8Transform at 1 no motion compensation runs here, so the decode block must already
  // hold the prediction.
  if (mb->bUse8x8Transform != 1) {
    XJ264E_MbMcP(ctx);
  }
  // Reduced to 0 or 1; a picture flag other than 1 counts as off, as in XJ264E_EncodeChroma.
  const int32_t bDecimate = ctx->pstPic->bDecimate == 1;
  if (mb->bTransform8x8 == 1) {
    EncodePBLuma8x8(ctx, bDecimate);
  } else {
    EncodePBLuma4x4(ctx, bDecimate);
  }
  XJ264E_EncodeChroma(ctx, 1);
  const int32_t cabacBits = ctx->pstEnc->stParam.cabac != 0 ? CabacCbpBits(mb) : 0;
  mb->iCbp = mb->iCbpLuma | mb->iCbpChroma << 4 | cabacBits;
  // A 16x16 MB without residual at the skip vector of reference 0 is a skipped MB.
  if (mb->iCbpLuma == 0 && mb->iCbpChroma == 0 && mb->iPartition == XJ264E_MBPART_16x16 &&
      b->iRef == 0 && b->mv.uiWord == me->aSkipMv.uiWord) {
    // The change of type happens after coding, so XJ264E_EncodeMB still runs its QP reset for this
    // MB.
    mb->iMbType = XJ264E_MB_P_SKIP;
    const int32_t CUR_MVD[4] = {5, 6, 9, 10};
    // A skipped MB carries no vector difference, so the values left by the normal inter coding are
    // zeroed.
    for (int32_t i : CUR_MVD) {
      mb->pCache->aMvd[i].uiWord = 0;
    }
  }
}

// The skip probe's luma test: the summed decimation score of the quantised residual
// stays under 6.
bool SkipLumaResidualSmall(XJ264E_SLICE_CTX *ctx)
{
  // Writes over DctBuf and the first 16 levels of pCoeff as scratch, so the probe has to run
  // before any coding whose levels are to be kept.
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  if (LumaPredictionExact(ctx)) {
    return true;
  }
  int16_t *dct = DctBuf(mb);
  const uint16_t *mf = Mf4(&ctx->stQuant, LIST_LUMA_INTER, mb->iQp);
  const uint16_t *bias = Bias4(&ctx->stQuant, LIST_LUMA_INTER, mb->iQp);
  int32_t score = 0;
  for (int32_t q = 0; q < 4; q++) {
    // One 8x8 quadrant at a time, in the 16x16 transform's order: a quadrant that
    // ends the probe leaves the rest untransformed.
    f->DctFxn.SubDct[XJ264E_DCT_8x8K4](dct + 64 * q, FencY8x8(mb, q), FdecY8x8(mb, q));
    const int32_t mask = f->QuantFxn.Quant4x4x4(dct + 64 * q, mf, bias);
    for (int32_t j = 0; j < 4; j++) {
      if (((mask >> j) & 1) == 0) {
        continue;
      }
      f->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4](mb->pCoeff, dct + 64 * q + 16 * j);
      score += f->QuantFxn.DecimateScore[XJ264E_DS_16](mb->pCoeff);
      // Scores do not fall as blocks are added, so once 6 is reached the answer is settled.
      if (score >= 6) {
        return false;
      }
    }
  }
  return true;
}

// The probe's test of one chroma plane: a small error passes; otherwise no DC level and,
// for a larger error, an AC decimation score of at most 6.
bool SkipChromaPlaneSmall(XJ264E_SLICE_CTX *ctx, const ChromaPlane &p)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const int32_t qpc = mb->iChromaQp;
  const int32_t t = LambdaThreshold(XJ264_Tab_LAMBDA2, qpc);
  const int32_t e =
      f->PixelFxn.Ssd[XJ264E_PART_8x8](p.pFdec, XJ264E_FDEC_STRIDE, p.pFenc, XJ264E_FENC_STRIDE);
  // Three steps of rising cost. With t = 10, an error of 9 passes at once, 25 passes if no DC
  // level remains, and 40 or more must also pass the AC score.
  if (e < t) {
    return true;
  }
  int16_t dc[4];
  f->DctFxn.Sub8x8DctDc(dc, p.pFenc, p.pFdec);
  if (f->QuantFxn.Quant2x2Dc(dc, DcMf(ctx, p.iList, qpc), DcBias(ctx, p.iList, qpc)) != 0) {
    return false;
  }
  if (e < 4 * t) {
    return true;
  }
  int16_t *dct = DctBuf(mb);
  f->DctFxn.SubDct[XJ264E_DCT_8x8K4](dct, p.pFenc, p.pFdec);
  // The DCs were judged by the test above and are removed so that the AC score does not count
  // them.
  for (int32_t j = 0; j < 4; j++) {
    dct[16 * j] = 0;
  }
  const int32_t mask = f->QuantFxn.Quant4x4x4(dct, Mf4(&ctx->stQuant, p.iList, qpc),
                                              Bias4(&ctx->stQuant, p.iList, qpc));
  int32_t score = 0;
  for (int32_t j = 0; j < 4; j++) {
    if ((mask >> j) & 1) {
      f->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4](mb->pCoeff, dct + 16 * j);
      mb->pCoeff[0] = 0;
      score += f->QuantFxn.DecimateScore[XJ264E_DS_15](mb->pCoeff);
    }
  }
  // The same limit as in EncodeChromaPlane, where a score below 7 drops the AC levels.
  return score <= 6;
}

bool SkipChromaResidualSmall(XJ264E_SLICE_CTX *ctx, const InterBlock *b)
{
  CurMb *mb = &ctx->stCurMb;
  // A zero vector needs no interpolation, so the reference samples are just split into the two
  // planes. Both branches use the reference fields of b, which XJ264E_ProbeSkipMbP sets up before
  // this call.
  if (b->mv.uiWord == 0) {
    ctx->pstEnc->stFxn.PixelMcFxn.LoadDeinterleaveChromaFdec(mb->pFdecU, b->pRefChroma,
                                                             b->iRefStrideC, 8);
  } else {
    b->pfMcChroma(mb->pFdecU, mb->pFdecV, XJ264E_FDEC_STRIDE, b->pRefChroma, b->iRefStrideC,
                  b->mv.s.iX, b->mv.s.iY, 8, 8);
  }
  for (int32_t plane = 0; plane < 2; plane++) {
    // The final 1 selects the inter lists, since a skipped MB is an inter MB. The first plane that
    // fails ends the test.
    if (!SkipChromaPlaneSmall(ctx, GetChromaPlane(&ctx->stCurMb, plane, 1))) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" {

// The block's prediction must already be in pFdecY. The reconstruction replaces it there, ready
// for the blocks that predict from it.
void XJ264E_EncodeI4x4(XJ264E_SLICE_CTX *ctx, int32_t iBlk, int32_t iQp)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  int16_t *dct = DctBuf(mb);
  int16_t *levels = mb->pCoeff + 16 * iBlk;
  uint8_t *fdec = FdecY4x4(mb, iBlk);
  f->DctFxn.SubDct[XJ264E_DCT_4x4K4](dct, FencY4x4(mb, iBlk), fdec);
  if (f->QuantFxn.Quant[XJ264E_QUANT_4x4](dct, Mf4(&ctx->stQuant, LIST_LUMA, iQp),
                                          Bias4(&ctx->stQuant, LIST_LUMA, iQp)) == 0) {
    // No level survived: the prediction is the reconstruction, and the quadrant's pattern bit is
    // left as it was, since another block may have set it.
    ClearLevels(levels, 16);
    mb->pCache->auNnz[SCAN[iBlk]] = 0;
    return;
  }
  f->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4](levels, dct);
  f->QuantFxn.Dequant[XJ264E_DQ_4x4](dct, Dequant4(&ctx->stQuant, LIST_LUMA), iQp);
  f->DctFxn.AddIDct[XJ264E_DCT_4x4K4](fdec, dct);
  const int32_t count = NonZero(levels, 16);
  mb->pCache->auNnz[SCAN[iBlk]] = static_cast<uint8_t>(count);
  if (count != 0) {
    // Four consecutive blocks form a quadrant: block 13 gives 13 / 4 = 3 and sets bit 3, value 8.
    // Bits are only added, so the caller must start from a fresh pattern.
    mb->iCbpLuma |= 1 << (iBlk / 4);
  }
}

void XJ264E_EncodeI8x8(XJ264E_SLICE_CTX *ctx, int32_t iB8, int32_t iQp)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const XJ264E_QUANT *q = &ctx->stQuant;
  int16_t *dct = DctBuf(mb);
  int16_t *levels = mb->pCoeff + XJ264E_COEFF_LUMA_8x8 + 64 * iB8;
  uint8_t *fdec = FdecY8x8(mb, iB8);
  f->DctFxn.SubDct[XJ264E_DCT_8x8K8](dct, FencY8x8(mb, iB8), fdec);
  // Rows of list 0, with 64 factors per QP; EncodePBLuma8x8 uses the list after it.
  if (f->QuantFxn.Quant[XJ264E_QUANT_8x8](dct, q->pQuantMf8 + iQp * 64,
                                          q->pQuantBias8 + iQp * 64) == 0) {
    f->PixelMcFxn.Memzero(levels, 128);
    SetNnz8x8(mb, iB8, 0);
    return;
  }
  f->ZigzagFxn.Zigzag[XJ264E_ZZ_8x8](levels, dct);
  f->QuantFxn.Dequant[XJ264E_DQ_8x8](dct, q->pDequant8, iQp);
  f->DctFxn.AddIDct[XJ264E_DCT_8x8K8](fdec, dct);
  SetNnz8x8(mb, iB8, 1);
  mb->iCbpLuma |= 1 << iB8;
}

// Both planes must hold their prediction in pFdecU and pFdecV. Intra and inter MBs share this
// path, but decimation is limited to inter.
void XJ264E_EncodeChroma(XJ264E_SLICE_CTX *ctx, int32_t isInter)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  const int32_t bDecimate = isInter == 1 && ctx->pstPic->bDecimate == 1;
  mb->iCbpChroma = 0;
  // 32 levels cover the two DC blocks. CabacCbpBits reads them later even when a plane was not
  // coded, so old values must go.
  ClearLevels(mb->pCoeff + XJ264E_COEFF_CB_DC, 32);
  for (int32_t i = 16; i < 24; i++) {
    mb->pCache->auNnz[SCAN[i]] = 0;
  }
  mb->pCache->auNnz[SCAN[25]] = 0;
  mb->pCache->auNnz[SCAN[26]] = 0;
  // Shortcut for a small residual: below four times the threshold no AC is tried, and ssd tells
  // the DC path which plane deserves its DC.
  if (bDecimate != 0 && mb->iQp >= 18) {
    const int32_t t = LambdaThreshold(XJ264_Tab_CHROMA_LAMBDA, mb->iQp);
    int32_t ssd[2];
    const int32_t v = f->PixelFxn.Var2_8x8(mb->pFencU, mb->pFdecU, ssd);
    if (v < 4 * t) {
      EncodeChromaDcOnly(ctx, ssd, t, isInter);
      return;
    }
  }
  int32_t anyDc = 0;
  for (int32_t plane = 0; plane < 2; plane++) {
    anyDc |= EncodeChromaPlane(ctx, plane, isInter, bDecimate);
  }
  // EncodeChromaPlane leaves 1 for AC and 0 without, so adding 1 gives the coded values: 0 for
  // nothing, 1 for DC only, 2 when there is AC.
  if (mb->iCbpChroma != 0 || anyDc != 0) {
    mb->iCbpChroma += 1;
  }
}

void XJ264E_EncodeIntra(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  const XJ264E_FXN *f = &ctx->pstEnc->stFxn;
  // Reset first because EncodeI16x16 sets the pattern only when it finds AC levels; the I4x4 and
  // I8x8 paths load theirs from the save.
  mb->iCbpLuma = 0;
  if (mb->iMbType == XJ264E_MB_I16x16) {
    EncodeI16x16(ctx);
  } else if (mb->iMbType == XJ264E_MB_I4x4) {
    EncodeI4x4Mb(ctx);
  } else {
    EncodeI8x8Mb(ctx);
  }
  f->PredictFxn.PredChroma[mb->iChromaPredMode](mb->pFdecU);
  f->PredictFxn.PredChroma[mb->iChromaPredMode](mb->pFdecV);
  XJ264E_EncodeChroma(ctx, 0);
  const int32_t cabacBits = ctx->pstEnc->stParam.cabac != 0 ? CabacCbpBits(mb) : 0;
  // Luma in bits 0 to 3, chroma in bits 4 and 5, CABAC flags from bit 8. Luma 15, chroma 2 and a
  // luma DC give 15 + 32 + 256 = 303.
  mb->iCbp = mb->iCbpLuma | mb->iCbpChroma << 4 | cabacBits;
}

void XJ264E_EncodeMB(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  if (mb->iMbType == XJ264E_MB_P_SKIP) {
    EncodePSkip(ctx);
    return;
  }
  // P_SKIP has been dealt with, so a type above I16x16 here is a coded inter MB.
  if (mb->iMbType > XJ264E_MB_I16x16) {
    EncodeInter(ctx);
  } else {
    XJ264E_EncodeIntra(ctx);
  }
  // I16x16 is left out because H.264 sends its mb_qp_delta even when no residual is coded.
  if (mb->iMbType != XJ264E_MB_I16x16 && mb->iCbpLuma == 0 && mb->iCbpChroma == 0) {
    mb->iQp = mb->iPrevQp;  // no residual, no mb_qp_delta
  }
}

// Returns 1 when the MB can be skipped. The prediction stays in the decode block, where
// EncodePSkip takes it as the final picture.
int32_t XJ264E_ProbeSkipMbP(XJ264E_SLICE_CTX *ctx)
{
  CurMb *mb = &ctx->stCurMb;
  InterBlock *b = &ctx->stMe.astBlock[XJ264E_IB_16x16];
  const XJ264E_MV saved = b->mv;
  b->mv = XJ264E_ClipSkipMv(ctx);
  XJ264E_SetInterRef(ctx, b, 0);
  XJ264E_McLuma_FQMC(ctx, b, mb->pFdecY);
  // In this mode the residual is not tested and chroma is not predicted; EncodePSkip makes up for
  // the latter.
  if (ctx->pstEnc->stParam.iSkipMode == 1) {
    return 1;  // the vector stays clipped
  }
  // The chroma is predicted and tested only after the luma has passed.
  int32_t ok = SkipLumaResidualSmall(ctx) && SkipChromaResidualSmall(ctx, b);
  b->mv = saved;
  return ok;
}

// The four entry points below fix the decimation choice themselves and do not look at the
// picture's flag. As with the inner functions, pFdecY must hold the prediction.
void XJ264E_EncodePBLumaDct4x4(XJ264E_SLICE_CTX *ctx)
{
  EncodePBLuma4x4(ctx, 1);
}

void XJ264E_EncodePBLumaDct4x4NoDecimate(XJ264E_SLICE_CTX *ctx)
{
  EncodePBLuma4x4(ctx, 0);
}

void XJ264E_EncodePBLumaDct8x8(XJ264E_SLICE_CTX *ctx)
{
  EncodePBLuma8x8(ctx, 1);
}

void XJ264E_EncodePBLumaDct8x8NoDecimate(XJ264E_SLICE_CTX *ctx)
{
  EncodePBLuma8x8(ctx, 0);
}

// Scores how cheap a scanned block is to drop: isolated levels of 1 or -1 add a weight by the
// zeros before them, and an all-zero block scores 0.
int32_t CoeffDecimate(const int16_t *pLevels, int32_t iCount)
{
  const uint8_t *weights = iCount == 64 ? XJ264E_decimate_table8 : XJ264E_decimate_table4;
  int32_t i = iCount - 1;
  while (i >= 0 && pLevels[i] == 0) {
    i--;
  }
  int32_t score = 0;
  while (i >= 0) {
    // A single level beyond 1 in size makes the block worth keeping. The 9 replaces the sum so far
    // and lies above the drop limits used in this code.
    if (pLevels[i] > 1 || pLevels[i] < -1) {
      return 9;
    }
    int32_t run = 0;
    i--;
    while (i >= 0 && pLevels[i] == 0) {
      run++;
      i--;
    }
    // run counts the zeros between this level and the next lower one. For {0, 0, 1, 0, -1}
    // followed by zeros, the -1 adds weights[1] and the 1 adds weights[2].
    score += weights[run];
  }
  return score;
}

}  // extern "C"
