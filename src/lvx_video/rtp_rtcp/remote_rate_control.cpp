// The remote rate control: its state machine, its rate regions and the
// estimate of the rate at which over-use sets in.
#include "remote_rate_control.h"

#include <math.h>

#include <algorithm>

#include "clock.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Below this the incoming rate is not trusted to start from.
const int64_t kInitializationTimeMs = 1000;
// Leaves room for the fixed step added after the increase factor.
const double kMaxIncreasedRate = 0xffffffffu - 1000.0;

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

}  // namespace

// Reset gives all fields their values, so it must run before the one that differs is set.
RemoteRateControl::RemoteRateControl()
{
  Reset();
  _cameFromState = kRcDecrease;
}

RemoteRateControl::~RemoteRateControl() {}

// The target starts at the upper limit and stays usable before anything is measured. -1 marks an
// unknown time or average. Limits set through SetConfiguredBitRates are lost and must be set
// again.
void RemoteRateControl::Reset()
{
  _minConfiguredBitRate = 30000;
  _maxConfiguredBitRate = 30000000;
  _currentBitRate = _maxConfiguredBitRate;
  _maxHoldRate = 0;
  _avgMaxBitRate = -1.0f;
  _varMaxBitRate = 0.4f;
  _rcState = kRcHold;
  _cameFromState = kRcHold;
  _rcRegion = kRcMaxUnknown;
  _lastBitRateChange = -1;
  _currentInput = RateControlInput(kBwNormal, 0, 1.0);
  _updated = false;
  _timeFirstIncomingEstimate = -1;
  _initializedBitRate = false;
  _avgChangePeriod = 1000.0f;
  _lastChangeMs = -1;
  _beta = 0.9f;
}

int32_t RemoteRateControl::SetConfiguredBitRates(uint32_t minBitRateBps, uint32_t maxBitRateBps)
{
  if (minBitRateBps > maxBitRateBps) {
    LVX_TRACE(kTraceError, -1, "minBitRateBps %d  > maxBitRateBps %d",
              static_cast<int>(minBitRateBps), static_cast<int>(maxBitRateBps));
    return -1;
  }
  _minConfiguredBitRate = minBitRateBps;
  _maxConfiguredBitRate = maxBitRateBps;
  // The current rate is pulled into the new limits at once: 30000000 with a new maximum of 1000000
  // becomes 1000000. A refused pair changes nothing.
  _currentBitRate = std::min(std::max(minBitRateBps, _currentBitRate), maxBitRateBps);
  return 0;
}

// Only stores the input; the rate moves when TargetBitRate is called. The region returned is
// therefore that of the last rate change.
RateControlRegion RemoteRateControl::Update(const RateControlInput &input, bool &firstOverUse)
{
  const int64_t nowMs = NowMs();
  // Must be worked out before the stored input is overwritten below, as it compares the old state
  // with the new.
  firstOverUse = _currentInput._bwState != kBwOverusing && input._bwState == kBwOverusing;
  if (!_initializedBitRate && input._incomingBitRate > 0) {
    // The first non-zero rate only starts the clock. With the first at 0 ms, one at 1000 ms is
    // still ignored and one at 1001 ms is adopted.
    if (_timeFirstIncomingEstimate < 0) {
      _timeFirstIncomingEstimate = nowMs;
    } else if (nowMs - _timeFirstIncomingEstimate > kInitializationTimeMs) {
      _currentBitRate = input._incomingBitRate;
      _initializedBitRate = true;
    }
  }
  if (_updated && _currentInput._bwState == kBwOverusing) {
    // An over-use stays in force until a rate change has acted on it.
    _currentInput._incomingBitRate = input._incomingBitRate;
    _currentInput._noiseVar = input._noiseVar;
  } else {
    _updated = true;
    _currentInput = input;
    LVX_TRACE(kTraceDebug, -1, "BWE: Incoming rate = %u kbps", input._incomingBitRate / 1000);
  }
  return _rcRegion;
}

// Uses up the stored input: a second call without an Update in between returns the same rate.
uint32_t RemoteRateControl::TargetBitRate(uint32_t rttMs)
{
  _currentBitRate = ChangeBitRate(_currentBitRate, _currentInput._incomingBitRate,
                                  _currentInput._noiseVar, rttMs);
  return _currentBitRate;
}

