// The over-use detector: frame samples, the Kalman update, the noise estimate
// and the hypothesis.
#include "overuse_detector.h"

#include <inttypes.h>
#include <math.h>

#include <algorithm>

#include "clock.h"
#include "rtp_rtcp_defines.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// The slope is in milliseconds per byte of frame size difference: 8 bits at 512 kbit/s take
// 0.015625 ms. At the start, a frame 1000 bytes larger than the last is thus expected 15.6 ms
// later.
const double kInitialSlope = 8.0 / 512.0;
// Compared with the offset times the number of deltas, at most 60. With a full window, 25 is
// passed by an offset above about 0.42 ms, and 12.5 by one above about 0.21 ms.
const double kInitialThreshold = 25.0;
const double kNearMaxThreshold = 12.5;
// The counter stops here so that it cannot wrap back to a small value. The cap must stay above
// 300, where UpdateNoiseEstimate changes its forgetting rate, and above kDeltaWindow.
const uint16_t kMaxDeltas = 1000;
// Frame pairs the offset is scaled by, and the frame periods kept.
const uint16_t kDeltaWindow = 60;
const double kFramePeriodAt30Fps = 1000.0 / 30.0;
const double kMinNoiseVar = 1e-7;

}  // namespace

OverUseDetector::OverUseDetector()
{
  Reset();
}

OverUseDetector::~OverUseDetector()
{
  ClearHistory();
}

// The list holds pointers to doubles allocated in UpdateMinFramePeriod, so the value is freed
// before its item is erased. The list must not be empty, as the first item is used unchecked.
void OverUseDetector::DropOldestDelta()
{
  ListItem *oldest = _tsDeltaHist.First();
  delete static_cast<double *>(oldest->GetItem());
  _tsDeltaHist.Erase(oldest);
}

void OverUseDetector::ClearHistory()
{
  while (!_tsDeltaHist.Empty()) {
    DropOldestDelta();
  }
}

// Also serves as the constructor's initialisation, so a new state field needs its start value
// here. The history is freed rather than just forgotten, because the list owns its values.
void OverUseDetector::Reset()
{
  _firstPacket = true;
  _currentFrame = FrameSample();
  _prevFrame = FrameSample();
  _numOfDeltas = 0;
  _slope = kInitialSlope;
  _offset = 0;
  _E[0][0] = 100;
  _E[1][1] = 1e-1;
  _E[0][1] = _E[1][0] = 0;
  _processNoise[0] = 1e-10;
  _processNoise[1] = 1e-2;
  _avgNoise = 0;
  _varNoise = 500;
  _threshold = kInitialThreshold;
  ClearHistory();
  _prevOffset = 0;
  _timeOverUsing = -1;
  _overUseCounter = 0;
  _hypothesis = kBwNormal;
}

// Collects packets into frames by RTP timestamp and returns true only when this packet starts a
// newer frame. With timestamps 3000, 3000 and 6000, the third packet closes the first frame and is
// itself counted in the second.
bool OverUseDetector::Update(const LvxRTPHeader &header, uint16_t packetSize)
{
  const int64_t nowMs = Clock::Get().RealTimeMs();
  const uint32_t timestamp = header.header.timestamp;
  bool completedFrame = false;
  if (_currentFrame.timestamp == -1) {
    _currentFrame.timestamp = timestamp;
  } else {
    bool wrapped = false;
    // A packet of an older frame is dropped before it can change size or completion time of the
    // current one.
    if (OldTimestamp(timestamp, static_cast<uint32_t>(_currentFrame.timestamp), wrapped)) {
      return false;
    }
    if (timestamp != _currentFrame.timestamp) {
      LVX_TRACE(kTraceDebug, -1, "Frame complete at %" PRId64, _currentFrame.completeTimeMs);
      // The filter works on differences, so the first completed frame is just kept as the
      // reference for the next.
      if (_prevFrame.completeTimeMs >= 0) {
        int64_t tDelta = 0;
        double tsDelta = 0;
        // Called for the wrapped flag alone; the result is ignored. The flag must be renewed, as
        // it still describes the incoming packet against the current frame.
        OldTimestamp(static_cast<uint32_t>(_prevFrame.timestamp),
                     static_cast<uint32_t>(_currentFrame.timestamp), wrapped);
        CompensatedTimeDelta(_currentFrame, _prevFrame, tDelta, tsDelta, wrapped);
        UpdateKalman(tDelta, tsDelta, _currentFrame.size, _prevFrame.size);
      }
      _prevFrame = _currentFrame;
      _currentFrame = FrameSample();
      _currentFrame.timestamp = timestamp;
      completedFrame = true;
    }
  }
  _currentFrame.size += packetSize;
  // Each further packet moves the completion time on, so it ends up as the arrival of the frame's
  // last accepted packet.
  _currentFrame.completeTimeMs = nowMs;
  return completedFrame;
}

