// Packing the three planes of a Camera2 picture (YUV_420_888) into I420.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// One plane as the Java side hands it: its bytes, the bytes the buffer holds,
// the distance between samples and between rows.
struct Camera2Plane {
  const uint8_t *data;
  int64_t capacity;
  int pixelStride;
  int rowStride;
};

// Packs a width x height picture into dst (Y, then U, then V); the bytes
// written, or -1 when a size or stride is not positive, a plane's rows do not
// lie within its buffer, or the packed picture does not fit in dstSize.
int64_t PackCamera2Planes(int width, int height, const Camera2Plane &y, const Camera2Plane &u,
                          const Camera2Plane &v, uint8_t *dst, int64_t dstSize);

}  // namespace lvx_engine
