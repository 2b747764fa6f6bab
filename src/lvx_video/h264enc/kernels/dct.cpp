// Forward and inverse integer transforms, the DC Hadamards and DC-only reconstruction.
#include <stddef.h>
#include <string.h>

#include "xj264e_clip.h"
#include "xj264e_dct.h"

namespace {

// One 1-D forward 4-point core transform.
XJ264E_INLINE void Fdct4(int32_t iD0, int32_t iD1, int32_t iD2, int32_t iD3, int32_t *piOut)
{
  // The sums feed the even outputs and the differences the odd ones. Inputs 1, 2, 3, 4 give sums 5
  // and 5 and differences -3 and -1, so the outputs are 10, -7, 0, -1. No shift occurs, so nothing
  // is rounded.
  const int32_t iS03 = iD0 + iD3;
  const int32_t iD03 = iD0 - iD3;
  const int32_t iS12 = iD1 + iD2;
  const int32_t iD12 = iD1 - iD2;
  piOut[0] = iS03 + iS12;
  piOut[1] = 2 * iD03 + iD12;
  piOut[2] = iS03 - iS12;
  piOut[3] = iD03 - 2 * iD12;
}

// One 1-D inverse 4-point transform (clause 8.5.12.2).
XJ264E_INLINE void Idct4(int32_t iW0, int32_t iW1, int32_t iW2, int32_t iW3, int32_t *piOut)
{
  // The halvings floor: an iW1 of 3 counts as 1 in iE2, and -3 as -2. A lone iW0 passes unchanged
  // to all four outputs, which is what lets AddDc4x4 stand in for both passes.
  const int32_t iE0 = iW0 + iW2;
  const int32_t iE1 = iW0 - iW2;
  const int32_t iE2 = (iW1 >> 1) - iW3;
  const int32_t iE3 = iW1 + (iW3 >> 1);
  piOut[0] = iE0 + iE3;
  piOut[1] = iE1 + iE2;
  piOut[2] = iE1 - iE2;
  piOut[3] = iE0 - iE3;
}

// One 1-D forward 8-point transform.
XJ264E_INLINE void Fdct8(const int32_t *piX, int32_t *piY)
{
  // Mirrored samples are paired: their sums reach the even outputs, their differences the odd
  // ones. Eight inputs of 1 give iB0 = iB1 = 4, so piY[0] is 8 and the rest are 0.
  const int32_t iA0 = piX[0] + piX[7];
  const int32_t iA1 = piX[1] + piX[6];
  const int32_t iA2 = piX[2] + piX[5];
  const int32_t iA3 = piX[3] + piX[4];
  const int32_t iA4 = piX[0] - piX[7];
  const int32_t iA5 = piX[1] - piX[6];
  const int32_t iA6 = piX[2] - piX[5];
  const int32_t iA7 = piX[3] - piX[4];
  const int32_t iB0 = iA0 + iA3;
  const int32_t iB1 = iA1 + iA2;
  const int32_t iB2 = iA0 - iA3;
  const int32_t iB3 = iA1 - iA2;
  // These shifts drop low bits, so unlike Fdct4 this transform is not exact, and swapping the two
  // passes of an 8x8 block can change coefficients.
  const int32_t iB4 = iA5 + iA6 + iA4 + (iA4 >> 1);
  const int32_t iB5 = iA4 - iA7 - iA6 - (iA6 >> 1);
  const int32_t iB6 = iA4 + iA7 - iA5 - (iA5 >> 1);
  const int32_t iB7 = iA5 - iA6 + iA7 + (iA7 >> 1);
  piY[0] = iB0 + iB1;
  piY[4] = iB0 - iB1;
  piY[2] = iB2 + (iB3 >> 1);
  piY[6] = (iB2 >> 1) - iB3;
  piY[1] = iB4 + (iB7 >> 2);
  piY[3] = iB5 + (iB6 >> 2);
  piY[5] = iB6 - (iB5 >> 2);
  piY[7] = (iB4 >> 2) - iB7;
}

// One 1-D inverse 8-point transform (clause 8.5.13.2).
XJ264E_INLINE void Idct8(const int32_t *piW, int32_t *piOut)
{
  // Even inputs go through iE0, iE2, iE4 and iE6 into the even iF terms, odd inputs through the
  // others into the odd iF terms. piW[0] enters unshifted, with weight 1 in each output.
  const int32_t iE0 = piW[0] + piW[4];
  const int32_t iE1 = -piW[3] + piW[5] - piW[7] - (piW[7] >> 1);
  const int32_t iE2 = piW[0] - piW[4];
  const int32_t iE3 = piW[1] + piW[7] - piW[3] - (piW[3] >> 1);
  const int32_t iE4 = (piW[2] >> 1) - piW[6];
  const int32_t iE5 = -piW[1] + piW[7] + piW[5] + (piW[5] >> 1);
  const int32_t iE6 = piW[2] + (piW[6] >> 1);
  const int32_t iE7 = piW[3] + piW[5] + piW[1] + (piW[1] >> 1);
  const int32_t iF0 = iE0 + iE6;
  const int32_t iF1 = iE1 + (iE7 >> 2);
  const int32_t iF2 = iE2 + iE4;
  const int32_t iF3 = iE3 + (iE5 >> 2);
  const int32_t iF4 = iE2 - iE4;
  const int32_t iF5 = (iE3 >> 2) - iE5;
  const int32_t iF6 = iE0 - iE6;
  const int32_t iF7 = iE7 - (iE1 >> 2);
  // Outputs k and 7 - k use the same two terms, once added and once subtracted.
  piOut[0] = iF0 + iF7;
  piOut[1] = iF2 + iF5;
  piOut[2] = iF4 + iF3;
  piOut[3] = iF6 + iF1;
  piOut[4] = iF6 - iF1;
  piOut[5] = iF4 - iF3;
  piOut[6] = iF2 - iF5;
  piOut[7] = iF0 - iF7;
}

// Adds one DC-only residual to the 4x4 block at pDec.
XJ264E_INLINE void AddDc4x4(uint8_t *__restrict pDec, int32_t iDc)
{
  // Same result as the full inverse of a block holding just this DC, with rounding to the nearest
  // 64th: 100 gives 132 >> 6 = 2, and -100 gives -68 >> 6 = -2.
  const int32_t iDelta = (iDc + 32) >> 6;
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < 4; x++) {
      pDec[y * XJ264E_FDEC_STRIDE + x] = XJ264E_Clip255(pDec[y * XJ264E_FDEC_STRIDE + x] + iDelta);
    }
  }
}

