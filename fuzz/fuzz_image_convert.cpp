// Fuzzes the conversions to and from I420: ConvertToI420 and ConvertFromI420
// over drawn types, sizes, rotations and the interlaced flag, and the exported
// converters with their strides and fitting sizes. Every source and destination
// is a guard-page buffer of exactly the frame size its type has (CalcBufferSize)
// or that the converter's stride and size give.
#include <cstdint>

#include "convert_from_i420.h"
#include "convert_to_i420.h"
#include "image_fuzz_util.h"
#include "rgb_to_i420.h"
#include "yuv_to_i420.h"

namespace {

using namespace lvx_engine;
using image_fuzz::DrawExtent;
using image_fuzz::DrawRotation;
using image_fuzz::DrawStride;
using image_fuzz::Picture;

// Both ends of the range are included, so 21 values can come out, and the number is cast without
// asking whether the enum names it. When the input runs out the draw yields 0.
VideoType DrawType(FuzzedDataProvider &data)
{
  return static_cast<VideoType>(data.ConsumeIntegralInRange<int>(0, 20));
}

void ToI420(FuzzedDataProvider &data)
{
  const VideoType type = DrawType(data);
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  const int rotation = DrawRotation(data);
  const int interlaced = data.ConsumeBool();
  auto src = Picture(data, CalcBufferSize(type, w, h));
  auto dst = Picture(data, CalcBufferSize(kVplibI420, w, h));
  ConvertToI420(type, src->data(), w, h, dst->data(), interlaced, RotationFromDegrees(rotation));
}

void FromI420(FuzzedDataProvider &data)
{
  const VideoType type = DrawType(data);
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  auto src = Picture(data, CalcBufferSize(kVplibI420, w, h));
  auto dst = Picture(data, CalcBufferSize(type, w, h));
  // The rotation is drawn inside the call, after both pictures. It is the only argument that
  // consumes input, so the unspecified order in which arguments are evaluated doesn't matter.
  ConvertFromI420(type, src->data(), w, h, dst->data(), 0, RotationFromDegrees(DrawRotation(data)));
}

// Converters that take a destination stride in pixels.
typedef int (*StridedFn)(const unsigned char *, unsigned char *, unsigned, unsigned, unsigned);
struct Strided {
  StridedFn fn;
  unsigned bytesPerPixel;  // per destination pixel of a row of stride pixels
};

void FromI420Strided(FuzzedDataProvider &data)
{
  static const Strided kConverters[] = {
      {ConvertI420ToARGB, 4},       {ConvertI420ToARGBMac, 4},     {ConvertI420ToRGBAMac, 4},
      {ConvertI420ToRGBAIPhone, 4}, {ConvertI420ToARGB4444, 2},    {ConvertI420ToARGB4444_EX, 2},
      {ConvertI420ToARGB1555, 2},   {ConvertI420ToARGB1555_EX, 2}, {ConvertI420ToYUY2, 2},
      {ConvertI420ToUYVY, 2},
  };
  const Strided c = data.PickValueInArray(kConverters);
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  const unsigned stride = DrawStride(data, w);
  // A stride of 0 stands for tightly packed rows, so the row length falls back to w here, while
  // the converter still receives the 0.
  const unsigned rowPixels = stride == 0 ? w : stride;
  auto src = Picture(data, CalcBufferSize(kVplibI420, w, h));
  // The last row counts with its full stride as well: stride 10, 4 rows and 2 bytes per pixel give
  // 80 bytes, whatever w is. The cast makes the product a size_t from the first factor on.
  auto dst = Picture(data, static_cast<size_t>(rowPixels) * h * c.bytesPerPixel);
  c.fn(src->data(), dst->data(), w, h, stride);
}

// I420 with Y rows stride apart and chroma rows stride / 2 apart (YV12: V first).
void FromI420PlanarStrided(FuzzedDataProvider &data)
{
  const bool yv12 = data.ConsumeBool();
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  const unsigned stride = DrawStride(data, w);
  const unsigned rowPixels = stride == 0 ? w : stride;
  auto src = Picture(data, CalcBufferSize(kVplibI420, w, h));
  // Evaluated from left to right, so the product is tripled before it is halved. A row of 6 and 4
  // rows give 24 * 3 / 2 = 36 bytes: 24 of Y and two chroma planes of 3 by 2.
  auto dst = Picture(data, static_cast<size_t>(rowPixels) * h * 3 / 2);
  if (yv12) {
    ConvertI420ToYV12(src->data(), dst->data(), w, h, stride);
  } else {
    ConvertI420ToI420(src->data(), dst->data(), w, h, stride);
  }
}

// Converters of one size with a fixed number of bytes per pixel on the other side.
typedef int (*FromFn)(const unsigned char *, unsigned char *, unsigned, unsigned);
// The types serve only to size the two buffers through CalcBufferSize and are not passed to fn. An
// entry may therefore name a type just for its byte count, as I422ToI420 does with kVplibYUY2.
struct Fixed {
  FromFn fn;
  VideoType in, out;
};

// This wrapper and the six after it give converters the FromFn signature so that one table can
// hold them. Width and height are both unsigned, so a swap of the two would compile without
// complaint.
int NV12ToI420(const unsigned char *src, unsigned char *dst, unsigned w, unsigned h)
{
  return ConvertNV12ToI420(src, dst, w, h);
}
int RGB565ToI420(const unsigned char *src, unsigned char *dst, unsigned w, unsigned h)
{
  return ConvertRGB565ToI420(src, w, h, dst);
}
int YV12ToI420(const unsigned char *src, unsigned char *dst, unsigned w, unsigned h)
{
  return ConvertYV12ToI420(src, w, h, dst);
}
int ARGBMacToI420(const unsigned char *src, unsigned char *dst, unsigned w, unsigned h)
{
  return ConvertARGBMacToI420(w, h, src, dst);
}
int YUY2ToI420(const unsigned char *src, unsigned char *dst, unsigned w, unsigned h)
{
  return ConvertYUY2ToI420(w, h, src, dst);
}
int UYVYToI420(const unsigned char *src, unsigned char *dst, unsigned w, unsigned h)
{
  return ConvertUYVYToI420(w, h, src, dst);
}
int I422ToI420(const unsigned char *src, unsigned char *dst, unsigned w, unsigned h)
{
  return ConvertI422ToI420(src, dst, w, h);
}

void FixedConverters(FuzzedDataProvider &data)
{
  static const Fixed kConverters[] = {
      {ConvertI420ToRGB24, kVplibI420, kVplibRGB24},
      {ConvertI420ToRGB24_EX, kVplibI420, kVplibRGB24},
      {ConvertI420ToRGB565, kVplibI420, kVplibRGB565},
      {ConvertI420ToRGB565_EX, kVplibI420, kVplibRGB565},
      {ConvertI420ToRGB565Android, kVplibI420, kVplibRGB565},
      {ConvertI420ToNV12, kVplibI420, kVplibNV12},
      {ConvertI420ToNV21, kVplibI420, kVplibNV21},
      {ConvertNV12ToRGB565, kVplibNV12, kVplibRGB565},
      {NV12ToI420, kVplibNV12, kVplibI420},
      {ConvertNV21ToI420, kVplibNV21, kVplibI420},
      {YV12ToI420, kVplibYV12, kVplibI420},
      {RGB565ToI420, kVplibRGB565, kVplibI420},
      {ARGBMacToI420, kVplibARGB, kVplibI420},
      {YUY2ToI420, kVplibYUY2, kVplibI420},
      {UYVYToI420, kVplibUYVY, kVplibI420},
      {I422ToI420, kVplibYUY2, kVplibI420},  // 16 bits per pixel: Y, then half-width U and V
  };
  const Fixed c = data.PickValueInArray(kConverters);
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  auto src = Picture(data, CalcBufferSize(c.in, w, h));
  auto dst = Picture(data, CalcBufferSize(c.out, w, h));
  c.fn(src->data(), dst->data(), w, h);
}

// Converters that centre a picture into a destination of another size.
void FittingConverters(FuzzedDataProvider &data)
{
  const int which = data.ConsumeIntegralInRange<int>(0, 4);
  const unsigned sw = DrawExtent(data), sh = DrawExtent(data);
  const unsigned dw = DrawExtent(data), dh = DrawExtent(data);
  // Only case 0 reads RGB24 at 3 bytes per pixel; the other four read packed YUV at 2. A source of
  // 4 by 2 is thus 24 or 16 bytes.
  const unsigned bytes = which == 0 ? 3 : 2;
  auto src = Picture(data, static_cast<size_t>(sw) * sh * bytes);
  auto dst = Picture(data, CalcBufferSize(kVplibI420, dw, dh));
  switch (which) {
    case 0:
      ConvertRGB24ToI420(src->data(), sw, sh, dst->data(), dw, dh);
      break;
    case 1:
      ConvertYUY2ToI420(src->data(), sw, sh, dst->data(), dw, dh);
      break;
    case 2:
      ConvertUYVYToI420(src->data(), sw, sh, dst->data(), dw, dh);
      break;
    case 3:
      ConvertYUY2ToI420interlaced(src->data(), sw, sh, dst->data(), dw, dh);
      break;
    default:
      ConvertUYVYToI420interlaced(src->data(), sw, sh, dst->data(), dw, dh);
      break;
  }
}

// NV12 planes of their own with a row stride, as a decoder hands them out.
void StridedNV12(FuzzedDataProvider &data)
{
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  const unsigned stride = DrawStride(data, w);
  // The number of full strides before the last row; the test keeps h - 1 from wrapping round when
  // h is 0.
  const size_t rows = h > 0 ? h - 1 : 0;
  // The last row ends after w bytes, not after a whole stride: stride 10, w 8 and h 4 give 3 * 10
  // + 8 = 38. A converter that touches the padding behind the last row leaves the buffer.
  auto y = Picture(data, rows * stride + w);
  // Chroma rows are an even stride apart and hold whole UV pairs. Stride 11, w 8 and h 4 give one
  // step of 10 plus 8, so 18 bytes. With fewer than two rows h / 2 is 0, and the test stops h / 2
  // - 1 from wrapping.
  auto uv = Picture(data, (h / 2 > 0 ? (h / 2 - 1) * (stride & ~1u) : 0) + 2 * (w / 2));
  auto dst = Picture(data, CalcBufferSize(kVplibI420, w, h));
  H264_ConvertNV12ToI420(y->data(), uv->data(), dst->data(), stride, w, h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  FuzzedDataProvider data(bytes, size);
  switch (data.ConsumeIntegralInRange<int>(0, 6)) {
    case 0:
      ToI420(data);
      break;
    case 1:
      FromI420(data);
      break;
    case 2:
      FromI420Strided(data);
      break;
    case 3:
      FromI420PlanarStrided(data);
      break;
    case 4:
      FixedConverters(data);
      break;
    case 5:
      StridedNV12(data);
      break;
    // Takes 6, the top of the drawn range. A new case needs the range widened as well, or it is
    // never reached.
    default:
      FittingConverters(data);
      break;
  }
  return 0;
}
