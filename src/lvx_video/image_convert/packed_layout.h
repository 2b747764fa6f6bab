// Packed 4:2:2 layouts, read and written by the conversions to and from I420.
#pragma once

namespace lvx_engine {

// Byte positions of the samples in one four-byte pixel pair.
struct PackedLayout {
  unsigned y0, u, y1, v;
};
const PackedLayout kYUY2 = {0, 1, 2, 3};
const PackedLayout kUYVY = {1, 0, 3, 2};

}  // namespace lvx_engine
