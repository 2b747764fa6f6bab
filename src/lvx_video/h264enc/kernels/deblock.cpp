// Normal (bS 1..3) and strong (bS 4) edge filters for luma and interleaved chroma.
#include <stddef.h>

#include "xj264e_clip.h"
#include "xj264e_deblock.h"

namespace {

// One line across the edge: pLine[-k * iStep] is p(k-1), pLine[k * iStep] is q(k).
struct Line {
  uint8_t *pQ0;
  int32_t iStep;
};

XJ264E_INLINE int32_t P(const Line &l, int32_t k)
{
  return l.pQ0[-(k + 1) * l.iStep];
}

XJ264E_INLINE int32_t Q(const Line &l, int32_t k)
{
  return l.pQ0[k * l.iStep];
}

XJ264E_INLINE bool LineActive(const Line &l, int32_t iAlpha, int32_t iBeta)
{
  return XJ264E_Abs(P(l, 0) - Q(l, 0)) < iAlpha && XJ264E_Abs(P(l, 1) - P(l, 0)) < iBeta &&
         XJ264E_Abs(Q(l, 1) - Q(l, 0)) < iBeta;
}

XJ264E_INLINE void NormalLumaLine(const Line &l, int32_t iAlpha, int32_t iBeta, int32_t iTc0)
{
  if (!LineActive(l, iAlpha, iBeta)) {
    return;
  }
  const int32_t p0 = P(l, 0), p1 = P(l, 1), p2 = P(l, 2);
  const int32_t q0 = Q(l, 0), q1 = Q(l, 1), q2 = Q(l, 2);
  int32_t iTc = iTc0;
  if (XJ264E_Abs(p2 - p0) < iBeta) {
    l.pQ0[-2 * l.iStep] =
        (uint8_t)(p1 + XJ264E_Clip3(-iTc0, iTc0, ((p2 + ((p0 + q0 + 1) >> 1)) >> 1) - p1));
    iTc++;
  }
  if (XJ264E_Abs(q2 - q0) < iBeta) {
    l.pQ0[l.iStep] =
        (uint8_t)(q1 + XJ264E_Clip3(-iTc0, iTc0, ((q2 + ((p0 + q0 + 1) >> 1)) >> 1) - q1));
    iTc++;
  }
  const int32_t iDelta = XJ264E_Clip3(-iTc, iTc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
  l.pQ0[-l.iStep] = XJ264E_Clip255(p0 + iDelta);
  l.pQ0[0] = XJ264E_Clip255(q0 - iDelta);
}

XJ264E_INLINE void StrongLumaLine(const Line &l, int32_t iAlpha, int32_t iBeta)
{
  if (!LineActive(l, iAlpha, iBeta)) {
    return;
  }
  const int32_t p0 = P(l, 0), p1 = P(l, 1), p2 = P(l, 2), p3 = P(l, 3);
  const int32_t q0 = Q(l, 0), q1 = Q(l, 1), q2 = Q(l, 2), q3 = Q(l, 3);
  const bool bSmallStep = XJ264E_Abs(p0 - q0) < (iAlpha >> 2) + 2;
  uint8_t *pQ0 = l.pQ0;
  const int32_t s = l.iStep;
  if (bSmallStep && XJ264E_Abs(p2 - p0) < iBeta) {
    pQ0[-s] = (uint8_t)((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
    pQ0[-2 * s] = (uint8_t)((p2 + p1 + p0 + q0 + 2) >> 2);
    pQ0[-3 * s] = (uint8_t)((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
  } else {
    pQ0[-s] = (uint8_t)((2 * p1 + p0 + q1 + 2) >> 2);
  }
  if (bSmallStep && XJ264E_Abs(q2 - q0) < iBeta) {
    pQ0[0] = (uint8_t)((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
    pQ0[s] = (uint8_t)((p0 + q0 + q1 + q2 + 2) >> 2);
    pQ0[2 * s] = (uint8_t)((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  } else {
    pQ0[0] = (uint8_t)((2 * q1 + q0 + p1 + 2) >> 2);
  }
}

// iLineStep moves from one line to the next, iAcross from one sample to the next
// across the edge.
XJ264E_INLINE void NormalLuma(uint8_t *pPix, int32_t iLineStep, int32_t iAcross, int32_t iAlpha,
                              int32_t iBeta, const int8_t *pTc0)
{
  for (int32_t i = 0; i < 16; i++) {
    const int32_t iTc0 = pTc0[i >> 2];
    if (iTc0 >= 0) {
      NormalLumaLine(Line{pPix + i * iLineStep, iAcross}, iAlpha, iBeta, iTc0);
    }
  }
}

XJ264E_INLINE void StrongLuma(uint8_t *pPix, int32_t iLineStep, int32_t iAcross, int32_t iAlpha,
                              int32_t iBeta)
{
  for (int32_t i = 0; i < 16; i++) {
    StrongLumaLine(Line{pPix + i * iLineStep, iAcross}, iAlpha, iBeta);
  }
}

// Chroma edges: the two samples each side of 16 lines, p[k][i] is p(k) of line i and
// q[k][i] q(k). The filters work on all 16 lines at once and choose each result by
// its line's conditions, so that their loops vectorise; a line left alone gets its
// own samples back. (The luma filters' longer conditions defeat the compiler's
// if-conversion, and their per-line early exits are then cheaper.)
struct EdgeLines {
  int16_t p[2][16];
  int16_t q[2][16];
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

XJ264E_INLINE void LoadLines(const EdgeLayout &e, EdgeLines *pLines)
{
  for (size_t k = 0; k < 2; k++) {
    const ptrdiff_t iP = -(ptrdiff_t)(k + 1) * e.iAcross;
    const ptrdiff_t iQ = (ptrdiff_t)k * e.iAcross;
    for (size_t i = 0; i < 16; i++) {
      pLines->p[k][i] = e.pPix[LineOffset(e, i) + iP];
      pLines->q[k][i] = e.pPix[LineOffset(e, i) + iQ];
    }
  }
}

// Only p0 and q0 change.
XJ264E_INLINE void StoreLines(const EdgeLayout &e, const EdgeLines &stLines)
{
  for (size_t i = 0; i < 16; i++) {
    e.pPix[LineOffset(e, i) - e.iAcross] = (uint8_t)stLines.p[0][i];
    e.pPix[LineOffset(e, i)] = (uint8_t)stLines.q[0][i];
  }
}

XJ264E_INLINE bool EdgeActive(int32_t p0, int32_t p1, int32_t q0, int32_t q1, int32_t iAlpha,
                              int32_t iBeta)
{
  return (XJ264E_Abs(p0 - q0) < iAlpha) & (XJ264E_Abs(p1 - p0) < iBeta) &
         (XJ264E_Abs(q1 - q0) < iBeta);
}

// pTc[i >> 2] is the segment's tC0 + 1; 0 leaves the segment alone.
XJ264E_INLINE void NormalLines(EdgeLines *__restrict l, int32_t iAlpha, int32_t iBeta,
                               const int8_t *__restrict pTc)
{
  int16_t aiTc[16];  // per line: a load by i >> 2 would be a gather
  for (size_t s = 0; s < 4; s++) {
    for (size_t j = 0; j < 4; j++) {
      aiTc[4 * s + j] = pTc[s];
    }
  }
  for (size_t i = 0; i < 16; i++) {
    const int32_t iTc = aiTc[i];
    const int32_t p0 = l->p[0][i], p1 = l->p[1][i];
    const int32_t q0 = l->q[0][i], q1 = l->q[1][i];
    const bool bActive = (iTc > 0) & EdgeActive(p0, p1, q0, q1, iAlpha, iBeta);
    const int32_t iDelta = XJ264E_Clip3(-iTc, iTc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
    l->p[0][i] = (int16_t)(bActive ? XJ264E_Clip255(p0 + iDelta) : p0);
    l->q[0][i] = (int16_t)(bActive ? XJ264E_Clip255(q0 - iDelta) : q0);
  }
}

XJ264E_INLINE void StrongLines(EdgeLines *__restrict l, int32_t iAlpha, int32_t iBeta)
{
  for (size_t i = 0; i < 16; i++) {
    const int32_t p0 = l->p[0][i], p1 = l->p[1][i];
    const int32_t q0 = l->q[0][i], q1 = l->q[1][i];
    const bool bActive = EdgeActive(p0, p1, q0, q1, iAlpha, iBeta);
    l->p[0][i] = (int16_t)(bActive ? (2 * p1 + p0 + q1 + 2) >> 2 : p0);
    l->q[0][i] = (int16_t)(bActive ? (2 * q1 + q0 + p1 + 2) >> 2 : q0);
  }
}

XJ264E_INLINE void NormalChromaEdge(const EdgeLayout &e, int32_t iAlpha, int32_t iBeta,
                                    const int8_t *pTc)
{
  EdgeLines stLines;
  LoadLines(e, &stLines);
  NormalLines(&stLines, iAlpha, iBeta, pTc);
  StoreLines(e, stLines);
}

XJ264E_INLINE void StrongChromaEdge(const EdgeLayout &e, int32_t iAlpha, int32_t iBeta)
{
  EdgeLines stLines;
  LoadLines(e, &stLines);
  StrongLines(&stLines, iAlpha, iBeta);
  StoreLines(e, stLines);
}

}  // namespace

extern "C" {

XJ264E_KERNEL void FilterNormalLumaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                                     const int8_t *pTc0)
{
  NormalLuma(pPix, iStride, 1, iAlpha, iBeta, pTc0);
}

XJ264E_KERNEL void FilterNormalLumaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                                     const int8_t *pTc0)
{
  NormalLuma(pPix, 1, iStride, iAlpha, iBeta, pTc0);
}

// 8 rows of both planes; segment i is rows 2i and 2i + 1.
XJ264E_KERNEL void FilterNormalChromaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                       int32_t iBeta, const int8_t *pTc)
{
  NormalChromaEdge(EdgeLayout{pPix, iStride, 2, 1}, iAlpha, iBeta, pTc);
}

// 16 interleaved bytes; segment i is bytes 4i to 4i + 3.
XJ264E_KERNEL void FilterNormalChromaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                       int32_t iBeta, const int8_t *pTc)
{
  NormalChromaEdge(EdgeLayout{pPix, 1, iStride, 0}, iAlpha, iBeta, pTc);
}

XJ264E_KERNEL void FilterStrongLumaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta)
{
  StrongLuma(pPix, iStride, 1, iAlpha, iBeta);
}

XJ264E_KERNEL void FilterStrongLumaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta)
{
  StrongLuma(pPix, 1, iStride, iAlpha, iBeta);
}

XJ264E_KERNEL void FilterStrongChromaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                       int32_t iBeta)
{
  StrongChromaEdge(EdgeLayout{pPix, iStride, 2, 1}, iAlpha, iBeta);
}

XJ264E_KERNEL void FilterStrongChromaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                       int32_t iBeta)
{
  StrongChromaEdge(EdgeLayout{pPix, 1, iStride, 0}, iAlpha, iBeta);
}

}  // extern "C"
