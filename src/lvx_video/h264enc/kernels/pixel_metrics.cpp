// SAD, SSD and the 4x4- and 8x8-Hadamard SATD of every partition size.
#include "xj264e_clip.h"
#include "xj264e_pixel.h"

namespace {

XJ264E_INLINE int32_t Ssd(const uint8_t *__restrict pPix1, int32_t iStride1,
                          const uint8_t *__restrict pPix2, int32_t iStride2, int32_t iWidth,
                          int32_t iHeight)
{
  int32_t iSum = 0;
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      const int32_t iDiff = pPix1[x] - pPix2[x];
      iSum += iDiff * iDiff;
    }
    pPix1 += iStride1;
    pPix2 += iStride2;
  }
  return iSum;
}

// The transform of rows and then columns is done as a transform down the columns, a
// transpose and again a transform down the columns: every step then works on whole
// rows, which the compiler turns into vector operations. The sum of absolute
// outputs is the same.

// 4-point transforms down the columns of four rows of iWidth values.
XJ264E_INLINE void Hadamard4Rows(int16_t *__restrict pRow0, int16_t *__restrict pRow1,
                                 int16_t *__restrict pRow2, int16_t *__restrict pRow3,
                                 int32_t iWidth)
{
  for (int32_t x = 0; x < iWidth; x++) {
    const int32_t iS = pRow0[x] + pRow1[x];
    const int32_t iT = pRow0[x] - pRow1[x];
    const int32_t iU = pRow2[x] + pRow3[x];
    const int32_t iV = pRow2[x] - pRow3[x];
    pRow0[x] = (int16_t)(iS + iU);
    pRow1[x] = (int16_t)(iS - iU);
    pRow2[x] = (int16_t)(iT + iV);
    pRow3[x] = (int16_t)(iT - iV);
  }
}

// Sum of the absolute 4x4 Hadamard outputs of the iBlocks (1 to 4) horizontally
// adjacent 4x4 difference blocks (each block's sum is even). After the column pass,
// the row pass of (a0, a1, a2, a3) adds |s + u| + |s - u| + |t + v| + |t - v|, which
// is 2 max(|s|, |u|) + 2 max(|t|, |v|).
XJ264E_INLINE int32_t Hadamard4x4AbsSum(const uint8_t *__restrict pPix1, int32_t iStride1,
                                        const uint8_t *__restrict pPix2, int32_t iStride2,
                                        int32_t iBlocks)
{
  const int32_t iWidth = 4 * iBlocks;
  int16_t aiDiff[4][16];
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      aiDiff[y][x] = (int16_t)(pPix1[y * iStride1 + x] - pPix2[y * iStride2 + x]);
    }
  }
  Hadamard4Rows(aiDiff[0], aiDiff[1], aiDiff[2], aiDiff[3], iWidth);
  int32_t iSum = 0;
  for (int32_t y = 0; y < 4; y++) {
    for (int32_t x = 0; x < iWidth; x += 4) {
      const int16_t *p = &aiDiff[y][x];
      const int32_t iS = XJ264E_Abs(p[0] + p[1]);
      const int32_t iT = XJ264E_Abs(p[0] - p[1]);
      const int32_t iU = XJ264E_Abs(p[2] + p[3]);
      const int32_t iV = XJ264E_Abs(p[2] - p[3]);
      iSum += 2 * ((iS > iU ? iS : iU) + (iT > iV ? iT : iV));
    }
  }
  return iSum;
}

// Sum of XJ264E_SATD4_8x4 over the 8x4 tiles of a width x height partition: as the
// halving is exact for every 4x4 block, whole 4-row strips are summed at once.
XJ264E_INLINE int32_t Satd4Tiles(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                 int32_t iStride2, int32_t iWidth, int32_t iHeight)
{
  int32_t iSum = 0;
  for (int32_t y = 0; y < iHeight; y += 4) {
    iSum += Hadamard4x4AbsSum(pPix1 + y * iStride1, iStride1, pPix2 + y * iStride2, iStride2,
                              iWidth / 4);
  }
  return iSum >> 1;
}

// 8-point transforms down the columns of an 8x8 block: T4 of the sums of the two
// halves, then T4 of their differences. Row-pass values stay within +-2040 and
// column-pass values within +-16320, so 16 bits hold them.
XJ264E_INLINE void Hadamard8Rows(int16_t (*__restrict piRows)[8])
{
  for (int32_t i = 0; i < 4; i++) {
    for (int32_t x = 0; x < 8; x++) {
      const int32_t iA = piRows[i][x];
      const int32_t iB = piRows[i + 4][x];
      piRows[i][x] = (int16_t)(iA + iB);
      piRows[i + 4][x] = (int16_t)(iA - iB);
    }
  }
  Hadamard4Rows(piRows[0], piRows[1], piRows[2], piRows[3], 8);
  Hadamard4Rows(piRows[4], piRows[5], piRows[6], piRows[7], 8);
}

