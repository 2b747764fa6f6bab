/*
 * Records the sizes of a scaling job after checking them; no pixels are touched here.
 */
#include "i420_scale.h"

namespace lvx_engine {

int interpolator::Set(unsigned srcWidth, unsigned srcHeight, unsigned dstWidth, unsigned dstHeight,
                      VideoType srcType, VideoType dstType, interpolatorType type)
{
  // Cleared before the checks, so a refused call leaves the object not ready, though sizes from an
  // earlier accepted call remain.
  _ready = 0;
  if (type != kInterpolatorDefault || srcWidth == 0 || srcHeight == 0 || dstWidth == 0 ||
      dstHeight == 0) {
    return -1;
  }
  _method = 0;
  // Set refuses exactly the pairs that SupportedVideoType reports as supported.
  if (SupportedVideoType(srcType, dstType) == 0) {
    return -1;
  }
  _srcWidth = srcWidth;
  _srcHeight = srcHeight;
  _dstWidth = dstWidth;
  _dstHeight = dstHeight;
  _ready = 1;
  return 0;
}

// Returns 1 on acceptance and 0 on refusal, unlike Set, where 0 is acceptance.
int interpolator::Method(interpolatorType type)
{
  if (type != kInterpolatorDefault) {
    return 0;
  }
  _method = 0;
  return 1;
}

int interpolator::SupportedVideoType(VideoType srcType, VideoType dstType)
{
  // Both types must be identical: I420 with IYUV gives -1.
  if (srcType == dstType &&
      (srcType == kVplibI420 || srcType == kVplibIYUV || srcType == kVplibYV12)) {
    return 0;
  }
  return -1;
}

}  // namespace lvx_engine
