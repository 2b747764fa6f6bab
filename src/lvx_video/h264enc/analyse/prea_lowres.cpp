// The half-size luma of a picture and its border, for the picture analysis.
#include "checked_string.h"
#include "xj264e_preproc.h"

namespace {

uint8_t Avg(int32_t a, int32_t b)
{
  return static_cast<uint8_t>((a + b + 1) >> 1);
}

// One half-size sample from the 2x2 source samples at (2x, 2y).
uint8_t LowresSample(const uint8_t *s, int32_t iStride, int32_t x, int32_t y)
{
  const uint8_t *r0 = s + 2 * y * iStride + 2 * x;
  const uint8_t *r1 = r0 + iStride;
  return Avg(Avg(r0[0], r1[0]), Avg(r0[1], r1[1]));
}

// The left and right borders of rows [y0, y1); false when a copy fails.
bool SideBorders(uint8_t *pPlane, int32_t iStride, int32_t iWidth, int32_t y0, int32_t y1)
{
  for (int32_t y = y0; y < y1; y++) {
    uint8_t *row = pPlane + y * iStride;
    if (memset_s(row - 32, 32, row[0], 32) != 0 ||
        memset_s(row + iWidth, 32, row[iWidth - 1], 32) != 0) {
      return false;
    }
  }
  return true;
}

// 32 copies of row y (with its side borders) at y + iStep, y + 2 iStep, ...
void RepeatRow(uint8_t *pPlane, int32_t iStride, int32_t iWidth, int32_t y, int32_t iStep)
{
  const size_t n = static_cast<size_t>(iWidth) + 64;
  const uint8_t *src = pPlane + y * iStride - 32;
  for (int32_t k = 1; k <= 32; k++) {
    if (memcpy_s(pPlane + (y + iStep * k) * iStride - 32, n, src, n) != 0) {
      return;
    }
  }
}

}  // namespace

extern "C" {

void PlaneBorderExpand(uint8_t *pPlane, int32_t iStride, int32_t iWidth, int32_t iHeight)
{
  if (SideBorders(pPlane, iStride, iWidth, 0, iHeight)) {
    RepeatRow(pPlane, iStride, iWidth, 0, -1);
    RepeatRow(pPlane, iStride, iWidth, iHeight - 1, 1);
  }
}

void XJ264E_LowresStripe(const XJ264E_FXN *pstFxn, const uint8_t *pLuma, int32_t iStride,
                         const XJ264E_PREPROC *pstPre, int32_t iBlockRow)
{
  uint8_t *dst = pstPre->stCur.apPlane[0] + pstPre->iLowOrigin;
  const int32_t w = pstPre->iLowWidth;
  const int32_t h = pstPre->iLowHeight;
  const int32_t s = pstPre->iLowStride;
  const int32_t y0 = 8 * iBlockRow;
  const int32_t y1 = y0 + 8 < h ? y0 + 8 : h;
  // The kernel may read ahead, so the last 16 columns and the last row are done here.
  const int32_t kw = w > 16 ? w - 16 : 0;
  const int32_t ky1 = y1 < h - 1 ? y1 : h - 1;
  if (kw > 0 && ky1 > y0) {
    pstFxn->PixelMcFxn.DownSampleLowres(pLuma + 2 * y0 * iStride, dst + y0 * s, iStride, s, kw,
                                        ky1 - y0);
  }
  for (int32_t y = y0; y < y1; y++) {
    for (int32_t x = (y < h - 1 ? kw : 0); x < w; x++) {
      dst[y * s + x] = LowresSample(pLuma, iStride, x, y);
    }
  }
  if (!SideBorders(dst, s, w, y0, y1)) {
    return;
  }
  if (y0 == 0) {
    RepeatRow(dst, s, w, 0, -1);
  }
  if (y1 == h) {
    RepeatRow(dst, s, w, h - 1, 1);
  }
}

void GetLowreFrame(const XJ264E_FXN *pstFxn, const uint8_t *pLuma, int32_t iStride,
                   XJ264E_PREPROC *pstPre)
{
  for (int32_t r = 0; 8 * r < pstPre->iLowHeight; r++) {
    XJ264E_LowresStripe(pstFxn, pLuma, iStride, pstPre, r);
  }
}

}  // extern "C"
