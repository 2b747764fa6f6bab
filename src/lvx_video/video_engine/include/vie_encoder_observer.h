// The caller's observer of one encoder: the sent rates, about once a second.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class ViEEncoderObserver {
 public:
  virtual void OutgoingRate(int32_t videoChannel, uint32_t frameRate, uint32_t bitRate) = 0;
  virtual ~ViEEncoderObserver() {}
};

}  // namespace lvx_engine
