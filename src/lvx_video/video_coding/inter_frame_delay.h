// A frame's extra delay compared with the previous frame, from its 90 kHz
// time stamp and its arrival time.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class VCMInterFrameDelay {
 public:
  VCMInterFrameDelay();

  void Reset();
  // False (delay 0) for a frame older than the previous one; a negative
  // wall clock means now.
  bool CalculateDelay(uint32_t timestamp, int64_t *delay, int64_t currentWallClockMs);
  // The last accepted time-stamp difference in ms, or 0 when not positive.
  int64_t CurrentTimeStampDiffMs() const;

 private:
  // Net wrap-arounds of timestamp against the previous time stamp.
  int32_t WrapChange(uint32_t timestamp) const;

  int64_t _baseTimeMs = 0;
  int32_t _wrapCount = 0;
  uint32_t _lastTimestamp = 0;
  int64_t _lastArrivalMs = 0;  // 0: no previous frame
  int64_t _timestampDiffMs = 0;
};

}  // namespace lvx_engine
