// The CAVLC macroblock writer: macroblock_layer() for the MB types the encoder makes,
// and residual_block_cavlc() over the writer's code tables.
#include "xj264e_cavlc.h"
#include "xj264e_context.h"

namespace {

// Entries of pCoeff.
const int32_t COEFF_CHROMA_AC = 256;
// pCoeff is laid out in 16-level slots: sixteen luma blocks from 0, eight chroma AC blocks from
// 256 (256 + 8 * 16 = 384), then the luma DC, four blocks of 64 levels from 400 (400 + 256 = 656),
// and the two chroma DC blocks.
const int32_t COEFF_LUMA_DC = 384;
const int32_t COEFF_LUMA_8x8 = 400;
const int32_t COEFF_CB_DC = 656;
const int32_t COEFF_CR_DC = 672;

const int32_t NC_TABLE_CHROMA_DC = 4;

// Every write goes through the room check of BsWrite, single bits too, so that nothing
// passes the end of the slice buffer.
void PutCode(XJ264E_BS *bs, const int32_t *pCode)
{
  BsWrite(bs, pCode[1], static_cast<uint32_t>(pCode[0]));
}

void PutBit(XJ264E_BS *bs, int32_t iBit)
{
  BsWrite(bs, 1, static_cast<uint32_t>(iBit));
}

void PutUe(XJ264E_BS *bs, int32_t iValue)
{
  if (iValue == 0) {
    PutBit(bs, 1);
    return;
  }
  BsWriteUe(bs, static_cast<uint32_t>(iValue));
}

// Signed values interleave as 0, 1, -1, 2, -2 to code numbers 0, 1, 2, 3, 4.
void PutSe(XJ264E_BS *bs, int32_t iValue)
{
  PutUe(bs, iValue > 0 ? 2 * iValue - 1 : -2 * iValue);
}

// ref_idx_l0 as te(v) over the slice's active references.
void PutRef(XJ264E_BS *bs, int32_t iNumRefAvail, int32_t iRef)
{
  // With two references te(v) shrinks to one inverted bit, so index 0 is written as 1. Callers
  // write nothing at all when there is a single reference.
  if (iNumRefAvail == 2) {
    PutBit(bs, iRef == 0 ? 1 : 0);
  } else {
    PutUe(bs, iRef);
  }
}

void PutMvd(XJ264E_BS *bs, const XJ264E_MV &mvd)
{
  PutSe(bs, mvd.s.iX);
  PutSe(bs, mvd.s.iY);
}

void PutQpDelta(XJ264E_BS *bs, const CurMb *mb)
{
  // The delta wraps modulo 52 into -26..25: going from QP 10 to 40 gives 30, which is sent as -22.
  int32_t d = mb->iQp - mb->iPrevQp;
  if (d < -26) {
    d += 52;
  } else if (d > 25) {
    d -= 52;
  }
  PutSe(bs, d);
}

int32_t Cbp(const CurMb *mb)
{
  // Luma bits 0-3, chroma from bit 4. Luma 15 with chroma 2 gives 47, the last index of the
  // 48-entry CBP tables.
  return mb->iCbpLuma | (mb->iCbpChroma << 4);
}

int32_t CoeffTokenTable(const uint8_t *pNnz, int32_t iBlk)
{
  if (iBlk == XJ264E_BLK_CHROMA_DC) {
    return NC_TABLE_CHROMA_DC;
  }
  // The luma DC block has a negative number and takes the neighbours of block 0.
  const int32_t c = SCAN[iBlk < 0 ? 0 : iBlk];
  const int32_t s = pNnz[c - 8] + pNnz[c - 1];
  // Two real counts sum to at most 32 and are averaged rounding up, so 3 and 4 give 4. A sum of
  // 128 or more needs the marker of a missing neighbour; the low seven bits are then used without
  // averaging.
  const int32_t nC = s < 128 ? (s + 1) >> 1 : (s & 0x7F);
  return NC_TO_COEFF_TOKEN_TABLE[nC];
}

// level_prefix and level_suffix of one level (clause 9.2.2.1).
void PutLevel(XJ264E_BS *bs, int32_t iLevelCode, int32_t iSuffixLength)
{
  // Below prefix 14 the code splits into prefix and low bits: code 5 with suffix length 1 is
  // prefix 2 and suffix 1.
  if ((iLevelCode >> iSuffixLength) < 14) {
    PutCode(bs, LEVEL_PREFIX_TABLE[iLevelCode >> iSuffixLength]);
    if (iSuffixLength > 0) {
      BsWrite(bs, iSuffixLength, static_cast<uint32_t>(iLevelCode));
    }
  } else if (iSuffixLength == 0 && iLevelCode < 30) {
    // With no suffix length yet, codes 14 to 29 share prefix 14 and a 4-bit suffix.
    PutCode(bs, LEVEL_PREFIX_TABLE[14]);
    BsWrite(bs, 4, static_cast<uint32_t>(iLevelCode - 14));
  } else if (iSuffixLength > 0 && (iLevelCode >> iSuffixLength) == 14) {
    PutCode(bs, LEVEL_PREFIX_TABLE[14]);
    BsWrite(bs, iSuffixLength, static_cast<uint32_t>(iLevelCode));
  } else {
    // Escape codes start at 15 << iSuffixLength, or at 30 for length 0, because the branch above
    // already covers 15 to 29.
    int32_t r = iLevelCode - (15 << iSuffixLength);
    if (iSuffixLength == 0) {
      r -= 15;
    }
    if (r < 4096) {
      PutCode(bs, LEVEL_PREFIX_TABLE[15]);
      BsWrite(bs, 12, static_cast<uint32_t>(r));
      return;
    }
    // Each prefix p from 16 up has a suffix of p - 3 bits and starts where the previous one ends:
    // 16 covers r = 4096..12287, 17 starts at 12288.
    int32_t p = 16;
    while (r - ((1 << (p - 3)) - 4096) >= (1 << (p - 3))) {
      p++;
    }
    PutCode(bs, LEVEL_PREFIX_TABLE[p]);
    BsWrite(bs, p - 3, static_cast<uint32_t>(r - ((1 << (p - 3)) - 4096)));
  }
}

void PutLevels(XJ264E_BS *bs, const int32_t *pLevels, int32_t iTotal, int32_t iTrailingOnes)
{
  int32_t sl = (iTotal > 10 && iTrailingOnes < 3) ? 1 : 0;
  for (int32_t i = iTrailingOnes; i < iTotal; i++) {
    const int32_t level = pLevels[i];
    int32_t levelCode = level > 0 ? 2 * level - 2 : -2 * level - 1;
    if (i == iTrailingOnes && iTrailingOnes < 3) {
      // After fewer than three trailing ones this level cannot be 1 or -1, so the two lowest codes
      // are free and level 2 is sent as code 0.
      levelCode -= 2;
    }
    PutLevel(bs, levelCode, sl);
    // Leaving 0 comes before the magnitude test, so a first level above 3 moves the length from 0
    // straight to 2. The thresholds then double, 3, 6, 12 and so on, until the length reaches 6.
    if (sl == 0) {
      sl = 1;
    }
    const int32_t mag = level < 0 ? -level : level;
    if (mag > (3 << (sl - 1)) && sl < 6) {
      sl++;
    }
  }
}

// The luma DC and AC blocks of an I16x16 MB.
void WriteI16x16Luma(CurMb *mb, XJ264E_BS *bs)
{
  const uint8_t *nnz = mb->pCache->auNnz;
  XJ264E_CavlcWriteBlock(nnz, bs, XJ264E_BLK_LUMA_DC, mb->pCoeff + COEFF_LUMA_DC, 16);
  // The DC block is written regardless of the CBP. The AC blocks go all sixteen or none, with 15
  // levels each because the DC is coded apart.
  if (mb->iCbpLuma != 0) {
    for (int32_t k = 0; k < 16; k++) {
      XJ264E_CavlcWriteBlock(nnz, bs, k, mb->pCoeff + 16 * k, 15);
    }
  }
}

void WriteResidual(CurMb *mb, XJ264E_BS *bs)
{
  if (mb->iCbpLuma != 0) {
    XJ264E_CavlcWriteLumaResidual(mb, bs);
  }
  if (mb->iCbpChroma != 0) {
    XJ264E_CavlcWriteChromaResidual(mb, bs);
  }
}

void WriteInterMb(XJ264E_SLICE_CTX *ctx, XJ264E_BS *bs)
{
  CurMb *mb = &ctx->stCurMb;
  const MbCache *c = mb->pCache;
  const int32_t nRef = ctx->stSlice.iNumRefAvail;
  // One reference index serves every partition of the MB. All reference indices must precede the
  // first vector difference.
  const int32_t ref = c->aiRef[4];
  switch (mb->iPartition) {
    case XJ264E_MBPART_16x16:
      PutUe(bs, 0);
      if (nRef > 1) {
        PutRef(bs, nRef, ref);
      }
      PutMvd(bs, c->aMvd[5]);
      break;
    case XJ264E_MBPART_16x8:
    case XJ264E_MBPART_8x16:
      PutUe(bs, mb->iPartition == XJ264E_MBPART_16x8 ? 1 : 2);
      if (nRef > 1) {
        PutRef(bs, nRef, ref);
        PutRef(bs, nRef, ref);
      }
      PutMvd(bs, c->aMvd[5]);
      PutMvd(bs, c->aMvd[mb->iPartition == XJ264E_MBPART_16x8 ? 9 : 6]);
      break;
    default: {  // 8x8
      // Type 4 tells the decoder that all four references are 0, so indices are written only after
      // type 3.
      PutUe(bs, ref != 0 ? 3 : 4);
      for (int32_t i = 0; i < 4; i++) {
        PutUe(bs, SUB_MB_TPYE_P_TO_GOLOMB_TABLE[3]);
      }
      if (ref != 0 && nRef > 1) {
        for (int32_t i = 0; i < 4; i++) {
          PutRef(bs, nRef, ref);
        }
      }
      const int32_t SUB_MVD[4] = {5, 6, 9, 10};
      for (int32_t i : SUB_MVD) {
        PutMvd(bs, c->aMvd[i]);
      }
      break;
    }
  }
  PutUe(bs, INTER_CBP_TO_GOLOMB_TABLE[Cbp(mb)]);
  if (mb->bUse8x8Transform == 1 && mb->iCbpLuma != 0) {
    PutBit(bs, mb->bTransform8x8);
  }
  // Without coefficients the MB ends here, and a QP change is not transmitted.
  if (Cbp(mb) == 0) {
    return;
  }
  PutQpDelta(bs, mb);
  WriteResidual(mb, bs);
}

void WriteI16x16Mb(XJ264E_SLICE_CTX *ctx, XJ264E_BS *bs)
{
  CurMb *mb = &ctx->stCurMb;
  const int32_t m = I16x16_PRED_MODE_TABLE[mb->pCache->aiIntraMode[LUMA_SCAN[0]]];
  // This mb_type also carries the CBP. Mode 2, chroma 1 and coded luma in a P slice give 1 + 2 + 4
  // + 12 + 5 = 24.
  PutUe(bs, 1 + m + 4 * mb->iCbpChroma + (mb->iCbpLuma != 0 ? 12 : 0) +
                (ctx->stSlice.eSliceType == XJ264E_SLICE_P ? 5 : 0));
  PutUe(bs, CHROMA_PRED_MODE_TABLE[mb->iChromaPredMode]);
  // Unconditional, unlike in the other MB types, since the DC block always follows.
  PutQpDelta(bs, mb);
  WriteI16x16Luma(mb, bs);
  if (mb->iCbpChroma != 0) {
    XJ264E_CavlcWriteChromaResidual(mb, bs);
  }
}

void WriteINxNMb(XJ264E_SLICE_CTX *ctx, XJ264E_BS *bs)
{
  CurMb *mb = &ctx->stCurMb;
  const MbCache *c = mb->pCache;
  PutUe(bs, ctx->stSlice.eSliceType == XJ264E_SLICE_P ? 5 : 0);
  if (ctx->pstEnc->stPps.transform_8x8_mode_flag == 1) {
    PutBit(bs, mb->bTransform8x8);
  }
  // With the 8x8 transform one mode is sent per 8x8 block, read at its first 4x4 block.
  const int32_t step = mb->bTransform8x8 ? 4 : 1;
  for (int32_t blk = 0; blk < 16; blk += step) {
    const int32_t pred = XJ264E_GetPredPredModeI4x4(c, blk);
    const int32_t mode = I4x4_PRED_MODE_TABLE[c->aiIntraMode[LUMA_SCAN[blk]]];
    if (mode == pred) {
      PutBit(bs, 1);
    } else {
      PutBit(bs, 0);
      // The predicted mode is excluded here, so higher modes move down by one and nine modes fit
      // three bits: with prediction 2, mode 5 is sent as 4.
      BsWrite(bs, 3, static_cast<uint32_t>(mode < pred ? mode : mode - 1));
    }
  }
  PutUe(bs, CHROMA_PRED_MODE_TABLE[mb->iChromaPredMode]);
  PutUe(bs, INTRA4x4_CBP_TO_GOLOMB_TABLE[Cbp(mb)]);
  if (Cbp(mb) == 0) {
    return;
  }
  PutQpDelta(bs, mb);
  WriteResidual(mb, bs);
}

}  // namespace

