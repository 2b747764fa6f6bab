// Intra_4x4 predictors (clause 8.3.1.2) and the DC forms for missing neighbours.
#include "xj264e_predict.h"
#include "xj264e_predict_util.h"

namespace {

// Predicts 4x4 blocks in place from the samples bordering them in the 32-byte-stride decode
// buffer. The diagonal modes first copy their neighbours into a small local array, then pick two
// or three adjacent entries for each sample; horizontal-up keeps its own left-column array
// instead. The copy, averaging and constant modes work on the buffer directly. Neighbours lie
// outside the written square, so they stay intact while it is filled.
const int32_t S = XJ264E_FDEC_STRIDE;

// Neighbours in one line: e[0..3] = left rows 3..0, e[4] = corner, e[5..12] = top 0..7,
// so that every directional mode reads three consecutive entries. Each mode loads
// only the neighbours it uses.
struct Edge4x4 {
  int32_t e[13];
};

// Left column, corner and top samples 0..3.
XJ264E_INLINE Edge4x4 LoadLeftCornerTop(const uint8_t *pDst)
{
  // Entries 9 to 12 stay unset here, so a mode using this loader must not index past e[8], top
  // sample 3.
  Edge4x4 stEdge;
  for (int32_t y = 0; y < 4; y++) {
    stEdge.e[3 - y] = pDst[y * S - 1];
  }
  stEdge.e[4] = pDst[-S - 1];
  for (int32_t x = 0; x < 4; x++) {
    stEdge.e[5 + x] = pDst[-S + x];
  }
  return stEdge;
}

// Top samples 0..7 (with the top-right ones) at e[5..12].
XJ264E_INLINE Edge4x4 LoadTop(const uint8_t *pDst)
{
  // Entries 0 to 4 stay unset, so users of this loader may read only from e[5] on. Top samples 4
  // to 7 belong to the block above and to the right and must hold usable values before the call.
  Edge4x4 stEdge;
  for (int32_t x = 0; x < 8; x++) {
    stEdge.e[5 + x] = pDst[-S + x];
  }
  return stEdge;
}

XJ264E_INLINE int32_t SumTop(const uint8_t *pDst)
{
  return pDst[-S] + pDst[-S + 1] + pDst[-S + 2] + pDst[-S + 3];
}

XJ264E_INLINE int32_t SumLeft(const uint8_t *pDst)
{
  return pDst[-1] + pDst[S - 1] + pDst[2 * S - 1] + pDst[3 * S - 1];
}

}  // namespace

extern "C" {

XJ264E_KERNEL void PredI4x4V(uint8_t *pDst)
{
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) {
      pDst[y * S + x] = pDst[-S + x];
    }
  }
}

XJ264E_KERNEL void PredI4x4H(uint8_t *pDst)
{
  for (int32_t y = 0; y < 4; y++) {
    XJ264E_FillBlock(pDst + y * S, 4, 1, pDst[y * S - 1]);
  }
}

XJ264E_KERNEL void PredI4x4DC(uint8_t *pDst)
{
  // Adding 4, half the divisor, rounds to nearest: four top samples of 10 and four left samples of
  // 21 sum to 124, and 128 >> 3 gives 16.
  XJ264E_FillBlock(pDst, 4, 4, (uint8_t)((SumTop(pDst) + SumLeft(pDst) + 4) >> 3));
}

XJ264E_KERNEL void PredI4x4DCLeft(uint8_t *pDst)
{
  XJ264E_FillBlock(pDst, 4, 4, (uint8_t)((SumLeft(pDst) + 2) >> 2));
}

XJ264E_KERNEL void PredI4x4DCTop(uint8_t *pDst)
{
  XJ264E_FillBlock(pDst, 4, 4, (uint8_t)((SumTop(pDst) + 2) >> 2));
}

XJ264E_KERNEL void PredI4x4DC128(uint8_t *pDst)
{
  XJ264E_FillBlock(pDst, 4, 4, 128);
}

XJ264E_KERNEL void PredI4x4DDL(uint8_t *pDst)
{
  const Edge4x4 stEdge = LoadTop(pDst);
  const int32_t *t = stEdge.e + 5;
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) {
      const int32_t k = x + y;
      // The bottom-right sample has k = 6, where t[k + 2] would be t[8], past the end of the
      // array, so the last top sample is used twice.
      pDst[y * S + x] = k == 6 ? XJ264E_F3(t[6], t[7], t[7]) : XJ264E_F3(t[k], t[k + 1], t[k + 2]);
    }
  }
}

