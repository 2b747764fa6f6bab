// YV12, NV12 and NV21 to I420, with the rotating NV12/NV21 forms.
#include "checked_string.h"
#include "row_kernels.h"
#include "yuv_to_i420.h"

namespace lvx_engine {

namespace {

// The interleaved chroma byte that carries U: 0 for NV12, 1 for NV21.
enum ChromaOrder { kUFirst = 0, kVFirst = 1 };

struct I420Planes {
  unsigned char *y, *u, *v;
  I420Planes(unsigned char *dst, unsigned width, unsigned height)
      : y(dst), u(dst + width * height), v(dst + width * height + width * height / 4)
  {
  }
};

void ClearToBlack(unsigned char *dst, unsigned width, unsigned height)
{
  memset_s(dst, width * height, 0, width * height);
  memset_s(dst + width * height, width * height / 2, 127, width * height / 2);
}

// Inlined so that the NEON-named converters hold their vector kernels' calls.
__attribute__((always_inline)) inline int SplitSemiPlanar(const unsigned char *src,
                                                          unsigned char *dst, unsigned width,
                                                          unsigned height, ChromaOrder order)
{
  if (width == 0 || height == 0) {
    return -1;
  }
  I420Planes out(dst, width, height);
  memcpy_s(out.y, width * height, src, width * height);
  ROW_KERNEL(SplitUVRow)
  (src + width * height, order == kUFirst ? out.u : out.v, order == kUFirst ? out.v : out.u,
   width * height / 4);
  return static_cast<int>(width * height * 3 / 2);
}

int SplitAndRotate180(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      ChromaOrder order)
{
  if (width == 0 || height == 0) {
    return -1;
  }
  I420Planes out(dst, width, height);
  const unsigned lumaSize = width * height;
  ROW_KERNEL(ReverseRow)(src, out.y, lumaSize);
  ROW_KERNEL(ReverseSplitUVRow)
  (src + lumaSize, order == kUFirst ? out.u : out.v, order == kUFirst ? out.v : out.u,
   lumaSize / 4);
  return static_cast<int>(lumaSize * 3 / 2);
}

// Output (x, y), height wide and width high: clockwise it is source (y, height-1-x),
// anticlockwise source (width-1-y, x).
__attribute__((always_inline)) inline int SplitAndRotate90(const unsigned char *src,
                                                           unsigned char *dst, unsigned width,
                                                           unsigned height, ChromaOrder order,
                                                           bool clockwise)
{
  if (width == 0 || height == 0) {
    return -1;
  }
  I420Planes out(dst, width, height);
  ROW_KERNEL(RotatePlane90)(src, width, height, out.y, height, clockwise);
  const unsigned char *chroma = src + width * height;
  const unsigned chromaWidth = width / 2;
  const unsigned chromaHeight = height / 2;
  for (unsigned y = 0; y < chromaWidth; ++y) {
    for (unsigned x = 0; x < chromaHeight; ++x) {
      unsigned srcRow = clockwise ? chromaHeight - 1 - x : x;
      unsigned srcCol = clockwise ? y : chromaWidth - 1 - y;
      const unsigned char *pair = chroma + srcRow * width + 2 * srcCol;
      out.u[y * chromaHeight + x] = pair[order];
      out.v[y * chromaHeight + x] = pair[1 - order];
    }
  }
  return static_cast<int>(width * height * 3 / 2);
}

// The same on a frame cleared to black first.
int ClearAndRotate90(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                     ChromaOrder order, bool clockwise)
{
  if (width == 0 || height == 0) {
    return -1;
  }
  ClearToBlack(dst, width, height);
  return SplitAndRotate90(src, dst, width, height, order, clockwise);
}

}  // namespace

int ConvertYV12ToI420(const unsigned char *src, unsigned width, unsigned height, unsigned char *dst)
{
  if (width == 0 || height == 0) {
    return -1;
  }
  const unsigned lumaSize = width * height;
  const unsigned chromaSize = lumaSize / 4;
  I420Planes out(dst, width, height);
  memcpy_s(out.y, lumaSize, src, lumaSize);
  memcpy_s(out.v, chromaSize, src + lumaSize, chromaSize);
  memcpy_s(out.u, chromaSize, src + lumaSize + chromaSize, chromaSize);
  return static_cast<int>(lumaSize * 3 / 2);
}

// The plain NV12 names are the NEON-named ones: their kernels are the vector
// forms where the target has them.
int ConvertNV12ToI420(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  return ConvertNV12ToI420_NEON(src, dst, width, height);
}

int ConvertNV12ToI420_NEON(const unsigned char *src, unsigned char *dst, unsigned width,
                           unsigned height)
{
  return SplitSemiPlanar(src, dst, width, height, kUFirst);
}

int ConvertNV21ToI420(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  return SplitSemiPlanar(src, dst, width, height, kVFirst);
}

int H264_ConvertNV12ToI420(const unsigned char *srcY, const unsigned char *srcUV,
                           unsigned char *dst, unsigned srcStride, unsigned width, unsigned height)
{
  if (width == 0 || height == 0) {
    return -1;
  }
  for (unsigned row = 0; row < height; ++row) {
    memcpy_s(dst + row * width, width, srcY + row * srcStride, width);
  }
  unsigned char *u = dst + width * height;
  unsigned char *v = dst + width * height * 5 / 4;
  const unsigned chromaStride = srcStride & ~1u;
  const unsigned chromaWidth = width / 2;
  for (unsigned row = 0; row < height / 2; ++row) {
    ROW_KERNEL(SplitUVRow)
    (srcUV + row * chromaStride, u + row * chromaWidth, v + row * chromaWidth, chromaWidth);
  }
  return 0;
}

int ConvertNV12ToNV12(const unsigned char *src, int stride, int height, int leftX, int topY,
                      int rightX, int bottomY, unsigned char *dst)
{
  if (stride < 1 || height < 1 || leftX < 0 || leftX > rightX || rightX >= stride || topY < 0 ||
      topY > bottomY || bottomY >= height) {
    return -1;
  }
  const size_t rowBytes = static_cast<size_t>(rightX - leftX + 1);
  for (int row = topY; row <= bottomY; ++row) {
    memcpy_s(dst, rowBytes, src + static_cast<size_t>(row) * stride + leftX, rowBytes);
    dst += rowBytes;
  }
  const unsigned char *chroma = src + static_cast<size_t>(stride) * height;
  for (int row = topY / 2; row <= bottomY / 2; ++row) {
    memcpy_s(dst, rowBytes, chroma + static_cast<size_t>(row) * stride + leftX, rowBytes);
    dst += rowBytes;
  }
  return 0;
}

int ConvertNV12ToI420AndRotate180(unsigned char *src, unsigned char *dst, unsigned width,
                                  unsigned height)
{
  return SplitAndRotate180(src, dst, width, height, kUFirst);
}

int ConvertNV21ToI420AndRotate180(unsigned char *src, unsigned char *dst, unsigned width,
                                  unsigned height)
{
  return SplitAndRotate180(src, dst, width, height, kVFirst);
}

int ConvertNV12ToI420AndRotateClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                        unsigned height)
{
  return ConvertNV12ToI420AndRotateClockwise_NEON(src, dst, width, height);
}

int ConvertNV12ToI420AndRotateClockwise_NEON(unsigned char *src, unsigned char *dst, unsigned width,
                                             unsigned height)
{
  return SplitAndRotate90(src, dst, width, height, kUFirst, true);
}

int ConvertNV21ToI420AndRotateClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                        unsigned height)
{
  return ClearAndRotate90(src, dst, width, height, kVFirst, true);
}

int ConvertNV12ToI420AndRotateAntiClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                            unsigned height)
{
  return ConvertNV12ToI420AndRotateAntiClockwise_NEON(src, dst, width, height);
}

int ConvertNV12ToI420AndRotateAntiClockwise_NEON(unsigned char *src, unsigned char *dst,
                                                 unsigned width, unsigned height)
{
  return SplitAndRotate90(src, dst, width, height, kUFirst, false);
}

int ConvertNV21ToI420AndRotateAntiClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                            unsigned height)
{
  return ClearAndRotate90(src, dst, width, height, kVFirst, false);
}

}  // namespace lvx_engine
