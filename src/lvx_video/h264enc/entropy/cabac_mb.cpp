// The CABAC syntax of a macroblock: skip flag, mb_type, sub_mb_type, transform flag,
// intra modes, chroma mode, ref_idx, mvd, coded_block_pattern, mb_qp_delta, and the
// order of its residual blocks.
#include <stdlib.h>

#include "xj264e_cabac.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"

namespace {

// Cache entries of the partitions' vectors, by partition kind.
const int32_t MVD_16x16[] = {5};
// Entries index a cache four wide, where e - 1 is the left and e - 4 the upper neighbour, as
// XJ264E_CabacWriteMvd reads it. 5 and 9 are the upper and lower halves.
const int32_t MVD_16x8[] = {5, 9};
// The left and right halves.
const int32_t MVD_8x16[] = {5, 6};
// The four 8x8 blocks in raster order, which is also the order their vectors are written in.
const int32_t MVD_8x8[] = {5, 6, 9, 10};

// Relies on the intra types being numbered below 3 and the inter types from 3 up.
bool IsIntra(const CurMb *mb)
{
  return mb->iMbType < 3;
}

// Writes v ones and a closing zero. For v = 2 the bins are 1, 1, 0 with ctx0, ctx1 and ctxRest;
// for v = 0 it is a single 0 with ctx0.
void WriteUnary(CabacEnc *cb, int32_t v, int32_t ctx0, int32_t ctx1, int32_t ctxRest)
{
  for (int32_t i = 0; i <= v; i++) {
    XJ264E_CabacEncodeDecision(cb, i == 0 ? ctx0 : (i == 1 ? ctx1 : ctxRest), i < v);
  }
}

// The leading 0 says the macroblock is not intra. The next two bins are 00 for 16x16, 01 for 8x8,
// 10 for 8x16 and 11 for 16x8, and the context of the last one, 16 or 17, follows from the bin
// before it.
void WritePMbType(CabacEnc *cb, int32_t iPartition)
{
  XJ264E_CabacEncodeDecision(cb, 14, 0);
  switch (iPartition) {
    case XJ264E_MBPART_16x8:
      XJ264E_CabacEncodeDecision(cb, 15, 1);
      XJ264E_CabacEncodeDecision(cb, 17, 1);
      break;
    case XJ264E_MBPART_8x16:
      XJ264E_CabacEncodeDecision(cb, 15, 1);
      XJ264E_CabacEncodeDecision(cb, 17, 0);
      break;
    case XJ264E_MBPART_8x8:
      XJ264E_CabacEncodeDecision(cb, 15, 0);
      XJ264E_CabacEncodeDecision(cb, 16, 1);
      break;
    default:
      XJ264E_CabacEncodeDecision(cb, 15, 0);
      XJ264E_CabacEncodeDecision(cb, 16, 0);
      break;
  }
}

void WriteIntraModes(const CurMb *mb, CabacEnc *cb)
{
  const MbCache *c = mb->pCache;
  // With the 8x8 transform one mode is sent per 8x8 block, so only the 4x4 blocks 0, 4, 8 and 12
  // are visited.
  const int32_t step = mb->bTransform8x8 ? 4 : 1;
  for (int32_t blk = 0; blk < 16; blk += step) {
    const int32_t pred = XJ264E_GetPredPredModeI4x4(c, blk);
    const int32_t mode = I4x4_PRED_MODE_TABLE[c->aiIntraMode[LUMA_SCAN[blk]]];
    if (mode == pred) {
      XJ264E_CabacEncodeDecision(cb, 68, 1);
      continue;
    }
    XJ264E_CabacEncodeDecision(cb, 68, 0);
    // The mode differs from the prediction here, so the numbers above it move down by one and nine
    // modes fit in three bits. With pred = 2, mode 5 is sent as 4 and mode 1 as 1. The bits go out
    // lowest first.
    const int32_t rem = mode < pred ? mode : mode - 1;
    for (int32_t b = 0; b < 3; b++) {
      XJ264E_CabacEncodeDecision(cb, 69, (rem >> b) & 1);
    }
  }
}

void WriteChromaPredMode(const CurMb *mb, CabacEnc *cb)
{
  const MbInfo *l = XJ264E_CabacLeftInfo(mb);
  const MbInfo *t = XJ264E_CabacTopInfo(mb);
  // Sent as unary cut off at 3: 0 is 0, 1 is 10, 2 is 110 and 3 is 111. A missing neighbour counts
  // like one with mode 0 when the first context is chosen.
  const int32_t v = CHROMA_PRED_MODE_TABLE[mb->iChromaPredMode];
  const int32_t inc = (l != nullptr && l->uChromaPredModeCoded != 0) +
                      (t != nullptr && t->uChromaPredModeCoded != 0);
  XJ264E_CabacEncodeDecision(cb, 64 + inc, v > 0);
  if (v > 0) {
    XJ264E_CabacEncodeDecision(cb, 67, v != 1);
  }
  if (v > 1) {
    XJ264E_CabacEncodeDecision(cb, 67, v > 2);
  }
}

// The reference of the neighbouring partition left of or above 8x8 block b: the left
// or top MB's, or this MB's for a block inside.
int32_t RefLeft(const MbCache *c, int32_t b)
{
  // An odd b lies in the right half, so its left neighbour is inside this macroblock. aiRef[4]
  // serves for all of its partitions, which share one reference.
  return (b & 1) ? c->aiRef[4] : c->aiRef[3];
}

int32_t RefTop(const MbCache *c, int32_t b)
{
  // Blocks 2 and 3 have their upper neighbour inside this macroblock.
  return (b & 2) ? c->aiRef[4] : c->aiRef[1];
}

// ref_idx of the partition whose top-left 8x8 block is b.
void WriteRefIdx(CabacEnc *cb, const MbCache *c, int32_t b)
{
  // Only references above 0 raise the context, so an entry of 0 or less on either side adds
  // nothing.
  const int32_t inc = (RefLeft(c, b) > 0) + 2 * (RefTop(c, b) > 0);
  WriteUnary(cb, c->aiRef[4], 54 + inc, 58, 59);
}

// The top-left 8x8 block of the partition at cache entry e.
int32_t BlockOfEntry(int32_t e)
{
  // Maps 5, 6, 9 and 10 to blocks 0, 1, 2 and 3.
  return (e == 6 || e == 10 ? 1 : 0) + (e >= 9 ? 2 : 0);
}

void WriteInterPartitions(XJ264E_SLICE_CTX *ctx, CabacEnc *cb, const int32_t *pEntries, int32_t n)
{
  const MbCache *c = ctx->stCurMb.pCache;
  // All the references come before the first vector, as the syntax demands, hence two loops. With
  // one reference declared in the slice header the index is left out, since a decoder takes it as
  // 0.
  if (ctx->stSlice.iNumRefAvail > 1) {
    for (int32_t i = 0; i < n; i++) {
      WriteRefIdx(cb, c, BlockOfEntry(pEntries[i]));
    }
  }
  for (int32_t i = 0; i < n; i++) {
    XJ264E_CabacWriteMvd(&ctx->stCurMb, cb, pEntries[i]);
  }
}

void WriteInter(XJ264E_SLICE_CTX *ctx, CabacEnc *cb)
{
  const CurMb *mb = &ctx->stCurMb;
  switch (mb->iPartition) {
    case XJ264E_MBPART_16x8:
      WriteInterPartitions(ctx, cb, MVD_16x8, 2);
      break;
    case XJ264E_MBPART_8x16:
      WriteInterPartitions(ctx, cb, MVD_8x16, 2);
      break;
    case XJ264E_MBPART_8x8:
      WriteInterPartitions(ctx, cb, MVD_8x8, 4);
      break;
    default:
      WriteInterPartitions(ctx, cb, MVD_16x16, 1);
      break;
  }
}

// The chroma bins of coded_block_pattern.
void WriteCbpChroma(const CurMb *mb, CabacEnc *cb)
{
  const MbInfo *l = XJ264E_CabacLeftInfo(mb);
  const MbInfo *t = XJ264E_CabacTopInfo(mb);
  // uCbp holds the luma bits in 0 to 3 and the chroma value above them: 0 for none, 1 for DC only,
  // 2 for DC and AC. A missing neighbour counts as 0.
  const int32_t cl = l != nullptr ? (l->uCbp >> 4) & 3 : 0;
  const int32_t ct = t != nullptr ? (t->uCbp >> 4) & 3 : 0;
  XJ264E_CabacEncodeDecision(cb, 77 + (cl != 0) + 2 * (ct != 0), mb->iCbpChroma != 0);
  if (mb->iCbpChroma != 0) {
    XJ264E_CabacEncodeDecision(cb, 81 + (cl == 2) + 2 * (ct == 2), mb->iCbpChroma == 2);
  }
}

void WriteQpDelta(const CurMb *mb, CabacEnc *cb)
{
  // The delta modulo 52, inside -26..25, as the CAVLC writer brings it.
  int32_t d = mb->iQp - mb->iPrevQp;
  if (d < -26) {
    d += 52;
  } else if (d > 25) {
    d -= 52;
  }
  // Folds the sign into one number: 3 becomes 5, -3 becomes 6 and 0 stays 0.
  const int32_t v = d > 0 ? 2 * d - 1 : -2 * d;
  // The context depends on whether the previous macroblock sent a nonzero delta. A skipped one, or
  // one with no coded blocks, sent none; an I16x16 one sends it even with an empty pattern, so
  // there only its delta counts.
  const bool prevNone = mb->iPrevMbType == XJ264E_MB_P_SKIP ||
                        (mb->iPrevMbType != XJ264E_MB_I16x16 && (mb->iPrevCbp & 0x3F) == 0) ||
                        mb->iPrevQpDelta == 0;
  WriteUnary(cb, v, 60 + (prevNone ? 0 : 1), 62, 63);
}

void WriteResidual(XJ264E_SLICE_CTX *ctx, CabacEnc *cb)
{
  const CurMb *mb = &ctx->stCurMb;
  const int16_t *coeff = mb->pCoeff;
  if (mb->iMbType == XJ264E_MB_I16x16) {
    // The DC block is written even with an empty pattern; the fifteen AC coefficients of each
    // block follow only if iCbpLuma is nonzero. Indices 24 to 26 name the DC blocks, after 16 luma
    // and 8 chroma blocks.
    XJ264E_CabacWriteBlock(&ctx->stCurMb, cb, XJ264E_CAT_LUMA_DC, 24, coeff + XJ264E_COEFF_LUMA_DC,
                           16);
    for (int32_t k = 0; k < 16 && mb->iCbpLuma != 0; k++) {
      XJ264E_CabacWriteBlock(&ctx->stCurMb, cb, XJ264E_CAT_LUMA_AC, k, coeff + 16 * k, 15);
    }
  } else if (mb->bTransform8x8) {
    for (int32_t b = 0; b < 4; b++) {
      if ((mb->iCbpLuma >> b) & 1) {
        XJ264E_CabacWriteBlock(&ctx->stCurMb, cb, XJ264E_CAT_LUMA_8x8, b,
                               coeff + XJ264E_COEFF_LUMA_8x8 + 64 * b, 64);
      }
    }
  } else {
    for (int32_t k = 0; k < 16; k++) {
      // Four consecutive 4x4 blocks share a pattern bit: block 6 belongs to 8x8 block 1 and tests
      // bit 1.
      if ((mb->iCbpLuma >> (k >> 2)) & 1) {
        XJ264E_CabacWriteBlock(&ctx->stCurMb, cb, XJ264E_CAT_LUMA_4x4, k, coeff + 16 * k, 16);
      }
    }
  }
  if (mb->iCbpChroma != 0) {
    // Both DC blocks come before any chroma AC block.
    XJ264E_CabacWriteBlock(&ctx->stCurMb, cb, XJ264E_CAT_CHROMA_DC, 25, coeff + XJ264E_COEFF_CB_DC,
                           4);
    XJ264E_CabacWriteBlock(&ctx->stCurMb, cb, XJ264E_CAT_CHROMA_DC, 26, coeff + XJ264E_COEFF_CR_DC,
                           4);
  }
  for (int32_t i = 0; i < 8 && mb->iCbpChroma == 2; i++) {
    XJ264E_CabacWriteBlock(&ctx->stCurMb, cb, XJ264E_CAT_CHROMA_AC, 16 + i,
                           coeff + XJ264E_COEFF_CHROMA_AC + 16 * i, 15);
  }
}

}  // namespace

