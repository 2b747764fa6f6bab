// Fitting a destination picture to a source's aspect ratio, or cropping the
// source to the destination's.
#include "lvx_v_frame.h"

namespace {

// Aspect ratio in 16.16 fixed point; wide pictures wrap, as the callers expect.
uint32_t Ratio(uint32_t width, uint32_t height)
{
  return (width << 16) / height;
}

// A pair of sizes to write back must both be there.
bool SizesGiven(const char *function, int line, const uint32_t *width, const uint32_t *height)
{
  if (width != nullptr && height != nullptr) {
    return true;
  }
  lvx_engine::Trace::Add(__FILE__, line, function, 1, lvx_engine::kTraceError, 0,
                         "width(%p) or height(%p) is NULL!", static_cast<const void *>(width),
                         static_cast<const void *>(height));
  return false;
}

}  // namespace

extern "C" int SetDstStrideWidth(uint32_t uiSrcWidth, uint32_t uiSrcHeight, uint32_t *puiDstWidth,
                                 uint32_t *puiDstHeight)
{
  if (!SizesGiven(__FUNCTION__, __LINE__, puiDstWidth, puiDstHeight)) {
    return LVX_V_ERR_PARAM;
  }
  const uint64_t dstWidth = *puiDstWidth;
  const uint64_t dstHeight = *puiDstHeight;
  if (uiSrcHeight == 0 || uiSrcWidth == 0 || dstHeight == 0) {
    return 0;
  }
  const uint32_t srcRatio = Ratio(uiSrcWidth, uiSrcHeight);
  const uint32_t dstRatio = Ratio(*puiDstWidth, *puiDstHeight);
  if (dstRatio == srcRatio) {
    return 0;
  }
  if (dstRatio < srcRatio) {
    // Relatively taller: keep the width, take the first height on a multiple
    // of 4 at or above the fitted one.
    uint64_t height = uiSrcHeight * dstHeight * dstWidth / uiSrcWidth / dstHeight;
    while (height < dstHeight && height % 4 != 0) {
      height++;
    }
    if (height < dstHeight && height != 0) {
      *puiDstHeight = static_cast<uint32_t>(height);
    }
    return 0;
  }
  // Relatively wider: keep the height, and a width 4-aligned from the right.
  uint64_t width = uiSrcWidth * dstHeight * dstWidth / uiSrcHeight / dstWidth;
  while (width < dstWidth && (dstWidth - width) % 4 != 0) {
    width++;
  }
  if (width < dstWidth && width != 0) {
    *puiDstWidth = static_cast<uint32_t>(width);
  }
  return 0;
}

extern "C" int SetSrcStrideWidth(uint32_t *puiSrcWidth, uint32_t *puiSrcHeight, uint32_t uiDstWidth,
                                 uint32_t uiDstHeight)
{
  if (!SizesGiven(__FUNCTION__, __LINE__, puiSrcWidth, puiSrcHeight)) {
    return LVX_V_ERR_PARAM;
  }
  const uint64_t srcWidth = *puiSrcWidth;
  const uint64_t srcHeight = *puiSrcHeight;
  if (uiDstHeight == 0 || uiDstWidth == 0 || srcHeight == 0) {
    return 0;
  }
  const uint32_t srcRatio = Ratio(*puiSrcWidth, *puiSrcHeight);
  const uint32_t dstRatio = Ratio(uiDstWidth, uiDstHeight);
  if (dstRatio == srcRatio) {
    return 0;
  }
  // Crop the source's width (on 16) or its height (on 4) to the destination's shape.
  if (dstRatio < srcRatio) {
    *puiSrcWidth = static_cast<uint32_t>(uint64_t{uiDstWidth} * srcHeight / uiDstHeight) & ~15u;
  } else {
    *puiSrcHeight = static_cast<uint32_t>(uint64_t{uiDstHeight} * srcWidth / uiDstWidth) & ~3u;
  }
  return 0;
}
