// YUV layouts (packed 4:2:2, semi-planar and planar 4:2:0, planar 4:2:2 and
// 4:4:4) to I420, some rotating or fitting into another size.
#pragma once

namespace lvx_engine {

int ConvertYV12ToI420(const unsigned char *src, unsigned width, unsigned height,
                      unsigned char *dst);
int ConvertNV12ToI420(const unsigned char *src, unsigned char *dst, unsigned width,
                      unsigned height);
int ConvertNV12ToI420_NEON(const unsigned char *src, unsigned char *dst, unsigned width,
                           unsigned height);
int ConvertNV21ToI420(const unsigned char *src, unsigned char *dst, unsigned width,
                      unsigned height);
// Y rows srcStride apart, chroma rows srcStride rounded down to even apart; 0 on success.
int H264_ConvertNV12ToI420(const unsigned char *srcY, const unsigned char *srcUV,
                           unsigned char *dst, unsigned srcStride, unsigned width, unsigned height);
// Cuts the inclusive rectangle out of an NV12 picture; 0 on success.
int ConvertNV12ToNV12(const unsigned char *src, int stride, int height, int leftX, int topY,
                      int rightX, int bottomY, unsigned char *dst);

int ConvertNV12ToI420AndRotate180(unsigned char *src, unsigned char *dst, unsigned width,
                                  unsigned height);
int ConvertNV21ToI420AndRotate180(unsigned char *src, unsigned char *dst, unsigned width,
                                  unsigned height);
// The 90-degree rotators produce a frame height pixels wide and width pixels high.
int ConvertNV12ToI420AndRotateClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                        unsigned height);
int ConvertNV12ToI420AndRotateClockwise_NEON(unsigned char *src, unsigned char *dst, unsigned width,
                                             unsigned height);
int ConvertNV21ToI420AndRotateClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                        unsigned height);
int ConvertNV12ToI420AndRotateAntiClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                            unsigned height);
int ConvertNV12ToI420AndRotateAntiClockwise_NEON(unsigned char *src, unsigned char *dst,
                                                 unsigned width, unsigned height);
int ConvertNV21ToI420AndRotateAntiClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                            unsigned height);

// Packed 4:2:2 of the same size.
int ConvertYUY2ToI420(unsigned width, unsigned height, const unsigned char *src,
                      unsigned char *dst);
int ConvertUYVYToI420(unsigned width, unsigned height, const unsigned char *src,
                      unsigned char *dst);
// Packed 4:2:2 centred into a destination of another size.
int ConvertYUY2ToI420(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                      unsigned char *dst, unsigned dstWidth, unsigned dstHeight);
int ConvertUYVYToI420(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                      unsigned char *dst, unsigned dstWidth, unsigned dstHeight);
// The same with the odd rows rebuilt from the even rows.
int ConvertYUY2ToI420interlaced(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                                unsigned char *dst, unsigned dstWidth, unsigned dstHeight);
int ConvertUYVYToI420interlaced(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                                unsigned char *dst, unsigned dstWidth, unsigned dstHeight);

int ConvertI444ToI420(const unsigned char *src, unsigned char *dst, unsigned width,
                      unsigned height);
int ConvertI422ToI420(const unsigned char *src, unsigned char *dst, unsigned width,
                      unsigned height);
// Cores of the two above: 0, or -1 for a zero size or a null plane.
int convert_i444_to_i420(const unsigned char *srcY, int srcStrideY, const unsigned char *srcU,
                         int srcStrideU, const unsigned char *srcV, int srcStrideV,
                         unsigned char *dstY, int dstStrideY, unsigned char *dstU, int dstStrideU,
                         unsigned char *dstV, int dstStrideV, unsigned width, unsigned height);
int convert_i422_to_i420(const unsigned char *srcY, int srcStrideY, const unsigned char *srcU,
                         int srcStrideU, const unsigned char *srcV, int srcStrideV,
                         unsigned char *dstY, int dstStrideY, unsigned char *dstU, int dstStrideU,
                         unsigned char *dstV, int dstStrideV, unsigned width, unsigned height);

// Rounded 2 x 2 box average of a row and the row srcStride below it.
void ScaleRowDown2Box_C(const unsigned char *src, int srcStride, unsigned char *dst, int dstWidth);
// Rounded average of a row and the row srcStride below it.
void HalfRow_C(const unsigned char *src, int srcStride, unsigned char *dst, int width);

}  // namespace lvx_engine
