// The channel hands its sender byte rates where it was given bit rates.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// Target rates: the bit rate shifted right by three.
inline uint32_t BitToByteRate(uint32_t bitrate)
{
  return bitrate >> 3;
}

// The maximum rate: divided by 8, truncated toward zero.
inline int32_t MaxBitToByteRate(int32_t bitrate)
{
  return bitrate / 8;
}

}  // namespace lvx_engine