uint32_t RemoteRateControl::ChangeBitRate(uint32_t currentBitRate, uint32_t incomingBitRate,
                                          double noiseVar, uint32_t rttMs)
{
  if (!_updated) {
    LVX_TRACE(kTraceWarning, -1, "_updated == 0, return _currentBitRate %d",
              static_cast<int>(_currentBitRate));
    return _currentBitRate;
  }
  _updated = false;
  const int64_t nowMs = NowMs();
  // The period and the state must be brought up to date first, since the switch below reads both.
  UpdateChangePeriod(nowMs);
  ChangeState(_currentInput, nowMs);
  const float incomingBitRateKbps = incomingBitRate / 1000.0f;
  // The variance is stored divided by the average, so it is multiplied back: 0.4 at 1000 kbit/s
  // gives a deviation of 20. With the average at -1 the root is not a number; the increase branch
  // tests for that, and the comparison in the decrease branch is then false.
  const float stdMaxBitRate = sqrtf(_varMaxBitRate * _avgMaxBitRate);
  bool recovery = false;
  switch (_rcState) {
    case kRcHold:
      // Remembers the highest rate that arrived during the hold, for the next increase to return
      // to.
      _maxHoldRate = std::max(_maxHoldRate, incomingBitRate);
      break;
    case kRcIncrease: {
      if (_avgMaxBitRate >= 0) {
        // With an average of 1000 and a deviation of 20, more than 1060 kbit/s discards the old
        // maximum, and more than 1050 only marks the rate as above it.
        if (incomingBitRateKbps > _avgMaxBitRate + 3 * stdMaxBitRate) {
          ChangeRegion(kRcMaxUnknown);
          _avgMaxBitRate = -1.0f;
        } else if (incomingBitRateKbps > _avgMaxBitRate + 2.5f * stdMaxBitRate) {
          ChangeRegion(kRcAboveMax);
        }
      }
      const uint32_t responseTimeMs = static_cast<uint32_t>(_avgChangePeriod + 0.5f) + rttMs + 300;
      const double alpha = RateIncreaseFactor(nowMs, _lastBitRateChange, responseTimeMs, noiseVar);
      LVX_TRACE(kTraceDebug, -1, "BWE: _avgChangePeriod = %f ms; RTT = %u ms",
                static_cast<double>(_avgChangePeriod), rttMs);
      // A long gap between changes raises the factor to a large power.
      currentBitRate =
          static_cast<uint32_t>(std::min(alpha * currentBitRate, kMaxIncreasedRate)) + 1000;
      // Jumps back towards the rate seen while holding: 2000000 at 0.9 gives 1800000 if that beats
      // the increased rate. ChangeRegion sets the factor to 0.95, so it has to come after both
      // uses.
      if (_maxHoldRate > 0 && _beta * _maxHoldRate > currentBitRate) {
        currentBitRate = static_cast<uint32_t>(_beta * _maxHoldRate);
        _avgMaxBitRate = _beta * _maxHoldRate / 1000.0f;
        ChangeRegion(kRcNearMax);
        recovery = true;
      }
      _maxHoldRate = 0;
      LVX_TRACE(kTraceDebug, -1, "BWE: Increase rate to currentBitRate = %u kbps",
                currentBitRate / 1000);
      _lastBitRateChange = nowMs;
      break;
    }
    case kRcDecrease:
      // Below the configured minimum the rate goes straight to that minimum, and neither region
      // nor estimate learns from the sample.
      if (incomingBitRate < _minConfiguredBitRate) {
        currentBitRate = _minConfiguredBitRate;
      } else {
        currentBitRate = static_cast<uint32_t>(_beta * incomingBitRate + 0.5);
        if (currentBitRate > _currentBitRate) {
          // Never back off to more than the rate already granted.
          if (_rcRegion != kRcMaxUnknown) {
            currentBitRate = static_cast<uint32_t>(_beta * _avgMaxBitRate * 1000 + 0.5f);
          }
          currentBitRate = std::min(currentBitRate, _currentBitRate);
        }
        ChangeRegion(kRcNearMax);
        // A rate this far below the average means the path has changed. Clearing the average first
        // makes the update below start afresh from this sample.
        if (incomingBitRateKbps < _avgMaxBitRate - 3 * stdMaxBitRate) {
          _avgMaxBitRate = -1.0f;
        }
        UpdateMaxBitRateEstimate(incomingBitRateKbps);
        LVX_TRACE(kTraceDebug, -1, "BWE: Decrease rate to currentBitRate = %u kbps",
                  currentBitRate / 1000);
      }
      // One back-off per over-use input; a normal input then leads from hold to increase.
      ChangeState(kRcHold);
      _lastBitRateChange = nowMs;
      break;
  }
  // A rate far above what arrives cannot be confirmed by the path.
  if (!recovery && (incomingBitRate > 100000 || currentBitRate > 150000) &&
      1.5 * incomingBitRate < currentBitRate) {
    // With 200000 arriving, 350000 exceeds 1.5 times that and the old rate stays. The time is
    // still moved on, so the refused interval does not build up into a larger step.
    currentBitRate = _currentBitRate;
    _lastBitRateChange = nowMs;
  }
  return currentBitRate;
}