uint32_t Hadamard8x8AbsSum(const uint8_t *__restrict pPix1, int32_t iStride1,
                           const uint8_t *__restrict pPix2, int32_t iStride2)
{
  int16_t aiDiff[8][8];
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      aiDiff[y][x] = (int16_t)(pPix1[y * iStride1 + x] - pPix2[y * iStride2 + x]);
    }
  }
  Hadamard8Rows(aiDiff);
  int16_t aiT[8][8];
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      aiT[x][y] = aiDiff[y][x];
    }
  }
  Hadamard8Rows(aiT);
  uint32_t uiSum = 0;
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      uiSum += (uint32_t)XJ264E_Abs(aiT[y][x]);
    }
  }
  return uiSum;
}

}  // namespace

extern "C" {

#define XJ264E_DEFINE_CMP(name, metric, width, height)                                     \
  XJ264E_KERNEL int32_t name(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2, \
                             int32_t iStride2)                                             \
  {                                                                                        \
    return metric(pPix1, iStride1, pPix2, iStride2, width, height);                        \
  }
#define XJ264E_DEFINE_CMP_SIZES(prefix, metric)    \
  XJ264E_DEFINE_CMP(prefix##16x16, metric, 16, 16) \
  XJ264E_DEFINE_CMP(prefix##16x8, metric, 16, 8)   \
  XJ264E_DEFINE_CMP(prefix##8x16, metric, 8, 16)   \
  XJ264E_DEFINE_CMP(prefix##8x8, metric, 8, 8)     \
  XJ264E_DEFINE_CMP(prefix##8x4, metric, 8, 4)     \
  XJ264E_DEFINE_CMP(prefix##4x8, metric, 4, 8)     \
  XJ264E_DEFINE_CMP(prefix##4x4, metric, 4, 4)

XJ264E_DEFINE_CMP_SIZES(XJ264E_SAD_, XJ264E_SadBlock)
XJ264E_DEFINE_CMP_SIZES(XJ264E_SSD_, Ssd)

XJ264E_KERNEL int32_t XJ264E_SATD4_4x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                       int32_t iStride2)
{
  return Hadamard4x4AbsSum(pPix1, iStride1, pPix2, iStride2, 1) >> 1;
}

XJ264E_KERNEL int32_t XJ264E_SATD4_8x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                       int32_t iStride2)
{
  return Hadamard4x4AbsSum(pPix1, iStride1, pPix2, iStride2, 2) >> 1;
}

XJ264E_KERNEL int32_t XJ264E_SATD4_4x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                       int32_t iStride2)
{
  return XJ264E_SATD4_4x4(pPix1, iStride1, pPix2, iStride2) +
         XJ264E_SATD4_4x4(pPix1 + 4 * iStride1, iStride1, pPix2 + 4 * iStride2, iStride2);
}

XJ264E_DEFINE_CMP(XJ264E_SATD4_16x16, Satd4Tiles, 16, 16)
XJ264E_DEFINE_CMP(XJ264E_SATD4_16x8, Satd4Tiles, 16, 8)
XJ264E_DEFINE_CMP(XJ264E_SATD4_8x16, Satd4Tiles, 8, 16)
XJ264E_DEFINE_CMP(XJ264E_SATD4_8x8, Satd4Tiles, 8, 8)

// The +2 and the shift apply once per call, not per tile.
XJ264E_KERNEL int32_t XJ264E_SATD8_Block(const uint8_t *pPix1, const uint8_t *pPix2, int32_t iWidth,
                                         int32_t iHeight, int32_t iStride1, int32_t iStride2)
{
  uint32_t uiSum = 0;
  for (int32_t y = 0; y + 8 <= iHeight; y += 8) {
    for (int32_t x = 0; x + 8 <= iWidth; x += 8) {
      uiSum +=
          Hadamard8x8AbsSum(pPix1 + y * iStride1 + x, iStride1, pPix2 + y * iStride2 + x, iStride2);
    }
  }
  return (int32_t)((uiSum + 2) >> 2);
}

#define XJ264E_DEFINE_SATD8(name, width, height)                                           \
  XJ264E_KERNEL int32_t name(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2, \
                             int32_t iStride2)                                             \
  {                                                                                        \
    return XJ264E_SATD8_Block(pPix1, pPix2, width, height, iStride1, iStride2);            \
  }

XJ264E_DEFINE_SATD8(XJ264E_SATD8_16x16, 16, 16)
XJ264E_DEFINE_SATD8(XJ264E_SATD8_16x8, 16, 8)
XJ264E_DEFINE_SATD8(XJ264E_SATD8_8x16, 8, 16)
XJ264E_DEFINE_SATD8(XJ264E_SATD8_8x8, 8, 8)

// The sum wraps modulo 2^32 on large planes.
XJ264E_KERNEL uint32_t PixelSSD(const uint8_t *pPix1, const uint8_t *pPix2, int32_t iWidth,
                                int32_t iHeight, int32_t iStride1, int32_t iStride2)
{
  uint32_t uiSum = 0;
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      const int32_t iDiff = pPix1[x] - pPix2[x];
      uiSum += (uint32_t)(iDiff * iDiff);
    }
    pPix1 += iStride1;
    pPix2 += iStride2;
  }
  return uiSum;
}

}  // extern "C"
