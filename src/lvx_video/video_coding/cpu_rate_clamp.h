// The bounds of a rate by codec kind (kbit/s): what a CPU-driven rate and media
// optimisation's CPU-only path may set.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_engine {

inline uint32_t ClampCpuRate(VideoCodecType type, uint32_t rate)
{
  uint32_t low = 0;
  uint32_t high = 0;
  if (type == kVideoCodecH263) {
    low = 12;
    high = 2000;
  } else if (type == kVideoCodecH264 || type == kVideoCodecH264Svc) {
    low = 10;
    high = 30000;
  } else {
    return rate;
  }
  return rate < low ? low : (rate > high ? high : rate);
}

}  // namespace lvx_engine
