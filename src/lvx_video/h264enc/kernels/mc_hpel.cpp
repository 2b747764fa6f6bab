// Six-tap half-sample interpolation of luma (clause 8.4.2.2.1).
#include "xj264e_clip.h"
#include "xj264e_mc.h"

namespace {

// T = p(-2) - 5 p(-1) + 20 p(0) + 20 p(1) - 5 p(2) + p(3), with p(k) = pSrc[k * iStep].
XJ264E_INLINE int32_t Tap6(const uint8_t *pSrc, int32_t iStep)
{
  return pSrc[-2 * iStep] - 5 * pSrc[-iStep] + 20 * pSrc[0] + 20 * pSrc[iStep] -
         5 * pSrc[2 * iStep] + pSrc[3 * iStep];
}

// The same over a row of 16-bit vertical sums.
XJ264E_INLINE int32_t Tap6Sums(const int16_t *piSums)
{
  return piSums[-2] - 5 * piSums[-1] + 20 * piSums[0] + 20 * piSums[1] - 5 * piSums[2] + piSums[3];
}

XJ264E_INLINE uint8_t Round5(int32_t iSum)
{
  return XJ264E_Clip255((iSum + 16) >> 5);
}

XJ264E_INLINE uint8_t Round10(int32_t iSum)
{
  return XJ264E_Clip255((iSum + 512) >> 10);
}

// The six rows around one row, held apart so that loops run along the rows.
struct Rows6 {
  const uint8_t *p[6];
};

XJ264E_INLINE Rows6 RowsAround(const uint8_t *pSrc, int32_t iStride)
{
  return Rows6{{pSrc - 2 * iStride, pSrc - iStride, pSrc, pSrc + iStride, pSrc + 2 * iStride,
                pSrc + 3 * iStride}};
}

XJ264E_INLINE int32_t ColumnTap(const Rows6 &r, int32_t x)
{
  return r.p[0][x] - 5 * r.p[1][x] + 20 * r.p[2][x] + 20 * r.p[3][x] - 5 * r.p[4][x] + r.p[5][x];
}

// Vertical sums of columns -2 .. width + 2 of one row, into piSums[0 .. width + 4].
XJ264E_INLINE void VerticalSums(const uint8_t *pSrc, int32_t iStride, int32_t iWidth,
                                int16_t *__restrict piSums)
{
  const Rows6 stRows = RowsAround(pSrc, iStride);
  for (int32_t x = -2; x < iWidth + 3; x++) {
    piSums[x + 2] = (int16_t)ColumnTap(stRows, x);
  }
}

XJ264E_INLINE void CentreRow(const int16_t *__restrict piSums, uint8_t *__restrict pDst,
                             int32_t iWidth)
{
  for (int32_t x = 0; x < iWidth; x++) {
    pDst[x] = Round10(Tap6Sums(piSums + x + 2));
  }
}

}  // namespace

extern "C" {

XJ264E_KERNEL void McHorVer20_c(const uint8_t *pSrc, int32_t iSrcStride, uint8_t *__restrict pDst,
                                int32_t iDstStride, int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      pDst[x] = Round5(Tap6(pSrc + x, 1));
    }
    pSrc += iSrcStride;
    pDst += iDstStride;
  }
}

XJ264E_KERNEL void McHorVer02_c(const uint8_t *pSrc, int32_t iSrcStride, uint8_t *__restrict pDst,
                                int32_t iDstStride, int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    const Rows6 stRows = RowsAround(pSrc, iSrcStride);
    for (int32_t x = 0; x < iWidth; x++) {
      pDst[x] = Round5(ColumnTap(stRows, x));
    }
    pSrc += iSrcStride;
    pDst += iDstStride;
  }
}

XJ264E_KERNEL void McHorVer22_c(const uint8_t *pSrc, int32_t iSrcStride, uint8_t *pDst,
                                int32_t iDstStride, int32_t iWidth, int32_t iHeight)
{
  // The local row holds the sums of 17 output columns; the core's regions are 16 or 17
  // wide, and wider ones are done in pieces of 17 rather than overrunning it.
  enum { PIECE = 17 };
  int16_t aiSums[PIECE + 5];
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x0 = 0; x0 < iWidth; x0 += PIECE) {
      const int32_t iCount = iWidth - x0 < PIECE ? iWidth - x0 : PIECE;
      VerticalSums(pSrc + x0, iSrcStride, iCount, aiSums);
      CentreRow(aiSums, pDst + x0, iCount);
    }
    pSrc += iSrcStride;
    pDst += iDstStride;
  }
}

XJ264E_KERNEL void HPelFilter(uint8_t *pDstH, uint8_t *pDstV, uint8_t *pDstC, const uint8_t *pSrc,
                              int32_t iStride, int32_t iWidth, int32_t iHeight, int16_t *pTmp)
{
  for (int32_t y = 0; y < iHeight; y++) {
    VerticalSums(pSrc, iStride, iWidth, pTmp);
    for (int32_t x = -2; x < iWidth + 3; x++) {
      pDstV[x] = Round5(pTmp[x + 2]);
    }
    CentreRow(pTmp, pDstC, iWidth);
    for (int32_t x = 0; x < iWidth; x++) {
      pDstH[x] = Round5(Tap6(pSrc + x, 1));
    }
    pDstH += iStride;
    pDstV += iStride;
    pDstC += iStride;
    pSrc += iStride;
  }
}

}  // extern "C"
