// Records of the engine core that the capture and preprocessing code uses.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// Statistics selector.
enum VieStatusType {
  kVieStatusCurrent = 0,
  kVieStatusAverage = 1,
  kVieStatusMin = 2,
  kVieStatusMax = 3
};

// Advance notice of a captured frame; the engine core swaps width and height
// for rotated cameras.
struct VFrameInfo {
  uint32_t reserved;  // not set by the capture module
  uint16_t width;
  uint16_t height;
  uint16_t value;
  uint8_t byteA;
  uint8_t byteB;
};

}  // namespace lvx_engine
