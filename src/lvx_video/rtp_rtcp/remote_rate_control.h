// Turns the receiver's view of the path (over-use hypothesis, noise variance,
// incoming bit rate) into a target rate for the sender: additive increase,
// multiplicative decrease, with a memory of the rate where over-use set in.
#pragma once

#include <stdint.h>

#include "bwe_defines.h"

namespace lvx_engine {

class RemoteRateControl {
 public:
  RemoteRateControl();
  ~RemoteRateControl();

  int32_t SetConfiguredBitRates(uint32_t minBitRateBps, uint32_t maxBitRateBps);
  uint32_t TargetBitRate(uint32_t rttMs);
  RateControlRegion Update(const RateControlInput &input, bool &firstOverUse);
  void Reset();

  uint32_t ChangeBitRate(uint32_t currentBitRate, uint32_t incomingBitRate, double noiseVar,
                         uint32_t rttMs);
  double RateIncreaseFactor(int64_t nowMs, int64_t lastMs, uint32_t reactionTimeMs,
                            double noiseVar) const;
  void UpdateChangePeriod(int64_t nowMs);
  void UpdateMaxBitRateEstimate(float incomingBitRateKbps);
  void ChangeState(const RateControlInput &input, int64_t nowMs);
  void ChangeState(RateControlState newState);
  void ChangeRegion(RateControlRegion region);

 private:
  uint32_t _minConfiguredBitRate;
  uint32_t _maxConfiguredBitRate;
  uint32_t _currentBitRate;
  uint32_t _maxHoldRate;
  float _avgMaxBitRate;  // kbit/s, -1 unknown
  float _varMaxBitRate;  // normalised by the average
  RateControlState _rcState;
  RateControlState _cameFromState;
  RateControlRegion _rcRegion;
  int64_t _lastBitRateChange;
  RateControlInput _currentInput;
  bool _updated;
  int64_t _timeFirstIncomingEstimate;
  bool _initializedBitRate;
  float _avgChangePeriod;
  int64_t _lastChangeMs;
  float _beta;
};

}  // namespace lvx_engine