BandwidthUsage OverUseDetector::State() const
{
  return _hypothesis;
}

double OverUseDetector::NoiseVar() const
{
  return _varNoise;
}

// Near or above the known maximum the threshold is halved, so over-use is reported sooner. A
// region not listed leaves the threshold as it is.
void OverUseDetector::SetRateControlRegion(RateControlRegion region)
{
  switch (region) {
    case kRcNearMax:
    case kRcAboveMax:
      _threshold = kNearMaxThreshold;
      break;
    case kRcMaxUnknown:
      _threshold = kInitialThreshold;
      break;
  }
}

double OverUseDetector::CurrentDrift()
{
  return 1.0;
}

bool OverUseDetector::OldTimestamp(uint32_t newTimestamp, uint32_t existingTimestamp, bool &wrapped)
{
  // A wrap is assumed when one timestamp lies near 0 and the other near 2^32. New 0x10 against
  // existing 0xFFFFFFF0 is newer; with the two swapped it is old. Equal timestamps are not old.
  wrapped = (newTimestamp < 0x0000ffff && existingTimestamp > 0xffff0000) ||
            (newTimestamp > 0xffff0000 && existingTimestamp < 0x0000ffff);
  if (existingTimestamp > newTimestamp && !wrapped) {
    return true;
  }
  return existingTimestamp < newTimestamp && wrapped;
}

void OverUseDetector::CompensatedTimeDelta(const FrameSample &currentFrame,
                                           const FrameSample &prevFrame, int64_t &tDelta,
                                           double &tsDelta, bool wrapped)
{
  if (_numOfDeltas < kMaxDeltas) {
    _numOfDeltas++;
  }
  // Adding 2^32 restores the distance across a wrap: from 0xFFFFFFF0 to 0x10 gives 32 ticks, about
  // 0.36 ms at 90 ticks per millisecond.
  const int64_t wrap = wrapped ? (static_cast<int64_t>(1) << 32) : 0;
  tsDelta = static_cast<double>(currentFrame.timestamp - prevFrame.timestamp + wrap) / 90.0;
  tDelta = currentFrame.completeTimeMs - prevFrame.completeTimeMs;
}

double OverUseDetector::EffectiveDeltas() const
{
  return std::min(_numOfDeltas, kDeltaWindow);
}

void OverUseDetector::UpdateKalman(int64_t tDelta, double tsDelta, uint32_t frameSize,
                                   uint32_t prevFrameSize)
{
  const double minFramePeriod = UpdateMinFramePeriod(tsDelta);
  const double drift = CurrentDrift();
  // How much later the frame arrived than its timestamp promised: 40 ms between arrivals and 33.3
  // ms between timestamps leave 6.7 ms. The filter explains this by size difference times slope,
  // plus the offset.
  const double tTsDelta = static_cast<double>(tDelta) - tsDelta / drift;
  const double fsDelta = static_cast<double>(frameSize) - static_cast<double>(prevFrameSize);

  // Frame rates below 30 fps let the state wander further between updates.
  const double scaleFactor = minFramePeriod / kFramePeriodAt30Fps;
  _E[0][0] += _processNoise[0] * scaleFactor;
  _E[1][1] += _processNoise[1] * scaleFactor;
  // The offset is already moving back from the reported state, so its uncertainty is raised
  // further to let the filter follow the recovery faster.
  if ((_hypothesis == kBwOverusing && _offset < _prevOffset) ||
      (_hypothesis == kBwUnderUsing && _offset > _prevOffset)) {
    _E[1][1] += 10 * _processNoise[1] * scaleFactor;
  }

  const double h[2] = {fsDelta, 1.0};
  const double Eh[2] = {_E[0][0] * h[0] + _E[0][1] * h[1], _E[1][0] * h[0] + _E[1][1] * h[1]};
  const double residual = tTsDelta - _slope * h[0] - _offset;

  // Judged with the offset from before this update, so the noise estimate learns only from periods
  // in which no trend was detected.
  const bool stable = EffectiveDeltas() * fabs(_offset) < _threshold;
  // Outliers are clipped so that one late frame does not inflate the noise.
  const double maxResidual = 3 * sqrt(_varNoise);
  UpdateNoiseEstimate(fabs(residual) < maxResidual ? residual : maxResidual, minFramePeriod,
                      stable);

  const double denom = _varNoise + h[0] * Eh[0] + Eh[1];
  const double K[2] = {Eh[0] / denom, Eh[1] / denom};
  // The old covariance is copied first, since each new element is computed from old ones that the
  // assignments overwrite.
  const double e00 = _E[0][0];
  const double e01 = _E[0][1];
  const double e10 = _E[1][0];
  const double e11 = _E[1][1];
  _E[0][0] = e00 * (1 - K[0] * h[0]) - e10 * K[0];
  _E[0][1] = e01 * (1 - K[0] * h[0]) - e11 * K[0];
  _E[1][0] = -e00 * K[1] * h[0] + e10 * (1 - K[1]);
  _E[1][1] = -e01 * K[1] * h[0] + e11 * (1 - K[1]);

  // A covariance that is no longer positive semi-definite means the filter
  // has diverged; keep the estimate rather than follow it.
  if (_E[0][0] + _E[1][1] < 0 || _E[0][0] < 0 || _E[0][0] * _E[1][1] - _E[0][1] * _E[1][0] < 0) {
    LVX_TRACE(kTraceWarning, -1, "UpdateKalman, predicate not correct!");
    return;
  }

  // Detect compares the new offset with this one to see whether the trend still grows, so it must
  // be saved before the correction. Detect itself has to run last.
  _prevOffset = _offset;
  _slope += K[0] * residual;
  _offset += K[1] * residual;
  Detect(tsDelta);
}

