// Planar 4:4:4 and 4:2:2 to I420: the luma is copied, the chroma halved.
#include "checked_string.h"
#include "row_kernel_table.h"
#include "row_kernels.h"
#include "yuv_to_i420.h"
#include "i420_layout.h"

namespace lvx_engine {

namespace {

// The installed forms only where the rows cannot overlap.
void BoxRow(const unsigned char *src, int srcStride, unsigned char *dst, int dstWidth)
{
  // Bytes from the start of the lower-addressed row to the end of the other: stride 8 and dstWidth
  // 4 give 8 + 8 = 16. A negative stride puts the second row before src, so the range starts
  // there.
  const size_t span = static_cast<size_t>(srcStride < 0 ? -srcStride : srcStride) + 2 * dstWidth;
  const unsigned char *first = srcStride < 0 ? src + srcStride : src;
  if (Disjoint(first, span, dst, dstWidth)) {
    InstalledRowKernels().ScaleRowDown2Box(src, srcStride, dst, dstWidth);
  } else {
    ScaleRowDown2Box_C(src, srcStride, dst, dstWidth);
  }
}

// Like BoxRow, but only vertical: one output byte for each source column, so the span adds width
// once.
void AverageRows(const unsigned char *src, int srcStride, unsigned char *dst, int width)
{
  const size_t span = static_cast<size_t>(srcStride < 0 ? -srcStride : srcStride) + width;
  const unsigned char *first = srcStride < 0 ? src + srcStride : src;
  // A width of 0 or less goes to the portable loop, which then does nothing.
  if (width > 0 && Disjoint(first, span, dst, width)) {
    InstalledRowKernels().HalfRow(src, srcStride, dst, width);
  } else {
    HalfRow_C(src, srcStride, dst, width);
  }
}

bool AnyNull(const void *a, const void *b, const void *c, const void *d, const void *e,
             const void *f)
{
  return !a || !b || !c || !d || !e || !f;
}

// A 4:4:4 chroma plane to a quarter; an odd last column or row averages what remains.
void HalvePlaneBothWays(const unsigned char *src, int srcStride, unsigned char *dst, int dstStride,
                        unsigned width, unsigned height)
{
  // The number of full column pairs; an odd last column gets its own sample at index evenWidth, so
  // the output is (width + 1) / 2 wide.
  const int evenWidth = static_cast<int>(width / 2);
  for (unsigned row = 0; row < height / 2; ++row) {
    const unsigned char *s = src + 2 * row * srcStride;
    unsigned char *d = dst + row * dstStride;
    BoxRow(s, srcStride, d, evenWidth);
    if (width & 1) {
      // The last column counts twice, as if it were repeated to the right: 10 above 13 gives (20 +
      // 26 + 2) >> 2 = 12, the same rounding as the box.
      d[evenWidth] =
          static_cast<unsigned char>((2 * s[width - 1] + 2 * s[srcStride + width - 1] + 2) >> 2);
    }
  }
  if (height & 1) {
    // The last source row pairs with itself.
    const unsigned char *s = src + (height - 1) * srcStride;
    // Stride 0 makes both rows of the box the same one, so the result is the rounded mean of two
    // neighbours: 10 and 13 give (10 + 13 + 10 + 13 + 2) >> 2 = 12.
    BoxRow(s, 0, dst + (height / 2) * dstStride, evenWidth);
    if (width & 1) {
      // The corner has no neighbour on either side, and its mean with itself is the value
      // unchanged.
      dst[(height / 2) * dstStride + evenWidth] = s[width - 1];
    }
  }
}

// A 4:2:2 chroma plane to half its height; an odd last row is copied.
void HalvePlaneVertically(const unsigned char *src, int srcStride, unsigned char *dst,
                          int dstStride, unsigned chromaWidth, unsigned height)
{
  // Output row n comes from source rows 2n and 2n + 1, so height / 2 leaves out an odd last row,
  // which the copy below handles.
  for (unsigned row = 0; row < height / 2; ++row) {
    AverageRows(src + 2 * row * srcStride, srcStride, dst + row * dstStride,
                static_cast<int>(chromaWidth));
  }
  if (height & 1) {
    memcpy_s(dst + (height / 2) * dstStride, chromaWidth, src + (height - 1) * srcStride,
             chromaWidth);
  }
}

}  // namespace

// The reference result for the installed forms. The + 2 rounds to nearest with halves up: 1, 1, 2,
// 2 gives (6 + 2) >> 2 = 2. The sum is at most 1022, so the result fits a byte.
void ScaleRowDown2Box_C(const unsigned char *src, int srcStride, unsigned char *dst, int dstWidth)
{
  const unsigned char *t = src + srcStride;
  for (int i = 0; i < dstWidth; ++i) {
    dst[i] = static_cast<unsigned char>(
        (src[2 * i] + src[2 * i + 1] + t[2 * i] + t[2 * i + 1] + 2) >> 2);
  }
}

// Rounds halves up as well: 10 and 13 give (23 + 1) >> 1 = 12.
void HalfRow_C(const unsigned char *src, int srcStride, unsigned char *dst, int width)
{
  const unsigned char *t = src + srcStride;
  for (int i = 0; i < width; ++i) {
    dst[i] = static_cast<unsigned char>((src[i] + t[i] + 1) >> 1);
  }
}

int convert_i444_to_i420(const unsigned char *srcY, int /*srcStrideY*/, const unsigned char *srcU,
                         int srcStrideU, const unsigned char *srcV, int srcStrideV,
                         unsigned char *dstY, int /*dstStrideY*/, unsigned char *dstU,
                         int dstStrideU, unsigned char *dstV, int dstStrideV, unsigned width,
                         unsigned height)
{
  // Everything is checked before the first write, so a refused call leaves the destination
  // untouched.
  if (!UsablePicture(width, height) || AnyNull(srcY, srcU, srcV, dstY, dstU, dstV)) {
    return -1;
  }
  // The luma goes over as one block, so both luma planes must be packed at width bytes per row;
  // the strides passed in apply to the chroma only.
  memcpy_s(dstY, width * height, srcY, width * height);
  HalvePlaneBothWays(srcU, srcStrideU, dstU, dstStrideU, width, height);
  HalvePlaneBothWays(srcV, srcStrideV, dstV, dstStrideV, width, height);
  return 0;
}

int convert_i422_to_i420(const unsigned char *srcY, int /*srcStrideY*/, const unsigned char *srcU,
                         int srcStrideU, const unsigned char *srcV, int srcStrideV,
                         unsigned char *dstY, int /*dstStrideY*/, unsigned char *dstU,
                         int dstStrideU, unsigned char *dstV, int dstStrideV, unsigned width,
                         unsigned height)
{
  if (!UsablePicture(width, height) || AnyNull(srcY, srcU, srcV, dstY, dstU, dstV)) {
    return -1;
  }
  memcpy_s(dstY, width * height, srcY, width * height);
  // Rounds up, so an odd last luma column still has its chroma sample: width 5 has 3 per row.
  const unsigned chromaWidth = (width + 1) / 2;
  HalvePlaneVertically(srcU, srcStrideU, dstU, dstStrideU, chromaWidth, height);
  HalvePlaneVertically(srcV, srcStrideV, dstV, dstStrideV, chromaWidth, height);
  return 0;
}

// The wrappers lay the frame out packed; an odd size has no packed I420 layout
// that the halved chroma fits in, so it is refused.
int ConvertI444ToI420(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  // With even sizes the halved planes are exactly width / 2 by height / 2, which the fixed offsets
  // below depend on.
  if (!UsablePicture(width, height) || (width & 1) || (height & 1)) {
    return -1;
  }
  const unsigned size = width * height;
  const int chromaStride = static_cast<int>(width / 2);
  // The source planes are all full size, one after another. In the output V starts a quarter of
  // size after U: for 640 x 480, U is at 307200 and V at 384000.
  int result = convert_i444_to_i420(
      src, static_cast<int>(width), src + size, static_cast<int>(width), src + 2 * size,
      static_cast<int>(width), dst, static_cast<int>(width), dst + size, chromaStride,
      dst + size * 5 / 4, chromaStride, width, height);
  // The size has already passed the same check, so only a null src or dst can fail here. That
  // gives 0, while a refused size gives -1.
  return result < 0 ? 0 : static_cast<int>(size * 3 / 2);
}

int ConvertI422ToI420(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  if (!UsablePicture(width, height) || (width & 1) || (height & 1)) {
    return -1;
  }
  const unsigned size = width * height;
  const int chromaStride = static_cast<int>(width / 2);
  // Each 4:2:2 chroma plane takes size / 2 bytes, half the width at full height, so V starts at
  // size + size / 2.
  int result = convert_i422_to_i420(src, static_cast<int>(width), src + size, chromaStride,
                                    src + size + size / 2, chromaStride, dst,
                                    static_cast<int>(width), dst + size, chromaStride,
                                    dst + size * 5 / 4, chromaStride, width, height);
  return result < 0 ? 0 : static_cast<int>(size * 3 / 2);
}

}  // namespace lvx_engine
