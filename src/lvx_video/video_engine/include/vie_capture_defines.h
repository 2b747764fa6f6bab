// Records of the capture side of the engine core.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// A capture format as the capture interface passes it. On app-fed input the
// fourth field carries the byte length of the picture.
struct CaptureCapability {
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxFPS = 0;
  int32_t expectedCaptureDelay = 0;
  int32_t rawType = 99;    // RawVideoType
  int32_t codecType = 23;  // VideoCodecType, 23 none
  int32_t interlaced = 0;
  int32_t captureSource = 0;
};

// Kind of screen source the screen capturer is made for.
enum TagVideoCaptureSurfType : int32_t;

}  // namespace lvx_engine
