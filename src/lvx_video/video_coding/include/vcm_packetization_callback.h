// What the coding module calls in the engine core: the packetiser that takes
// every encoded frame, and the store for received frames.
#pragma once

#include <stdint.h>

#include "outgoing_data.h"
#include "video_codec_interface.h"
#include "vie_types.h"

namespace lvx_engine {

class VCMPacketizationCallback {
 public:
  // Negative: failure. needDropFrame may be set to ask for the next captured
  // frame to be dropped.
  virtual int32_t SendData(const OutgoingData &frame, int32_t *needDropFrame) = 0;
  virtual int32_t TranmistRawImage(const RawImage &image) = 0;
  virtual int32_t RecordNeedIDR() = 0;
  virtual ~VCMPacketizationCallback() {}
};

class VCMFrameStorageCallback {
 public:
  virtual int32_t StoreReceivedFrame(const EncodedVideoData &frame) = 0;
  virtual ~VCMFrameStorageCallback() {}
};

}  // namespace lvx_engine
