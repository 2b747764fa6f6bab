// The encoder of a camera that encodes H.264 itself, as the engine core's
// capturer drives it when it acts as a channel's encoder.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_engine {

class VideoCaptureEncodeInterface {
 public:
  virtual int32_t ConfigureEncoder(const VideoCodec &codec, uint32_t maxPayloadSize) = 0;
  // Bit rate in kbit/s.
  virtual int32_t SetRates(int32_t newBitRate, int32_t frameRate) = 0;
  virtual int32_t SetPacketLoss(uint32_t packetLoss) = 0;
  virtual int32_t EncodeFrameType(FrameType type) = 0;
  virtual ~VideoCaptureEncodeInterface() {}
};

}  // namespace lvx_engine
