#include "convert_to_i420.h"

#include <libyuv/convert.h>
#include <libyuv/video_common.h>

#include "checked_string.h"
#include "rgb_to_i420.h"
#include "row_kernels.h"
#include "yuv_to_i420.h"

namespace lvx_engine {

namespace {

// Value 16: a 32-bit format that is accepted and left unconverted.
const int kVplibPassThrough = 16;

bool ValidRotation(int degrees)
{
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270 || degrees == -90;
}

// libyuv does the conversion; a failure there is a failure here.
int ConvertWithLibyuv(uint32_t fourcc, const unsigned char *src, size_t sampleSize, unsigned width,
                      unsigned height, unsigned char *dst, int degrees)
{
  const int lumaStride = static_cast<int>((degrees == 90 || degrees == 270) ? height : width);
  unsigned char *dstU = dst + width * height;
  unsigned char *dstV = dstU + width * height / 4;
  int result = libyuv::ConvertToI420(
      src, sampleSize, dst, lumaStride, dstU, lumaStride / 2, dstV, lumaStride / 2, 0, 0,
      static_cast<int>(width), static_cast<int>(height), static_cast<int>(width),
      static_cast<int>(height), static_cast<libyuv::RotationMode>(degrees), fourcc);
  return result == 0 ? static_cast<int>(width * height * 3 / 2) : -1;
}

int ConvertYV12(const unsigned char *src, unsigned width, unsigned height, unsigned char *dst,
                int degrees)
{
  switch (degrees) {
    case 0:
      return ConvertYV12ToI420(src, width, height, dst);
    case 90:
      return ConvertToI420AndRotateClockwise(src, width, height, dst, height, width, kVplibYV12);
    case 180:
      return ConvertToI420AndMirrorUpDown(src, dst, width, height, kVplibYV12);
    case 270:
      return ConvertToI420AndRotateAntiClockwise(src, width, height, dst, height, width,
                                                 kVplibYV12);
    default:
      return -1;
  }
}

int ConvertNV12Rotate(const unsigned char *src, unsigned width, unsigned height, unsigned char *dst,
                      int degrees)
{
  // The rotators do not write their source; their signature predates const.
  unsigned char *source = const_cast<unsigned char *>(src);
  switch (degrees) {
    case 0:
      return ConvertNV12ToI420(src, dst, width, height);
    case 90:
      return ConvertNV12ToI420AndRotateClockwise(source, dst, width, height);
    case 180:
      return ConvertNV12ToI420AndRotate180(source, dst, width, height);
    case 270:
      return ConvertNV12ToI420AndRotateAntiClockwise(source, dst, width, height);
    default:
      return 0;
  }
}

// Source chroma planes of an I420 or YV12 picture, as U and V.
struct SourceChroma {
  const unsigned char *u, *v;
  SourceChroma(const unsigned char *src, unsigned width, unsigned height, VideoType type)
  {
    const unsigned char *first = src + width * height;
    const unsigned char *second = first + width * height / 4;
    u = type == kVplibYV12 ? second : first;
    v = type == kVplibYV12 ? first : second;
  }
};

int RotateCentred(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                  unsigned char *dst, unsigned dstWidth, unsigned dstHeight, VideoType type,
                  bool clockwise)
{
  if (type != kVplibI420 && type != kVplibYV12) {
    return -1;
  }
  if (srcWidth == 0 || srcHeight == 0 || dstWidth < srcHeight || dstHeight < srcWidth) {
    return -1;
  }
  const unsigned lumaSize = dstWidth * dstHeight;
  memset_s(dst, lumaSize, 0, lumaSize);
  memset_s(dst + lumaSize, lumaSize / 2, 127, lumaSize / 2);
  const unsigned rowsDown = dstHeight - srcWidth;
  const unsigned colsIn = dstWidth - srcHeight;
  const unsigned chromaStride = dstWidth / 2;
  unsigned char *dstU = dst + lumaSize;
  unsigned char *dstV = dstU + lumaSize / 4;
  const unsigned chromaOffset = (rowsDown / 4) * chromaStride + colsIn / 4;
  SourceChroma chroma(src, srcWidth, srcHeight, type);
  ROW_KERNEL(RotatePlane90)
  (src, srcWidth, srcHeight, dst + (rowsDown / 2) * dstWidth + colsIn / 2, dstWidth, clockwise);
  ROW_KERNEL(RotatePlane90)
  (chroma.u, srcWidth / 2, srcHeight / 2, dstU + chromaOffset, chromaStride, clockwise);
  ROW_KERNEL(RotatePlane90)
  (chroma.v, srcWidth / 2, srcHeight / 2, dstV + chromaOffset, chromaStride, clockwise);
  return static_cast<int>(lumaSize * 3 / 2);
}

// Row k of dst is row rows-1-k of src read backwards.
void TurnPlane180(const unsigned char *src, unsigned char *dst, unsigned width, unsigned rows)
{
  for (unsigned k = 0; k < rows; ++k) {
    ROW_KERNEL(ReverseRow)(src + (rows - 1 - k) * width, dst + k * width, width);
  }
}

}  // namespace

int ConvertToI420(VideoType type, const unsigned char *src, unsigned width, unsigned height,
                  unsigned char *dst, int interlaced, VideoRotationMode rotation)
{
  if (width == 0 || height == 0) {
    return -1;
  }
  const int requested = static_cast<int>(rotation);
  const bool valid = ValidRotation(requested);
  const int degrees = requested == -90 ? 270 : requested;
  const size_t i420Size = static_cast<size_t>(width) * height * 3 / 2;
  switch (static_cast<int>(type)) {
    case kVplibI420:
      return valid ? ConvertWithLibyuv(libyuv::FOURCC_I420, src, i420Size, width, height, dst,
                                       degrees)
                   : 0;
    case kVplibNV21:
      return valid ? ConvertWithLibyuv(libyuv::FOURCC_NV21, src, i420Size, width, height, dst,
                                       degrees)
                   : 0;
    case kVplibNV12:
      return valid ? ConvertWithLibyuv(libyuv::FOURCC_NV12, src, i420Size, width, height, dst,
                                       degrees)
                   : 0;
    case kVplibARGB:
      return ConvertWithLibyuv(libyuv::FOURCC_ABGR, src, static_cast<size_t>(width) * height * 4,
                               width, height, dst, 0);
    case kVplibRGB24:
      return ConvertRGB24ToI420(width, height, src, dst);
    case kVplibRGB565:
      return ConvertRGB565ToI420(src, width, height, dst);
    case kVplibYUY2:
      return interlaced ? ConvertYUY2ToI420interlaced(src, width, height, dst, width, height)
                        : ConvertYUY2ToI420(src, width, height, dst, width, height);
    case kVplibUYVY:
      return interlaced ? ConvertUYVYToI420interlaced(src, width, height, dst, width, height)
                        : ConvertUYVYToI420(width, height, src, dst);
    case kVplibYV12:
      return ConvertYV12(src, width, height, dst, degrees);
    case kVplibNV12Rotate:
      return ConvertNV12Rotate(src, width, height, dst, degrees);
    case kVplibPassThrough:
      return 0;
    default:
      return -1;
  }
}

int ConvertToI420AndRotateClockwise(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                                    unsigned char *dst, unsigned dstWidth, unsigned dstHeight,
                                    VideoType type)
{
  return RotateCentred(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, type, true);
}

int ConvertToI420AndRotateAntiClockwise(const unsigned char *src, unsigned srcWidth,
                                        unsigned srcHeight, unsigned char *dst, unsigned dstWidth,
                                        unsigned dstHeight, VideoType type)
{
  return RotateCentred(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, type, false);
}

int ConvertToI420AndMirrorUpDown(const unsigned char *src, unsigned char *dst, unsigned width,
                                 unsigned height, VideoType type)
{
  if ((type != kVplibI420 && type != kVplibYV12) || width == 0 || height == 0) {
    return -1;
  }
  const unsigned lumaSize = width * height;
  SourceChroma chroma(src, width, height, type);
  TurnPlane180(src, dst, width, height);
  TurnPlane180(chroma.u, dst + lumaSize, width / 2, height / 2);
  TurnPlane180(chroma.v, dst + lumaSize + lumaSize / 4, width / 2, height / 2);
  return static_cast<int>(lumaSize + 2 * (width / 2) * (height / 2));
}

}  // namespace lvx_engine