XJ264E_KERNEL void PredI4x4DDR(uint8_t *pDst)
{
  const Edge4x4 stEdge = LoadLeftCornerTop(pDst);
  const int32_t *e = stEdge.e;
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) {
      // Runs from 1 at the bottom-left to 7 at the top-right, so the three reads stay within
      // e[0..8], just what the loader fills.
      const int32_t k = 4 + x - y;
      pDst[y * S + x] = XJ264E_F3(e[k - 1], e[k], e[k + 1]);
    }
  }
}

XJ264E_KERNEL void PredI4x4VR(uint8_t *pDst)
{
  const Edge4x4 stEdge = LoadLeftCornerTop(pDst);
  const int32_t *e = stEdge.e;
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) {
      // The sign and parity of iZ choose the filter: even values from 0 up take two entries, odd
      // positive ones three, and negative ones turn the corner into the left column.
      const int32_t iZ = 2 * x - y;
      const int32_t k = 4 + x - (y >> 1);
      uint8_t uPred;
      if (iZ >= 0 && (iZ & 1) == 0) {
        uPred = XJ264E_F2(e[k], e[k + 1]);
      } else if (iZ > 0) {
        uPred = XJ264E_F3(e[k - 1], e[k], e[k + 1]);
      } else if (iZ == -1) {
        uPred = XJ264E_F3(e[3], e[4], e[5]);
      } else {
        // Only x = 0 with y = 2 or 3 gets here, so the index needs no x term: y = 2 reads e[2..4],
        // which are left 1, left 0 and the corner.
        uPred = XJ264E_F3(e[4 - y], e[5 - y], e[6 - y]);
      }
      pDst[y * S + x] = uPred;
    }
  }
}

XJ264E_KERNEL void PredI4x4HD(uint8_t *pDst)
{
  const Edge4x4 stEdge = LoadLeftCornerTop(pDst);
  const int32_t *e = stEdge.e;
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) {
      const int32_t iZ = 2 * y - x;
      const int32_t k = 3 - y + (x >> 1);
      uint8_t uPred;
      if (iZ >= 0 && (iZ & 1) == 0) {
        uPred = XJ264E_F2(e[k + 1], e[k]);
      } else if (iZ > 0) {
        uPred = XJ264E_F3(e[k + 2], e[k + 1], e[k]);
      } else if (iZ == -1) {
        uPred = XJ264E_F3(e[3], e[4], e[5]);
      } else {
        // Only row 0 with x = 2 or 3 gets here, so y drops out: x = 2 reads top 1, top 0 and the
        // corner.
        uPred = XJ264E_F3(e[4 + x], e[3 + x], e[2 + x]);
      }
      pDst[y * S + x] = uPred;
    }
  }
}

XJ264E_KERNEL void PredI4x4VL(uint8_t *pDst)
{
  const Edge4x4 stEdge = LoadTop(pDst);
  const int32_t *t = stEdge.e + 5;
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) {
      // Reaches 4 at x = 3, y = 3, so the highest entry read is t[6].
      const int32_t k = x + (y >> 1);
      pDst[y * S + x] =
          (y & 1) == 0 ? XJ264E_F2(t[k], t[k + 1]) : XJ264E_F3(t[k], t[k + 1], t[k + 2]);
    }
  }
}

XJ264E_KERNEL void PredI4x4HU(uint8_t *pDst)
{
  int32_t l[4];
  for (int32_t y = 0; y < 4; y++) {
    l[y] = pDst[y * S - 1];
  }
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) {
      const int32_t iZ = x + 2 * y;
      const int32_t k = y + (x >> 1);
      uint8_t uPred;
      // The left column ends at l[3]. From iZ = 5 on the regular formulas would read l[4] or
      // beyond, so the last sample is repeated instead.
      if (iZ > 5) {
        uPred = (uint8_t)l[3];
      } else if (iZ == 5) {
        uPred = XJ264E_F3(l[2], l[3], l[3]);
      } else if ((iZ & 1) == 0) {
        uPred = XJ264E_F2(l[k], l[k + 1]);
      } else {
        uPred = XJ264E_F3(l[k], l[k + 1], l[k + 2]);
      }
      pDst[y * S + x] = uPred;
    }
  }
}

}  // extern "C"
