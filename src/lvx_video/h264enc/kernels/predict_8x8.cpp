// Intra_8x8 predictors (clause 8.3.2.2) on the filtered edge array, and the
// reference sample filter of clause 8.3.2.2.1 that builds it.
#include <stddef.h>
#include <string.h>

#include "xj264e_predict.h"
#include "xj264e_predict_util.h"

namespace {

// Works in two stages: the filter smooths the raw neighbours of an 8x8 block into a separate edge
// array, and the predictors then build the block from that array without looking at the picture
// again. One filtered edge can therefore serve several modes, even after the block itself has been
// overwritten. The array holds the left column bottom-up in entries 7 to 14, the corner in 15 and
// the top row from 16 on. The parts a mode reads must have been requested from the filter
// beforehand, since entries of parts not requested are left as they were.
const int32_t S = XJ264E_FDEC_STRIDE;

// p'[-1, y] and p'[x, -1] of the clauses.
XJ264E_INLINE int32_t Left(const uint8_t *pEdge, int32_t y)
{
  return pEdge[14 - y];
}

XJ264E_INLINE int32_t Top(const uint8_t *pEdge, int32_t x)
{
  return pEdge[16 + x];
}

XJ264E_INLINE int32_t SumLeft8(const uint8_t *pEdge)
{
  int32_t iSum = 0;
  for (int32_t y = 0; y < 8; y++) {
    iSum += Left(pEdge, y);
  }
  return iSum;
}

XJ264E_INLINE int32_t SumTop8(const uint8_t *pEdge)
{
  int32_t iSum = 0;
  for (int32_t x = 0; x < 8; x++) {
    iSum += Top(pEdge, x);
  }
  return iSum;
}

// With the edge array laid out left column bottom-up, corner, top row, the
// diagonal modes read consecutive entries: index 15 + x - y is sample (x, y)'s
// down-right diagonal.
XJ264E_INLINE uint8_t Diag(const uint8_t *pEdge, int32_t k)
{
  return XJ264E_F3(pEdge[k - 1], pEdge[k], pEdge[k + 1]);
}

}  // namespace

extern "C" {

XJ264E_KERNEL void XJ264E_predict_8x8_filter_c(const uint8_t *pSrc, uint8_t *pEdge,
                                               int32_t iNeighbour, int32_t iParts)
{
  const uint8_t *pTop = pSrc - S;
  const uint8_t *pCorner = pSrc - S - 1;
  const bool bTopLeft = (iNeighbour & XJ264E_NB_TOPLEFT) != 0;
  // The raw column is gathered first because its samples lie a full stride apart and each takes
  // part in up to three filtered entries.
  if ((iParts & XJ264E_EDGE_LEFT) != 0) {
    int32_t aiLeft[8];
    for (int32_t y = 0; y < 8; y++) {
      aiLeft[y] = pSrc[y * S - 1];
    }
    // The corner entry is written with the left part only, so a request for just the top leaves
    // entry 15 untouched.
    pEdge[15] = XJ264E_F3(pTop[0], *pCorner, aiLeft[0]);
    // Without a top-left neighbour the first left sample stands in for the corner, which keeps a
    // foreign value out of the edge. The top row does the same at entry 16.
    pEdge[14] = bTopLeft ? XJ264E_F3(*pCorner, aiLeft[0], aiLeft[1])
                         : XJ264E_F3(aiLeft[0], aiLeft[0], aiLeft[1]);
    for (int32_t y = 1; y < 7; y++) {
      pEdge[14 - y] = XJ264E_F3(aiLeft[y - 1], aiLeft[y], aiLeft[y + 1]);
    }
    pEdge[7] = XJ264E_F3(aiLeft[6], aiLeft[7], aiLeft[7]);
  }
  // The top-right part is looked at only after this test, so asking for it without XJ264E_EDGE_TOP
  // writes nothing.
  if ((iParts & XJ264E_EDGE_TOP) == 0) {
    return;
  }
  const bool bTopRight = (iNeighbour & XJ264E_NB_TOPRIGHT) != 0;
  pEdge[16] =
      bTopLeft ? XJ264E_F3(*pCorner, pTop[0], pTop[1]) : XJ264E_F3(pTop[0], pTop[0], pTop[1]);
  for (int32_t x = 1; x < 7; x++) {
    pEdge[16 + x] = XJ264E_F3(pTop[x - 1], pTop[x], pTop[x + 1]);
  }
  // Top sample 7 is the last one above the block itself; its right-hand neighbour pTop[8] may be
  // read only when the top-right block is available.
  pEdge[23] =
      bTopRight ? XJ264E_F3(pTop[6], pTop[7], pTop[8]) : XJ264E_F3(pTop[6], pTop[7], pTop[7]);
  if ((iParts & XJ264E_EDGE_TOPRIGHT) == 0) {
    return;
  }
  if (bTopRight) {
    for (int32_t x = 8; x < 15; x++) {
      pEdge[16 + x] = XJ264E_F3(pTop[x - 1], pTop[x], pTop[x + 1]);
    }
    pEdge[31] = XJ264E_F3(pTop[14], pTop[15], pTop[15]);
    // Entry 32 repeats the last one, so pEdge must have room for at least 33 entries whenever the
    // top-right part is requested.
    pEdge[32] = pEdge[31];
  } else {
    // With no top-right block, top samples 8 to 15 all count as pTop[7]. Filtering equal samples
    // returns the same value, so the raw sample is stored directly.
    for (int32_t i = 24; i <= 32; i++) {
      pEdge[i] = pTop[7];
    }
  }
}

XJ264E_KERNEL void XJ264E_predict_8x8_v_c(uint8_t *pDst, const uint8_t *pEdge)
{
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      pDst[y * S + x] = (uint8_t)Top(pEdge, x);
    }
  }
}

