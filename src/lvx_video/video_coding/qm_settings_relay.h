// Stands between media optimisation and the engine core's size callback, so
// that the coding module knows the frame rate of the last size and rate
// decision media optimisation applied: the rate it gives the encoder between
// network updates.
#pragma once

#include <stdint.h>

#include "vcm_protection_callback.h"

namespace lvx_engine {

class VCMQmSettingsRelay : public VCMQMSettingsCallback {
 public:
  int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) override
  {
    _lastFrameRate = static_cast<uint8_t>(frameRate);
    return _target != nullptr ? _target->SetVideoQMSettings(frameRate, width, height) : 0;
  }
  void SetTarget(VCMQMSettingsCallback *target)
  {
    _target = target;
  }
  // A new send codec starts from its configured frame rate.
  void SetConfiguredFrameRate(uint32_t frameRate)
  {
    _lastFrameRate = static_cast<uint8_t>(frameRate);
  }
  uint8_t LastFrameRate() const
  {
    return _lastFrameRate;
  }

 private:
  VCMQMSettingsCallback *_target = nullptr;
  uint8_t _lastFrameRate = 0;
};

}  // namespace lvx_engine
