// The clock of one periodic job of the coding module.
#pragma once

#include <stdint.h>

#include "clock.h"

namespace lvx_engine {

class VCMProcessTimer {
 public:
  // Counting starts at construction, so the first run is due one full period later.
  explicit VCMProcessTimer(uint32_t periodMs)
      : _period(periodMs), _lastRunMs(Clock::Get().RealTimeMs())
  {
  }
  uint32_t Period() const
  {
    return _period;
  }
  int32_t TimeUntilProcess() const
  {
    // An overdue job gives 0, not a negative wait: a period of 1000 with the last run 1200 ms ago
    // leaves -200.
    const int64_t left = static_cast<int64_t>(_period) - (Clock::Get().RealTimeMs() - _lastRunMs);
    return static_cast<int32_t>(left > 0 ? left : 0);
  }
  void Processed()
  {
    _lastRunMs = Clock::Get().RealTimeMs();
  }

 private:
  uint32_t _period;
  int64_t _lastRunMs;
};

}  // namespace lvx_engine