// One 4x4 block: the pass down the columns runs along whole rows, which the compiler
// turns into vector operations; the forward transform is exact, so the order of the
// passes does not matter.
XJ264E_INLINE void SubDct4x4(int16_t *__restrict pCoef, const uint8_t *__restrict pEnc,
                             const uint8_t *__restrict pDec)
{
  int32_t aiD[4][4];
  for (size_t y = 0; y < 4; y++) {
    for (size_t x = 0; x < 4; x++) {
      aiD[y][x] = pEnc[y * XJ264E_FENC_STRIDE + x] - pDec[y * XJ264E_FDEC_STRIDE + x];
    }
  }
  int32_t aiV[4][4];  // [v][x]
  for (size_t x = 0; x < 4; x++) {
    int32_t aiOut[4];
    Fdct4(aiD[0][x], aiD[1][x], aiD[2][x], aiD[3][x], aiOut);
    for (size_t v = 0; v < 4; v++) {
      aiV[v][x] = aiOut[v];
    }
  }
  for (size_t v = 0; v < 4; v++) {
    int32_t aiOut[4];
    Fdct4(aiV[v][0], aiV[v][1], aiV[v][2], aiV[v][3], aiOut);
    for (size_t u = 0; u < 4; u++) {
      // Coefficients are stored transposed: u, the horizontal frequency, picks the group of four,
      // and v the place in it, so pCoef[1] is the lowest vertical frequency. AddIDct4x4Strip reads
      // this same layout. The cast loses nothing: a pass grows values at most 6 times, and 255 *
      // 36 = 9180.
      pCoef[4 * u + v] = (int16_t)aiOut[u];
    }
  }
}

