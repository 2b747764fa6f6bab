// Pixel formats, rotations and frame sizes of the raw-image library.
//
// Every converter of the library is a free function on caller-owned buffers:
// it returns the bytes produced, -1 for a refused size, stride, format or
// rotation, and 0 where nothing was produced. None allocates or keeps state.
#pragma once

namespace lvx_engine {

enum VideoType {
  kVplibUnknown = 0,
  kVplibI420 = 1,
  kVplibIYUV = 2,
  kVplibRGB24 = 3,
  kVplibARGB = 4,
  kVplibARGB4444 = 5,
  kVplibRGB565 = 6,
  kVplibARGB1555 = 7,
  kVplibYUY2 = 8,
  kVplibYV12 = 9,
  kVplibUYVY = 10,
  kVplibMJPEG = 11,
  kVplibNV21 = 12,
  kVplibNV12 = 13,
  kVplibNV12Rotate = 17
};

// The capture side's formats.
enum RawVideoType {
  kVideoI420 = 0,
  kVideoYV12 = 1,
  kVideoYUY2 = 2,
  kVideoUYVY = 3,
  kVideoIYUV = 4,
  kVideoARGB = 5,
  kVideoRGB24 = 6,
  kVideoRGB565 = 7,
  kVideoARGB4444 = 8,
  kVideoARGB1555 = 9,
  kVideoMJPEG = 10,
  kVideoNV12 = 11,
  kVideoNV21 = 12,
  kVideoUnknown = 99
};

// Clockwise rotation in degrees. The type is int-sized so that any value a
// caller stores (-90 from a 270-degree capture setting, or an invalid one) can
// be carried and judged.
enum VideoRotationMode : int {
  kRotateNone = 0,
  kRotateClockwise = 90,
  kRotate180 = 180,
  kRotateAntiClockwise = 270
};

// -90 turns the same way as 270; every other value stays as it is.
inline VideoRotationMode RotationFromDegrees(int degrees)
{
  return static_cast<VideoRotationMode>(degrees == -90 ? 270 : degrees);
}

// Bytes of one frame: width x height x bits per pixel / 8, where the 4:2:0
// formats carry chroma planes of (width + 1) / 2 x (height + 1) / 2 samples, as
// libyuv reads and writes them. 0 when the frame would not fit in 32 bits.
unsigned CalcBufferSize(VideoType type, unsigned width, unsigned height);
// incomingBufferSize scaled by bpp(target) / bpp(incoming); 0 when that does
// not fit in 32 bits.
unsigned CalcBufferSize(VideoType incomingVideoType, VideoType targetVideoType,
                        unsigned incomingBufferSize);
VideoType RawVideoTypeToVplibVideoType(RawVideoType type);

}  // namespace lvx_engine
