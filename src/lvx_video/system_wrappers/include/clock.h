// The engine's three clocks behind one seam, so that tests can drive time.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class Clock {
 public:
  virtual ~Clock() {}
  // Real-time clock in milliseconds (the coding module's time).
  virtual int64_t RealTimeMs() const = 0;
  // Wall clock in milliseconds, cut to 32 bits (the RTP module's time).
  virtual uint32_t WallClockMs() const = 0;
  // Monotonic clock in nanoseconds (NTP and RTP time stamps).
  virtual int64_t MonotonicNs() const = 0;

  // The clock the engine reads: the system's unless a test installed its own.
  static const Clock &Get();
  // Installs a clock for tests; null brings back the system's. The clock must
  // outlive every reader.
  static void SetForTesting(const Clock *clock);
};

}  // namespace lvx_engine
