// Jitter estimate of the receive side: frame delay modelled as a line in the
// frame-size difference (a Kalman filter over slope and offset), plus the
// noise around that line, plus the RTT once frames are NACKed often enough.
#pragma once

#include <stdint.h>

#include "rtt_filter.h"

namespace lvx_engine {

class VCMJitterEstimator {
 public:
  VCMJitterEstimator(int32_t vcmId = 0, int32_t receiverId = 0);

  void Reset();
  void UpdateEstimate(int64_t frameDelayMs, uint32_t frameSizeBytes, int32_t incompleteFrame);
  double GetJitterEstimate(double rttMultiplier);
  void FrameNacked();
  void ResetNackCount();
  void UpdateRtt(uint32_t rttMs);
  void UpdateMaxFrameSize(uint32_t frameSizeBytes);

 private:
  void UpdateFrameSizeStatistics(uint32_t frameSizeBytes, int32_t incompleteFrame);
  void UpdateNoise(double deviation, int32_t incompleteFrame);
  void KalmanStep(double deltaFS, double frameDelayMs);
  // Also stores the result as the last estimate.
  double CalculateEstimate();
  int32_t TraceId() const;

  int32_t _vcmId;
  int32_t _receiverId;

  double _slopeMsPerByte;
  double _offsetMs;
  double _noiseVariance;
  double _noiseMean;
  uint32_t _noiseSampleCount;
  double _estimateCov[2][2];
  double _processNoiseCov[2][2];
  double _meanFrameSize;
  double _frameSizeVariance;
  double _peakFrameSize;
  uint32_t _startupSizeSum;
  uint32_t _startupSizeCount;
  uint32_t _lastFrameSize;
  double _lastEstimateMs;
  double _filteredEstimateMs;
  uint32_t _estimateStartupCount;
  uint32_t _nackedFrames;

  const double _sizeFilterFactor = 0.97;
  const double _maxSizeDecay = 0.9999;
  const uint32_t _noiseSampleCountMax = 400;
  const double _minSlope = 1e-6;
  const uint32_t _nackThreshold = 3;
  const double _delayOutlierStdDevs = 15;
  const double _sizeOutlierStdDevs = 3;
  const double _noiseStdDevFactor = 2.33;
  const double _noiseStdDevOffsetMs = 30.0;

  VCMRttFilter _rttEstimator;
};

}  // namespace lvx_engine
