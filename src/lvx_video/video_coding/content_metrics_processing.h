// The averaged content metrics the resolution adaptation asks for. Nothing adds
// frames to the averages here, so the long-term data always reads as absent.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_engine {

class VCMContentMetricsProcessing {
 public:
  VCMContentMetricsProcessing();
  ~VCMContentMetricsProcessing();
  VCMContentMetricsProcessing(const VCMContentMetricsProcessing &) = delete;
  VCMContentMetricsProcessing &operator=(const VCMContentMetricsProcessing &) = delete;

  int32_t Reset();
  void UpdateFrameRate(uint32_t frameRate);
  // Null while no frame has been averaged.
  VideoContentMetrics *LongTermAvgData();
  void ResetShortTermAvgData();
  // Weight of a new frame in the long-term average.
  float RecursiveFactor() const
  {
    return _recursiveFactor;
  }

 private:
  VideoContentMetrics *_longTermAvg;
  VideoContentMetrics *_shortTermAvg;
  uint32_t _contentFrameRate;
  float _recursiveFactor;
  uint32_t _longTermCount;
  uint32_t _shortTermCount;
  float _shortTermSum0;
  float _shortTermSum2;
};

}  // namespace lvx_engine
