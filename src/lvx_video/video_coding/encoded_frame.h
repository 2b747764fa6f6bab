// An encoded frame with its own copy of the payload; the receive side's frame
// buffer builds on it. Also the conversions between the two frame-kind enums.
#pragma once

#include <stdint.h>

#include "vcm_packetization_callback.h"
#include "video_codec_interface.h"

namespace lvx_engine {

class VCMEncodedFrame : protected EncodedImage {
 public:
  VCMEncodedFrame() {}
  // Copies take the payload bytes into a buffer of their own (4 bytes spare);
  // the copy's length stays 0 until its owner sets it.
  explicit VCMEncodedFrame(const EncodedImage &image);
  VCMEncodedFrame(const VCMEncodedFrame &other);
  VCMEncodedFrame &operator=(const EncodedImage &image);
  VCMEncodedFrame &operator=(const VCMEncodedFrame &other);
  virtual ~VCMEncodedFrame();

  bool operator!=(const EncodedImage &image) const;
  bool operator!=(const VCMEncodedFrame &other) const;

  static FrameType ConvertFrameType(VideoFrameType frameType);
  static VideoFrameType ConvertFrameType(FrameType frameType);

  // Grows the buffer to at least minimumSize bytes, keeping the payload; 0.
  int32_t VerifyAndAllocate(uint32_t minimumSize);
  // Back to an empty frame; Reset keeps the buffer, Free releases it.
  void Reset();
  void Free();
  // Hands a copy to the engine core's frame store; 0.
  int32_t Store(VCMFrameStorageCallback &storageCallback) const;

  const uint8_t *Buffer() const
  {
    return buffer;
  }
  uint32_t Length() const
  {
    return length;
  }
  uint32_t Size() const
  {
    return size;
  }
  // Never beyond the buffer's capacity.
  void SetLength(uint32_t newLength)
  {
    length = newLength < size ? newLength : size;
  }
  const EncodedImage &Image() const
  {
    return *this;
  }
  int64_t RenderTimeMs() const
  {
    return _renderAtMs;
  }
  void SetRenderTime(int64_t renderTimeMs)
  {
    _renderAtMs = renderTimeMs;
  }
  uint8_t PayloadType() const
  {
    return _payloadType;
  }
  void SetPayloadType(uint8_t payloadType)
  {
    _payloadType = payloadType;
  }
  VideoCodecType Codec() const
  {
    return _codec;
  }
  void SetCodec(VideoCodecType codec)
  {
    _codec = codec;
  }
  int32_t MissingFrame() const
  {
    return _missingFrame;
  }
  void SetMissingFrame(int32_t missing)
  {
    _missingFrame = missing;
  }

 protected:
  int64_t _renderAtMs = -1;
  uint8_t _payloadType = 0;
  int32_t _missingFrame = 0;
  int32_t _frameWordA = 0;  // the frame buffer's
  int32_t _frameWordB = 0;
  VideoCodecType _codec = kVideoCodecUnknown;
  int32_t _flag = 0;

 private:
  void CopyPayload(const uint8_t *source, uint32_t copyLength, uint32_t capacity);
  void ClearFields();
};

}  // namespace lvx_engine
