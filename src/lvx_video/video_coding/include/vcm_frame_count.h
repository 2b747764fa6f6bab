// Counts of encoded (or received) frames, key frames first.
#pragma once

#include <stdint.h>

namespace lvx_engine {

struct VCMFrameCount {
  uint32_t numKeyFrames;
  uint32_t numDeltaFrames;
};

}  // namespace lvx_engine
