// List-based resolution choice: from up to seven sizes with frame-rate ranges,
// picks the one whose frame rate at the current bit rate fits. It steps down at
// once and up only after seven calls in favour.
#pragma once

#include <stdint.h>

#include "vcm_qm_types.h"

namespace lvx_engine {

// The chooser takes rates in 16-bit kbit/s: a higher rate is the highest it takes,
// not its low bits.
inline uint16_t SaturatedKbps(uint32_t kbps)
{
  return kbps > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(kbps);
}

class VCMQmResolutionNew {
 public:
  void SetScope(const VCMResolutionScope &scope);
  // The codec's size; the next choice starts from the entry closest to it.
  void SetResolution(uint16_t width, uint16_t height);
  void SelectResolution(uint16_t bitRate, uint16_t &width, uint16_t &height, uint8_t &frameRate);

 private:
  // Frame rate the entry's size carries at bitRate.
  uint32_t CalSuitableFrameRate(int entry, uint32_t bitRate) const;
  uint8_t ClosestEntry() const;

  VCMResolutionScope _scope = {};
  uint8_t _curListNO = 0;
  uint8_t _upCount = 0;
  uint16_t _heigth = 0;
  uint16_t _width = 0;
  uint16_t _targetWidth = 0;
  uint16_t _targetHeight = 0;
};

}  // namespace lvx_engine
