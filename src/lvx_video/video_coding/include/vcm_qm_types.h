// The records of adaptive resolution and frame rate: one decision, and the list
// of sizes the list-based chooser picks from.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// A decision: the native width and height are divided by the factors (1, 2 or 4).
struct VCMResolutionScale {
  uint16_t widthFactor = 1;
  uint16_t heightFactor = 1;
  uint16_t frameRate = 1;
  // 360p mode picks between two fixed steps instead of dividing.
  uint32_t bUsing360p = 0;
  // In 360p mode: the lower step is in force.
  uint32_t changeTo240P = 0;
};

constexpr int kVCMResolutionScopeEntries = 7;

// Entries 0 to listSize - 1, smallest size first.
struct VCMResolutionScope {
  uint16_t widthList[kVCMResolutionScopeEntries];
  uint16_t heigthList[kVCMResolutionScopeEntries];
  uint16_t minFrameRate[kVCMResolutionScopeEntries];
  uint16_t maxFrameRate[kVCMResolutionScopeEntries];
  uint8_t listSize;
};

}  // namespace lvx_engine
