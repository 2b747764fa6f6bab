// The monitors' clock: CLOCK_REALTIME in nanoseconds.
#pragma once

#include <stdint.h>
#include <time.h>

namespace lvx_engine {

inline int64_t RealTimeNs()
{
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Milliseconds left of a period since last, 0 once it has passed.
inline int32_t MsUntil(int64_t periodMs, int64_t lastNs, int64_t nowNs)
{
  const int64_t left = periodMs - (nowNs - lastNs) / 1000000;
  return left < 0 ? 0 : static_cast<int32_t>(left);
}

}  // namespace lvx_engine
