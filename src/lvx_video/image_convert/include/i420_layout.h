// Plane geometry of an I420 frame: the Y plane, then the U and V planes of
// (width + 1) / 2 x (height + 1) / 2 samples each, rows packed. It is the frame
// libyuv reads and writes; for even sizes it is width x height x 3 / 2 bytes.
// Sizes are 64-bit so that no caller's width and height can wrap them.
#pragma once

#include <stdint.h>

namespace lvx_engine {

struct I420Layout {
  unsigned chromaWidth, chromaHeight;
  uint64_t lumaSize, chromaSize, frameSize;
  I420Layout(unsigned width, unsigned height)
      : chromaWidth(width / 2 + width % 2),
        chromaHeight(height / 2 + height % 2),
        lumaSize(static_cast<uint64_t>(width) * height),
        chromaSize(static_cast<uint64_t>(chromaWidth) * chromaHeight),
        frameSize(lumaSize + 2 * chromaSize)
  {
  }
};

// Plane pointers of an I420 frame at base (Byte is const for a source).
template <typename Byte>
struct I420PlanesOf {
  Byte *y, *u, *v;
  unsigned chromaStride;
  I420PlanesOf(Byte *base, unsigned width, unsigned height) : I420PlanesOf(base, {width, height}) {}
  I420PlanesOf(Byte *base, const I420Layout &layout)
      : y(base),
        u(base + layout.lumaSize),
        v(base + layout.lumaSize + layout.chromaSize),
        chromaStride(layout.chromaWidth)
  {
  }
};
typedef I420PlanesOf<unsigned char> I420Planes;
typedef I420PlanesOf<const unsigned char> I420SourcePlanes;

// A picture is taken only while its 32-bit form stays below 2 GiB, so that no
// size or offset computed in int or unsigned, here or in libyuv, can wrap.
inline bool PictureSizeFits(unsigned width, unsigned height)
{
  return static_cast<uint64_t>(width) * height * 4 <= INT32_MAX;
}

// A picture with pixels whose size fits.
inline bool UsablePicture(unsigned width, unsigned height)
{
  return width != 0 && height != 0 && PictureSizeFits(width, height);
}

}  // namespace lvx_engine
