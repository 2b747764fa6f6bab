// Normal (bS 1..3) and strong (bS 4) edge filters for luma and interleaved chroma.
#include <stddef.h>

#include "xj264e_clip.h"
#include "xj264e_deblock.h"

namespace {

// The samples across an edge of 16 lines: p[k][i] is p(k) of line i, q[k][i] is q(k).
// The filters work on all 16 lines at once and choose each result by its line's
// conditions, so that their loops vectorise; a line left alone gets its own samples
// back.
struct EdgeLines {
  int16_t p[4][16];
  int16_t q[4][16];
};

// Line i starts at (i >> uPairShift) * iLineStep + (i & 1) * uPairShift: the two
// planes of interleaved chroma rows make two lines of one row.
struct EdgeLayout {
  uint8_t *pPix;
  ptrdiff_t iLineStep;
  ptrdiff_t iAcross;
  size_t uPairShift;
};

XJ264E_INLINE ptrdiff_t LineOffset(const EdgeLayout &e, size_t i)
{
  return (ptrdiff_t)(i >> e.uPairShift) * e.iLineStep + (ptrdiff_t)((i & 1) * e.uPairShift);
}

XJ264E_INLINE void LoadLines(const EdgeLayout &e, size_t uTaps, EdgeLines *pLines)
{
  for (size_t k = 0; k < uTaps; k++) {
    const ptrdiff_t iP = -(ptrdiff_t)(k + 1) * e.iAcross;
    const ptrdiff_t iQ = (ptrdiff_t)k * e.iAcross;
    for (size_t i = 0; i < 16; i++) {
      pLines->p[k][i] = e.pPix[LineOffset(e, i) + iP];
      pLines->q[k][i] = e.pPix[LineOffset(e, i) + iQ];
    }
  }
}

XJ264E_INLINE void StoreLines(const EdgeLayout &e, size_t uTaps, const EdgeLines &stLines)
{
  for (size_t k = 0; k < uTaps; k++) {
    const ptrdiff_t iP = -(ptrdiff_t)(k + 1) * e.iAcross;
    const ptrdiff_t iQ = (ptrdiff_t)k * e.iAcross;
    for (size_t i = 0; i < 16; i++) {
      e.pPix[LineOffset(e, i) + iP] = (uint8_t)stLines.p[k][i];
      e.pPix[LineOffset(e, i) + iQ] = (uint8_t)stLines.q[k][i];
    }
  }
}

// iYes where iMask is all ones, iNo where it is 0: the compiler's if-conversion gives up
// on the luma filters' many conditions, and plain masks vectorise.
XJ264E_INLINE int32_t Select(int32_t iMask, int32_t iYes, int32_t iNo)
{
  return (iYes & iMask) | (iNo & ~iMask);
}

XJ264E_INLINE int32_t Mask(bool bCondition)
{
  return -(int32_t)bCondition;
}

XJ264E_INLINE bool EdgeActive(int32_t p0, int32_t p1, int32_t q0, int32_t q1, int32_t iAlpha,
                              int32_t iBeta)
{
  // Bitwise on purpose: no branch, so the loop over an edge's lines vectorises.
  return ((int32_t)(XJ264E_Abs(p0 - q0) < iAlpha) & (int32_t)(XJ264E_Abs(p1 - p0) < iBeta) &
          (int32_t)(XJ264E_Abs(q1 - q0) < iBeta)) != 0;
}

XJ264E_INLINE int32_t NormalDelta(int32_t p0, int32_t p1, int32_t q0, int32_t q1, int32_t iTc)
{
  return XJ264E_Clip3(-iTc, iTc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
}

// pTc[i >> 2] is the segment's tC0; a line is filtered when it is at least iLowest.
XJ264E_INLINE void NormalLines(EdgeLines *__restrict l, int32_t iAlpha, int32_t iBeta,
                               const int8_t *__restrict pTc, int32_t iLowest, bool bLuma)
{
  int16_t aiTc[16];  // per line: a load by i >> 2 would be a gather
  for (size_t s = 0; s < 4; s++) {
    for (size_t j = 0; j < 4; j++) {
      aiTc[4 * s + j] = pTc[s];
    }
  }
  for (size_t i = 0; i < 16; i++) {
    const int32_t iTc0 = aiTc[i];
    const int32_t p0 = l->p[0][i], p1 = l->p[1][i], p2 = l->p[2][i];
    const int32_t q0 = l->q[0][i], q1 = l->q[1][i], q2 = l->q[2][i];
    const bool bActive = (iTc0 >= iLowest) & EdgeActive(p0, p1, q0, q1, iAlpha, iBeta);
    int32_t iTc = iTc0;
    if (bLuma) {
      const bool bP = XJ264E_Abs(p2 - p0) < iBeta;
      const bool bQ = XJ264E_Abs(q2 - q0) < iBeta;
      const int32_t iMid = (p0 + q0 + 1) >> 1;
      const int32_t iP1 = p1 + XJ264E_Clip3(-iTc0, iTc0, ((p2 + iMid) >> 1) - p1);
      const int32_t iQ1 = q1 + XJ264E_Clip3(-iTc0, iTc0, ((q2 + iMid) >> 1) - q1);
      l->p[1][i] = (int16_t)Select(Mask(bActive & bP), iP1, p1);
      l->q[1][i] = (int16_t)Select(Mask(bActive & bQ), iQ1, q1);
      iTc += (int32_t)bP + (int32_t)bQ;
    }
    const int32_t iDelta = NormalDelta(p0, p1, q0, q1, iTc);
    l->p[0][i] = (int16_t)Select(Mask(bActive), XJ264E_Clip255(p0 + iDelta), p0);
    l->q[0][i] = (int16_t)Select(Mask(bActive), XJ264E_Clip255(q0 - iDelta), q0);
  }
}

XJ264E_INLINE void StrongLines(EdgeLines *__restrict l, int32_t iAlpha, int32_t iBeta, bool bLuma)
{
  for (size_t i = 0; i < 16; i++) {
    const int32_t p0 = l->p[0][i], p1 = l->p[1][i];
    const int32_t q0 = l->q[0][i], q1 = l->q[1][i];
    const bool bActive = EdgeActive(p0, p1, q0, q1, iAlpha, iBeta);
    const int32_t iP0 = (2 * p1 + p0 + q1 + 2) >> 2;
    const int32_t iQ0 = (2 * q1 + q0 + p1 + 2) >> 2;
    const int32_t iActive = Mask(bActive);
    if (!bLuma) {
      l->p[0][i] = (int16_t)Select(iActive, iP0, p0);
      l->q[0][i] = (int16_t)Select(iActive, iQ0, q0);
      continue;
    }
    const int32_t p2 = l->p[2][i], p3 = l->p[3][i];
    const int32_t q2 = l->q[2][i], q3 = l->q[3][i];
    const bool bSmallStep = XJ264E_Abs(p0 - q0) < (iAlpha >> 2) + 2;
    const bool bP = bActive & bSmallStep & (XJ264E_Abs(p2 - p0) < iBeta);
    const bool bQ = bActive & bSmallStep & (XJ264E_Abs(q2 - q0) < iBeta);
    const int32_t iP = Mask(bP);
    const int32_t iQ = Mask(bQ);
    l->p[0][i] = (int16_t)Select(iP, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3,
                                 Select(iActive, iP0, p0));
    l->p[1][i] = (int16_t)Select(iP, (p2 + p1 + p0 + q0 + 2) >> 2, p1);
    l->p[2][i] = (int16_t)Select(iP, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3, p2);
    l->q[0][i] = (int16_t)Select(iQ, (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3,
                                 Select(iActive, iQ0, q0));
    l->q[1][i] = (int16_t)Select(iQ, (p0 + q0 + q1 + q2 + 2) >> 2, q1);
    l->q[2][i] = (int16_t)Select(iQ, (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3, q2);
  }
}

// Luma tC0 is -1 for a segment left alone; chroma entries are tC0 + 1, 0 leaving it.
XJ264E_INLINE void NormalEdge(const EdgeLayout &e, int32_t iAlpha, int32_t iBeta, const int8_t *pTc,
                              bool bLuma)
{
  EdgeLines stLines;
  LoadLines(e, bLuma ? 3 : 2, &stLines);
  NormalLines(&stLines, iAlpha, iBeta, pTc, bLuma ? 0 : 1, bLuma);
  StoreLines(e, 2, stLines);
}

XJ264E_INLINE void StrongEdge(const EdgeLayout &e, int32_t iAlpha, int32_t iBeta, bool bLuma)
{
  EdgeLines stLines;
  LoadLines(e, bLuma ? 4 : 2, &stLines);
  StrongLines(&stLines, iAlpha, iBeta, bLuma);
  StoreLines(e, bLuma ? 3 : 1, stLines);
}

}  // namespace

extern "C" {

XJ264E_KERNEL void FilterNormalLumaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                                     const int8_t *pTc0)
{
  NormalEdge(EdgeLayout{pPix, iStride, 1, 0}, iAlpha, iBeta, pTc0, true);
}

XJ264E_KERNEL void FilterNormalLumaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                                     const int8_t *pTc0)
{
  NormalEdge(EdgeLayout{pPix, 1, iStride, 0}, iAlpha, iBeta, pTc0, true);
}

// 8 rows of both planes; segment i is rows 2i and 2i + 1.
XJ264E_KERNEL void FilterNormalChromaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                       int32_t iBeta, const int8_t *pTc)
{
  NormalEdge(EdgeLayout{pPix, iStride, 2, 1}, iAlpha, iBeta, pTc, false);
}

// 16 interleaved bytes; segment i is bytes 4i to 4i + 3.
XJ264E_KERNEL void FilterNormalChromaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                       int32_t iBeta, const int8_t *pTc)
{
  NormalEdge(EdgeLayout{pPix, 1, iStride, 0}, iAlpha, iBeta, pTc, false);
}

XJ264E_KERNEL void FilterStrongLumaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta)
{
  StrongEdge(EdgeLayout{pPix, iStride, 1, 0}, iAlpha, iBeta, true);
}

XJ264E_KERNEL void FilterStrongLumaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta)
{
  StrongEdge(EdgeLayout{pPix, 1, iStride, 0}, iAlpha, iBeta, true);
}

XJ264E_KERNEL void FilterStrongChromaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                       int32_t iBeta)
{
  StrongEdge(EdgeLayout{pPix, iStride, 2, 1}, iAlpha, iBeta, false);
}

XJ264E_KERNEL void FilterStrongChromaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                       int32_t iBeta)
{
  StrongEdge(EdgeLayout{pPix, 1, iStride, 0}, iAlpha, iBeta, false);
}

}  // extern "C"
