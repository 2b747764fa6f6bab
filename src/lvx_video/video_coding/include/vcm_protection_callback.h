// What media optimisation asks of the engine core's encoder: FEC factors and
// grouping for the RTP/RTCP module, and the size and frame rate to capture at.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class VCMProtectionCallback {
 public:
  // Factors in 1/255 of the media packets; nack is non-zero when NACK is in use.
  virtual int32_t ProtectionRequest(uint8_t deltaFECRate, uint8_t nrdFECRate, uint8_t keyFECRate,
                                    int32_t nack) = 0;
  virtual int32_t SetTargetMtu(uint16_t maxPayloadSize) = 0;
  // Media packets per FEC block.
  virtual int32_t SetTargetMediaNum(uint8_t media, uint8_t mediaNRD, uint8_t mediaKeyFrm) = 0;
  // Frames per FEC group.
  virtual int32_t SetTargetMultiFrameNum(uint8_t frames) = 0;
  // The loss index and burst length the factors were chosen for.
  virtual int32_t SetFecDecisionCause(uint8_t filterLoss, uint8_t maxContinueNum) = 0;
  virtual ~VCMProtectionCallback() {}
};

class VCMQMSettingsCallback {
 public:
  virtual int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) = 0;
  virtual ~VCMQMSettingsCallback() {}
};

}  // namespace lvx_engine
