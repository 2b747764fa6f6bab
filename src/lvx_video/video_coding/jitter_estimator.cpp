// Jitter estimate of the receive side.
#include "jitter_estimator.h"

#include <math.h>

#include <algorithm>

#include "vcm_trace.h"

namespace lvx_engine {

namespace {
constexpr uint32_t kStartupFrames = 5;
constexpr uint32_t kStartupEstimates = 30;
constexpr double kMaxEstimateMs = 10000.0;
}  // namespace

VCMJitterEstimator::VCMJitterEstimator(int32_t vcmId, int32_t receiverId)
    : _vcmId(vcmId), _receiverId(receiverId), _rttEstimator(vcmId, receiverId)
{
  Reset();
}

int32_t VCMJitterEstimator::TraceId() const
{
  return VCMId(_vcmId) + _receiverId;
}

void VCMJitterEstimator::Reset()
{
  _slopeMsPerByte = 1.0 / 64000.0;
  _offsetMs = 0;
  _noiseVariance = 4.0;
  _noiseMean = 0;
  // Starting at 1 gives the old noise a weight of 0, so the first sample, if from a complete
  // frame, replaces the default mean and variance.
  _noiseSampleCount = 1;
  _estimateCov[0][0] = 1e-4;
  _estimateCov[0][1] = 0;
  _estimateCov[1][0] = 0;
  _estimateCov[1][1] = 100;
  _processNoiseCov[0][0] = 2.5e-10;
  _processNoiseCov[0][1] = 0;
  _processNoiseCov[1][0] = 0;
  _processNoiseCov[1][1] = 1e-10;
  _meanFrameSize = 500;
  _frameSizeVariance = 100;
  _peakFrameSize = 500;
  _startupSizeSum = 0;
  _startupSizeCount = 0;
  _lastFrameSize = 0;
  _lastEstimateMs = -1.0;
  _filteredEstimateMs = 0;
  _estimateStartupCount = 0;
  _nackedFrames = 0;
  _rttEstimator.Reset();
}

void VCMJitterEstimator::UpdateEstimate(int64_t frameDelayMs, uint32_t frameSizeBytes,
                                        int32_t incompleteFrame)
{
  LVX_TRACE(kTraceDebug, TraceId(),
            "Jitter estimate: frameSize=%d frameDelayMS=%d , incompleteFrame:%d",
            static_cast<int>(frameSizeBytes), static_cast<int>(frameDelayMs), incompleteFrame);
  if (frameSizeBytes == 0) {
    return;
  }
  // Taken before _lastFrameSize is overwritten. The first frame has no predecessor, so it feeds
  // the size statistics and ends there.
  const double deltaFS = static_cast<double>(frameSizeBytes) - _lastFrameSize;
  UpdateFrameSizeStatistics(frameSizeBytes, incompleteFrame);
  const uint32_t previousFrameSize = _lastFrameSize;
  _lastFrameSize = frameSizeBytes;
  if (previousFrameSize == 0) {
    return;
  }

  // Distance of the measured delay from the line: slope 0.01, offset 2 and 1000 extra bytes
  // predict 12 ms, so 20 ms deviates by 8.
  const double deviation = frameDelayMs - (_slopeMsPerByte * deltaFS + _offsetMs);
  const double noiseStdDev = sqrt(_noiseVariance);
  const bool sizeOutlier =
      frameSizeBytes > _meanFrameSize + _sizeOutlierStdDevs * sqrt(_frameSizeVariance);
  // With variance 4 the bound is 15 * 2 = 30 ms. An unusually large frame passes anyway, since its
  // size can explain the delay.
  if (fabs(deviation) < _delayOutlierStdDevs * noiseStdDev || sizeOutlier) {
    UpdateNoise(deviation, incompleteFrame);
    // A sharp drop in size, or an incomplete frame that seems early, would bend the line wrongly.
    // With a peak of 40000 bytes, a drop of 10000 or more is left out.
    if (deltaFS > -0.25 * _peakFrameSize && (incompleteFrame == 0 || deviation >= 0)) {
      KalmanStep(deltaFS, static_cast<double>(frameDelayMs));
    }
  } else {
    // An outlier leaves slope and offset alone and counts as noise only up to the bound.
    const double clamped = _delayOutlierStdDevs * noiseStdDev;
    UpdateNoise(deviation >= 0 ? clamped : -clamped, incompleteFrame);
  }

  if (_estimateStartupCount < kStartupEstimates) {
    _estimateStartupCount++;
  } else {
    _filteredEstimateMs = CalculateEstimate();
  }
  LVX_TRACE(kTraceDebug, TraceId(),
            "Framesize : max=%f average=%f  theta=(%f, %f)   mean=%f =%f  estimate: %f RTT: %u",
            _peakFrameSize, _meanFrameSize, _slopeMsPerByte, _offsetMs, _noiseMean, _noiseVariance,
            _filteredEstimateMs, _rttEstimator.RttMs());
}

void VCMJitterEstimator::UpdateFrameSizeStatistics(uint32_t frameSizeBytes, int32_t incompleteFrame)
{
  if (_startupSizeCount < kStartupFrames) {
    _startupSizeSum += frameSizeBytes;
    _startupSizeCount++;
  } else if (_startupSizeCount == kStartupFrames) {
    // The sixth frame replaces the running mean by the plain average of the first five; the count
    // then moves past this branch until Reset.
    _meanFrameSize = static_cast<double>(_startupSizeSum) / kStartupFrames;
    _startupSizeCount++;
  }
  const double size = frameSizeBytes;
  // The size of an incomplete frame is a lower bound, so it counts only when already above the
  // mean.
  if (incompleteFrame == 0 || size > _meanFrameSize) {
    const double newAvg = _sizeFilterFactor * _meanFrameSize + (1 - _sizeFilterFactor) * size;
    // A key-frame-sized outlier does not move the average.
    if (size < _meanFrameSize + 2 * sqrt(_frameSizeVariance)) {
      _meanFrameSize = newAvg;
    }
    // The variance grows even when the mean is held: mean 1000, variance 100 and size 2000 give
    // newAvg 1030 and 97 + 0.03 * 970 * 970, about 28324. Repeated large frames thus widen the
    // gate until they move the mean.
    _frameSizeVariance = std::max(_sizeFilterFactor * _frameSizeVariance +
                                      (1 - _sizeFilterFactor) * (size - newAvg) * (size - newAvg),
                                  1.0);
  }
  _peakFrameSize = std::max(_maxSizeDecay * _peakFrameSize, size);
}

void VCMJitterEstimator::UpdateNoise(double deviation, int32_t incompleteFrame)
{
  // Samples weigh equally until the count stops at 400; from then on a new one weighs 1/400.
  const double a = static_cast<double>(_noiseSampleCount - 1) / _noiseSampleCount;
  _noiseSampleCount = std::min(_noiseSampleCount + 1, _noiseSampleCountMax);
  const double newVariance =
      a * _noiseVariance + (1 - a) * (deviation - _noiseMean) * (deviation - _noiseMean);
  const double newMean = a * _noiseMean + (1 - a) * deviation;
  if (incompleteFrame == 0 || newVariance > _noiseVariance) {
    _noiseVariance = newVariance;
    _noiseMean = newMean;
  }
  _noiseVariance = std::max(_noiseVariance, 1.0);
}

void VCMJitterEstimator::KalmanStep(double deltaFS, double frameDelayMs)
{
  double(&cov)[2][2] = _estimateCov;
  for (int i = 0; i < 2; i++) {
    for (int j = 0; j < 2; j++) {
      cov[i][j] += _processNoiseCov[i][j];
    }
  }
  if (_peakFrameSize < 1) {
    return;
  }
  // Measurement noise shrinks as the size change grows, since a big change says more about the
  // slope: factor 301 for no change, about 111 for one as large as the peak.
  const double sigma =
      std::max((300 * exp(-fabs(deltaFS) / _peakFrameSize) + 1) * sqrt(_noiseVariance), 1.0);
  const double mh0 = cov[0][0] * deltaFS + cov[0][1];
  const double mh1 = cov[1][0] * deltaFS + cov[1][1];
  const double denominator = mh0 * deltaFS + mh1 + sigma;
  if (fabs(denominator) < 1e-9) {
    return;
  }
  const double gain0 = mh0 / denominator;
  const double gain1 = mh1 / denominator;
  // One residual drives both updates, so it is taken before the slope changes.
  const double residual = frameDelayMs - (deltaFS * _slopeMsPerByte + _offsetMs);
  _slopeMsPerByte = std::max(_slopeMsPerByte + gain0 * residual, _minSlope);
  _offsetMs += gain1 * residual;

  // The old top row is saved because the lower row still needs it after the overwrite.
  const double t00 = cov[0][0];
  const double t01 = cov[0][1];
  cov[0][0] = (1 - gain0 * deltaFS) * t00 - gain0 * cov[1][0];
  cov[0][1] = (1 - gain0 * deltaFS) * t01 - gain0 * cov[1][1];
  cov[1][0] = (1 - gain1) * cov[1][0] - gain1 * deltaFS * t00;
  cov[1][1] = (1 - gain1) * cov[1][1] - gain1 * deltaFS * t01;
}

double VCMJitterEstimator::CalculateEstimate()
{
  // Variance 400 gives 2.33 * 20 - 30 = 16.6 ms; slope 0.001 with a peak 25000 bytes above the
  // mean adds 25, for 41.6 ms.
  const double threshold =
      std::max(_noiseStdDevFactor * sqrt(_noiseVariance) - _noiseStdDevOffsetMs, 1.0);
  double estimate = _slopeMsPerByte * (_peakFrameSize - _meanFrameSize) + threshold;
  if (estimate < 1.0) {
    estimate = _lastEstimateMs > 0.01 ? _lastEstimateMs : 1.0;
  }
  estimate = std::min(estimate, kMaxEstimateMs);
  _lastEstimateMs = estimate;
  return estimate;
}

double VCMJitterEstimator::GetJitterEstimate(double rttMultiplier)
{
  double estimate = std::max(CalculateEstimate(), _filteredEstimateMs);
  // The round trip counts from the third nacked frame until ResetNackCount or Reset.
  if (_nackedFrames >= _nackThreshold) {
    estimate += _rttEstimator.RttMs() * rttMultiplier;
  }
  return estimate;
}

void VCMJitterEstimator::FrameNacked()
{
  if (_nackedFrames < _nackThreshold) {
    _nackedFrames++;
  }
}

void VCMJitterEstimator::ResetNackCount()
{
  _nackedFrames = 0;
}

void VCMJitterEstimator::UpdateRtt(uint32_t rttMs)
{
  _rttEstimator.Update(rttMs);
}

void VCMJitterEstimator::UpdateMaxFrameSize(uint32_t frameSizeBytes)
{
  // Can only raise the peak; between resets, the decay in UpdateFrameSizeStatistics is what lowers
  // it.
  if (_peakFrameSize < frameSizeBytes) {
    _peakFrameSize = frameSizeBytes;
  }
}

}  // namespace lvx_engine