double OverUseDetector::UpdateMinFramePeriod(double tsDelta)
{
  // Dropping one value at 60 leaves 59, and with tsDelta as the starting minimum the search covers
  // 60 periods.
  if (_tsDeltaHist.GetSize() >= kDeltaWindow) {
    DropOldestDelta();
  }
  double minFramePeriod = tsDelta;
  for (ListItem *item = _tsDeltaHist.First(); item != nullptr; item = _tsDeltaHist.Next(item)) {
    minFramePeriod = std::min(*static_cast<double *>(item->GetItem()), minFramePeriod);
  }
  _tsDeltaHist.PushBack(new double(tsDelta));
  return minFramePeriod;
}

void OverUseDetector::UpdateNoiseEstimate(double residual, double tsDelta, bool stable)
{
  if (!stable) {
    return;
  }
  // Faster forgetting while the filter is young.
  const double base = _numOfDeltas > 300 ? 0.998 : 0.99;
  // The weight follows elapsed time rather than frame count: at 33.3 ms the exponent is 1 and beta
  // equals base, while at 66.7 ms 0.99 becomes 0.9801.
  const double beta = pow(base, tsDelta * 30.0 / 1000.0);
  _avgNoise = beta * _avgNoise + (1 - beta) * residual;
  _varNoise = beta * _varNoise + (1 - beta) * (_avgNoise - residual) * (_avgNoise - residual);
  // The floor keeps the variance above zero, as it sets the clipping limit and is part of the
  // gain's denominator in UpdateKalman.
  if (_varNoise < kMinNoiseVar) {
    _varNoise = kMinNoiseVar;
  }
}

BandwidthUsage OverUseDetector::Detect(double tsDelta)
{
  // One delta is not enough to speak of a trend; _hypothesis is left untouched.
  if (_numOfDeltas < 2) {
    return kBwNormal;
  }
  const double T = EffectiveDeltas() * _offset;
  if (fabs(T) > _threshold) {
    if (_offset > 0) {
      if (_timeOverUsing == -1) {
        // The trend began somewhere inside the last frame period.
        _timeOverUsing = tsDelta / 2;
      } else {
        _timeOverUsing += tsDelta;
      }
      _overUseCounter++;
      // Over-use must last over 100 ms, span more than one frame and not be easing. At 33.3 ms per
      // frame the time runs 16.7, 50, 83.3, 116.7, so the fourth frame reports it. Until then the
      // previous hypothesis stands.
      if (_timeOverUsing > 100 && _overUseCounter > 1 && _offset >= _prevOffset) {
        _timeOverUsing = 0;
        _overUseCounter = 0;
        _hypothesis = kBwOverusing;
      }
    } else {
      // Under-use is reported at once, without a waiting time. The -1 marks that no over-use
      // period is running, so the next one starts again from half a frame.
      _timeOverUsing = -1;
      _overUseCounter = 0;
      _hypothesis = kBwUnderUsing;
    }
  } else {
    _timeOverUsing = -1;
    _overUseCounter = 0;
    _hypothesis = kBwNormal;
  }
  return _hypothesis;
}

}  // namespace lvx_engine
