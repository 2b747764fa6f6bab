// What the two quality-mode methods share: the content metrics they were given,
// the sizes they work on and the motion and spatial levels of the content.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_engine {

class VCMQmMethod {
 public:
  VCMQmMethod();
  virtual ~VCMQmMethod() {}
  VCMQmMethod(const VCMQmMethod &) = delete;
  VCMQmMethod &operator=(const VCMQmMethod &) = delete;

  virtual void Reset() = 0;
  void ResetQM();
  // Copies the long-term metrics; null leaves the copy alone.
  void UpdateContent(const VideoContentMetrics *contentMetrics);
  // Classifies a size and keeps its rate ratio in _MaxBitrateRatio.
  uint8_t UpdateBitrateRation(uint32_t width, uint32_t height);

 protected:
  enum Level : uint8_t { kLow = 0, kHigh = 1, kDefault = 2 };
  struct Measure {
    float value = 0.0f;
    uint8_t level = kDefault;
  };

  // The maximum rate of a size (this classifies it, like UpdateBitrateRation).
  uint32_t MaxRateOfSize(uint32_t width, uint32_t height);
  // Motion and spatial levels of the content copy, traced.
  void MotionNFD();
  void Spatial();

  VideoContentMetrics _contentMetrics;
  uint32_t _nativeWidth = 0;
  uint32_t _nativeHeight = 0;
  uint32_t _curWidth = 0;
  uint32_t _curHeight = 0;
  float _MaxBitrateRatio = 1.0f;
  float _aspectRatio = 0.0f;
  uint8_t _imageType = 0;
  uint16_t _maxRateForCurrentSTmax = 0;
  uint32_t _usrMaxFrameRate = 0;
  uint32_t _usrMinFrameRate = 0;
  uint32_t _qmCodecMode = 0;
  Measure _motion;
  Measure _spatial;
  uint32_t _initialized = 0;
};

}  // namespace lvx_engine
