/* The raw-image converters that the library exports under plain C names. */
#ifndef LVX_IMAGE_EXPORTS_H
#define LVX_IMAGE_EXPORTS_H

#include "lvx_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bottom-up RGB24 (bytes B, G, R) centred into an I420 destination of another size:
 * cropped where the source is larger, padded black where it is smaller. */
LVX_API int ConvertRGB24ToI420(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                               unsigned char *dst, unsigned dstWidth, unsigned dstHeight);
/* Bytes A, R, G, B per pixel into an I420 frame of the same size. */
LVX_API int ConvertARGBMacToI420(unsigned width, unsigned height, const unsigned char *src,
                                 unsigned char *dst);
/* B, G, R to B, G, R, 255, written bottom-up; dstStride in pixels, 0 for the width. */
LVX_API int ConvertRGB24ToARGB(const unsigned char *src, unsigned char *dst, unsigned width,
                               unsigned height, unsigned dstStride);

#ifdef __cplusplus
}
#endif

#endif
