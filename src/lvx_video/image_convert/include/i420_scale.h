// Packed I420 pictures scaled in place by fixed factors, mirrored, and the
// scaler description record. Averages truncate.
#pragma once

#include <stdint.h>

#include "video_type.h"

namespace lvx_engine {

// Halves both directions; returns the input's byte size.
int ScaleI420FrameQuarter(unsigned width, unsigned height, unsigned char *buffer);
// Halves the width.
int ScaleI420DownHalfFrame(unsigned width, unsigned height, unsigned char *buffer);
// Doubles the width of a (width / 2) x height picture back to width x height.
int ScaleI420UpHalfFrame(unsigned width, unsigned height, unsigned char *buffer);

// The growing scalers replace a buffer whose capacity is below their output
// with a frame buffer (AllocateFrameBuffer) of exactly the output size and
// store the new address through buffer; the caller records the new capacity.
int ScaleI420Up2(unsigned width, unsigned height, unsigned char *&buffer, unsigned capacity,
                 unsigned &newWidth, unsigned &newHeight);
int ScaleI420Up3_2(unsigned width, unsigned height, unsigned char *&buffer, unsigned capacity,
                   unsigned &newWidth, unsigned &newHeight);
int ScaleI420Down1_3(unsigned width, unsigned height, unsigned char *&buffer, unsigned capacity,
                     unsigned &newWidth, unsigned &newHeight);

// Mirror images between separate buffers of the same geometry; 0 on success.
int MirrorI420LeftRight(const unsigned char *src, unsigned char *dst, unsigned width,
                        unsigned height);
int MirrorI420LeftRight_NEON(const unsigned char *src, unsigned char *dst, unsigned width,
                             unsigned height);
// Top to bottom; src and dst may be the same buffer.
int MirrorI420UpDown(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height);

enum interpolatorType { kInterpolatorDefault = 0 };

// A scaler description; nothing in the system creates one.
class interpolator {
 public:
  interpolator() {}
  ~interpolator() {}

  int Set(unsigned srcWidth, unsigned srcHeight, unsigned dstWidth, unsigned dstHeight,
          VideoType srcType, VideoType dstType, interpolatorType type);
  int Method(interpolatorType type);
  int SupportedVideoType(VideoType srcType, VideoType dstType);

  int _method = 0;
  uint32_t _srcWidth = 0;
  uint32_t _srcHeight = 0;
  uint32_t _dstWidth = 0;
  uint32_t _dstHeight = 0;
  int _ready = 0;
};

}  // namespace lvx_engine
