// Smoothed round-trip time with detection of sudden jumps and slow drifts.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class VCMRttFilter {
 public:
  VCMRttFilter(int32_t vcmId = 0, int32_t receiverId = 0);

  void Reset();
  void Update(uint32_t rttMs);
  // The largest recent RTT, not the average.
  uint32_t RttMs() const;

 private:
  static constexpr int32_t kRunLength = 5;

  // False while a jump is pending: the sample is not taken into the average.
  bool JumpDetection(uint32_t rttMs);
  void DriftDetection(uint32_t rttMs);
  // Starts again from the samples of a jump or drift run.
  void ShortRttFilter(const uint32_t *samples, int32_t count);
  int32_t TraceId() const;

  int32_t _vcmId;
  int32_t _receiverId;
  int32_t _hasNonZeroSample = 0;
  double _meanRttMs = 0;
  double _rttVariance = 0;
  uint32_t _peakRttMs = 0;
  uint32_t _sampleCount = 1;
  const uint32_t _sampleCountMax = 35;
  const double _jumpSigmas = 2.5;
  const double _driftSigmas = 3.5;
  int32_t _jumpRun = 0;
  int32_t _driftRun = 0;
  uint32_t _jumpSamples[kRunLength] = {};
  uint32_t _driftSamples[kRunLength] = {};
};

}  // namespace lvx_engine
