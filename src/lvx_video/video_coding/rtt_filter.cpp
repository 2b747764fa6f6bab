// Smoothed round-trip time with jump and drift detection.
#include "rtt_filter.h"

#include <math.h>

#include <algorithm>

#include "vcm_trace.h"

namespace lvx_engine {

namespace {
constexpr uint32_t kMaxRttMs = 3000;
}  // namespace

VCMRttFilter::VCMRttFilter(int32_t vcmId, int32_t receiverId)
    : _vcmId(vcmId), _receiverId(receiverId)
{
}

int32_t VCMRttFilter::TraceId() const
{
  return VCMId(_vcmId) + _receiverId;
}

// A sample count of 1 gives the old mean no weight, so the next sample replaces it. The sample
// arrays need no clearing, because the run counters say how much of them is valid.
void VCMRttFilter::Reset()
{
  _hasNonZeroSample = 0;
  _meanRttMs = 0;
  _rttVariance = 0;
  _peakRttMs = 0;
  _sampleCount = 1;
  _jumpRun = 0;
  _driftRun = 0;
}

uint32_t VCMRttFilter::RttMs() const
{
  return static_cast<uint32_t>(_peakRttMs + 0.5);
}

void VCMRttFilter::Update(uint32_t rttMs)
{
  if (_hasNonZeroSample == 0) {
    if (rttMs == 0) {
      return;
    }
    _hasNonZeroSample = 1;
  }
  rttMs = std::min(rttMs, kMaxRttMs);
  // Weight of the old mean: 0 at count 1, 1/2 at 2, and 34/35 once the count has reached its cap,
  // so a new sample never weighs less than 1/35.
  const double f = _sampleCount >= 2 ? static_cast<double>(_sampleCount - 1) / _sampleCount : 0.0;
  _sampleCount = std::min(_sampleCount + 1, _sampleCountMax);
  const double oldMean = _meanRttMs;
  const double oldVariance = _rttVariance;
  _meanRttMs = f * _meanRttMs + (1 - f) * rttMs;
  _rttVariance = f * _rttVariance + (1 - f) * (rttMs - _meanRttMs) * (rttMs - _meanRttMs);
  _peakRttMs = std::max(_peakRttMs, rttMs);
  if (JumpDetection(rttMs)) {
    DriftDetection(rttMs);
  } else {
    // While a jump is pending, mean and variance go back to their old values; the peak keeps the
    // sample.
    _meanRttMs = oldMean;
    _rttVariance = oldVariance;
  }
  LVX_TRACE(kTraceDebug, TraceId(), "RttFilter Update: sample=%u avgRtt=%f varRtt=%f maxRtt=%u",
            rttMs, _meanRttMs, _rttVariance, _peakRttMs);
}

// The sign of _jumpRun is the direction and its size the length of the run. A sample on the other
// side starts a new run; the fifth in a row on one side restarts the filter from those five.
bool VCMRttFilter::JumpDetection(uint32_t rttMs)
{
  const double diff = _meanRttMs - rttMs;
  if (fabs(diff) <= _jumpSigmas * sqrt(_rttVariance)) {
    _jumpRun = 0;
    return true;
  }
  const int32_t diffSign = diff >= 0 ? 1 : -1;
  const int32_t runSign = _jumpRun >= 0 ? 1 : -1;
  if (diffSign != runSign) {
    _jumpSamples[0] = rttMs;
    _jumpRun = diffSign;
  } else if (abs(_jumpRun) < kRunLength) {
    _jumpSamples[abs(_jumpRun)] = rttMs;
    _jumpRun += diffSign;
  }
  if (abs(_jumpRun) < kRunLength) {
    return false;
  }
  ShortRttFilter(_jumpSamples, kRunLength);
  _jumpRun = 0;
  LVX_TRACE(kTraceDebug, TraceId(), "Detected an RTT jump");
  return true;
}

void VCMRttFilter::DriftDetection(uint32_t rttMs)
{
  if (_peakRttMs - _meanRttMs <= _driftSigmas * sqrt(_rttVariance)) {
    _driftRun = 0;
    return;
  }
  if (_driftRun < kRunLength) {
    _driftSamples[_driftRun] = rttMs;
    _driftRun++;
  }
  if (_driftRun >= kRunLength) {
    ShortRttFilter(_driftSamples, kRunLength);
    _driftRun = 0;
    LVX_TRACE(kTraceDebug, TraceId(), "Detected an RTT drift");
  }
}

// Samples of 100, 110, 120, 130 and 140 give a mean of 120 and a peak of 140. The count becomes 6,
// so the next sample weighs 1/6. The variance is left as it is.
void VCMRttFilter::ShortRttFilter(const uint32_t *samples, int32_t count)
{
  double sum = 0;
  uint32_t peak = 0;
  for (int32_t i = 0; i < count; i++) {
    sum += samples[i];
    peak = std::max(peak, samples[i]);
  }
  _meanRttMs = sum / count;
  _peakRttMs = peak;
  _sampleCount = kRunLength + 1;
}

}  // namespace lvx_engine