extern "C" {

int32_t XJ264E_GetNonZeroCount(const int16_t *pLevels, int32_t iCount)
{
  int32_t n = 0;
  for (int32_t i = 0; i < iCount; i++) {
    n += pLevels[i] != 0;
  }
  return n;
}

// Levels 0, 3, 0, 0, -1, 1 followed by zeros give levels 1, -1, 3 with runs 0, 2, 1, three total
// zeros, two trailing ones and sign bits 01. iMaxNumCoeff must not exceed 16, the size of the
// local arrays.
void XJ264E_CavlcWriteBlock(const uint8_t *pNnz, XJ264E_BS *pstBs, int32_t iBlk,
                            const int16_t *pLevels, int32_t iMaxNumCoeff)
{
  int32_t last = iMaxNumCoeff - 1;
  while (last >= 0 && pLevels[last] == 0) {
    last--;
  }
  // Non-zero levels in reverse scan order, each with the zeros directly below it.
  int32_t levels[16];
  int32_t runs[16];
  int32_t total = 0;
  for (int32_t i = last; i >= 0; i--) {
    if (pLevels[i] != 0) {
      levels[total] = pLevels[i];
      runs[total] = 0;
      total++;
    } else {
      // The scan starts on a non-zero level, so total is at least 1 here. An all-zero block leaves
      // last at -1 and skips the loop.
      runs[total - 1]++;
    }
  }
  const int32_t totalZeros = last + 1 - total;
  int32_t t1 = 0;
  uint32_t signs = 0;
  while (t1 < total && t1 < 3 && (levels[t1] == 1 || levels[t1] == -1)) {
    signs = (signs << 1) | (levels[t1] < 0 ? 1u : 0u);
    t1++;
  }

  // Written for an empty block too, where it is the whole block.
  PutCode(pstBs, COEFF_TOKEN_TABLE[CoeffTokenTable(pNnz, iBlk)][total][t1]);
  if (total == 0) {
    return;
  }
  if (t1 > 0) {
    BsWrite(pstBs, t1, signs);
  }
  PutLevels(pstBs, levels, total, t1);
  // A full block has no zeros to signal.
  if (total < iMaxNumCoeff) {
    PutCode(pstBs, iBlk == XJ264E_BLK_CHROMA_DC ? TOTAL_ZEROS_DC_TABLE[total - 1][totalZeros]
                                                : TOTAL_ZEROS_TABLE[total - 1][totalZeros]);
  }
  int32_t zerosLeft = totalZeros;
  // The run of the final level is never written, as it equals the zeros still left. Coding also
  // stops once none are left.
  for (int32_t i = 0; i < total - 1 && zerosLeft > 0; i++) {
    PutCode(pstBs, RUN_BEFORE_TABLE[(zerosLeft < 7 ? zerosLeft : 7) - 1][runs[i]]);
    zerosLeft -= runs[i];
  }
}

void XJ264E_CavlcWriteLumaResidual(CurMb *pstMb, XJ264E_BS *pstBs)
{
  uint8_t *nnz = pstMb->pCache->auNnz;
  int16_t *coeff = pstMb->pCoeff;
  if (pstMb->bTransform8x8 == 1) {
    // CAVLC codes an 8x8 block as four interleaved 16-level blocks.
    for (int32_t b = 0; b < 4; b++) {
      if ((pstMb->iCbpLuma & (1 << b)) == 0) {
        continue;
      }
      const int16_t *src = coeff + COEFF_LUMA_8x8 + 64 * b;
      for (int32_t j = 0; j < 4; j++) {
        int16_t *slot = coeff + 64 * b + 16 * j;
        for (int32_t k = 0; k < 16; k++) {
          // Block j takes every fourth level starting at j, so block 1 gets 1, 5, 9 up to 61. This
          // overwrites the 4x4 slots of pCoeff.
          slot[k] = src[j + 4 * k];
        }
        // The counts must be stored before the writing loop below, whose coeff_token table choice
        // reads them for neighbouring blocks.
        nnz[SCAN[4 * b + j]] = static_cast<uint8_t>(XJ264E_GetNonZeroCount(slot, 16));
      }
    }
  }
  for (int32_t b = 0; b < 4; b++) {
    if ((pstMb->iCbpLuma & (1 << b)) == 0) {
      continue;
    }
    for (int32_t j = 0; j < 4; j++) {
      const int32_t k = 4 * b + j;
      XJ264E_CavlcWriteBlock(nnz, pstBs, k, coeff + 16 * k, 16);
    }
  }
}

void XJ264E_CavlcWriteChromaResidual(CurMb *pstMb, XJ264E_BS *pstBs)
{
  const uint8_t *nnz = pstMb->pCache->auNnz;
  // Both DC blocks come before any AC block. Chroma CBP 1 means DC only, 2 means AC as well.
  XJ264E_CavlcWriteBlock(nnz, pstBs, XJ264E_BLK_CHROMA_DC, pstMb->pCoeff + COEFF_CB_DC, 4);
  XJ264E_CavlcWriteBlock(nnz, pstBs, XJ264E_BLK_CHROMA_DC, pstMb->pCoeff + COEFF_CR_DC, 4);
  if (pstMb->iCbpChroma & 2) {
    for (int32_t i = 0; i < 8; i++) {
      XJ264E_CavlcWriteBlock(nnz, pstBs, 16 + i, pstMb->pCoeff + COEFF_CHROMA_AC + 16 * i, 15);
    }
  }
}

void XJ264E_CavlcWriteMb(XJ264E_SLICE_CTX *pstCtx, XJ264E_BS *pstBs)
{
  switch (pstCtx->stCurMb.iMbType) {
    case XJ264E_MB_I16x16:
      WriteI16x16Mb(pstCtx, pstBs);
      break;
    case XJ264E_MB_I4x4:
      WriteINxNMb(pstCtx, pstBs);
      break;
    // Every type other than the two intra cases is written as inter. I4x4 also covers the 8x8
    // transform, told apart by bTransform8x8.
    default:
      WriteInterMb(pstCtx, pstBs);
      break;
  }
}

}  // extern "C"
