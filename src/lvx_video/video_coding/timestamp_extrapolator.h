// Maps RTP time stamps to local render times. Received frames are never
// decoded here, so no time stamp is ever fed in and no estimate exists.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class VCMTimestampExtrapolator {
 public:
  // -1: no estimate.
  int64_t ExtrapolateLocalTime(uint32_t /*timestamp*/) const
  {
    return -1;
  }
};

}  // namespace lvx_engine
