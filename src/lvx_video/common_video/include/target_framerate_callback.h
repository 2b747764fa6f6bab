// Rate cap that the video processing module sets on the capture: the
// processing side calls it, the capture module implements it.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class SetTargetFramerateCB {
 public:
  virtual int32_t SetTargetFramerate(int id, int frameRate) = 0;
  virtual ~SetTargetFramerateCB() {}
};

}  // namespace lvx_engine
