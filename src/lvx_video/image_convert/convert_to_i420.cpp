/*
 * Turns pictures of several RGB, packed and planar formats into a packed I420 frame, with quarter
 * and half turns for some of them. ConvertToI420 checks the size, reduces the rotation to degrees
 * and then hands the picture to libyuv, to a converter for its format or to the rotators defined
 * here. The quarter-turn rotators fill the whole destination first and then centre the turned
 * planes in it. They write through the layout of the destination size, so width and height change
 * places between source and result. Source and destination are separate buffers throughout.
 */
#include "convert_to_i420.h"

#include <libyuv/convert.h>
#include <libyuv/video_common.h>

#include "checked_string.h"
#include "i420_layout.h"
#include "rgb_to_i420.h"
#include "row_kernel_table.h"
#include "row_kernels.h"
#include "yuv_to_i420.h"

namespace lvx_engine {

namespace {

// Value 16: a 32-bit format that is accepted and left unconverted.
const int kVplibPassThrough = 16;

// Anything but these four angles counts as invalid; it is not rounded to the nearest turn.
bool ValidRotation(int degrees)
{
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// libyuv does the conversion into the frame it writes: chroma planes rounded up
// for odd sizes. A failure there is a failure here.
int ConvertWithLibyuv(uint32_t fourcc, const unsigned char *src, size_t sampleSize, unsigned width,
                      unsigned height, unsigned char *dst, int degrees)
{
  // A quarter turn swaps the sides of the output: 640 x 480 turned by 90 fills a frame 480 wide
  // and 640 high. Layout and strides follow the turned size, while libyuv is told the source size.
  const bool turned = degrees == 90 || degrees == 270;
  const unsigned outWidth = turned ? height : width;
  const I420Layout layout(outWidth, turned ? width : height);
  const I420Planes out(dst, layout);
  const int lumaStride = static_cast<int>(outWidth);
  const int chromaStride = static_cast<int>(out.chromaStride);
  // The two zeros are the crop origin, and width and height appear twice, as source size and as
  // crop size, so the whole picture is converted. RotationMode numbers its values in degrees,
  // which is why the plain cast works.
  int result = libyuv::ConvertToI420(
      src, sampleSize, out.y, lumaStride, out.u, chromaStride, out.v, chromaStride, 0, 0,
      static_cast<int>(width), static_cast<int>(height), static_cast<int>(width),
      static_cast<int>(height), static_cast<libyuv::RotationMode>(degrees), fourcc);
  return result == 0 ? static_cast<int>(layout.frameSize) : -1;
}

int ConvertYV12(const unsigned char *src, unsigned width, unsigned height, unsigned char *dst,
                int degrees)
{
  switch (degrees) {
    case 0:
      return ConvertYV12ToI420(src, width, height, dst);
    case 90:
      // Passing height and width as the destination size makes the turned picture fill the frame
      // exactly, so both centring offsets come out as 0.
      return ConvertToI420AndRotateClockwise(src, width, height, dst, height, width, kVplibYV12);
    case 180:
      // This function reverses the row order and the samples within each row, which together make
      // the half turn.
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
      // Any other angle gives 0 here and leaves dst untouched, while ConvertYV12 gives -1.
      return 0;
  }
}

// Source chroma planes of an I420 or YV12 picture, as U and V.
struct SourceChroma {
  const unsigned char *u, *v;
  unsigned width, height;
  SourceChroma(const unsigned char *src, unsigned srcWidth, unsigned srcHeight, VideoType type)
  {
    const I420SourcePlanes planes(src, srcWidth, srcHeight);
    // The planes are located by I420 order, U before V. YV12 stores V first, so the two pointers
    // change places for it.
    u = type == kVplibYV12 ? planes.v : planes.u;
    v = type == kVplibYV12 ? planes.u : planes.v;
    width = planes.chromaStride;
    // An odd height rounds up: 5 luma rows have 3 chroma rows.
    height = srcHeight / 2 + srcHeight % 2;
  }
};

int RotateCentred(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                  unsigned char *dst, unsigned dstWidth, unsigned dstHeight, VideoType type,
                  bool clockwise)
{
  if (type != kVplibI420 && type != kVplibYV12) {
    return -1;
  }
  // Sides are compared crosswise because the turned picture is srcHeight wide and srcWidth high.
  // The unsigned differences below would wrap if either were larger than the frame.
  if (srcWidth == 0 || srcHeight == 0 || dstWidth < srcHeight || dstHeight < srcWidth ||
      !PictureSizeFits(dstWidth, dstHeight)) {
    return -1;
  }
  const I420Layout layout(dstWidth, dstHeight);
  const I420Planes out(dst, layout);
  // The fill comes first because the rotation writes only the picture area, and what remains is
  // the border. One call fills both chroma planes, so it relies on V lying directly behind U.
  memset_s(out.y, layout.lumaSize, 0, layout.lumaSize);
  memset_s(out.u, 2 * layout.chromaSize, 127, 2 * layout.chromaSize);
  const unsigned rowsDown = dstHeight - srcWidth;
  const unsigned colsIn = dstWidth - srcHeight;
  // Chroma moves by half the luma offset. A 320 x 240 picture in a frame 288 wide and 352 high has
  // rowsDown 32 and colsIn 48: luma starts at row 16, column 24, chroma at row 8, column 12.
  const unsigned chromaOffset = (rowsDown / 4) * out.chromaStride + colsIn / 4;
  const SourceChroma chroma(src, srcWidth, srcHeight, type);
  RotatePlane90(src, srcWidth, srcHeight, out.y + (rowsDown / 2) * dstWidth + colsIn / 2, dstWidth,
                clockwise);
  RotatePlane90(chroma.u, chroma.width, chroma.height, out.u + chromaOffset, out.chromaStride,
                clockwise);
  RotatePlane90(chroma.v, chroma.width, chroma.height, out.v + chromaOffset, out.chromaStride,
                clockwise);
  return static_cast<int>(layout.frameSize);
}

// Row k of dst is row rows-1-k of src read backwards.
void TurnPlane180(const unsigned char *src, unsigned char *dst, unsigned width, unsigned rows)
{
  const auto reverseRow = InstalledRowKernels().ReverseRow;
  for (unsigned k = 0; k < rows; ++k) {
    // Needs separate buffers: in place, the first half of the rows would be overwritten before the
    // second half of the loop reads them.
    reverseRow(src + (rows - 1 - k) * width, dst + k * width, width);
  }
}

}  // namespace

int ConvertToI420(VideoType type, const unsigned char *src, unsigned width, unsigned height,
                  unsigned char *dst, int interlaced, VideoRotationMode rotation)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  // Only I420, NV21, NV12, YV12 and the NV12 rotate type use the angle; the other formats are
  // converted upright.
  const int degrees = RotationFromDegrees(rotation);
  const bool valid = ValidRotation(degrees);
  const size_t i420Size = CalcBufferSize(kVplibI420, width, height);
  // The cast to int lets kVplibPassThrough, an int constant of this file, stand as a case beside
  // the enumerators.
  switch (static_cast<int>(type)) {
    case kVplibI420:
      // An invalid angle is answered with 0, not -1, and dst is not written.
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
      // libyuv names this format from the high byte down, so FOURCC_ABGR reads the bytes in memory
      // as R, G, B, A.
      return ConvertWithLibyuv(libyuv::FOURCC_ABGR, src, CalcBufferSize(kVplibARGB, width, height),
                               width, height, dst, 0);
    case kVplibRGB24:
      return ConvertRGB24ToI420(width, height, src, dst);
    case kVplibRGB565:
      return ConvertRGB565ToI420(src, width, height, dst);
    case kVplibYUY2:
      // Only the two packed 4:2:2 formats look at interlaced.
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

// Makes a half turn, not just a vertical flip: luma rows a b / c d become d c / b a. src and dst
// must not overlap.
int ConvertToI420AndMirrorUpDown(const unsigned char *src, unsigned char *dst, unsigned width,
                                 unsigned height, VideoType type)
{
  if ((type != kVplibI420 && type != kVplibYV12) || !UsablePicture(width, height)) {
    return -1;
  }
  const I420Layout layout(width, height);
  const I420Planes out(dst, layout);
  // SourceChroma has sorted the planes into U and V, so the result is I420 for a YV12 source too.
  const SourceChroma chroma(src, width, height, type);
  TurnPlane180(src, out.y, width, height);
  TurnPlane180(chroma.u, out.u, chroma.width, chroma.height);
  TurnPlane180(chroma.v, out.v, chroma.width, chroma.height);
  return static_cast<int>(layout.frameSize);
}

}  // namespace lvx_engine