extern "C" {

// Codes the flag that precedes XJ264E_CabacWriteMB, which does not write it itself. The context
// rises by one for each neighbour, left and top, that is available and not skipped.
void XJ264E_CabacWriteMbSkip(XJ264E_SLICE_CTX *ctx, int32_t iSkip)
{
  const MbCache *c = ctx->stCurMb.pCache;
  const int32_t left = c->aiNbType[3];
  const int32_t top = c->aiNbType[1];
  const int32_t inc = (left != XJ264E_NA_TYPE && left != XJ264E_MB_P_SKIP) +
                      (top != XJ264E_NA_TYPE && top != XJ264E_MB_P_SKIP);
  XJ264E_CabacEncodeDecision(&ctx->stCabac, 11 + inc, iSkip != 0);
}

void XJ264E_CabacWriteIntraMbType(XJ264E_SLICE_CTX *ctx, CabacEnc *cb)
{
  const CurMb *mb = &ctx->stCurMb;
  const bool bP = ctx->stSlice.eSliceType == XJ264E_SLICE_P;
  // Contexts of the roles first, cbp-luma, cbp-chroma, chroma-2, mode-high, mode-low.
  int32_t role[6] = {17, 18, 19, 19, 20, 20};
  if (!bP) {
    const int32_t left = mb->pCache->aiNbType[3];
    const int32_t top = mb->pCache->aiNbType[1];
    // Type 0 neighbours and missing ones leave the first context at 3; each other one raises it by
    // one.
    const int32_t c = (left != XJ264E_NA_TYPE && left > 0) + (top != XJ264E_NA_TYPE && top > 0);
    const int32_t roleI[6] = {3 + c, 6, 7, 8, 9, 10};
    for (int32_t i = 0; i < 6; i++) {
      role[i] = roleI[i];
    }
  }
  if (mb->iMbType != XJ264E_MB_I16x16) {
    XJ264E_CabacEncodeDecision(cb, role[0], 0);
    return;
  }
  XJ264E_CabacEncodeDecision(cb, role[0], 1);
  // A 1 here would announce raw I_PCM samples, so the bin is 0. It goes through the terminal path,
  // not a context.
  XJ264E_CabacEncodeTerminal(cb, 0);
  XJ264E_CabacEncodeDecision(cb, role[1], mb->iCbpLuma != 0);
  XJ264E_CabacEncodeDecision(cb, role[2], mb->iCbpChroma != 0);
  if (mb->iCbpChroma != 0) {
    XJ264E_CabacEncodeDecision(cb, role[3], mb->iCbpChroma == 2);
  }
  // Two bins carry the mode, high bit first: mode 2 goes out as 1, 0.
  const int32_t m = I16x16_PRED_MODE_TABLE[mb->pCache->aiIntraMode[LUMA_SCAN[0]]];
  XJ264E_CabacEncodeDecision(cb, role[4], m > 1);
  XJ264E_CabacEncodeDecision(cb, role[5], m & 1);
}

void XJ264E_CabacWriteMvd(CurMb *mb, CabacEnc *cb, int32_t iIdx)
{
  const MbCache *c = mb->pCache;
  for (int32_t comp = 0; comp < 2; comp++) {
    const XJ264E_MV &mv = c->aMvd[iIdx];
    const XJ264E_MV &l = c->aMvd[iIdx - 1];
    const XJ264E_MV &t = c->aMvd[iIdx - 4];
    const int32_t v = comp == 0 ? mv.s.iX : mv.s.iY;
    // The sum of the neighbours' absolute differences picks the context of the first bin: below 3,
    // 3 to 32, or above 32. Later bins depend only on their position.
    const int32_t e = comp == 0 ? abs(l.s.iX) + abs(t.s.iX) : abs(l.s.iY) + abs(t.s.iY);
    const int32_t base = comp == 0 ? 40 : 47;
    const int32_t u = abs(v);
    // Magnitudes up to 8 end with a 0 bin. From 9 on the prefix is nine ones with no closing 0,
    // and the suffix carries the rest.
    const int32_t prefix = u < 9 ? u : 9;
    for (int32_t i = 0; i <= prefix && i < 9; i++) {
      const int32_t inc = i == 0 ? (e < 3 ? 0 : (e <= 32 ? 1 : 2)) : (i < 4 ? i + 2 : 6);
      XJ264E_CabacEncodeDecision(cb, base + inc, i < prefix);
    }
    if (u >= 9) {
      // Third-order Exp-Golomb suffix of u - 9.
      int32_t s = u - 9;
      int32_t k = 3;
      // For u = 20, s starts at 11: one 1 bin leaves s = 3 and k = 4, then a 0 ends the escape and
      // 0011 follows.
      while (s >= (1 << k)) {
        XJ264E_CabacEncodeBypass(cb, 1);
        s -= 1 << k;
        k++;
      }
      XJ264E_CabacEncodeBypass(cb, 0);
      while (k-- > 0) {
        XJ264E_CabacEncodeBypass(cb, (s >> k) & 1);
      }
    }
    // A zero component has no sign bin.
    if (u > 0) {
      XJ264E_CabacEncodeBypass(cb, v < 0);
    }
  }
}

void XJ264E_CabacWriteCbpLuma(const CurMb *mb, CabacEnc *cb)
{
  const MbInfo *l = XJ264E_CabacLeftInfo(mb);
  const MbInfo *t = XJ264E_CabacTopInfo(mb);
  for (int32_t b = 0; b < 4; b++) {
    // Cbp bit of the 8x8 block left of (above) b; -1 when it is not available.
    int32_t left = -1;
    int32_t top = -1;
    // For b = 0 and 2 the neighbour is block 1 or 3 of the left macroblock, hence b + 1; the top
    // row likewise uses b + 2.
    if (b & 1) {
      left = (mb->iCbpLuma >> (b - 1)) & 1;
    } else if (l != nullptr) {
      left = (l->uCbp >> (b + 1)) & 1;
    }
    if (b & 2) {
      top = (mb->iCbpLuma >> (b - 2)) & 1;
    } else if (t != nullptr) {
      top = (t->uCbp >> (b + 2)) & 1;
    }
    // Only an available neighbour whose bit is 0 raises the context; -1 adds nothing, as if that
    // block were coded.
    XJ264E_CabacEncodeDecision(cb, 73 + (left == 0) + 2 * (top == 0), (mb->iCbpLuma >> b) & 1);
  }
}

void XJ264E_CabacWriteMB(XJ264E_SLICE_CTX *ctx, CabacEnc *cb)
{
  const CurMb *mb = &ctx->stCurMb;
  const bool intra = IsIntra(mb);
  if (!intra) {
    WritePMbType(cb, mb->iPartition);
  } else {
    if (ctx->stSlice.eSliceType == XJ264E_SLICE_P) {
      XJ264E_CabacEncodeDecision(cb, 14, 1);
    }
    XJ264E_CabacWriteIntraMbType(ctx, cb);
  }
  // One bin of 1 per 8x8 block says that it is not split further.
  if (mb->iMbType == XJ264E_MB_P_8x8) {
    for (int32_t i = 0; i < 4; i++) {
      XJ264E_CabacEncodeDecision(cb, 21, 1);
    }
  }
  if (mb->iMbType == XJ264E_MB_I4x4) {
    // The flag must precede the modes, because it decides whether 16 or 4 of them follow.
    if (ctx->pstEnc->stPps.transform_8x8_mode_flag == 1) {
      XJ264E_CabacEncodeDecision(cb, 399 + mb->iT8x8Ctx, mb->bTransform8x8);
    }
    WriteIntraModes(&ctx->stCurMb, cb);
  }
  if (intra) {
    WriteChromaPredMode(&ctx->stCurMb, cb);
  } else {
    WriteInter(ctx, cb);
  }
  // An I16x16 macroblock has already sent its pattern inside mb_type.
  if (mb->iMbType != XJ264E_MB_I16x16) {
    XJ264E_CabacWriteCbpLuma(&ctx->stCurMb, cb);
    WriteCbpChroma(&ctx->stCurMb, cb);
    // For inter macroblocks the flag comes after the pattern, and only when luma is coded, since
    // otherwise there is nothing to transform.
    if (!intra && mb->bUse8x8Transform && mb->iCbpLuma != 0) {
      XJ264E_CabacEncodeDecision(cb, 399 + mb->iT8x8Ctx, mb->bTransform8x8);
    }
    // With nothing coded, neither the QP delta nor a residual follows. I16x16 never takes this
    // exit, as it always has its DC block to send.
    if (mb->iCbpLuma == 0 && mb->iCbpChroma == 0) {
      return;
    }
  }
  WriteQpDelta(&ctx->stCurMb, cb);
  WriteResidual(ctx, cb);
}

}  // extern "C"
