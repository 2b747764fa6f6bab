// The picture sizes and frame rates a capture handle takes: any size whose
// area lies between 90 x 90 and 3840 x 2160, whatever its single sides.
#pragma once

#include <stdint.h>

namespace lvx_capi {

constexpr uint32_t kPictureMinSide = 90;
constexpr uint32_t kPictureMaxWidth = 3840;
constexpr uint32_t kPictureMaxHeight = 2160;
constexpr uint32_t kCaptureMinFps = 1;
constexpr uint32_t kCaptureMaxFps = 60;

inline bool PictureAreaValid(uint32_t width, uint32_t height)
{
  const uint64_t area = static_cast<uint64_t>(width) * height;
  return area >= static_cast<uint64_t>(kPictureMinSide) * kPictureMinSide &&
         area <= static_cast<uint64_t>(kPictureMaxWidth) * kPictureMaxHeight;
}

}  // namespace lvx_capi
