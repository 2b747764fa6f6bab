// What the protection logic and media optimisation ask of the coding module's
// encoder: its low-bit-rate settings and the size it accepts.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class VCMEncoderSettingCallback {
 public:
  virtual int32_t SetKeyFramePeriodAtLowBitrate(int32_t enable) = 0;
  virtual int32_t SetCodecHighQuality(int32_t enable) = 0;
  virtual int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t resizeTimes,
                                         uint32_t &outWidth, uint32_t &outHeight) = 0;
  virtual ~VCMEncoderSettingCallback() {}
};

}  // namespace lvx_engine
