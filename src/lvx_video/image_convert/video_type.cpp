/*
 * Computes frame buffer sizes by pixel format and maps one format numbering to another. A size
 * from picture dimensions comes from the I420 layout for the 4:2:0 formats and from a
 * bits-per-pixel table for the others; a size for a format change scales an existing byte count by
 * the ratio of two table entries. Both give 0 when the result exceeds 32 bits, so callers must
 * treat 0 as failure. The tables are constant, and calls depend on no earlier call.
 */
#include "video_type.h"

#include <stdint.h>

#include "i420_layout.h"

namespace lvx_engine {

namespace {

// Bits per pixel by VideoType; values outside the table count 32.
const unsigned kFrameBits[18] = {32, 12, 12, 24, 32, 16, 16, 16, 16,
                                 12, 16, 12, 12, 12, 32, 32, 32, 12};
// The size-conversion form has tables of its own (MJPEG counts 32 when incoming).
const unsigned kIncomingBits[14] = {32, 12, 12, 24, 32, 16, 16, 16, 16, 12, 16, 32, 12, 12};
const unsigned kTargetBits[11] = {32, 12, 12, 24, 32, 16, 16, 16, 16, 12, 16};

template <unsigned N>
unsigned Lookup(const unsigned (&table)[N], VideoType type)
{
  // The unsigned cast turns a negative value into a large index, so one comparison guards both
  // ends of the table.
  unsigned index = static_cast<unsigned>(type);
  return index < N ? table[index] : 32;
}

const VideoType kRawToVplib[16] = {kVplibI420,
                                   kVplibYV12,
                                   kVplibYUY2,
                                   kVplibUYVY,
                                   kVplibIYUV,
                                   kVplibARGB,
                                   kVplibRGB24,
                                   kVplibRGB565,
                                   kVplibARGB4444,
                                   kVplibARGB1555,
                                   kVplibMJPEG,
                                   kVplibNV12,
                                   kVplibNV21,
                                   kVplibUnknown,
                                   static_cast<VideoType>(16),
                                   static_cast<VideoType>(18)};

bool IsPlanar420(VideoType type)
{
  switch (type) {
    case kVplibI420:
    case kVplibIYUV:
    case kVplibYV12:
    case kVplibNV21:
    case kVplibNV12:
    case kVplibNV12Rotate:
      return true;
    default:
      return false;
  }
}

}  // namespace

unsigned CalcBufferSize(VideoType type, unsigned width, unsigned height)
{
  // 640 x 480 at 16 bits is 307200 * 16 >> 3 = 614400 bytes.
  const uint64_t bytes =
      IsPlanar420(type) ? I420Layout(width, height).frameSize
                        : (static_cast<uint64_t>(width) * height * Lookup(kFrameBits, type)) >> 3;
  return bytes <= UINT32_MAX ? static_cast<unsigned>(bytes) : 0;
}

unsigned CalcBufferSize(VideoType incomingVideoType, VideoType targetVideoType,
                        unsigned incomingBufferSize)
{
  // Multiplying before dividing keeps the fraction: 4096 bytes going from 32 to 12 bits give 4096
  // * 12 / 32 = 1536.
  const uint64_t bytes = static_cast<uint64_t>(incomingBufferSize) *
                         Lookup(kTargetBits, targetVideoType) /
                         Lookup(kIncomingBits, incomingVideoType);
  return bytes <= UINT32_MAX ? static_cast<unsigned>(bytes) : 0;
}

VideoType RawVideoTypeToVplibVideoType(RawVideoType type)
{
  unsigned index = static_cast<unsigned>(type);
  return index < 16 ? kRawToVplib[index] : kVplibUnknown;
}

}  // namespace lvx_engine