// The four 4x4 blocks of an 8x8 square, their coefficients one after the other in
// raster order. The pass down the columns runs along whole rows;
// the pass along the rows reads each row's groups of four and writes the outputs
// transposed, [u][row], which the compiler turns into vector shuffles. The forward
// transform is exact, so the order of the passes does not matter.
XJ264E_INLINE void SubDct4x4Quad(int16_t *__restrict pCoef, const uint8_t *__restrict pEnc,
                                 const uint8_t *__restrict pDec)
{
  // 16 bits are enough at each stage: differences reach 255, the first pass 6 * 255 = 1530 and the
  // second 9180. Narrow lanes let more samples share a vector.
  int16_t aiD[8][8];
  for (size_t y = 0; y < 8; y++) {
    for (size_t x = 0; x < 8; x++) {
      aiD[y][x] = (int16_t)(pEnc[y * XJ264E_FENC_STRIDE + x] - pDec[y * XJ264E_FDEC_STRIDE + x]);
    }
  }
  int16_t aiV[8][8];  // [v + 4 * block row][x]
  // h is the top row of the upper or lower pair of blocks; columns never mix rows from both.
  for (size_t h = 0; h < 8; h += 4) {
    for (size_t x = 0; x < 8; x++) {
      int32_t aiOut[4];
      Fdct4(aiD[h][x], aiD[h + 1][x], aiD[h + 2][x], aiD[h + 3][x], aiOut);
      for (size_t v = 0; v < 4; v++) {
        aiV[h + v][x] = (int16_t)aiOut[v];
      }
    }
  }
  int16_t aiC[8][8];  // [u + 4 * block column][v + 4 * block row]
  for (size_t r = 0; r < 8; r++) {
    for (size_t b = 0; b < 8; b += 4) {
      int32_t aiOut[4];
      Fdct4(aiV[r][b], aiV[r][b + 1], aiV[r][b + 2], aiV[r][b + 3], aiOut);
      for (size_t u = 0; u < 4; u++) {
        aiC[b + u][r] = (int16_t)aiOut[u];
      }
    }
  }
  for (size_t by = 0; by < 2; by++) {
    for (size_t bx = 0; bx < 2; bx++) {
      for (size_t u = 0; u < 4; u++) {
        // Copies the four v values of one u. For the lower left block (by = 1, bx = 0) and u = 2,
        // aiC[2][4..7] goes to pCoef + 40, which is the 4 * u + v layout of SubDct4x4 inside block
        // 2.
        memcpy(pCoef + 16 * (2 * by + bx) + 4 * u, &aiC[4 * bx + u][4 * by], 4 * sizeof(int16_t));
      }
    }
  }
}

// The inverse rounds inside each pass, so the order is the clause's: along each row
// (over u) first, then down the columns, the latter along whole rows of the strip.
XJ264E_INLINE void AddIDct4x4Strip(uint8_t *__restrict pDec, const int16_t *__restrict pCoef,
                                   int32_t iBlocks)
{
  // iBlocks may be 1 or 2 at most, because the work arrays are 8 columns wide.
  const int32_t iWidth = 4 * iBlocks;
  int32_t aiF[4][8];  // [v][x]
  for (int32_t b = 0; b < iBlocks; b++) {
    const int16_t *pC = pCoef + 16 * b;
    for (int32_t v = 0; v < 4; v++) {
      // Gathers u = 0..3 for one v, undoing the transposed storage, and writes four neighbouring x
      // positions of row v.
      Idct4(pC[v], pC[4 + v], pC[8 + v], pC[12 + v], &aiF[v][4 * b]);
    }
  }
  int32_t aiH[4][8];  // [y][x]
  for (int32_t x = 0; x < iWidth; x++) {
    // The butterfly of Idct4 written out, so that the loop over x works on whole rows. A change to
    // either must be made in both.
    const int32_t iE0 = aiF[0][x] + aiF[2][x];
    const int32_t iE1 = aiF[0][x] - aiF[2][x];
    const int32_t iE2 = (aiF[1][x] >> 1) - aiF[3][x];
    const int32_t iE3 = aiF[1][x] + (aiF[3][x] >> 1);
    aiH[0][x] = iE0 + iE3;
    aiH[1][x] = iE1 + iE2;
    aiH[2][x] = iE1 - iE2;
    aiH[3][x] = iE0 - iE3;
  }
  for (int32_t y = 0; y < 4; y++) {
    uint8_t *pRow = pDec + y * XJ264E_FDEC_STRIDE;
    for (int32_t x = 0; x < iWidth; x++) {
      // Rounding to 1/64 happens once, after both passes; the clip keeps the sum of prediction and
      // residual within a byte.
      pRow[x] = XJ264E_Clip255(pRow[x] + ((aiH[y][x] + 32) >> 6));
    }
  }
}

}  // namespace

