// The encoder's way to hand a new target bit rate to the channel it feeds.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class SendTargetBitrate {
 public:
  // bitrate in bit/s; arsOn and complementVideoArs as the encoder's ARS state.
  virtual void SetTargetBitrate(uint32_t bitrate, int32_t arsOn, int32_t complementVideoArs) = 0;
  virtual ~SendTargetBitrate() {}
};

}  // namespace lvx_engine