XJ264E_KERNEL void XJ264E_predict_8x8_h_c(uint8_t *pDst, const uint8_t *pEdge)
{
  for (int32_t y = 0; y < 8; y++) {
    XJ264E_FillBlock(pDst + y * S, 8, 1, (uint8_t)Left(pEdge, y));
  }
}

XJ264E_KERNEL void XJ264E_predict_8x8_dc_c(uint8_t *pDst, const uint8_t *pEdge)
{
  // Sixteen samples are averaged, so 8 is half the divisor. Both the left and the top part must
  // have been filtered.
  XJ264E_FillBlock(pDst, 8, 8, (uint8_t)((SumLeft8(pEdge) + SumTop8(pEdge) + 8) >> 4));
}

XJ264E_KERNEL void XJ264E_predict_8x8_dc_left_c(uint8_t *pDst, const uint8_t *pEdge)
{
  XJ264E_FillBlock(pDst, 8, 8, (uint8_t)((SumLeft8(pEdge) + 4) >> 3));
}

XJ264E_KERNEL void XJ264E_predict_8x8_dc_top_c(uint8_t *pDst, const uint8_t *pEdge)
{
  XJ264E_FillBlock(pDst, 8, 8, (uint8_t)((SumTop8(pEdge) + 4) >> 3));
}

XJ264E_KERNEL void XJ264E_predict_8x8_dc_128_c(uint8_t *pDst, const uint8_t *)
{
  // The edge array is not read, but the parameter keeps the signature that the mode table expects.
  XJ264E_FillBlock(pDst, 8, 8, 128);
}

XJ264E_KERNEL void XJ264E_predict_8x8_ddl_c(uint8_t *pDst, const uint8_t *pEdge)
{
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      const int32_t k = x + y;
      // k = 14 occurs only at the bottom-right sample; the top row ends at sample 15, which is
      // therefore used twice.
      pDst[y * S + x] = k == 14 ? XJ264E_F3(Top(pEdge, 14), Top(pEdge, 15), Top(pEdge, 15))
                                : XJ264E_F3(Top(pEdge, k), Top(pEdge, k + 1), Top(pEdge, k + 2));
    }
  }
}

XJ264E_KERNEL void XJ264E_predict_8x8_ddr_c(uint8_t *pDst, const uint8_t *pEdge)
{
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      pDst[y * S + x] = Diag(pEdge, 15 + x - y);
    }
  }
}

