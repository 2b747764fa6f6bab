// The receive side's delay settings: render delay and minimum total delay.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "timestamp_extrapolator.h"

namespace lvx_engine {

class VCMTiming {
 public:
  // Without a master this timing is the master: it owns the time-stamp
  // extrapolator it shares with the timing built on it, and it alone traces.
  VCMTiming(int32_t vcmId = 0, int32_t timingId = 0, VCMTiming *master = nullptr);
  ~VCMTiming();
  VCMTiming(const VCMTiming &) = delete;
  VCMTiming &operator=(const VCMTiming &) = delete;

  // nowMs is not used; callers pass -1.
  void Reset(int64_t nowMs = -1);
  void SetRenderDelay(uint32_t renderDelayMs);
  void SetMinimumTotalDelay(uint32_t minTotalDelayMs);
  uint32_t TargetVideoDelay() const;
  int64_t GetCurTime(int64_t nowMs) const;
  int64_t RenderTimeMs(uint32_t frameTimestamp, int64_t nowMs, int64_t oldestTimeMs,
                       int32_t flag) const;

 private:
  int32_t TraceId() const;

  CriticalSectionWrapper *_timingLock;
  int32_t _vcmId;
  int32_t _timingId;
  int32_t _isMaster;
  VCMTimestampExtrapolator *_tsExtrapolator;
  uint32_t _renderLatencyMs = kDefaultRenderDelayMs;
  uint32_t _minimumDelayMs = 0;

  static constexpr uint32_t kDefaultRenderDelayMs = 10;
};

}  // namespace lvx_engine
