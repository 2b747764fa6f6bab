// An encoder that overrides only the operations every encoder must have.
#pragma once

#include "video_codec_interface.h"

namespace lvx_engine {

// Each override ignores its arguments, keeps no state and reports success with 0. Whatever else a
// test calls on this object therefore runs the VideoEncoder base implementation, which makes it
// suitable for checking those defaults; an override added here would hide one of them.
class BareEncoder : public VideoEncoder {
 public:
  int32_t InitEncode(const VideoCodec *, int32_t, uint32_t, int32_t) override
  {
    return 0;
  }
  int32_t Encode(const RawImage &, const CodecSpecificInfo *, VideoFrameType &, int32_t) override
  {
    return 0;
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *) override
  {
    return 0;
  }
  int32_t Release() override
  {
    return 0;
  }
  int32_t Reset() override
  {
    return 0;
  }
  int32_t SetPacketLoss(uint32_t) override
  {
    return 0;
  }
  int32_t SetNextFrameRef(int16_t) override
  {
    return 0;
  }
  int32_t SetRates(uint32_t, uint32_t) override
  {
    return 0;
  }
  int32_t SetCabac(int32_t) override
  {
    return 0;
  }
};

}  // namespace lvx_engine
