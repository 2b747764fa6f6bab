// Destination strides given in pixels, where 0 stands for the picture width.
#pragma once

#include "i420_layout.h"

namespace lvx_engine {

// False for an empty picture, a stride below the width or rows too long for
// their sizes to fit; otherwise *stride is the stride to write with.
inline bool ResolveStride(unsigned width, unsigned height, unsigned *stride)
{
  if (width == 0 || height == 0) {
    return false;
  }
  if (*stride == 0) {
    *stride = width;
  }
  return *stride >= width && PictureSizeFits(*stride, height);
}

}  // namespace lvx_engine
