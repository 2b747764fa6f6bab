// I420 to display and packed formats (ITU-R BT.601, limited range). A stride
// is the destination row length in pixels, 0 meaning the width; bottom-up
// converters write the picture's first row last.
#pragma once

#include "video_type.h"

namespace lvx_engine {

// The last two arguments are not used.
int ConvertFromI420(VideoType type, const unsigned char *src, unsigned width, unsigned height,
                    unsigned char *dst, int interlaced, VideoRotationMode rotation);

int ConvertI420ToRGB24(const unsigned char *src, unsigned char *dst, unsigned width,
                       unsigned height);
int ConvertI420ToRGB24_EX(const unsigned char *src, unsigned char *dst, unsigned width,
                          unsigned height);
int ConvertI420ToARGB(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride);
// The Mac orders read the first chroma plane as V and the second as U.
int ConvertI420ToARGBMac(const unsigned char *src, unsigned char *dst, unsigned width,
                         unsigned height, unsigned stride);
int ConvertI420ToRGBAMac(const unsigned char *src, unsigned char *dst, unsigned width,
                         unsigned height, unsigned stride);
int ConvertI420ToRGBAIPhone(const unsigned char *src, unsigned char *dst, unsigned width,
                            unsigned height, unsigned stride);
int ConvertI420ToRGB565(const unsigned char *src, unsigned char *dst, unsigned width,
                        unsigned height);
int ConvertI420ToRGB565_EX(const unsigned char *src, unsigned char *dst, unsigned width,
                           unsigned height);
int ConvertI420ToRGB565Android(const unsigned char *src, unsigned char *dst, unsigned width,
                               unsigned height);
int ConvertI420ToARGB4444(const unsigned char *src, unsigned char *dst, unsigned width,
                          unsigned height, unsigned stride);
int ConvertI420ToARGB4444_EX(const unsigned char *src, unsigned char *dst, unsigned width,
                             unsigned height, unsigned stride);
// Rows are width x 2 bytes apart; the stride only enters the result.
int ConvertI420ToARGB1555(const unsigned char *src, unsigned char *dst, unsigned width,
                          unsigned height, unsigned stride);
int ConvertI420ToARGB1555_EX(const unsigned char *src, unsigned char *dst, unsigned width,
                             unsigned height, unsigned stride);
int ConvertI420ToYUY2(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride);
int ConvertI420ToUYVY(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride);
int ConvertI420ToYV12(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride);
int ConvertI420ToNV12(const unsigned char *src, unsigned char *dst, unsigned width,
                      unsigned height);
int ConvertI420ToNV21(const unsigned char *src, unsigned char *dst, unsigned width,
                      unsigned height);
// I420 with Y rows stride bytes apart and chroma rows stride / 2 apart.
int ConvertI420ToI420(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride);
// Bottom-up RGB565 from an NV12 frame.
int ConvertNV12ToRGB565(const unsigned char *src, unsigned char *dst, unsigned width,
                        unsigned height);

}  // namespace lvx_engine
