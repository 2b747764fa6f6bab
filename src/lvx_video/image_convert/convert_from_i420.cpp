// I420 to packed 4:2:2 and other planar layouts, and the dispatcher.
#include "convert_from_i420.h"

#include "checked_string.h"
#include "dest_stride.h"
#include "packed_layout.h"
#include "row_kernel_table.h"
#include "row_kernels.h"
#include "i420_layout.h"

namespace lvx_engine {

namespace {

// Both rows of a pair carry the pair's chroma; rows 2 x stride bytes apart.
int ToPacked422(const PackedLayout &layout, const unsigned char *src, unsigned char *dst,
                unsigned width, unsigned height, unsigned stride)
{
  // A stride of 0 has become the width after this call. The stride counts pixels, so byte offsets
  // into dst double it: packed 4:2:2 takes two bytes per pixel.
  if (!ResolveStride(width, height, &stride)) {
    return -1;
  }
  const I420SourcePlanes planes(src, width, height);
  // Rows go in pairs because one chroma row serves two luma rows: rows 2 and 3 both read chroma
  // row 1.
  for (unsigned row = 0; row + 1 < height; row += 2) {
    const unsigned char *u = planes.u + (row / 2) * planes.chromaStride;
    const unsigned char *v = planes.v + (row / 2) * planes.chromaStride;
    for (unsigned r = row; r < row + 2; ++r) {
      const unsigned char *y = src + r * width;
      unsigned char *d = dst + r * stride * 2;
      for (unsigned j = 0; j < width / 2; ++j) {
        // Four bytes carry two pixels, and layout gives each sample's place among the four, so one
        // loop serves both byte orders. For j = 3, pixels 6 and 7 share u[3] and v[3] and land in
        // bytes 12 to 15.
        d[4 * j + layout.y0] = y[2 * j];
        d[4 * j + layout.u] = u[j];
        d[4 * j + layout.y1] = y[2 * j + 1];
        d[4 * j + layout.v] = v[j];
      }
    }
  }
  return static_cast<int>(height * stride * 2);
}

// Copies width bytes of each row, from rows srcStride apart into rows dstStride apart.
void CopyPlane(const unsigned char *src, unsigned srcStride, unsigned width, unsigned rows,
               unsigned char *dst, unsigned dstStride)
{
  for (unsigned r = 0; r < rows; ++r) {
    // The bound is width, not dstStride, so the padding at the end of a destination row keeps its
    // old bytes.
    memcpy_s(dst + r * dstStride, width, src + r * srcStride, width);
  }
}

// Copies luma unchanged and weaves the two chroma planes into one plane of byte pairs behind it, V
// leading when vFirst is set. Returns the frame size, or -1 before anything is written.
int Interleave(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
               bool vFirst)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const I420Layout frame(width, height);
  const I420SourcePlanes in(src, frame);
  memcpy_s(dst, frame.lumaSize, src, frame.lumaSize);
  unsigned char *pairs = dst + frame.lumaSize;
  const unsigned count = static_cast<unsigned>(frame.chromaSize);
  const unsigned char *first = vFirst ? in.v : in.u;
  const unsigned char *second = vFirst ? in.u : in.v;
  // The installed kernel runs only when the 2 * count bytes of pairs lie clear of the whole source
  // frame. Otherwise the portable form is called directly, whatever is installed.
  if (Disjoint(src, frame.frameSize, pairs, 2 * count)) {
    InstalledRowKernels().MergeUVRow(first, second, pairs, count);
  } else {
    MergeUVRow_C(first, second, pairs, count);
  }
  return static_cast<int>(frame.frameSize);
}

}  // namespace

int ConvertI420ToYUY2(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride)
{
  return ToPacked422(kYUY2, src, dst, width, height, stride);
}

int ConvertI420ToUYVY(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride)
{
  return ToPacked422(kUYVY, src, dst, width, height, stride);
}

int ConvertI420ToYV12(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride)
{
  if (!ResolveStride(width, height, &stride)) {
    return -1;
  }
  const I420SourcePlanes in(src, width, height);
  CopyPlane(src, width, width, height, dst, stride);
  // V is written before U. A chroma plane takes a quarter of the luma size, which puts U at 5/4 of
  // it: with stride 8 and height 4, V starts at byte 32 and U at byte 40.
  CopyPlane(in.v, in.chromaStride, width / 2, height / 2, dst + height * stride, stride / 2);
  CopyPlane(in.u, in.chromaStride, width / 2, height / 2, dst + height * stride * 5 / 4,
            stride / 2);
  return static_cast<int>(height * stride * 3 / 2);
}

int ConvertI420ToNV12(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  return Interleave(src, dst, width, height, false);
}

int ConvertI420ToNV21(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  return Interleave(src, dst, width, height, true);
}

int ConvertI420ToI420(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride)
{
  // Fewer than two rows hold no full chroma row; the answer is 0, with nothing written and no size
  // check made.
  if (height < 2) {
    return 0;
  }
  // The larger of the two is checked because source offsets grow with width and destination
  // offsets with stride.
  if (!PictureSizeFits(stride > width ? stride : width, height)) {
    return -1;
  }
  // Without padding the frame is one block, so a single copy does: 8 x 4 gives 8 * 2 * 3 = 48
  // bytes. This test has to come before the one for a short stride, which would refuse 0.
  if (stride == 0 || stride == width) {
    memcpy_s(dst, width * (height / 2) * 3, src, width * (height / 2) * 3);
    return static_cast<int>(width * (height / 2) * 3);
  }
  if (stride < width) {
    return -1;
  }
  const I420SourcePlanes in(src, width, height);
  unsigned char *dstU = dst + height * stride;
  unsigned char *dstV = dstU + (height / 2) * (stride / 2);
  CopyPlane(src, width, width, height, dst, stride);
  CopyPlane(in.u, in.chromaStride, width / 2, height / 2, dstU, stride / 2);
  CopyPlane(in.v, in.chromaStride, width / 2, height / 2, dstV, stride / 2);
  return static_cast<int>(stride * (height / 2) * 3);
}

// Chooses the converter by type; interlaced and rotation have no effect. YUY2, YV12 and UYVY get
// stride 0, meaning rows packed at the picture width. A type without a case gives 0, whereas a
// refused picture gives -1.
int ConvertFromI420(VideoType type, const unsigned char *src, unsigned width, unsigned height,
                    unsigned char *dst, int /*interlaced*/, VideoRotationMode /*rotation*/)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  switch (type) {
    case kVplibI420: {
      const unsigned size = CalcBufferSize(kVplibI420, width, height);
      memcpy_s(dst, size, src, size);
      return static_cast<int>(size);
    }
    case kVplibRGB24:
      return ConvertI420ToRGB24(src, dst, width, height);
    case kVplibARGB:
      return ConvertI420ToARGB(src, dst, width, height, 0);
    case kVplibARGB4444:
      return ConvertI420ToARGB4444(src, dst, width, height, 0);
    case kVplibRGB565:
      return ConvertI420ToRGB565(src, dst, width, height);
    case kVplibARGB1555:
      return ConvertI420ToARGB1555(src, dst, width, height, 0);
    case kVplibYUY2:
      return ConvertI420ToYUY2(src, dst, width, height, 0);
    case kVplibYV12:
      return ConvertI420ToYV12(src, dst, width, height, 0);
    case kVplibUYVY:
      return ConvertI420ToUYVY(src, dst, width, height, 0);
    default:
      return 0;
  }
}

}  // namespace lvx_engine