extern "C" {

XJ264E_KERNEL void XJ264E_SubDct4x4K4(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  SubDct4x4(pCoef, pEnc, pDec);
}

XJ264E_KERNEL void XJ264E_SubDct8x8K4(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  SubDct4x4Quad(pCoef, pEnc, pDec);
}

// Quadrants go in raster order, 64 coefficients each, so the 4x4 blocks are not in raster order
// over the macroblock. The block at x = 8, y = 4 is block 2 of quadrant 1 and starts at 64 + 32 =
// 96. Source and prediction step by different strides.
XJ264E_KERNEL void XJ264E_SubDct16x16K4(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  XJ264E_SubDct8x8K4(pCoef, pEnc, pDec);
  XJ264E_SubDct8x8K4(pCoef + 64, pEnc + 8, pDec + 8);
  XJ264E_SubDct8x8K4(pCoef + 128, pEnc + 8 * XJ264E_FENC_STRIDE, pDec + 8 * XJ264E_FDEC_STRIDE);
  XJ264E_SubDct8x8K4(pCoef + 192, pEnc + 8 * XJ264E_FENC_STRIDE + 8,
                     pDec + 8 * XJ264E_FDEC_STRIDE + 8);
}

XJ264E_KERNEL void XJ264E_SubDct8x8K8(int16_t *__restrict pCoef, const uint8_t *__restrict pEnc,
                                      const uint8_t *__restrict pDec)
{
  int32_t aiTmp[8][8];  // [v][x]: columns transformed first
  for (int32_t x = 0; x < 8; x++) {
    int32_t aiCol[8];
    int32_t aiOut[8];
    for (int32_t y = 0; y < 8; y++) {
      aiCol[y] = pEnc[y * XJ264E_FENC_STRIDE + x] - pDec[y * XJ264E_FDEC_STRIDE + x];
    }
    Fdct8(aiCol, aiOut);
    for (int32_t v = 0; v < 8; v++) {
      aiTmp[v][x] = aiOut[v];
    }
  }
  for (int32_t v = 0; v < 8; v++) {
    int32_t aiOut[8];
    Fdct8(aiTmp[v], aiOut);
    for (int32_t u = 0; u < 8; u++) {
      // Transposed like the 4x4 blocks, at 8 * u + v. A flat residual of 255 gives the largest DC,
      // 255 * 64 = 16320, which fits 16 bits.
      pCoef[8 * u + v] = (int16_t)aiOut[u];
    }
  }
}

XJ264E_KERNEL void XJ264E_SubDct16x16K8(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec)
{
  XJ264E_SubDct8x8K8(pCoef, pEnc, pDec);
  XJ264E_SubDct8x8K8(pCoef + 64, pEnc + 8, pDec + 8);
  XJ264E_SubDct8x8K8(pCoef + 128, pEnc + 8 * XJ264E_FENC_STRIDE, pDec + 8 * XJ264E_FDEC_STRIDE);
  XJ264E_SubDct8x8K8(pCoef + 192, pEnc + 8 * XJ264E_FENC_STRIDE + 8,
                     pDec + 8 * XJ264E_FDEC_STRIDE + 8);
}

XJ264E_KERNEL void XJ264E_AddIDct4x4K4(uint8_t *pDec, int16_t *pCoef)
{
  AddIDct4x4Strip(pDec, pCoef, 1);
}

// Each strip takes two side-by-side blocks of 16 coefficients, so the lower strip starts at
// coefficient 32. The coefficients are read but not cleared.
XJ264E_KERNEL void XJ264E_AddIDct8x8K4(uint8_t *pDec, int16_t *pCoef)
{
  AddIDct4x4Strip(pDec, pCoef, 2);
  AddIDct4x4Strip(pDec + 4 * XJ264E_FDEC_STRIDE, pCoef + 32, 2);
}

XJ264E_KERNEL void XJ264E_AddIDct16x16K4(uint8_t *pDec, int16_t *pCoef)
{
  XJ264E_AddIDct8x8K4(pDec, pCoef);
  XJ264E_AddIDct8x8K4(pDec + 8, pCoef + 64);
  XJ264E_AddIDct8x8K4(pDec + 8 * XJ264E_FDEC_STRIDE, pCoef + 128);
  XJ264E_AddIDct8x8K4(pDec + 8 * XJ264E_FDEC_STRIDE + 8, pCoef + 192);
}

// Undoes XJ264E_SubDct8x8K8's layout: the first pass runs over u for each v, the second down the
// columns. Both passes round, so their order must stay.
XJ264E_KERNEL void XJ264E_AddIDct8x8K8(uint8_t *__restrict pDec, int16_t *__restrict pCoef)
{
  // The +32 on the DC reaches every output with weight 1 and rounds the final >> 6.
  int16_t aiTmp[8][8];  // [v][x], kept at 16 bits between the passes
  for (int32_t v = 0; v < 8; v++) {
    int32_t aiIn[8];
    int32_t aiOut[8];
    for (int32_t u = 0; u < 8; u++) {
      aiIn[u] = pCoef[8 * u + v];
    }
    // Row v = 0 holds the DC. A lone DC of 100 becomes 132 across this row, then down each column,
    // and 132 >> 6 adds 2 to each pixel.
    if (v == 0) {
      aiIn[0] += 32;
    }
    Idct8(aiIn, aiOut);
    for (int32_t x = 0; x < 8; x++) {
      // An output beyond 16 bits keeps just its low 16 bits, so widening aiTmp would change the
      // reconstruction for extreme coefficients.
      aiTmp[v][x] = (int16_t)aiOut[x];
    }
  }
  for (int32_t x = 0; x < 8; x++) {
    int32_t aiIn[8];
    int32_t aiOut[8];
    for (int32_t v = 0; v < 8; v++) {
      aiIn[v] = aiTmp[v][x];
    }
    Idct8(aiIn, aiOut);
    for (int32_t y = 0; y < 8; y++) {
      uint8_t *pPix = pDec + y * XJ264E_FDEC_STRIDE + x;
      *pPix = XJ264E_Clip255(*pPix + (aiOut[y] >> 6));
    }
  }
}

XJ264E_KERNEL void XJ264E_AddIDct16x16K8(uint8_t *pDec, int16_t *pCoef)
{
  XJ264E_AddIDct8x8K8(pDec, pCoef);
  XJ264E_AddIDct8x8K8(pDec + 8, pCoef + 64);
  XJ264E_AddIDct8x8K8(pDec + 8 * XJ264E_FDEC_STRIDE, pCoef + 128);
  XJ264E_AddIDct8x8K8(pDec + 8 * XJ264E_FDEC_STRIDE + 8, pCoef + 192);
}

XJ264E_KERNEL void XJ264E_Dct2x2Dc(int16_t *pDc)
{
  // Loads all four values before writing, since the result replaces the input.
  const int32_t iD0 = pDc[0];
  const int32_t iD1 = pDc[1];
  const int32_t iD2 = pDc[2];
  const int32_t iD3 = pDc[3];
  // Input is in raster order, output transposed: index 1 is top minus bottom, index 2 left minus
  // right. 10, 2, 4, 0 gives 16, 8, 12, 4. Applying the function again returns the input times 4,
  // in raster order.
  pDc[0] = (int16_t)(iD0 + iD1 + iD2 + iD3);
  pDc[1] = (int16_t)(iD0 + iD1 - iD2 - iD3);
  pDc[2] = (int16_t)(iD0 - iD1 + iD2 - iD3);
  pDc[3] = (int16_t)(iD0 - iD1 - iD2 + iD3);
}

// The 1-D Hadamard of clause 8.5.10: rows (1,1,1,1), (1,1,-1,-1), (1,-1,-1,1), (1,-1,1,-1).
XJ264E_INLINE void Hadamard4(int32_t iA0, int32_t iA1, int32_t iA2, int32_t iA3, int32_t *piOut)
{
  // Inputs 1, 2, 3, 4 give 10, -4, 0, -2. The matrix is symmetric, so the same function serves
  // both directions, and two applications scale by 4.
  const int32_t iS01 = iA0 + iA1;
  const int32_t iD01 = iA0 - iA1;
  const int32_t iS23 = iA2 + iA3;
  const int32_t iD23 = iA2 - iA3;
  piOut[0] = iS01 + iS23;
  piOut[1] = iS01 - iS23;
  piOut[2] = iD01 - iD23;
  piOut[3] = iD01 + iD23;
}

XJ264E_KERNEL void XJ264E_Dct4x4Dc(int16_t *pDc)
{
  int32_t aiRow[4][4];  // [r][u]: X[r][c] transformed along c
  for (int32_t r = 0; r < 4; r++) {
    Hadamard4(pDc[4 * r], pDc[4 * r + 1], pDc[4 * r + 2], pDc[4 * r + 3], aiRow[r]);
  }
  for (int32_t u = 0; u < 4; u++) {
    int32_t aiOut[4];
    Hadamard4(aiRow[0][u], aiRow[1][u], aiRow[2][u], aiRow[3][u], aiOut);
    for (int32_t v = 0; v < 4; v++) {
      // Writes transposed and halves, with ties going up: 5 becomes 3, -5 becomes -2. Overwriting
      // pDc is possible here because aiRow already holds the whole first pass.
      pDc[4 * u + v] = (int16_t)((aiOut[v] + 1) >> 1);
    }
  }
}

XJ264E_KERNEL void XJ264E_IDct4x4Dc(int16_t *pDc)
{
  int32_t aiRow[4][4];  // [v][x]: C[v][u] transformed along u
  for (int32_t v = 0; v < 4; v++) {
    // Reads the transposed order written by XJ264E_Dct4x4Dc; the result goes back in raster order
    // without a shift. Sixteen values of 10 become a lone DC of 80 going forward, and 80
    // everywhere coming back, 8 times the input.
    Hadamard4(pDc[v], pDc[4 + v], pDc[8 + v], pDc[12 + v], aiRow[v]);
  }
  for (int32_t x = 0; x < 4; x++) {
    int32_t aiOut[4];
    Hadamard4(aiRow[0][x], aiRow[1][x], aiRow[2][x], aiRow[3][x], aiOut);
    for (int32_t y = 0; y < 4; y++) {
      pDc[4 * y + x] = (int16_t)aiOut[y];
    }
  }
}

XJ264E_KERNEL void XJ264E_add16x16_idct_dc(uint8_t *pDec, const int16_t *pDc)
{
  for (int32_t by = 0; by < 4; by++) {
    for (int32_t bx = 0; bx < 4; bx++) {
      // DCs are in raster order over the macroblock, unlike the quadrant order of the coefficient
      // blocks: pDc[6] has by = 1, bx = 2 and lands at x = 8, y = 4.
      AddDc4x4(pDec + 4 * by * XJ264E_FDEC_STRIDE + 4 * bx, pDc[4 * by + bx]);
    }
  }
}

XJ264E_KERNEL void XJ264E_add8x8_idct_dc(uint8_t *pDec, const int16_t *pDc)
{
  AddDc4x4(pDec, pDc[0]);
  AddDc4x4(pDec + 4, pDc[1]);
  AddDc4x4(pDec + 4 * XJ264E_FDEC_STRIDE, pDc[2]);
  AddDc4x4(pDec + 4 * XJ264E_FDEC_STRIDE + 4, pDc[3]);
}

XJ264E_KERNEL void XJ264E_Sub8x8DctDc(int16_t *pDc, const uint8_t *pEnc, const uint8_t *pDec)
{
  // Two offset tables are needed because the source and the prediction have different strides;
  // both list the 4x4 blocks in raster order.
  static const int32_t s_aiEncOffset[4] = {0, 4, 4 * XJ264E_FENC_STRIDE,
                                           4 * XJ264E_FENC_STRIDE + 4};
  static const int32_t s_aiDecOffset[4] = {0, 4, 4 * XJ264E_FDEC_STRIDE,
                                           4 * XJ264E_FDEC_STRIDE + 4};
  for (int32_t b = 0; b < 4; b++) {
    const uint8_t *pE = pEnc + s_aiEncOffset[b];
    const uint8_t *pD = pDec + s_aiDecOffset[b];
    int32_t iSum = 0;
    for (int32_t y = 0; y < 4; y++) {
      for (int32_t x = 0; x < 4; x++) {
        // The plain sum of 16 differences equals coefficient 0 of SubDct4x4, so no transform is
        // needed. It reaches at most 16 * 255 = 4080.
        iSum += pE[y * XJ264E_FENC_STRIDE + x] - pD[y * XJ264E_FDEC_STRIDE + x];
      }
    }
    pDc[b] = (int16_t)iSum;
  }
  // The caller receives values already put through the 2x2 transform and must not apply it again.
  // Four sums of 4080 make 16320, still within 16 bits.
  XJ264E_Dct2x2Dc(pDc);
}

}  // extern "C"
