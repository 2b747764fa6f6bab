// Order of 32-bit RTP timestamps across their wrap.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// The newer of two timestamps; a pair straddling the wrap counts the small one newer.
inline uint32_t LatestTimestamp(uint32_t a, uint32_t b)
{
  if (a > 0xFFFF0000u && b < 0xFFFFu) {
    return b;
  }
  if (b > 0xFFFF0000u && a < 0xFFFFu) {
    return a;
  }
  return a > b ? a : b;
}

}  // namespace lvx_engine
