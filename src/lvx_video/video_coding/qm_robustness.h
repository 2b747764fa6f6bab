// The quality-mode object the FEC method consults: it hands the code-rate change
// back as it came and keeps what it was told.
#pragma once

#include <stdint.h>

#include "qm_method.h"

namespace lvx_engine {

class VCMQmRobustness : public VCMQmMethod {
 public:
  VCMQmRobustness();

  uint8_t AdjustFecFactor(uint8_t codeRateDelta, float totalRate, float frameRate, uint32_t rttTime,
                          uint8_t packetLoss);
  bool SetUepProtection(uint8_t codeRateDelta, float totalRate, uint8_t packetLoss,
                        int32_t frameType);
  void Reset() override;

 private:
  float _prevTotalRate = 0.0f;
  uint32_t _prevRttTime = 0;
  uint8_t _prevPacketLoss = 0;
  uint8_t _prevCodeRateDelta = 0;
};

}  // namespace lvx_engine
