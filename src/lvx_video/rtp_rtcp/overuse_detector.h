// Judges from the arrival times of whole frames whether the path from the
// sender is over-used: a Kalman filter on the inter-frame delay variation
// against the frame-size difference, whose offset (the queueing-delay trend)
// becomes one of three hypotheses.
#pragma once

#include <stdint.h>

#include "bwe_defines.h"
#include "list_wrapper.h"

namespace lvx_engine {

struct LvxRTPHeader;

struct FrameSample {
  FrameSample() : size(0), completeTimeMs(-1), timestamp(-1) {}

  uint32_t size;           // bytes of all packets of the frame
  int64_t completeTimeMs;  // arrival of the frame's last packet, -1 none
  int64_t timestamp;       // RTP time stamp, -1 none
};

class OverUseDetector {
 public:
  OverUseDetector();
  ~OverUseDetector();
  OverUseDetector(const OverUseDetector &) = delete;
  OverUseDetector &operator=(const OverUseDetector &) = delete;

  // True when the packet completed a frame pair.
  bool Update(const LvxRTPHeader &header, uint16_t packetSize);
  BandwidthUsage State() const;
  double NoiseVar() const;
  void SetRateControlRegion(RateControlRegion region);
  void Reset();

  double CurrentDrift();
  bool OldTimestamp(uint32_t newTimestamp, uint32_t existingTimestamp, bool &wrapped);
  void CompensatedTimeDelta(const FrameSample &currentFrame, const FrameSample &prevFrame,
                            int64_t &tDelta, double &tsDelta, bool wrapped);
  void UpdateKalman(int64_t tDelta, double tsDelta, uint32_t frameSize, uint32_t prevFrameSize);
  double UpdateMinFramePeriod(double tsDelta);
  void UpdateNoiseEstimate(double residual, double tsDelta, bool stable);
  BandwidthUsage Detect(double tsDelta);

 private:
  // The history owns the doubles its items point to.
  void DropOldestDelta();
  void ClearHistory();
  // The number of deltas, capped where the filter stops trusting more history.
  double EffectiveDeltas() const;

  bool _firstPacket;
  FrameSample _currentFrame;
  FrameSample _prevFrame;
  uint16_t _numOfDeltas;
  double _slope;
  double _offset;
  double _E[2][2];
  double _processNoise[2];
  double _avgNoise;
  double _varNoise;
  double _threshold;
  ListWrapper _tsDeltaHist;
  double _prevOffset;
  double _timeOverUsing;
  uint16_t _overUseCounter;
  BandwidthUsage _hypothesis;
};

}  // namespace lvx_engine
