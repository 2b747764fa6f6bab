/*
 * Holds a frame's picture bytes or native buffer object and settles who frees them. _surfType
 * steers this: for kSurfaceNativeBorrowed the release paths return early, otherwise the object is
 * released and the byte buffer freed. Growth goes through VerifyAndAllocate, which CopyFrame calls
 * for a byte source before it changes any field. SwapFrame moves content between frames without
 * allocating.
 */
#include "video_frame.h"

#include <utility>

#include "checked_string.h"

namespace lvx_engine {

namespace {

const uint32_t kMaxCopyLength = 2147483630u;
const uint32_t kMaxAllocation = 2147483631u;

}  // namespace

VideoFrame::~VideoFrame()
{
  FreeContent();
}

void VideoFrame::FreeContent()
{
  if (_surfType == kSurfaceNativeBorrowed) {
    return;
  }
  ReleaseNativeBuffer();
  FreeFrameBuffer(_buffer);
  _buffer = nullptr;
}

void VideoFrame::ReleaseNativeBuffer()
{
  if (_surfType == kSurfaceNativeBorrowed) {
    return;
  }
  if (_nativeBuffer != nullptr) {
    _nativeBuffer->Release();
  }
  _nativeBuffer = nullptr;
  _surfType = kSurfaceBytes;
}

int VideoFrame::VerifyAndAllocate(uint32_t size)
{
  if (size <= _bufferSize) {
    return 0;
  }
  // The capacity test above comes first, so a size that already fits succeeds for any kind of
  // frame; only growth is limited to byte frames.
  if (size > kMaxAllocation || _surfType != kSurfaceBytes) {
    return -1;
  }
  unsigned char *grown = AllocateFrameBuffer(size);
  if (grown == nullptr) {
    return -1;
  }
  if (_buffer != nullptr) {
    // Copies the whole old capacity, not just _bufferLength; it fits because size exceeds
    // _bufferSize here.
    memcpy_s(grown, size, _buffer, _bufferSize);
    FreeFrameBuffer(_buffer);
  }
  _buffer = grown;
  _bufferSize = size;
  return 0;
}

int VideoFrame::CopyFrame(const VideoFrame &source)
{
  if (source._surfType != kSurfaceBytes) {
    // FreeContent leaves the capacity alone, so it is zeroed here; otherwise a later
    // VerifyAndAllocate would accept a null buffer as large enough.
    _bufferSize = 0;
    _bufferLength = 0;
    _timeStamp = 0;
    _frameId = 0;
    SetSize(0, 0);
    _renderTimeMs = 0;
    FreeContent();
  } else {
    if (source._bufferLength > kMaxCopyLength || VerifyAndAllocate(source._bufferLength) != 0) {
      return -1;
    }
    if (source._bufferLength > 0) {
      memcpy_s(_buffer, source._bufferLength, source._buffer, source._bufferLength);
    }
    _bufferLength = source._bufferLength;
  }
  _timeStamp = source._timeStamp;
  _frameId = source._frameId;
  _width = source._width;
  _height = source._height;
  _width2 = source._width2;
  _height2 = source._height2;
  _renderTimeMs = source._renderTimeMs;
  _rotation = source._rotation;
  _reservedB = source._reservedB;
  _surfType = source._surfType;
  _nativeBuffer = source._nativeBuffer;
  return 0;
}

void VideoFrame::SwapFrame(VideoFrame &other)
{
  std::swap(_buffer, other._buffer);
  std::swap(_nativeBuffer, other._nativeBuffer);
  std::swap(_bufferSize, other._bufferSize);
  std::swap(_bufferLength, other._bufferLength);
  std::swap(_timeStamp, other._timeStamp);
  std::swap(_frameId, other._frameId);
  std::swap(_width, other._width);
  std::swap(_height, other._height);
  std::swap(_width2, other._width2);
  std::swap(_height2, other._height2);
  std::swap(_renderTimeMs, other._renderTimeMs);
  std::swap(_rotation, other._rotation);
  std::swap(_reservedA, other._reservedA);
  std::swap(_reservedB, other._reservedB);
  std::swap(_bMetaData, other._bMetaData);
  std::swap(_reservedWord, other._reservedWord);
  std::swap(_rawType, other._rawType);
  std::swap(_fastMotionState, other._fastMotionState);
  // The kind has to travel with the pointers, since it tells each destructor what to free.
  std::swap(_surfType, other._surfType);
  std::swap(_captureTimeUs, other._captureTimeUs);
  std::swap(_metaData, other._metaData);
}

}  // namespace lvx_engine