XJ264E_KERNEL void XJ264E_predict_8x8_vr_c(uint8_t *pDst, const uint8_t *pEdge)
{
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      const int32_t iZ = 2 * x - y;
      const int32_t k = 15 + x - (y >> 1);  // entry of top sample x - (y >> 1) - 1
      uint8_t uPred;
      if (iZ >= 0 && (iZ & 1) == 0) {
        uPred = XJ264E_F2(pEdge[k], pEdge[k + 1]);
      } else if (iZ > 0) {
        uPred = Diag(pEdge, k);
      } else if (iZ == -1) {
        uPred = Diag(pEdge, 15);
      } else {
        // Below the corner diagonal the prediction follows the left column, two entries per step
        // in x and one per step in y. For x = 0, y = 2 the centre is entry 14, so left 1, left 0
        // and the corner are read.
        uPred = Diag(pEdge, 16 + 2 * x - y);
      }
      pDst[y * S + x] = uPred;
    }
  }
}

// Horizontal-down: sample (x, y) depends on z = 2y - x alone, -7..14. The values are
// laid out by 14 - z, so that each row is 8 consecutive entries.
XJ264E_KERNEL void XJ264E_predict_8x8_hd_c(uint8_t *pDst, const uint8_t *pEdge)
{
  // One entry for each z from -7 to 14, so each value is computed once though several samples
  // share it.
  uint8_t auZone[22];
  for (int32_t iZ = 14; iZ >= -7; iZ--) {
    uint8_t uPred;
    if (iZ >= 0 && (iZ & 1) == 0) {
      uPred = XJ264E_F2(pEdge[15 - iZ / 2], pEdge[14 - iZ / 2]);
    } else if (iZ > 0) {
      uPred = Diag(pEdge, 15 - (iZ + 1) / 2);
    } else if (iZ == -1) {
      uPred = Diag(pEdge, 15);
    } else {
      // Here z is -2 to -7 and the centre moves along the top row: z = -2 gives entry 16, top
      // sample 0, and z = -7 gives entry 21.
      uPred = Diag(pEdge, 14 - iZ);
    }
    auZone[14 - iZ] = uPred;
  }
  for (size_t y = 0; y < 8; y++) {
    // Going down a row raises z by 2, so the window starts two entries earlier: row 0 copies
    // entries 14 to 21 and row 7 entries 0 to 7.
    memcpy(pDst + y * S, auZone + 14 - 2 * y, 8);
  }
}

XJ264E_KERNEL void XJ264E_predict_8x8_vl_c(uint8_t *pDst, const uint8_t *pEdge)
{
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      // Reaches 10 at the bottom-right, and the three-entry form then reads top sample 12, so this
      // mode needs the top-right part of the edge as well.
      const int32_t k = x + (y >> 1);
      pDst[y * S + x] = (y & 1) == 0
                            ? XJ264E_F2(Top(pEdge, k), Top(pEdge, k + 1))
                            : XJ264E_F3(Top(pEdge, k), Top(pEdge, k + 1), Top(pEdge, k + 2));
    }
  }
}

// Horizontal-up: sample (x, y) depends on z = x + 2y alone, 0..21.
XJ264E_KERNEL void XJ264E_predict_8x8_hu_c(uint8_t *pDst, const uint8_t *pEdge)
{
  uint8_t auZone[22];
  for (int32_t iZ = 0; iZ < 22; iZ++) {
    const int32_t k = iZ >> 1;
    uint8_t uPred;
    // The left column ends at sample 7. From z = 14 on there is nothing further down to blend, so
    // that sample is repeated; row 7 consists of it entirely.
    if (iZ > 13) {
      uPred = (uint8_t)Left(pEdge, 7);
    } else if (iZ == 13) {
      uPred = XJ264E_F3(Left(pEdge, 6), Left(pEdge, 7), Left(pEdge, 7));
    } else if ((iZ & 1) == 0) {
      uPred = XJ264E_F2(Left(pEdge, k), Left(pEdge, k + 1));
    } else {
      uPred = XJ264E_F3(Left(pEdge, k), Left(pEdge, k + 1), Left(pEdge, k + 2));
    }
    auZone[iZ] = uPred;
  }
  for (size_t y = 0; y < 8; y++) {
    // Here z grows with y, so the window moves forward: row 0 takes entries 0 to 7 and row 7
    // entries 14 to 21.
    memcpy(pDst + y * S, auZone + 2 * y, 8);
  }
}

}  // extern "C"
