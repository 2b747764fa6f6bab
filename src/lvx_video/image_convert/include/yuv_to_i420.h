// YUV layouts (packed 4:2:2, semi-planar and planar 4:2:0, planar 4:2:2 and
// 4:4:4) to I420, some rotating or fitting into another size.
#pragma once

#include "lvx_export.h"

namespace lvx_engine {

LVX_API int ConvertYV12ToI420(const unsigned char *src, unsigned width, unsigned height,
                              unsigned char *dst);
LVX_API int ConvertNV12ToI420(const unsigned char *src, unsigned char *dst, unsigned width,
                              unsigned height);
LVX_API int ConvertNV12ToI420_NEON(const unsigned char *src, unsigned char *dst, unsigned width,
                                   unsigned height);
LVX_API int ConvertNV21ToI420(const unsigned char *src, unsigned char *dst, unsigned width,
                              unsigned height);
// Y rows srcStride apart, chroma rows srcStride rounded down to even apart; 0 on success.
LVX_API int H264_ConvertNV12ToI420(const unsigned char *srcY, const unsigned char *srcUV,
                                   unsigned char *dst, unsigned srcStride, unsigned width,
                                   unsigned height);
// Cuts the inclusive rectangle out of an NV12 picture; 0 on success.
LVX_API int ConvertNV12ToNV12(const unsigned char *src, int stride, int height, int leftX, int topY,
                              int rightX, int bottomY, unsigned char *dst);

LVX_API int ConvertNV12ToI420AndRotate180(unsigned char *src, unsigned char *dst, unsigned width,
                                          unsigned height);
LVX_API int ConvertNV21ToI420AndRotate180(unsigned char *src, unsigned char *dst, unsigned width,
                                          unsigned height);
// The 90-degree rotators produce a frame height pixels wide and width pixels high.
LVX_API int ConvertNV12ToI420AndRotateClockwise(unsigned char *src, unsigned char *dst,
                                                unsigned width, unsigned height);
LVX_API int ConvertNV12ToI420AndRotateClockwise_NEON(unsigned char *src, unsigned char *dst,
                                                     unsigned width, unsigned height);
LVX_API int ConvertNV21ToI420AndRotateClockwise(unsigned char *src, unsigned char *dst,
                                                unsigned width, unsigned height);
LVX_API int ConvertNV12ToI420AndRotateAntiClockwise(unsigned char *src, unsigned char *dst,
                                                    unsigned width, unsigned height);
LVX_API int ConvertNV12ToI420AndRotateAntiClockwise_NEON(unsigned char *src, unsigned char *dst,
                                                         unsigned width, unsigned height);
LVX_API int ConvertNV21ToI420AndRotateAntiClockwise(unsigned char *src, unsigned char *dst,
                                                    unsigned width, unsigned height);

// Packed 4:2:2 of the same size.
LVX_API int ConvertYUY2ToI420(unsigned width, unsigned height, const unsigned char *src,
                              unsigned char *dst);
LVX_API int ConvertUYVYToI420(unsigned width, unsigned height, const unsigned char *src,
                              unsigned char *dst);
// Packed 4:2:2 centred into a destination of another size.
LVX_API int ConvertYUY2ToI420(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                              unsigned char *dst, unsigned dstWidth, unsigned dstHeight);
LVX_API int ConvertUYVYToI420(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                              unsigned char *dst, unsigned dstWidth, unsigned dstHeight);
// The same with the odd rows rebuilt from the even rows.
LVX_API int ConvertYUY2ToI420interlaced(const unsigned char *src, unsigned srcWidth,
                                        unsigned srcHeight, unsigned char *dst, unsigned dstWidth,
                                        unsigned dstHeight);
LVX_API int ConvertUYVYToI420interlaced(const unsigned char *src, unsigned srcWidth,
                                        unsigned srcHeight, unsigned char *dst, unsigned dstWidth,
                                        unsigned dstHeight);

LVX_API int ConvertI444ToI420(const unsigned char *src, unsigned char *dst, unsigned width,
                              unsigned height);
LVX_API int ConvertI422ToI420(const unsigned char *src, unsigned char *dst, unsigned width,
                              unsigned height);
// Cores of the two above: 0, or -1 for a zero size or a null plane.
LVX_API int convert_i444_to_i420(const unsigned char *srcY, int srcStrideY,
                                 const unsigned char *srcU, int srcStrideU,
                                 const unsigned char *srcV, int srcStrideV, unsigned char *dstY,
                                 int dstStrideY, unsigned char *dstU, int dstStrideU,
                                 unsigned char *dstV, int dstStrideV, unsigned width,
                                 unsigned height);
LVX_API int convert_i422_to_i420(const unsigned char *srcY, int srcStrideY,
                                 const unsigned char *srcU, int srcStrideU,
                                 const unsigned char *srcV, int srcStrideV, unsigned char *dstY,
                                 int dstStrideY, unsigned char *dstU, int dstStrideU,
                                 unsigned char *dstV, int dstStrideV, unsigned width,
                                 unsigned height);

// Rounded 2 x 2 box average of a row and the row srcStride below it.
LVX_API void ScaleRowDown2Box_C(const unsigned char *src, int srcStride, unsigned char *dst,
                                int dstWidth);
// Rounded average of a row and the row srcStride below it.
LVX_API void HalfRow_C(const unsigned char *src, int srcStride, unsigned char *dst, int width);

}  // namespace lvx_engine
