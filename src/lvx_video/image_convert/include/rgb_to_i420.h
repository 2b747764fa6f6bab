// Packed RGB to I420 with the library's integer BT.601 (limited range) formulas.
#pragma once

#include "lvx_image_exports.h"

namespace lvx_engine {

// RGB24 (bytes B, G, R, rows top to bottom) into an I420 frame of the same size.
int ConvertRGB24ToI420(unsigned width, unsigned height, const unsigned char *src,
                       unsigned char *dst);
// Bottom-up RGB24 centred into a destination of another size: cropped where
// the source is larger, padded black where it is smaller. This form and the
// two below are exported under their C names (lvx_image_exports.h).
extern "C" LVX_API int ConvertRGB24ToI420(const unsigned char *src, unsigned srcWidth,
                                          unsigned srcHeight, unsigned char *dst, unsigned dstWidth,
                                          unsigned dstHeight);
int ConvertRGB565ToI420(const unsigned char *src, unsigned width, unsigned height,
                        unsigned char *dst);
// Bytes A, R, G, B per pixel.
extern "C" LVX_API int ConvertARGBMacToI420(unsigned width, unsigned height,
                                            const unsigned char *src, unsigned char *dst);
// B, G, R to B, G, R, 255, written bottom-up; dstStride in pixels, 0 for the width.
extern "C" LVX_API int ConvertRGB24ToARGB(const unsigned char *src, unsigned char *dst,
                                          unsigned width, unsigned height, unsigned dstStride);

}  // namespace lvx_engine
