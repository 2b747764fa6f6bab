// An application's in-place filter on raw frames; nothing in the engine
// implements it.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class ViEEffectFilter {
 public:
  // timeStamp90kHz: the low 32 bits of the frame's time stamp. The result is
  // not read.
  virtual int Transform(int size, uint8_t *frameBuffer, uint32_t timeStamp90kHz, uint32_t width,
                        uint32_t height) = 0;

 protected:
  virtual ~ViEEffectFilter() {}
};

}  // namespace lvx_engine
