// What the over-use detector tells the remote rate control, and the states and
// regions of that control.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// The detector's hypothesis, also the bandwidth state of a rate-control input.
enum BandwidthUsage { kBwNormal = 0, kBwOverusing = 1, kBwUnderUsing = 2 };

enum RateControlState { kRcHold = 0, kRcIncrease = 1, kRcDecrease = 2 };

enum RateControlRegion { kRcNearMax = 0, kRcAboveMax = 1, kRcMaxUnknown = 2 };

struct RateControlInput {
  RateControlInput() : _bwState(kBwNormal), _incomingBitRate(0), _noiseVar(1.0) {}
  RateControlInput(BandwidthUsage bwState, uint32_t incomingBitRate, double noiseVar)
      : _bwState(bwState), _incomingBitRate(incomingBitRate), _noiseVar(noiseVar)
  {
  }

  BandwidthUsage _bwState;
  uint32_t _incomingBitRate;  // bit/s
  double _noiseVar;
};

}  // namespace lvx_engine
