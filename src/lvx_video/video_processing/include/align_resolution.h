// The aligned encoder resolutions: picture sizes whose height the encoder
// rounds to a multiple of 16.
#pragma once

#include <stdint.h>

namespace lvx_engine {

struct AlignResolution {
  uint32_t width;
  uint32_t height;  // the real picture height
};

const int kAlignResolutionCount = 14;

// The real sizes, in search order.
extern const AlignResolution kAlignResolutions[kAlignResolutionCount];

// (height + 16) rounded down to a multiple of 16: a multiple of 16 still grows.
inline uint32_t AlignedHeight(uint32_t height)
{
  return (height + 16) & ~15u;
}

// The first row whose width and aligned height equal the arguments; -1 when none.
int SearchFromAlignResolution(unsigned width, unsigned height);

}  // namespace lvx_engine
