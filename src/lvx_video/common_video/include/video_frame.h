// The engine's raw picture record: an owned, 16-byte aligned picture buffer,
// or a native buffer object handed in by an Android capture back end.
#pragma once

#include <stdint.h>

#include "frame_buffer.h"

namespace lvx_engine {

// A capture back end's buffer object standing in for picture bytes.
class NativeBuffer {
 public:
  virtual void Release() = 0;

  // Set by the video processing module; what they mean to the picture is the
  // back end's business.
  uint32_t _outputWidth = 0;
  uint32_t _outputHeight = 0;
  int32_t _mirror = 0;

 protected:
  virtual ~NativeBuffer() {}
};

// Kinds of content (_surfType).
enum FrameSurfaceType {
  kSurfaceBytes = 0,          // bytes in _buffer
  kSurfaceNative = 2,         // a native buffer object owned by the frame
  kSurfaceNativeAlt = 3,      // the same, second kind
  kSurfaceNativeBorrowed = 4  // a native buffer the frame does not own
};

class VideoFrame {
 public:
  VideoFrame() {}
  ~VideoFrame();
  VideoFrame(const VideoFrame &) = delete;
  VideoFrame &operator=(const VideoFrame &) = delete;

  // Deep copy of the source's bytes (growing this frame's buffer) and of its
  // picture fields; 0, or -1 with this frame unchanged.
  int CopyFrame(const VideoFrame &source);
  // Grows a byte frame to at least size bytes, keeping its old bytes; 0 or -1.
  int VerifyAndAllocate(uint32_t size);
  // Exchanges every field with the other frame (buffers, native buffers, kinds).
  void SwapFrame(VideoFrame &other);
  // Releases an owned native buffer object; the frame becomes a byte frame.
  void ReleaseNativeBuffer();

  unsigned char *Buffer() const
  {
    return _buffer;
  }
  uint32_t Size() const
  {
    return _bufferSize;
  }
  uint32_t Length() const
  {
    return _bufferLength;
  }
  uint32_t Width() const
  {
    return _width;
  }
  uint32_t Height() const
  {
    return _height;
  }
  // Sets both copies of the size.
  void SetSize(uint32_t width, uint32_t height)
  {
    _width = _width2 = width;
    _height = _height2 = height;
  }
  bool IsByteFrame() const
  {
    return _surfType == kSurfaceBytes;
  }

  unsigned char *_buffer = nullptr;
  NativeBuffer *_nativeBuffer = nullptr;
  uint32_t _bufferSize = 0;    // capacity
  uint32_t _bufferLength = 0;  // valid picture bytes
  int64_t _timeStamp = 0;      // 90 kHz
  int64_t _frameId = 0;
  uint32_t _width = 0;
  uint32_t _height = 0;
  uint32_t _width2 = 0;
  uint32_t _height2 = 0;
  int64_t _renderTimeMs = 0;
  int16_t _rotation = 0;
  uint8_t _reservedA = 0;
  uint8_t _reservedB = 0;
  int32_t _bMetaData = 0;  // taken as it came, without conversion
  int32_t _reservedWord = 0;
  int32_t _rawType = 99;  // RawVideoType of a native-buffer frame
  int32_t _fastMotionState = 1;
  int32_t _surfType = kSurfaceBytes;
  // Written by the engine core's capturer; not part of a copy.
  int64_t _captureTimeUs = 0;
  void *_metaData = nullptr;  // non-null marks a metadata frame

 private:
  void FreeContent();
};

}  // namespace lvx_engine
