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

}  // namespace

extern "C" {

void PlaneBorderExpand(uint8_t *pPlane, int32_t iStride, int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    uint8_t *row = pPlane + y * iStride;
    if (memset_s(row - 32, 32, row[0], 32) != 0 ||
        memset_s(row + iWidth, 32, row[iWidth - 1], 32) != 0) {
      return;
    }
  }
  const size_t n = static_cast<size_t>(iWidth) + 64;
  for (int32_t k = 1; k <= 32; k++) {
    if (memcpy_s(pPlane - k * iStride - 32, n, pPlane - 32, n) != 0 ||
        memcpy_s(pPlane + (iHeight - 1 + k) * iStride - 32, n,
                 pPlane + (iHeight - 1) * iStride - 32, n) != 0) {
      return;
    }
  }
}

void GetLowreFrame(const XJ264E_FXN *pstFxn, const uint8_t *pLuma, int32_t iStride,
                   XJ264E_PREPROC *pstPre)
{
  uint8_t *dst = pstPre->stCur.apPlane[0] + pstPre->iLowOrigin;
  const int32_t w = pstPre->iLowWidth;
  const int32_t h = pstPre->iLowHeight;
  const int32_t s = pstPre->iLowStride;
  // The kernel may read ahead, so the last 16 columns and the last row are done here.
  const int32_t kw = w > 16 ? w - 16 : 0;
  if (kw > 0 && h > 1) {
    pstFxn->PixelMcFxn.DownSampleLowres(pLuma, dst, iStride, s, kw, h - 1);
  }
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = (y < h - 1 ? kw : 0); x < w; x++) {
      dst[y * s + x] = LowresSample(pLuma, iStride, x, y);
    }
  }
  PlaneBorderExpand(dst, s, w, h);
}

}  // extern "C"
