// The one entry through which captured and application pictures become I420.
#pragma once

#include "video_type.h"

namespace lvx_engine {

// Converts a width x height picture of the given type into an I420 frame;
// rotated by 90 or 270 degrees that frame is height wide and width high.
// interlaced selects the interlaced YUY2 and UYVY converters.
int ConvertToI420(VideoType type, const unsigned char *src, unsigned width, unsigned height,
                  unsigned char *dst, int interlaced, VideoRotationMode rotation);

// I420 or YV12 turned by 90 degrees and centred into a black frame of at least
// the rotated size.
int ConvertToI420AndRotateClockwise(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                                    unsigned char *dst, unsigned dstWidth, unsigned dstHeight,
                                    VideoType type);
int ConvertToI420AndRotateAntiClockwise(const unsigned char *src, unsigned srcWidth,
                                        unsigned srcHeight, unsigned char *dst, unsigned dstWidth,
                                        unsigned dstHeight, VideoType type);
// I420 or YV12 turned by 180 degrees.
int ConvertToI420AndMirrorUpDown(const unsigned char *src, unsigned char *dst, unsigned width,
                                 unsigned height, VideoType type);

}  // namespace lvx_engine