double RemoteRateControl::RateIncreaseFactor(int64_t nowMs, int64_t lastMs, uint32_t reactionTimeMs,
                                             double noiseVar) const
{
  // A sigmoid in the reaction time: slow paths and noisy ones grow gently.
  const double B = 0.0407;
  const double b = 0.0025;
  const double c1 = -6.152433425160698;
  const double c2 = 800;
  const double d = 0.85;
  // With no noise and a reaction time of 1400 ms the exponent is 0.0025 * (1190 - 800) = 0.975,
  // which gives about 1.012 per second.
  double alpha = 1.001 + B / (1 + exp(b * (d * reactionTimeMs - (c1 * noiseVar + c2))));
  alpha = std::min(std::max(alpha, 1.001), 1.3);
  LVX_TRACE(kTraceDebug, -1, "BWE: alpha = %f", alpha);
  // Scales the per-second factor to the time passed: 1.012 over two seconds is about 1.024. With
  // no earlier change it is used as it stands.
  if (lastMs > -1) {
    alpha = pow(alpha, (nowMs - lastMs) / 1000.0);
  }
  // The growth part is tripled while no maximum is known and halved near it: 1.024 becomes 1.072
  // or 1.012.
  if (_rcRegion == kRcMaxUnknown) {
    alpha = alpha + (alpha - 1) * 2;
  } else if (_rcRegion == kRcNearMax) {
    alpha = alpha - (alpha - 1) / 2;
  }
  return alpha;
}

// The first call has no earlier time and counts a period of 0, so the average goes from 1000 to
// 900 ms; a gap of 500 ms then gives 860.
void RemoteRateControl::UpdateChangePeriod(int64_t nowMs)
{
  int64_t changePeriod = 0;
  if (_lastChangeMs > -1) {
    changePeriod = nowMs - _lastChangeMs;
  }
  _lastChangeMs = nowMs;
  _avgChangePeriod = 0.9f * _avgChangePeriod + 0.1f * changePeriod;
}

void RemoteRateControl::UpdateMaxBitRateEstimate(float incomingBitRateKbps)
{
  const float alpha = 0.05f;
  if (_avgMaxBitRate < 0) {
    _avgMaxBitRate = incomingBitRateKbps;
  } else {
    _avgMaxBitRate = (1 - alpha) * _avgMaxBitRate + alpha * incomingBitRateKbps;
  }
  // The variance is normalised so that one bound serves every rate.
  const float norm = std::max(_avgMaxBitRate, 1.0f);
  // Measured from the average just updated: 900 against 1000 moves the average to 995, so the
  // deviation is 95 and the variance goes from 0.4 to about 0.83.
  const float deviation = _avgMaxBitRate - incomingBitRateKbps;
  _varMaxBitRate = (1 - alpha) * _varMaxBitRate + alpha * deviation * deviation / norm;
  _varMaxBitRate = std::min(std::max(_varMaxBitRate, 0.4f), 2.5f);
}

void RemoteRateControl::ChangeState(const RateControlInput &input, int64_t nowMs)
{
  switch (input._bwState) {
    case kBwNormal:
      if (_rcState == kRcHold) {
        // Restarting the clock here makes the first increase after a hold gentle: no time has
        // passed, the factor is 1, and only the fixed 1000 is added.
        _lastBitRateChange = nowMs;
        ChangeState(kRcIncrease);
      }
      break;
    case kBwOverusing:
      if (_rcState != kRcDecrease) {
        ChangeState(kRcDecrease);
      }
      break;
    case kBwUnderUsing:
      ChangeState(kRcHold);
      break;
  }
}

void RemoteRateControl::ChangeState(RateControlState newState)
{
  _cameFromState = _rcState;
  _rcState = newState;
}

void RemoteRateControl::ChangeRegion(RateControlRegion region)
{
  _rcRegion = region;
  _beta = region == kRcNearMax ? 0.95f : 0.9f;
}

}  // namespace lvx_engine
