// Destination strides given in pixels, where 0 stands for the picture width.
#pragma once

namespace lvx_engine {

// False for an empty picture or a stride below the width; otherwise *stride is
// the stride to write with.
inline bool ResolveStride(unsigned width, unsigned height, unsigned *stride)
{
  if (width == 0 || height == 0) {
    return false;
  }
  if (*stride == 0) {
    *stride = width;
  }
  return *stride >= width;
}

}  // namespace lvx_engine
